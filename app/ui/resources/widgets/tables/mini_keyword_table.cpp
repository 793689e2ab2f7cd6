/*
 * Paints a titled keyword list in which the rows are drawn shapes, not child widgets.
 * MiniKeywordTable owns the data and the per-row callbacks, and MiniKeywordRows, its friend, reads
 * them directly to size and paint itself. There are no row widgets to ask for positions, so
 * painting and tooltip lookup each walk the rows from the top, adding up rowHeight(). Both use
 * columnsOf() and statusBadgeRect(), which keeps the hover area on the painted badge; a layout
 * change has to reach both walks and sizeHint().
 */
#include "resources/widgets/tables/mini_keyword_table.h"

#include "resources/widgets/pieces/row_pieces.h"
#include "resources/widgets/shared/image_cache.h"
#include "resources/widgets/shared/settings/settings_section_title.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

constexpr int kHeaderHeight = 36;
constexpr int kBorder = 2;
constexpr double kChangeWidth = pieces::kChangeChipWidth;
constexpr double kStatusWidth = 50;
constexpr double kRankWidth = 72;
constexpr double kGap = 8;
constexpr double kSide = 20; // header padding; rows: 12 margin and 8 padding

// The cells of a row or of the header, from the leading edge, mirrored in right-to-left layouts.
struct Columns {
    QRectF keyword, change, status, rank;
};

// Works inwards from the trailing edge, and the keyword gets what is left. For a row from x 0 to
// 400, rank spans 308 to 380 and status 250 to 300, with change ending at 242.
Columns columnsOf(const QRectF &r, bool rtl)
{
    const double right = r.right() - kSide;
    QRectF rank(right - kRankWidth, r.top(), kRankWidth, r.height());
    QRectF status(rank.left() - kGap - kStatusWidth, r.top(), kStatusWidth, r.height());
    QRectF change(status.left() - kGap - kChangeWidth, r.top(), kChangeWidth, r.height());
    // In a very narrow row the fixed cells use up the width, and the clamp keeps the keyword width
    // from going negative.
    QRectF keyword(r.left() + kSide, r.top(), std::max(0.0, change.left() - r.left() - kSide), r.height());
    if (rtl) {
        // Reflects a cell about the middle of the row: in a row from 0 to 400, a rank cell at 308
        // to 380 lands at 20 to 92.
        auto mirror = [&](const QRectF &x) { return QRectF(r.left() + r.right() - x.right(), x.top(), x.width(), x.height()); };
        return {mirror(keyword), mirror(change), mirror(status), mirror(rank)};
    }
    return {keyword, change, status, rank};
}

// The status badge of a row, or none.
std::optional<pieces::StatusBadgeLook> statusBadgeOf(const KeywordRankDisplayRow &row)
{
    if (row.isNewEntry()) return pieces::newEntryBadge(translate(QStringLiteral("label_new")));
    if (row.isDropped()) return pieces::droppedOutBadge(translate(QStringLiteral("label_out")));
    return std::nullopt;
}

// Where a status badge stands: centred in its cell, no wider than the cell.
QRectF statusBadgeRect(const QRectF &cell, const pieces::StatusBadgeLook &look)
{
    const double w = std::min(cell.width(), pieces::statusBadgeWidth(look));
    return QRectF(cell.center().x() - w / 2, cell.center().y() - pieces::kStatusBadgeHeight / 2, w,
                  pieces::kStatusBadgeHeight);
}

} // namespace

// The rounded box with the header and the rows.
class MiniKeywordRows : public QWidget {
public:
    explicit MiniKeywordRows(MiniKeywordTable *table) : QWidget(table), m_table(table)
    {
        // The fixed vertical policy makes sizeHint() the actual height, so the hint has to cover
        // all rows.
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
        // Leading icons repaint when their picture arrives.
        connect(&ImageCache::instance(), &ImageCache::pictureChanged, this, [this] {
            if (m_table->m_leading) update();
        });
    }

    QSize sizeHint() const override
    {
        // Two rows without subtitles give 4 + 36 + 76 = 116, plus 12 of bottom space, so 128.
        // Three give 4 + 36 + 114 = 154 with no extra space.
        int h = 2 * kBorder + kHeaderHeight;
        for (int i = 0; i < m_table->m_rows.size(); ++i) h += m_table->rowHeight(i);
        return QSize(320, h + m_table->bottomSpace());
    }
    QSize minimumSizeHint() const override { return QSize(200, sizeHint().height()); }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override
    {
        // The text depends on the spot under the pointer, so it is looked up for each request
        // instead of being set once on the widget. Returning true ends the handling here.
        if (event->type() == QEvent::ToolTip) {
            auto *help = static_cast<QHelpEvent *>(event);
            const QString tip = m_table->tooltipAt(help->pos());
            if (tip.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), tip, this);
            return true;
        }
        return QWidget::event(event);
    }

private:
    MiniKeywordTable *m_table;
};

void MiniKeywordRows::paintEvent(QPaintEvent *event)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The side is already chosen for the layout direction; AlignAbsolute stops Qt from flipping it
    // a second time.
    const Qt::Alignment lead = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;

    // A 2 px border in the hover background, the contents clipped to its rounded shape.
    const QRectF frame = QRectF(rect()).adjusted(kBorder / 2.0, kBorder / 2.0, -kBorder / 2.0, -kBorder / 2.0);
    // A pen is centred on its path, so the frame is inset by half the border to keep the whole 2
    // px stroke inside the widget. The inner edge of that stroke has radius 12 - 1 = 11, which is
    // the radius of the clip.
    p.setPen(QPen(c.surfaceVariant, kBorder));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(frame, 12, 12);
    const QRectF box = QRectF(rect()).adjusted(kBorder, kBorder, -kBorder, -kBorder);
    QPainterPath clip;
    clip.addRoundedRect(box, 11, 11);
    p.setClipPath(clip);

    const QRectF header(box.left(), box.top(), box.width(), kHeaderHeight);
    p.fillRect(header, c.surfaceVariant);
    QFont headerFont = pieces::font(11, QFont::DemiBold);
    headerFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    p.setFont(headerFont);
    p.setPen(c.textSecondary);
    const QFontMetrics hm(headerFont);
    const Columns hc = columnsOf(header, rtl);
    auto headerText = [&](const QRectF &cell, Qt::Alignment align, const char *key) {
        p.drawText(cell, int(align), hm.elidedText(translate(QString::fromLatin1(key)), Qt::ElideRight, int(cell.width())));
    };
    headerText(hc.keyword, lead, "table_keyword");
    headerText(hc.change, Qt::AlignCenter, "table_change");
    headerText(hc.status, Qt::AlignCenter, "table_status");
    headerText(hc.rank, Qt::AlignCenter, "table_rank");

    const QFont keywordFont = pieces::font(14, QFont::Medium);
    const QFont subtitleFont = pieces::font(11);
    double y = header.bottom();
    for (int i = 0; i < m_table->m_rows.size(); ++i) {
        const int h = m_table->rowHeight(i);
        const QRectF rowRect(box.left(), y, box.width(), h);
        // Advances before the skip below, so rows outside the repainted area still push later ones
        // down.
        y += h;
        if (!rowRect.intersects(event->rect())) continue;
        const KeywordRankDisplayRow &row = m_table->m_rows[i];
        if (i % 2 == 1) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.surfaceVariant);
            p.drawRoundedRect(rowRect.adjusted(12, 0, -12, 0), 8, 8);
        }
        const Columns cols = columnsOf(rowRect, rtl);
        QRectF keywordBox = cols.keyword;
        if (m_table->m_leading) {
            const QRectF square(rtl ? keywordBox.right() - 24 : keywordBox.left(), rowRect.center().y() - 12, 24, 24);
            // The callback draws with the live painter and nothing is saved around it. Pen and
            // font are set again afterwards, but a changed clip or transform would carry over into
            // the rest of the painting.
            m_table->m_leading(p, square, row, i);
            // Takes off the 24 px square and an 8 px gap, on the side where the square stands.
            keywordBox = rtl ? keywordBox.adjusted(0, 0, -32, 0) : keywordBox.adjusted(32, 0, 0, 0);
        }
        const std::optional<QString> subtitle = m_table->subtitleOf(i);
        const QFontMetrics km(keywordFont);
        const QFontMetrics sm(subtitleFont);
        // Centres the one or two text lines as a block: line heights of 20 and 14 start the text
        // 17 px above the middle of the row.
        const double textTop = rowRect.center().y() - (subtitle ? (km.height() + sm.height()) / 2.0 : km.height() / 2.0);
        p.setFont(keywordFont);
        p.setPen(c.textPrimary);
        const QRectF keywordLine(keywordBox.left(), textTop, keywordBox.width(), km.height());
        p.drawText(keywordLine, int(lead), km.elidedText(row.keyword(), Qt::ElideRight, int(keywordLine.width())));
        if (subtitle) {
            p.setFont(subtitleFont);
            p.setPen(c.textTertiary);
            const QRectF subtitleLine(keywordBox.left(), keywordLine.bottom(), keywordBox.width(), sm.height());
            p.drawText(subtitleLine, int(lead), sm.elidedText(*subtitle, Qt::ElideRight, int(subtitleLine.width())));
        }
        pieces::paintChangeChip(p, cols.change, row.change());
        if (const std::optional<pieces::StatusBadgeLook> look = statusBadgeOf(row))
            pieces::paintStatusBadge(p, statusBadgeRect(cols.status, *look), *look, layoutDirection());
        pieces::RankBadgeState rank;
        rank.rank = row.rank();
        // Trims 4 px above and below, so the badge area is 30 px high in a 38 px row and 34 in a
        // 42 px one.
        pieces::paintRankBadge(p, cols.rank.adjusted(0, 4, 0, -4), rank, false, 0);
    }
}

MiniKeywordTable::MiniKeywordTable(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MiniKeywordTable"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_title = new SettingsSectionTitle(QString(), this);
    column->addWidget(m_title);
    m_table = new MiniKeywordRows(this);
    column->addWidget(m_table);
}

// Both callbacks are stored and run later, during layout, painting and tooltip lookup, so whatever
// they capture must stay valid until the next setData() or the end of the widget.
void MiniKeywordTable::setData(QString title, QList<KeywordRankDisplayRow> rows, SubtitleBuilder subtitle,
                               LeadingPainter leading)
{
    m_title->setText(title);
    m_rows = std::move(rows);
    m_subtitle = std::move(subtitle);
    m_leading = std::move(leading);
    // The height follows from the rows and their subtitles; without this the layout would keep the
    // previous height.
    m_table->updateGeometry();
    m_table->update();
}

// Runs the builder anew on each call, and sizing, painting and tooltips all come through here. The
// builder should therefore be cheap and give the same answer for the same row, or heights and
// painted positions drift apart.
std::optional<QString> MiniKeywordTable::subtitleOf(int i) const
{
    return m_subtitle ? m_subtitle(m_rows[i], i) : std::nullopt;
}

// Repeats the geometry of paintEvent() for a point in the coordinates of the rows widget. The
// header, the space below the rows and any spot beside a badge give an empty string.
QString MiniKeywordTable::tooltipAt(QPoint position) const
{
    const QRectF box = QRectF(m_table->rect()).adjusted(kBorder, kBorder, -kBorder, -kBorder);
    double y = box.top() + kHeaderHeight;
    for (int i = 0; i < m_rows.size(); ++i) {
        const QRectF rowRect(box.left(), y, box.width(), rowHeight(i));
        y += rowRect.height();
        if (!rowRect.contains(position)) continue;
        const std::optional<pieces::StatusBadgeLook> look = statusBadgeOf(m_rows[i]);
        const Columns cols = columnsOf(rowRect, layoutDirection() == Qt::RightToLeft);
        return look && statusBadgeRect(cols.status, *look).contains(position) ? look->tooltip : QString();
    }
    return {};
}

int MiniKeywordTable::rowHeight(int i) const
{
    return subtitleOf(i).has_value() ? 42 : 38;
}

// Rows with an odd index are tinted, so an even number of rows ends on a tinted one: 2 rows give
// 12, while 3 rows or none give 0.
int MiniKeywordTable::bottomSpace() const
{
    // The last row's tint keeps clear of the rounded border.
    return (!m_rows.isEmpty() && (m_rows.size() - 1) % 2 == 1) ? 12 : 0;
}
