/*
 * Paints a compact keyword table straight onto one widget, without child widgets or an item model.
 * setData stores the rows and two optional callbacks, then asks for a new layout and a repaint.
 * sizeHint and the paint pass both add up rowHeight, so the fixed vertical policy gives the widget
 * the height that the rows will fill. Painting runs from the top down: title, rounded frame,
 * header band, rows. Columns are measured from the right edge and mirrored for right-to-left
 * layouts.
 */
#include "routes/application_detail/mini_keyword_table.h"
#include "routes/application_detail/detail_widgets.h"

#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>

namespace {

constexpr int kTitleHeight = 28;
constexpr int kHeaderHeight = 36;

using detailui::pxFont;

// The bounds are inclusive: 10 is still green, 11 is yellow, 51 orange and 101 red. Zero or less
// counts as no rank, which the pill shows as a dash.
QColor rankColor(int rank, const CustomThemes &c)
{
    if (rank <= 0) return c.textMuted;
    if (rank <= 10) return c.green;
    if (rank <= 50) return c.yellow;
    if (rank <= 100) return c.orange;
    return c.red;
}

} // namespace

MiniKeywordTable::MiniKeywordTable(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MiniKeywordTable"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void MiniKeywordTable::setData(QString title, QList<KeywordRankDisplayRow> rows, SubtitleBuilder subtitle,
                               LeadingPainter leading)
{
    m_title = std::move(title);
    m_rows = std::move(rows);
    m_subtitle = std::move(subtitle);
    m_leading = std::move(leading);
    // The row count and the subtitles change sizeHint, so the layout has to ask again; a repaint
    // alone would draw the new rows into the old height.
    updateGeometry();
    update();
}

int MiniKeywordTable::rowHeight(int i) const
{
    // The callback runs here and again while painting, so it has to give the same answer for a row
    // until the next setData; otherwise the rows no longer fit the height the layout reserved. The
    // index must be valid.
    return m_subtitle && m_subtitle(m_rows[i]).has_value() ? 42 : 38;
}

// Rows with an odd index have a shaded band, and 12 px keep a last band off the rounded bottom
// edge: 2 rows give 12, 3 rows give 0.
int MiniKeywordTable::bottomSpace() const { return (!m_rows.isEmpty() && (m_rows.size() - 1) % 2 == 1) ? 12 : 0; }

QSize MiniKeywordTable::sizeHint() const
{
    // The 4 px are 2 between header and first row and 2 under the last. Two rows without subtitles
    // give 28 + 36 + 4 + 76 + 12 = 156.
    int h = kTitleHeight + kHeaderHeight + 4;
    for (int i = 0; i < m_rows.size(); ++i) h += rowHeight(i);
    return QSize(320, h + bottomSpace());
}

void MiniKeywordTable::paintEvent(QPaintEvent *event)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // The side is already chosen from the layout direction; AlignAbsolute stops Qt from swapping
    // it a second time.
    const Qt::Alignment lead = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
    p.setFont(pxFont(13, QFont::DemiBold));
    p.setPen(c.textPrimary);
    p.drawText(QRectF(4, 0, width() - 8, kTitleHeight - 6), int(lead), m_title);

    const QRectF box(1, kTitleHeight, width() - 2, height() - kTitleHeight - 1);
    QPainterPath clip;
    clip.addRoundedRect(box, 12, 12);
    p.setPen(QPen(c.surfaceVariant, 2));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clip);
    // Clipping starts after the frame is drawn, because the 2 px stroke lies half outside its path
    // and would lose that half. From here on the square header fill is cut to the round corners.
    p.setClipPath(clip);

    auto columns = [&](const QRectF &r) {
        // keyword (rest), change 90, 8, status 50, 8, rank 72, inside 20 px side padding
        struct Cols { QRectF keyword, change, status, rank; } k;
        // With a widget 320 wide the row spans 1 to 319, which puts rank at 227–299, status at
        // 169–219, change at 71–161 and the keyword at 21–63.
        const double right = r.right() - 20;
        QRectF rank(right - 72, r.top(), 72, r.height());
        QRectF status(rank.left() - 8 - 50, r.top(), 50, r.height());
        QRectF change(status.left() - 8 - 90, r.top(), 90, r.height());
        QRectF keyword(r.left() + 20, r.top(), change.left() - 8 - r.left() - 20, r.height());
        if (rtl) {
            // Reflects a box about the middle of the row: in that example rank moves from 227–299
            // to 21–93.
            auto mirror = [&](QRectF x) { return QRectF(r.left() + r.right() - x.right(), x.top(), x.width(), x.height()); };
            rank = mirror(rank); status = mirror(status); change = mirror(change); keyword = mirror(keyword);
        }
        k = {keyword, change, status, rank};
        return k;
    };

    const QRectF header(box.left(), box.top(), box.width(), kHeaderHeight);
    p.fillRect(header, c.surfaceVariant);
    QFont hf = pxFont(11, QFont::DemiBold);
    hf.setLetterSpacing(QFont::AbsoluteSpacing, 0.8);
    p.setFont(hf);
    p.setPen(c.textSecondary);
    const auto hc = columns(header);
    p.drawText(hc.keyword, int(lead), translate(QStringLiteral("table_keyword")).toUpper());
    p.drawText(hc.change, Qt::AlignCenter, translate(QStringLiteral("table_change")).toUpper());
    p.drawText(hc.status, Qt::AlignCenter, translate(QStringLiteral("table_status")).toUpper());
    p.drawText(hc.rank, Qt::AlignCenter, translate(QStringLiteral("table_rank")).toUpper());

    double y = header.bottom() + 2;
    for (int i = 0; i < m_rows.size(); ++i) {
        const int h = rowHeight(i);
        const QRectF rowRect(box.left(), y, box.width(), h);
        // Advances before the skip below, so that rows outside the repainted area still take up
        // their space.
        y += h;
        if (!rowRect.intersects(event->rect())) continue;
        const KeywordRankDisplayRow &row = m_rows[i];
        if (i % 2 == 1) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.surfaceVariant);
            p.drawRoundedRect(rowRect.adjusted(12, 0, -12, 0), 8, 8);
        }
        auto cols = columns(rowRect);
        QRectF keywordBox = cols.keyword;
        if (m_leading) {
            const QRectF lb(rtl ? keywordBox.right() - 24 : keywordBox.left(), rowRect.center().y() - 12, 24, 24);
            // The painter is lent without save and restore. Pen, font and brush are set again
            // before their next use, but the callback has to leave clip and transform as it found
            // them.
            m_leading(p, lb, row);
            keywordBox = rtl ? keywordBox.adjusted(0, 0, -32, 0) : keywordBox.adjusted(32, 0, 0, 0);
        }
        const std::optional<QString> sub = m_subtitle ? m_subtitle(row) : std::nullopt;
        p.setFont(pxFont(14, QFont::Medium));
        p.setPen(c.textPrimary);
        const QRectF kwLine = sub ? QRectF(keywordBox.left(), rowRect.top() + 3, keywordBox.width(), 20) : keywordBox;
        p.drawText(kwLine, int(lead), p.fontMetrics().elidedText(row.keyword(), Qt::ElideRight, int(kwLine.width())));
        if (sub) {
            p.setFont(pxFont(11));
            p.setPen(c.textTertiary);
            const QRectF subLine(keywordBox.left(), rowRect.top() + 22, keywordBox.width(), 16);
            p.drawText(subLine, int(lead), p.fontMetrics().elidedText(*sub, Qt::ElideRight, int(subLine.width())));
        }
        p.setFont(pxFont(12, QFont::DemiBold));
        if (row.change() == 0) {
            p.setPen(c.textMuted);
            p.drawText(cols.change, Qt::AlignCenter, QStringLiteral("–"));
        } else {
            p.setPen(row.change() > 0 ? c.green : c.red);
            p.drawText(cols.change, Qt::AlignCenter,
                       (row.change() > 0 ? QStringLiteral("▲ ") : QStringLiteral("▼ ")) + QString::number(std::abs(row.change())));
        }
        // A row flagged both ways shows as new; one with neither flag leaves the column blank.
        if (row.isNewEntry() || row.isDropped()) {
            p.setFont(pxFont(10, QFont::Bold));
            p.setPen(row.isNewEntry() ? c.goldMiddle : c.orange);
            p.drawText(cols.status, Qt::AlignCenter,
                       translate(row.isNewEntry() ? QStringLiteral("label_new") : QStringLiteral("label_out")));
        }
        const QColor rc = rankColor(row.rank(), c);
        QColor fill = rc;
        fill.setAlpha(36);
        const QRectF pill(cols.rank.center().x() - 26, rowRect.center().y() - 10, 52, 20);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(pill, 6, 6);
        p.setPen(rc);
        p.setFont(pxFont(12, QFont::DemiBold));
        p.drawText(pill, Qt::AlignCenter, row.rank() > 0 ? QStringLiteral("#%1").arg(row.rank()) : QStringLiteral("–"));
    }
}
