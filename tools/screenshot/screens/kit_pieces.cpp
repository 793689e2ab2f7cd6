// The kit's display pieces: icons, badges, chips, stat bars, metric cards and the metadata grid,
// on their own and painted together the way a keyword table paints its rows.

#include "screen_registry.h"

#include "resources/widgets/pieces/metric_pieces.h"
#include "resources/widgets/pieces/row_piece_widgets.h"
#include "resources/widgets/pieces/row_pieces.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Sample data in English and Arabic (the screens that own these texts bring their own keys).
QString sample(const ScreenContext &ctx, const QString &key)
{
    // Built once, on the first call, and shared by later ones. The plain literals become QString
    // through Qt's implicit UTF-8 conversion, so the Arabic texts depend on this file staying
    // UTF-8.
    static const QHash<QString, QHash<QString, QString>> samples = {
        {QStringLiteral("en"),
         {{"new", "NEW"},
          {"out", "OUT"},
          {"metric_keywords", "Tracked keywords"},
          {"metric_sub", "in 200 regions"},
          {"metric_top10", "Top 10"},
          {"metric_long", "Keywords ranked in the top fifty across every tracked region and store"},
          {"metric_sub_long", "compared with the previous twenty-eight days"},
          {"field_name", "Name"},
          {"field_developer", "Developer"},
          {"field_version", "Version"},
          {"field_rating", "Rating"},
          {"field_categories", "Categories"},
          {"field_price", "Price"},
          {"field_content_rating", "Content rating"},
          {"app_long_name", "Tallyfox Keyword Tracker and Store Optimisation Assistant for Teams - Professional Edition"},
          {"categories", "Productivity, Business, Developer Tools, Utilities, Reference"},
          {"keyword_long", "best free offline habit tracker app with widgets and reminders"},
          {"keyword_1", "habit tracker"},
          {"keyword_2", "daily planner"},
          {"keyword_3", "focus timer"},
          {"keyword_4", "pomodoro"}}},
        {QStringLiteral("ar"),
         {{"new", "جديد"},
          {"out", "خارج"},
          {"metric_keywords", "الكلمات المتتبَّعة"},
          {"metric_sub", "في 200 منطقة"},
          {"metric_top10", "أفضل 10"},
          {"metric_long", "الكلمات المصنفة ضمن أفضل خمسين في كل المناطق والمتاجر المتتبعة"},
          {"metric_sub_long", "مقارنة بالأيام الثمانية والعشرين السابقة"},
          {"field_name", "الاسم"},
          {"field_developer", "المطوّر"},
          {"field_version", "الإصدار"},
          {"field_rating", "التقييم"},
          {"field_categories", "الفئات"},
          {"field_price", "السعر"},
          {"field_content_rating", "تصنيف المحتوى"},
          {"app_long_name", "تالي فوكس لتتبع الكلمات المفتاحية وتحسين المتجر للفرق - الإصدار الاحترافي"},
          {"categories", "الإنتاجية، الأعمال، أدوات المطورين، المرافق، المراجع"},
          {"keyword_long", "أفضل تطبيق مجاني لتتبع العادات دون اتصال مع أدوات وتذكيرات"},
          {"keyword_1", "متتبع العادات"},
          {"keyword_2", "مخطط يومي"},
          {"keyword_3", "مؤقت التركيز"},
          {"keyword_4", "بومودورو"}}},
    };
    const auto lang = samples.constFind(ctx.language);
    // One branch is an element of the table and the other a temporary, so the conditional yields a
    // temporary copy; the const reference keeps it alive until the function returns.
    const auto &table = lang != samples.constEnd() ? *lang : samples.value(QStringLiteral("en"));
    // The lookup falls back twice: from the chosen language to English, then to the key itself.
    // With "ar", "new" gives the Arabic text; with "fr" it gives "NEW"; an unknown key "foo" comes
    // back as "foo".
    return table.value(key, samples.value(QStringLiteral("en")).value(key, key));
}

// Adds a caption and, below it, an empty line for the caller to fill. addLayout hands the line to
// col, so callers must not delete it. Each caller ends it with addStretch, which takes the spare
// width and keeps the pieces at the leading edge.
QHBoxLayout *row(QVBoxLayout *col, const QString &title)
{
    col->addWidget(sampleCaption(title));
    auto *line = new QHBoxLayout;
    line->setSpacing(12);
    col->addLayout(line);
    return line;
}

// Filled by position in buildBadges, so the field order matters: swapped ints would still compile
// and only show up as values painted in the wrong column.
struct SampleRow {
    QString keyword;
    QString country;
    pieces::RankBadgeState rank;
    int change;
    int popularity, difficulty, relevance;
    int status; // 0 none, 1 new, 2 dropped
    int competitors;
};

// Keyword rows painted straight from the paint functions, as a table delegate would.
class PaintedRows : public QWidget {
public:
    PaintedRows(QList<SampleRow> rows, QString newLabel, QString outLabel)
        : m_rows(std::move(rows)), m_new(std::move(newLabel)), m_out(std::move(outLabel))
    {
        // 38 per row has to match the row height in paintEvent; five rows ask for 190. Across, a
        // row with four icons takes 816 plus kChangeChipWidth.
        setMinimumHeight(int(m_rows.size()) * 38);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CustomThemes &c = CurrentTheme::instance().colors();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor gradients[][2] = {{QColor(0xFF3A7BD5), QColor(0xFF00D2FF)},
                                       {QColor(0xFFFF5F6D), QColor(0xFFFFC371)},
                                       {QColor(0xFF11998E), QColor(0xFF38EF7D)},
                                       {QColor(0xFF8E2DE2), QColor(0xFF4A00E0)}};
        for (int i = 0; i < m_rows.size(); ++i) {
            const SampleRow &r = m_rows[i];
            const QRectF rowRect(0, i * 38, width(), 38);
            // Odd indexes get a band, so the second and fourth of five rows are shaded. The pen is
            // switched off first because drawRoundedRect would otherwise outline the band.
            if (i % 2 == 1) {
                p.setPen(Qt::NoPen);
                p.setBrush(c.surfaceVariant);
                p.drawRoundedRect(rowRect, 8, 8);
            }
            // Cells from the leading edge: keyword, rank, status, change, three bars, competitors.
            double x = 8;
            // Hands out the next column of width w and moves x on, so the order of the calls is
            // the order of the columns. x counts from the leading edge and is mirrored for right
            // to left. At a width of 1232, cell(220) spans 8 to 228, or 1004 to 1224 mirrored, and
            // the following cell(56) starts at 228, or at 948 mirrored.
            auto cell = [&](double w) {
                const QRectF r2(rtl ? width() - x - w : x, rowRect.top(), w, rowRect.height());
                x += w;
                return r2;
            };
            const QRectF kw = cell(220);
            p.setPen(c.textPrimary);
            p.setFont(pieces::font(13, QFont::Medium));
            // The side is already chosen from rtl, and AlignAbsolute stops Qt from flipping it a
            // second time. The elision measures with p.font(), so the font has to be set before
            // this call. Rectangle and elision both use 212 of the cell's 220.
            p.drawText(kw.adjusted(0, 0, -8, 0), int((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter),
                       QFontMetricsF(p.font()).elidedText(r.keyword, Qt::ElideRight, kw.width() - 8));
            pieces::paintCountryBadge(p, cell(56), r.country, layoutDirection());
            pieces::paintRankBadge(p, cell(70).adjusted(4, 0, -4, 0), r.rank, true, 90);
            // Taken even when status is 0 and nothing is painted, so the columns after it stay
            // aligned from row to row.
            const QRectF statusCell = cell(50);
            if (r.status == 1)
                pieces::paintStatusBadge(p, statusCell, pieces::newEntryBadge(m_new, true), layoutDirection());
            else if (r.status == 2)
                pieces::paintStatusBadge(p, statusCell, pieces::droppedOutBadge(m_out, true), layoutDirection());
            pieces::paintChangeChip(p, cell(pieces::kChangeChipWidth), r.change);
            pieces::paintStatBar(p, cell(100), r.popularity, c.green, layoutDirection());
            pieces::paintStatBar(p, cell(100), r.difficulty, c.orange, layoutDirection());
            pieces::paintStatBar(p, cell(100), r.relevance, c.teal, layoutDirection());
            // At most four icons are painted, and 0 leaves the space empty. These cells come last,
            // so a differing count shifts no other column.
            for (int k = 0; k < std::min(4, r.competitors); ++k) {
                const QRectF icon = cell(28);
                pieces::AppIconLook look;
                look.gradientStart = gradients[(i + k) % 4][0];
                look.gradientEnd = gradients[(i + k) % 4][1];
                // A 24 square in a 28 wide cell leaves 2 on both sides, so the same offset works
                // when mirrored.
                pieces::paintAppIcon(p, QRectF(icon.left() + 2, icon.center().y() - 12, 24, 24), look);
            }
        }
    }

private:
    QList<SampleRow> m_rows;
    QString m_new;
    QString m_out;
};

// The widgets are created without a parent; adding them to a layout installed on ctx.window makes
// the window their owner.
void buildBadges(ScreenContext &ctx)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    auto *col = new QVBoxLayout(ctx.window);
    col->setContentsMargins(24, 20, 24, 20);
    col->setSpacing(8);

    auto *icons = row(col, QStringLiteral("AppIcon / PlatformIcon"));
    for (double size : {16.0, 24.0, 32.0, 48.0, 64.0}) {
        auto *icon = new AppIcon(QString(), size);
        icon->setPlatform(size < 40 ? StorePlatform::ios : StorePlatform::android);
        icons->addWidget(icon, 0, Qt::AlignBottom);
    }
    auto *tinted = new AppIcon(QStringLiteral("file:///etc/passwd"), 48);
    tinted->setGradient(QColor(0xFFFF5F6D), QColor(0xFFFFC371));
    icons->addWidget(tinted, 0, Qt::AlignBottom);
    icons->addWidget(new PlatformIcon(StorePlatform::ios, 20), 0, Qt::AlignBottom);
    icons->addWidget(new PlatformIcon(StorePlatform::android, 20), 0, Qt::AlignBottom);
    icons->addStretch();

    auto *countries = row(col, QStringLiteral("CountryBadge"));
    for (const char *code : {"us", "gb", "de", "ae", "sa", "tt", "vc", "jp", "x"})
        countries->addWidget(new CountryBadge(QString::fromLatin1(code)));
    countries->addStretch();

    auto *ranks = row(col, QStringLiteral("RankBadge"));
    // The first ten include the values on both sides of 10, 50 and 100, as well as 0 and a
    // four-digit number. The last four keep 5 and set one flag each, by position.
    const QList<pieces::RankBadgeState> states = {
        {1}, {10}, {11}, {50}, {51}, {100}, {101}, {187}, {0}, {1200},
        {5, true}, {5, false, true}, {5, false, false, true}, {5, false, false, false, true}};
    for (int i = 0; i < states.size(); ++i) {
        // Only the last badge gets a handler, which does nothing; the others receive an empty
        // std::function, which tests as false.
        auto *badge = new RankBadge(states[i], i == states.size() - 1 ? std::function<void()>([] {}) : std::function<void()>());
        badge->setFixedWidth(64);
        ranks->addWidget(badge);
    }
    ranks->addStretch();

    auto *status = row(col, QStringLiteral("StatusBadge / ChangeChip"));
    status->addWidget(StatusBadge::newEntry(sample(ctx, "new")));
    status->addWidget(StatusBadge::droppedOut(sample(ctx, "out")));
    status->addWidget(StatusBadge::newEntryCompact(sample(ctx, "new")));
    status->addWidget(StatusBadge::droppedOutCompact(sample(ctx, "out")));
    status->addWidget(StatusBadge::newEntryCompact(QString()));
    status->addWidget(StatusBadge::droppedOutCompact(QString()));
    for (int change : {3, -3, 0, 148, -1999, 100000})
        status->addWidget(new ChangeChip(change));
    status->addStretch();

    auto *bars = row(col, QStringLiteral("StatBar"));
    // The values run from 0 to 140, past 100; 99, 100 and 140 come out teal, the rest orange.
    for (int v : {0, 5, 50, 99, 100, 140})
        bars->addWidget(new StatBar(v, v > 60 ? c.teal : c.orange));
    bars->addStretch();

    auto *metrics = new QHBoxLayout;
    metrics->setSpacing(12);
    col->addWidget(sampleCaption(QStringLiteral("MetricCard")));
    col->addLayout(metrics);
    metrics->addWidget(new MetricCard(sample(ctx, "metric_keywords"), formatCount(128450), sample(ctx, "metric_sub")));
    metrics->addWidget(new MetricCard(sample(ctx, "metric_top10"), formatCount(4321), std::nullopt, c.green));
    metrics->addWidget(new MetricCard(sample(ctx, "metric_long"), QStringLiteral("1,234,567,890,123"), sample(ctx, "metric_sub_long")));
    metrics->addWidget(new MetricCard(QString(), QStringLiteral("\u2013")));

    col->addWidget(sampleCaption(QStringLiteral("MetadataGrid")));
    col->addWidget(new MetadataGrid({{sample(ctx, "field_name"), sample(ctx, "app_long_name")},
                                     {sample(ctx, "field_developer"), QStringLiteral("Morvale Software Labs GmbH & Co. KG")},
                                     {sample(ctx, "field_version"), QStringLiteral("12.4.1 (20451)")},
                                     {sample(ctx, "field_rating"), QStringLiteral("4.6 (128450)")},
                                     {sample(ctx, "field_categories"), sample(ctx, "categories")},
                                     {sample(ctx, "field_price"), QString()},
                                     {sample(ctx, "field_content_rating"), QStringLiteral("12+")}}));

    col->addWidget(sampleCaption(QStringLiteral("Rows painted by a delegate")));
    // Read by position, the second row has rank 48, change -12, bars at 35, 88 and 20, the new
    // badge and three icons. The third has rank 0, all bars at 0, the dropped badge and no icons.
    col->addWidget(new PaintedRows({
        {sample(ctx, "keyword_long"), QStringLiteral("us"), {3}, 2, 74, 41, 90, 0, 4},
        {sample(ctx, "keyword_1"), QStringLiteral("de"), {48}, -12, 35, 88, 20, 1, 3},
        {sample(ctx, "keyword_2"), QStringLiteral("ae"), {0}, 0, 0, 0, 0, 2, 0},
        {sample(ctx, "keyword_3"), QStringLiteral("gb"), {5, true}, 0, 100, 100, 100, 0, 4},
        {sample(ctx, "keyword_4"), QStringLiteral("jp"), {187}, -140, 12, 64, 55, 0, 2},
    }, sample(ctx, "new"), sample(ctx, "out")));
    col->addStretch();
}

// Constructing this object is what hands the name, size and builder to the registrar; nothing else
// in this file uses buildBadges.
ScreenRegistrar badges({"badges", "icons, rank and status badges, chips, stat bars, metric cards, metadata grid and painted rows",
                        QSize(1280, 900), buildBadges, {}});

} // namespace
