/*
 * Paints one keyword row from the table's state and a look struct, both read afresh at each paint.
 * paint passes the view's rectangle and row number to paintRow, which fetches the row from the
 * state, fills the background and then draws cell by cell along the spans of
 * KeywordColumns::layout. The model index serves only for its row number. The boxes of badges and
 * competitor icons come from static functions, so that hit tests can use the same geometry as the
 * painting.
 */
#include "resources/widgets/tables/keyword_table/keyword_row_delegate.h"

#include "resources/widgets/pieces/glyphs.h"
#include "resources/widgets/pieces/row_pieces.h"
#include "resources/widgets/shared/image_cache.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/popups/relevance_cell.h"
#include "resources/widgets/shared/popups/relevance_slider_popup.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"
#include "system/theme/current_theme.h"
#include "utils/date_time_service.h"

#include <QPainter>
#include <QPainterPath>

namespace {

void drawText(QPainter &p, const QRectF &r, const QString &text, int px, QFont::Weight w, const QColor &color,
              Qt::Alignment align = Qt::AlignVCenter | Qt::AlignLeft)
{
    // The font must be set before the text is measured, since fontMetrics answers for the
    // painter's current font. Font and pen stay changed for the caller.
    p.setFont(pieces::font(px, w));
    p.setPen(color);
    const QString elided = p.fontMetrics().elidedText(text, Qt::ElideRight, int(r.width()));
    p.drawText(r, int(align), elided);
}

} // namespace

QColor popularityColor(int value)
{
    // A high value is good here: 29 is grey, 30 to 59 yellow, 60 and up green.
    if (value < 30) return QColor::fromRgba(0xFF808080);
    if (value < 60) return QColor::fromRgba(0xFFFFD60A);
    return QColor::fromRgba(0xFF32D74B);
}

QColor difficultyColor(int value)
{
    // The reverse of popularity, as a high value is bad: 54 is still green, 55 to 74 orange, 75
    // and up red.
    if (value < 55) return QColor::fromRgba(0xFF32D74B);
    if (value < 75) return QColor::fromRgba(0xFFFF9F0A);
    return QColor::fromRgba(0xFFFF453A);
}

// Both pointers are borrowed and must outlive the delegate. A change behind them shows only once
// the view repaints.
KeywordRowDelegate::KeywordRowDelegate(const KeywordTableState *state, const KeywordRowLook *look, QObject *parent)
    : QStyledItemDelegate(parent), m_state(state), m_look(look)
{
}

QSize KeywordRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The height is the same for each row, which KeywordRowsView relies on when it declares
    // uniform item sizes.
    return QSize(option.rect.width(), int(KeywordColumns::kRowHeight));
}

void KeywordRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    paintRow(*painter, option.rect, index.row(), option.direction == Qt::RightToLeft);
}

QList<QRectF> KeywordRowDelegate::competitorIconRects(const KeywordColumnSpan &span, int iconCount, double rowTop,
                                                      bool rightToLeft)
{
    QList<QRectF> rects;
    // Centres the 24 px boxes in the row: (38 - 24) / 2 = 7 px from its top.
    const double top = rowTop + (KeywordColumns::kRowHeight - 24) / 2;
    // Returns iconCount + 1 boxes, 28 px apart. With five icons the last box starts at 140 and
    // ends at 164, inside the 170 px column.
    for (int i = 0; i <= iconCount; ++i) { // the last one is the "more" button
        const double offset = i * 28.0;
        const double left = rightToLeft ? span.left + span.width - offset - 24 : span.left + offset;
        rects << QRectF(left, top, 24, 24);
    }
    return rects;
}

std::optional<pieces::StatusBadgeLook> KeywordRowDelegate::statusBadge(const KeywordRankDisplayRow &row)
{
    // A new entry is tested first, so a row for which both tests hold shows only that badge.
    if (row.isNewEntry()) return pieces::newEntryBadge(translate(QStringLiteral("label_new")), true);
    if (row.isDropped()) return pieces::droppedOutBadge(translate(QStringLiteral("label_out")), true);
    return std::nullopt;
}

QRectF KeywordRowDelegate::statusBadgeRect(const QRectF &cell, const pieces::StatusBadgeLook &look)
{
    const double w = pieces::statusBadgeWidth(look);
    return QRectF(cell.center().x() - w / 2, cell.center().y() - pieces::kStatusBadgeHeight / 2, w,
                  pieces::kStatusBadgeHeight);
}

void KeywordRowDelegate::paintRow(QPainter &p, const QRect &rect, int visibleIndex, bool rtl) const
{
    // A row number outside the state's visible rows paints nothing, so visibleRow is not asked for
    // a row that does not exist.
    if (visibleIndex < 0 || visibleIndex >= m_state->visibleCount()) return;
    const CustomThemes &c = CurrentTheme::instance().colors();
    const KeywordRankDisplayRow &row = m_state->visibleRow(visibleIndex);
    const QString id = KeywordTableState::rowId(row);
    // The key under which the look's waiting, fetching and failed sets list this row.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);

    const QRectF back = QRectF(rect).adjusted(KeywordColumns::kRowMargin, 0, -KeywordColumns::kRowMargin, 0);
    QColor fill = Qt::transparent;
    // Selection wins over hover and hover over the stripe of odd rows, so a selected row does not
    // change its background under the pointer.
    if (m_state->isSelected(row)) {
        fill = c.accent;
        fill.setAlpha(40);
    } else if (visibleIndex == m_look->hoveredRow) {
        fill = c.accent;
        fill.setAlpha(20);
    } else if (visibleIndex % 2 == 1) {
        fill = c.surfaceVariant;
    }
    if (fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(back, 8, 8);
    }

    const QList<KeywordColumnSpan> spans = KeywordColumns::layout(rect.width(), m_look->columns, rtl);
    // The cells are already mirrored: the side is absolute, not turned again by the painter.
    const Qt::Alignment lead = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
    const Qt::LayoutDirection dir = rtl ? Qt::RightToLeft : Qt::LeftToRight;
    for (const KeywordColumnSpan &span : spans) {
        // layout counts from 0, so the cell is shifted by the row's own left edge.
        const QRectF cell = span.rect(rect.top(), rect.height()).translated(rect.left(), 0);
        switch (span.column) {
        case KeywordColumn::select: {
            const bool on = m_state->isSelected(row);
            const QRectF box(cell.center().x() - 8, cell.center().y() - 8, 16, 16);
            p.setPen(QPen(on ? c.accent : c.textMuted, 1.5));
            p.setBrush(on ? c.accent : QColor(Qt::transparent));
            p.drawRoundedRect(box, 3.5, 3.5);
            if (on) drawText(p, box, QStringLiteral("✓"), 12, QFont::Bold, c.textOnColor, Qt::AlignCenter);
            break;
        }
        case KeywordColumn::pin:
            // Pins are asked for by keyword, not by row id, so rows of one keyword in several
            // countries show the same pin.
            if (m_state->isPinned(row.keyword()))
                paintKitIcon(p, KitIcon::pinFilled, QRectF(cell.center() - QPointF(6, 6), QSizeF(12, 12)), c.textTertiary);
            break;
        case KeywordColumn::country:
            drawText(p, cell, countryFlag(row.country()), 14, QFont::Normal, c.textPrimary, Qt::AlignCenter);
            break;
        case KeywordColumn::keyword:
            drawText(p, cell.adjusted(0, 0, -8, 0), row.keyword(), 14, QFont::Medium, c.textPrimary, lead);
            break;
        case KeywordColumn::lastUpdate:
            drawText(p, cell, row.checkedAt() ? DateTimeService::formatAge(*row.checkedAt()) : QStringLiteral("–"), 11,
                     QFont::Normal, c.textMuted, lead);
            break;
        case KeywordColumn::rank: {
            pieces::RankBadgeState badge;
            badge.rank = row.rank();
            // The three flags are set independently of each other; paintRankBadge receives them
            // all. The spinner angle is that of this moment, so it turns only while the view keeps
            // repainting.
            badge.fetching = m_look->fetching.contains(id);
            badge.pending = m_look->waiting.contains(id);
            badge.failed = m_look->failed.contains(id);
            pieces::paintRankBadge(p, cell.adjusted(4, 0, -4, 0), badge, m_look->hasRetry, glyphs::spinnerAngleNow());
            break;
        }
        case KeywordColumn::status:
            if (const std::optional<pieces::StatusBadgeLook> look = statusBadge(row))
                pieces::paintStatusBadge(p, statusBadgeRect(cell, *look), *look, rtl ? Qt::RightToLeft : Qt::LeftToRight);
            break;
        case KeywordColumn::change: pieces::paintChangeChip(p, cell, row.change()); break;
        case KeywordColumn::popularity:
            pieces::paintStatBar(p, cell.adjusted(4, 0, -4, 0), row.popularity(), popularityColor(row.popularity()), dir);
            break;
        case KeywordColumn::difficulty:
            pieces::paintStatBar(p, cell.adjusted(4, 0, -4, 0), row.difficulty(), difficultyColor(row.difficulty()), dir);
            break;
        case KeywordColumn::relevance:
            // The direction stays set for the competitors cell that follows, until restore. Its
            // text is centred or has an absolute side, so it is not turned by this.
            p.setLayoutDirection(dir);
            paintRelevanceCell(p, cell.adjusted(4, 5, -4, -5), row.relevance(), relevanceBandColor(row.relevance()),
                               visibleIndex == m_look->hoveredRelevanceRow && m_look->canEditRelevance);
            break;
        case KeywordColumn::competitors: {
            // Without competitor records only their number is shown, and a zero count appears as a
            // dash.
            if (row.competitors().isEmpty()) {
                drawText(p, cell, row.competitorCount() ? QString::number(row.competitorCount()) : QStringLiteral("–"),
                         13, QFont::Normal, row.competitorCount() ? c.textSecondary : c.textMuted, lead);
                break;
            }
            const int n = shownIcons(row);
            // Holds one box more than there are icons. With eight competitors n is 5, boxes 0 to 4
            // take icons and boxes[5] is the button, which is drawn even when all icons fit.
            const QList<QRectF> boxes = competitorIconRects(span, n, rect.top(), rtl);
            for (int i = 0; i < n; ++i) {
                // Only x is shifted here, because the row's top was already passed in.
                const QRectF box = boxes[i].translated(rect.left(), 0);
                pieces::AppIconLook look;
                look.iconUrl = row.competitors()[i].iconUrl();
                pieces::paintAppIcon(p, box, look, ImageCache::instance());
            }
            const QRectF more = boxes[n].translated(rect.left(), 0);
            p.setPen(Qt::NoPen);
            // Odd rows are striped with surfaceVariant, on which a button of that colour would not
            // show.
            p.setBrush(visibleIndex % 2 == 1 ? c.dialogBackground : c.surfaceVariant);
            p.drawRoundedRect(more, 5.28, 5.28);
            drawText(p, more, QStringLiteral("…"), 14, QFont::Bold, c.accent, Qt::AlignCenter);
            break;
        }
        }
    }
    // Also brings back the layout direction that the relevance cell may have set.
    p.restore();
}
