#include "routes/application_detail/application_detail_statistics_view.h"
#include "routes/application_detail/detail_widgets.h"

#include "routes/application_detail/application_detail_bloc.h"
#include "routes/application_detail/application_detail_view.h"
#include "routes/application_detail/detail_statistics.h"
#include "routes/application_detail/mini_keyword_table.h"
#include "routes/application_detail/rank_history_chart.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "services/portfolio/app_version_service.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"
#include "system/theme/current_theme.h"
#include "system/theme/theme_service.h"
#include "utils/detached.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

using detailui::pxFont;

bool darkTheme() { return CurrentTheme::instance().colors().background.lightness() < 128; }

// One figure on a card: its value large, its label small, and an optional second text.
class FigureCard : public QWidget {
public:
    explicit FigureCard(QWidget *parent) : QWidget(parent) { setMinimumHeight(72); }
    QString label, value, second;
    QColor color;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CustomThemes &c = CurrentTheme::instance().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (label.isEmpty()) return;
        p.setPen(Qt::NoPen);
        p.setBrush(c.cardBackground);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const int align = int((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
        p.setFont(pxFont(11));
        p.setPen(c.textSecondary);
        p.drawText(QRectF(14, 10, width() - 28, 16), align, p.fontMetrics().elidedText(label, Qt::ElideRight, width() - 28));
        p.setFont(pxFont(22, QFont::Bold));
        p.setPen(color.isValid() ? color : c.textPrimary);
        const QRectF valueBox(14, 30, width() - 28, 30);
        p.drawText(valueBox, align, value);
        if (!second.isEmpty()) {
            const int w = QFontMetrics(pxFont(22, QFont::Bold)).horizontalAdvance(value);
            p.setFont(pxFont(12, QFont::DemiBold));
            p.setPen(c.textTertiary);
            p.drawText(valueBox.adjusted(rtl ? 0 : w + 8, 0, rtl ? -(w + 8) : 0, 0), align, second);
        }
    }
};

QLabel *sectionTitle(const QString &key, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setProperty("key", key);
    l->setFont(pxFont(13, QFont::DemiBold));
    return l;
}

} // namespace

// --- Country opportunity --------------------------------------------------------------------------

CountryOpportunitySection::CountryOpportunitySection(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("CountryOpportunitySection"));
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QColor CountryOpportunitySection::barColor(int o, const QColor &orange, const QColor &yellow, const QColor &green)
{
    if (o < 20) return orange;
    if (o < 40) return yellow;
    return green;
}

void CountryOpportunitySection::setData(QList<CountryOpportunity> opportunities, std::optional<QString> selected,
                                        std::function<void(QString)> onSelect, std::function<void()> onManage)
{
    m_items = std::move(opportunities);
    m_selected = std::move(selected);
    m_onSelect = std::move(onSelect);
    m_onManage = std::move(onManage);
    updateGeometry();
    update();
}

QSize CountryOpportunitySection::sizeHint() const
{
    return QSize(600, 36 + int(m_items.size()) * 40 + (showsAddRow() ? 50 : 0) + 4);
}

int CountryOpportunitySection::rowAt(QPoint pos) const
{
    const int i = (pos.y() - 36) / 40;
    return pos.y() >= 36 && i < m_items.size() ? i : -1;
}

void CountryOpportunitySection::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 12, 12);
    p.fillPath(clip, c.cardBackground);
    p.setClipPath(clip);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Proportional columns: country 16, keywords 9, top 10 8, popularity 10, difficulty 10, gap 16 px,
    // opportunity 18, gap 12 px, best keywords 26.
    const double inner = width() - 32 - 28;
    const double unit = inner / 97.0;
    const double widths[] = {16 * unit, 9 * unit, 8 * unit, 10 * unit, 10 * unit, 16, 18 * unit, 12, 26 * unit};
    auto cell = [&](int column, double top, double h) {
        double x = 16;
        for (int i = 0; i < column; ++i) x += widths[i];
        QRectF r(x, top, widths[column], h);
        if (rtl) r.moveLeft(width() - r.right());
        return r;
    };
    const int lead = int((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
    const int trail = int((rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute | Qt::AlignVCenter);
    p.setFont(pxFont(11, QFont::DemiBold));
    p.setPen(c.textTertiary);
    const char *heads[] = {"country_col_country", "country_col_keywords", "country_col_top10", "country_col_popularity",
                           "country_col_difficulty", nullptr, "country_col_opportunity", nullptr, "country_col_best_keywords"};
    for (int i = 0; i < 9; ++i)
        if (heads[i])
            p.drawText(cell(i, 12, 20), (i >= 1 && i <= 4) ? trail : lead, translate(QString::fromLatin1(heads[i])));
    QColor line = darkTheme() ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 10);
    for (int r = 0; r < m_items.size(); ++r) {
        const CountryOpportunity &o = m_items[r];
        const double top = 36 + r * 40.0;
        p.setPen(QPen(line, 0.5));
        p.drawLine(QPointF(16, top), QPointF(width() - 16, top));
        const bool selected = m_selected && *m_selected == o.country();
        if (selected || r == m_hover) {
            QColor fill = selected ? c.accent : (darkTheme() ? QColor(255, 255, 255, 8) : QColor(0, 0, 0, 6));
            if (selected) fill.setAlphaF(0.10);
            p.fillRect(QRectF(0, top, width(), 40), fill);
        }
        const bool best = r == 0 && m_items.size() >= 2;
        p.setFont(pxFont(13, selected ? QFont::DemiBold : QFont::Normal));
        p.setPen(c.textPrimary);
        QString country = countryFlag(o.country()) + QStringLiteral("  ") + countryShortName(o.country());
        const QRectF cc = cell(0, top, 40);
        p.drawText(cc, lead, country);
        if (best) {
            const double w = QFontMetrics(p.font()).horizontalAdvance(country);
            p.setFont(pxFont(10, QFont::DemiBold));
            const QString badge = translate(QStringLiteral("country_best_badge"));
            const double bw = p.fontMetrics().horizontalAdvance(badge) + 12;
            QRectF b(rtl ? cc.right() - w - 6 - bw : cc.left() + w + 6, top + 12, bw, 16);
            QColor g = c.green;
            g.setAlphaF(0.15);
            p.setPen(Qt::NoPen);
            p.setBrush(g);
            p.drawRoundedRect(b, 4, 4);
            p.setPen(c.green);
            p.drawText(b, Qt::AlignCenter, badge);
        }
        p.setFont(pxFont(13));
        const int values[] = {o.keywordCount(), o.top10Count(), o.avgPopularity(), o.avgDifficulty()};
        for (int i = 0; i < 4; ++i) {
            p.setPen(i == 1 ? c.green : c.textPrimary);
            p.drawText(cell(i + 1, top, 40), trail, QString::number(values[i]));
        }
        const QRectF oc = cell(6, top, 40);
        const QRectF track(rtl ? oc.left() + 32 : oc.left(), top + 17, oc.width() - 32, 6);
        QColor t = c.border;
        t.setAlpha(40);
        p.setPen(Qt::NoPen);
        p.setBrush(t);
        p.drawRoundedRect(track, 3, 3);
        QRectF fill = track;
        fill.setWidth(track.width() * std::clamp(o.opportunity(), 0, 100) / 100.0);
        if (rtl) fill.moveRight(track.right());
        p.setBrush(barColor(o.opportunity(), c.orange, c.yellow, c.green));
        p.drawRoundedRect(fill, 3, 3);
        p.setFont(pxFont(13, QFont::DemiBold));
        p.setPen(c.textPrimary);
        p.drawText(QRectF(rtl ? oc.left() : oc.right() - 24, top, 24, 40), trail, QString::number(o.opportunity()));
        p.setFont(pxFont(12));
        p.setPen(c.textSecondary);
        const QRectF bk = cell(8, top, 40);
        p.drawText(bk, lead, p.fontMetrics().elidedText(o.topKeywords().join(QStringLiteral(", ")), Qt::ElideRight, int(bk.width())));
    }
    if (showsAddRow()) {
        const double top = 36 + m_items.size() * 40.0;
        p.setPen(QPen(line, 0.5));
        p.drawLine(QPointF(16, top), QPointF(width() - 16, top));
        p.setFont(pxFont(12));
        p.setPen(c.textTertiary);
        p.drawText(QRectF(rtl ? 164 : 16, top, width() - 180, 50), lead, translate(QStringLiteral("country_add_hint")));
    }
}

void CountryOpportunitySection::mouseMoveEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (row != m_hover) {
        m_hover = row;
        update();
    }
}

void CountryOpportunitySection::leaveEvent(QEvent *)
{
    m_hover = -1;
    update();
}

void CountryOpportunitySection::mouseReleaseEvent(QMouseEvent *event)
{
    const int row = rowAt(event->position().toPoint());
    if (row >= 0 && m_onSelect) {
        m_onSelect(m_items[row].country());
        return;
    }
    if (showsAddRow() && event->position().y() > 36 + m_items.size() * 40.0 && m_onManage) m_onManage();
}

// --- Tab ------------------------------------------------------------------------------------------

ApplicationDetailStatisticsView::ApplicationDetailStatisticsView(QWidget *parent) : QWidget(parent)
{
    m_content = detailui::scrollingContent(this);
    auto *col = new QVBoxLayout(m_content);
    col->setContentsMargins(20, 24, 20, 24);
    col->setSpacing(10);
    auto title = [&](const char *key) {
        QLabel *l = sectionTitle(QString::fromLatin1(key), m_content);
        m_sectionTitles << l;
        col->addSpacing(8);
        col->addWidget(l);
    };
    title("section_rank_history");
    m_chart = new RankHistoryChart(m_content);
    col->addWidget(m_chart);

    title("section_overview");
    for (int r = 0; r < 2; ++r) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        for (int i = 0; i < 5; ++i) {
            auto *card = new FigureCard(m_content);
            row->addWidget(card, 1);
            m_overviewCards << card;
        }
        col->addLayout(row);
    }
    title("section_countries");
    m_countries = new CountryOpportunitySection(m_content);
    col->addWidget(m_countries);
    title("section_rank_distribution");
    for (int r = 0; r < 2; ++r) {
        auto *row = new QHBoxLayout;
        row->setSpacing(10);
        for (int i = 0; i < 5; ++i) {
            auto *card = new FigureCard(m_content);
            row->addWidget(card, 1);
            m_bucketCards << card;
        }
        col->addLayout(row);
    }
    auto pair = [&](QWidget *&holder, MiniKeywordTable *&a, MiniKeywordTable *&b) {
        holder = new QWidget(m_content);
        auto *row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 28, 0, 0);
        row->setSpacing(24);
        a = new MiniKeywordTable(holder);
        b = new MiniKeywordTable(holder);
        row->addWidget(a, 1, Qt::AlignTop);
        row->addWidget(b, 1, Qt::AlignTop);
        col->addWidget(holder);
    };
    pair(m_moversRow, m_movers, m_drops);
    pair(m_newRow, m_new, m_dropped);
    col->addStretch(1);
}

QString ApplicationDetailStatisticsView::cardValue(const QString &key) const
{
    for (QWidget *w : m_overviewCards) {
        auto *card = static_cast<FigureCard *>(w);
        if (card->property("key").toString() == key) return card->value + (card->second.isEmpty() ? QString() : u' ' + card->second);
    }
    return {};
}

void ApplicationDetailStatisticsView::refresh(ApplicationDetailView *page)
{
    ApplicationDetailBloc *bloc = page->bloc();
    if (!bloc) return;
    const CustomThemes &c = CurrentTheme::instance().colors();
    for (QLabel *l : m_sectionTitles) {
        l->setText(translate(l->property("key").toString()));
        l->setStyleSheet(QStringLiteral("color:%1").arg(c.textPrimary.name()));
    }
    QPointer<ApplicationDetailBloc> b(bloc);
    QList<AppVersion> versions;
    if (bloc->services().versions) versions = bloc->services().versions->getForApplication(bloc->application().id());
    m_chart->setData(bloc->rankHistory(), versions, bloc->rankHistoryLoading(), bloc->rankHistoryFailed(),
                     bloc->rankHistoryDays(), [b](int days) {
                         if (b) b->add(ChangeRankHistoryPeriodApplicationDetailEvent{days});
                     });

    const DetailStatistics s = DetailStatistics::compute(bloc->rows());
    struct Fig { const char *key; int value; QString second; QColor color; };
    const QList<Fig> figs = {
        {"stat_total_keywords", s.total, {}, {}},
        {"stat_ranked", s.ranked, QString::number(s.rankedShare) + u'%', {}},
        {"stat_unranked", s.unranked, {}, {}},
        {"stat_improved", s.improved, {}, c.green},
        {"stat_declined", s.declined, {}, c.red},
        {"stat_new_entries", s.newEntries, {}, c.teal},
        {"stat_dropped_out", s.droppedOut, {}, c.orange},
    };
    for (int i = 0; i < m_overviewCards.size(); ++i) {
        auto *card = static_cast<FigureCard *>(m_overviewCards[i]);
        if (i < figs.size()) {
            card->setProperty("key", QString::fromLatin1(figs[i].key));
            card->label = translate(QString::fromLatin1(figs[i].key));
            card->value = formatCount(figs[i].value);
            card->second = figs[i].second;
            card->color = figs[i].color;
        }
        card->update();
    }
    static const char *labels[] = {"#1", "#2", "#3", "#4", "#5", "6–10", "11–20", "21–50", "51–100", "100+"};
    const QColor colors[] = {c.green, c.green, c.green, c.green, c.green, c.green, c.yellow, c.yellow, c.orange, c.red};
    for (int i = 0; i < 10; ++i) {
        auto *card = static_cast<FigureCard *>(m_bucketCards[i]);
        card->label = QString::fromUtf8(labels[i]);
        card->value = formatCount(s.buckets[size_t(i)]);
        card->color = colors[i];
        card->update();
    }
    m_countries->setData(bloc->countryOpportunities(), bloc->selectedCountry(),
                         [b](QString country) { if (b) b->add(SelectCountryApplicationDetailEvent{country}); },
                         bloc->canEdit() && page->dialogs().countryPicker
                             ? std::function<void()>([pg = QPointer<ApplicationDetailView>(page)] {
                                   if (pg) spawnDetached(pg->openCountryPicker());
                               })
                             : std::function<void()>());
    m_movers->setData(translate(QStringLiteral("section_top_movers")), s.topMovers);
    m_drops->setData(translate(QStringLiteral("section_biggest_drops")), s.biggestDrops);
    m_movers->setVisible(!s.topMovers.isEmpty());
    m_drops->setVisible(!s.biggestDrops.isEmpty());
    m_moversRow->setVisible(!s.topMovers.isEmpty() || !s.biggestDrops.isEmpty());
    m_new->setData(translate(QStringLiteral("section_new_entries")), s.newEntryRows);
    m_dropped->setData(translate(QStringLiteral("section_dropped_out")), s.droppedRows);
    m_new->setVisible(!s.newEntryRows.isEmpty());
    m_dropped->setVisible(!s.droppedRows.isEmpty());
    m_newRow->setVisible(!s.newEntryRows.isEmpty() || !s.droppedRows.isEmpty());
}
