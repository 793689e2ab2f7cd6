/*
 * Measures and paints each sidebar row by its kind: category header, folder, application or end
 * zone. Row data comes from the list model, while hover, drop target and line openness come from
 * the view, so the view has to ask for new layout and painting when these change. Row heights
 * include the room of open drop lines, and painting takes the same room off again to find the
 * tile. Text boxes are computed by shared helpers, which keeps measuring and drawing in agreement.
 * Horizontal positions are counted from the leading edge and mirrored for right-to-left.
 */
#include "routes/main/sidebar/sidebar_row_delegate.h"

#include "resources/widgets/pieces/row_pieces.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/text_direction.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

#include <algorithm>

// Height with all drop lines closed. Folder and application rows are 25 for a box of 24 that
// starts half a pixel down; sizeHint adds the open lines.
int heightOf(const SidebarRow &row)
{
    switch (row.kind) {
    case SidebarRow::header:
        return 28;
    case SidebarRow::folder:
    case SidebarRow::application:
        return 25;
    case SidebarRow::endZone:
        return kEndZoneRest;
    }
    return 24;
}

// The room the drop lines of a row take above and below its tile, by how far they are open.
int lineRoom(double open)
{
    // Whole pixels, rounded in one place, so the room added in sizeHint equals the room removed in
    // paintRow. Openness outside 0 to 1 counts as the nearest end.
    return qRound(kLineRoom * std::clamp(open, 0.0, 1.0));
}

namespace {

// A box of the row given by its distance from the leading edge, mirrored for right-to-left.
QRectF leading(const QRect &row, Qt::LayoutDirection direction, qreal from, qreal width, qreal top, qreal height)
{
    // QRect::right() is one less than the real edge, hence the + 1. In a row from 0 to 200, a part
    // 16 wide at distance 6 starts at 6, or at 199 + 1 - 6 - 16 = 178 when mirrored.
    const qreal x = direction == Qt::RightToLeft ? row.right() + 1 - from - width : row.left() + from;
    return QRectF(x, top, width, height);
}

// A drop line in the middle of its room: 2 high, inset 16 from both sides of the rows, radius 1;
// it fades in as its room opens.
void paintDropLine(QPainter &p, const QRect &rect, int roomTop, double open)
{
    if (open <= 0) {
        return;
    }
    p.save();
    p.setOpacity(std::clamp(open, 0.0, 1.0));
    p.setPen(Qt::NoPen);
    p.setBrush(CurrentTheme::instance().colors().accent);
    p.drawRoundedRect(QRectF(rect.left() + kSide + 16, roomTop + lineRoom(open) / 2.0 - 1, rect.width() - 2 * kSide - 32, 2), 1, 1);
    p.restore();
}

} // namespace

QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &index) const
{
    // The cast is unchecked: this delegate may only serve a view whose model is a
    // SidebarListModel.
    const auto *model = static_cast<const SidebarListModel *>(index.model());
    const SidebarRow *row = model->rowAt(index.row());
    // The hidden row stays in the model and keeps its index but takes no height; paint skips it by
    // the same test.
    if (!row || row->key() == model->hiddenKey()) {
        return QSize(0, 0);
    }
    const SidebarListView::LineOpen lines = m_view->lineOpen(row->key());
    switch (row->kind) {
    case SidebarRow::application:
        return QSize(10, heightOf(*row) + lineRoom(lines.above) + lineRoom(lines.below));
    case SidebarRow::endZone:
        // An end zone grows from its resting height to kLineRoom instead of adding the line's room
        // on top. Halfway open it stands midway between the two.
        return QSize(10, heightOf(*row) + qRound((kLineRoom - kEndZoneRest) * std::clamp(lines.below, 0.0, 1.0)));
    default:
        return QSize(10, heightOf(*row));
    }
}

void SidebarRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto *model = static_cast<const SidebarListModel *>(index.model());
    const SidebarRow *row = model->rowAt(index.row());
    if (!row || row->key() == model->hiddenKey() || option.rect.height() <= 0) {
        return;
    }
    const auto &hover = m_view->dropHover();
    // Only the row under the drop gets the real hover; the others get a default one, whose
    // accepted flag is false.
    const bool dropHere = hover.key == row->key();
    const QString key = row->key();
    paintRow(*p, option.rect, *row, m_view->layoutDirection(), m_view->hoveredKey() == key,
             dropHere ? hover : SidebarListView::DropHover(), m_view->font(), m_view->showsCategoryButton(key),
             m_view->lineOpen(key));
}

bool SidebarRowDelegate::helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option, const QModelIndex &index)
{
    if (event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const auto *model = static_cast<const SidebarListModel *>(index.model());
    const SidebarRow *row = model->rowAt(index.row());
    // The event position is passed on so that different parts of one row can give different tips.
    const QString tip = row ? m_view->toolTipAt(*row, event->pos()) : QString();
    if (tip.isEmpty()) {
        QToolTip::hideText();
    } else {
        // Passing the row's rectangle lets Qt hide the tip once the pointer leaves the row.
        QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
    }
    // An empty tip counts as handled too, so the default tooltip does not appear in its place.
    return true;
}

// Expects the tile with the drop line rooms already removed. In a box 180 wide the name spans 28
// to 158 and the platform mark 162 to 174, which leaves 4 between them and 6 at the end.
SidebarRowDelegate::TileParts SidebarRowDelegate::applicationParts(const QRect &tile, const SidebarRow &row, Qt::LayoutDirection dir)
{
    const QRect inner = tile.adjusted(kSide, 0, -kSide, 0);
    const int indent = row.indented ? kIndent : 0;
    const QRectF box = leading(inner, dir, indent, inner.width() - indent, inner.top() + 0.5, 24);
    const QRect boxRect = box.toRect();
    return {leading(boxRect, dir, 28, box.width() - 50, box.top(), 24),
            leading(boxRect, dir, box.width() - 18, 12, box.center().y() - 6, 12)};
}

QRectF SidebarRowDelegate::headerText(const QRect &rect, Qt::LayoutDirection dir)
{
    const QRect inner = rect.adjusted(kSide, 0, -kSide, 0);
    // Room for the ellipsis button is kept even while it is hidden, so the title does not change
    // its cut on hover. With 200 inside, the text spans 8 to 174 and the button 178 to 194.
    return leading(inner, dir, 8, inner.width() - 34, inner.top() + 8, 16);
}

QRectF SidebarRowDelegate::folderText(const QRect &rect, const SidebarRow &row, Qt::LayoutDirection dir, const QFont &font)
{
    const QRect inner = rect.adjusted(kSide, 0, -kSide, 0);
    const QString count = row.count > 0 ? QString::number(row.count) : QString();
    // Must match the count width in paintRow, and the font must be the one used for drawing. With
    // 200 inside and a count 14 wide, 22 is reserved: the name spans 40 to 172 and the count's box
    // 176 to 198.
    const int countWidth = count.isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(count) + 8;
    return leading(inner, dir, 40, inner.width() - 46 - countWidth, inner.top() + 0.5, 24);
}

QFont SidebarRowDelegate::headerFont(const QFont &base)
{
    QFont font = base;
    font.setPixelSize(11);
    font.setBold(true);
    return font;
}

QFont SidebarRowDelegate::nameFont(const QFont &base, bool selected)
{
    QFont font = base;
    font.setPixelSize(13);
    font.setWeight(selected ? QFont::Medium : QFont::Normal);
    return font;
}

void SidebarRowDelegate::paintRow(QPainter &p, const QRect &rect, const SidebarRow &row, Qt::LayoutDirection dir, bool hovered,
                                  const SidebarListView::DropHover &drop, const QFont &baseFont, bool showButton,
                                  SidebarListView::LineOpen lines)
{
    // All row state arrives as arguments, so nothing here depends on the view; the painter is
    // saved now and restored after the switch, so pens, fonts and hints do not leak into the next
    // row.
    const CustomThemes &c = CurrentTheme::instance().colors();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect inner = rect.adjusted(kSide, 0, -kSide, 0);
    switch (row.kind) {
    case SidebarRow::header: {
        const QFont font = headerFont(baseFont);
        p.setFont(font);
        p.setPen(c.textTertiary);
        const QRectF text = headerText(rect, dir);
        p.drawText(text, Qt::AlignVCenter | (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft),
                   QFontMetrics(font).elidedText(translate(categoryLabelKey(row.category)), Qt::ElideRight,
                                                 int(text.width())));
        if (showButton) {
            paintKitIcon(p, KitIcon::moreHorizontal, leading(inner, dir, inner.width() - 22, 16, inner.top() + 8, 16),
                         c.textSecondary);
        }
        if (drop.accepted) {
            // bottom() is the last pixel row, so this fills the lowest two: in a header from 0 to
            // 28 the line covers 26 to 28.
            p.fillRect(QRectF(inner.left() + 8, inner.bottom() - 1, inner.width() - 16, 2), c.accent);
        }
        break;
    }
    case SidebarRow::folder: {
        const QRectF box(inner.left(), inner.top() + 0.5, inner.width(), 24);
        // An accepted drop takes precedence over the plain hover fill.
        if (drop.accepted) {
            QColor fill = c.accent;
            fill.setAlpha(30);
            QColor border = c.accent;
            border.setAlpha(80);
            p.setPen(QPen(border, 1));
            p.setBrush(fill);
            // Half a pixel in on each side keeps the 1 wide border inside the box.
            p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        } else if (hovered) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.surfaceVariant);
            p.drawRoundedRect(box, 6, 6);
        }
        const bool open = row.folderValue.isExpanded();
        // A closed folder's chevron points along the reading direction.
        paintKitIcon(p, open ? KitIcon::chevronDown : (dir == Qt::RightToLeft ? KitIcon::chevronLeft : KitIcon::chevronRight),
                     leading(inner, dir, 6, 10, box.center().y() - 5, 10), c.textTertiary);
        paintKitIcon(p, open ? KitIcon::folderOpen : KitIcon::folderClosed,
                     leading(inner, dir, 20, 14, box.center().y() - 7, 14), c.textSecondary);
        const QFont font = nameFont(baseFont);
        p.setFont(font);
        const QString count = row.count > 0 ? QString::number(row.count) : QString();
        const int countWidth = count.isEmpty() ? 0 : QFontMetrics(font).horizontalAdvance(count) + 8;
        const QRectF text = folderText(rect, row, dir, font);
        p.setPen(c.textSecondary);
        // The side is already chosen from the direction; AlignAbsolute stops Qt from swapping left
        // and right a second time.
        drawDirectedText(&p, text, Qt::AlignVCenter | (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute,
                         QFontMetrics(font).elidedText(SidebarListModel::shownName(row), Qt::ElideRight, int(text.width())));
        if (!count.isEmpty()) {
            p.setPen(c.textTertiary);
            // Aligned to the trailing edge, so counts of different lengths end at the same place.
            p.drawText(leading(inner, dir, inner.width() - countWidth - 2, countWidth, box.top(), 24),
                       Qt::AlignVCenter | (dir == Qt::RightToLeft ? Qt::AlignLeft : Qt::AlignRight), count);
        }
        break;
    }
    case SidebarRow::application: {
        // A column: the upper drop line, the tile, the lower drop line.
        const int above = lineRoom(lines.above);
        const int below = lineRoom(lines.below);
        paintDropLine(p, rect, rect.top(), lines.above);
        // The lower room is measured up from the bottom edge, again with + 1 for QRect's inclusive
        // bottom.
        paintDropLine(p, rect, rect.bottom() + 1 - below, lines.below);
        // What remains is the tile at its resting height. A row 31 high with 6 open above and
        // nothing below gives a tile of 25 that starts 6 down.
        const QRect tile = rect.adjusted(0, above, 0, -below);
        const QRect tileInner = tile.adjusted(kSide, 0, -kSide, 0);
        const int indent = row.indented ? kIndent : 0;
        const QRectF box = leading(tileInner, dir, indent, tileInner.width() - indent, tileInner.top() + 0.5, 24);
        // Selection hides the hover fill, and the name and platform mark turn white to stand out
        // on the accent.
        if (row.selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.accent);
            p.drawRoundedRect(box, 6, 6);
        } else if (hovered) {
            p.setPen(Qt::NoPen);
            p.setBrush(c.surfaceVariant);
            p.drawRoundedRect(box, 6, 6);
        }
        const Application &application = row.applicationValue;
        const QRect boxRect = box.toRect();
        pieces::AppIconLook look;
        look.iconUrl = application.iconUrl();
        // A gradient needs both ends; with only one set, the look keeps its default colours.
        if (application.gradientStart() && application.gradientEnd()) {
            // The stored number is read as ARGB with its alpha kept, so 0x80FF0000 is a
            // half-transparent red.
            look.gradientStart = QColor::fromRgba(QRgb(*application.gradientStart()));
            look.gradientEnd = QColor::fromRgba(QRgb(*application.gradientEnd()));
        }
        pieces::paintAppIcon(p, leading(boxRect, dir, 6, 16, box.center().y() - 8, 16), look);
        const QFont font = nameFont(baseFont, row.selected);
        p.setFont(font);
        p.setPen(row.selected ? QColor(Qt::white) : c.textSecondary);
        // Takes the tile, not the whole row, so the name and mark move along with the icon as the
        // upper line opens.
        const TileParts parts = applicationParts(tile, row, dir);
        // Names in their own direction: a Latin name cut short keeps its "…" at its end.
        drawDirectedText(&p, parts.text, Qt::AlignVCenter | (dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute,
                         QFontMetrics(font).elidedText(SidebarListModel::shownName(row), Qt::ElideRight, int(parts.text.width())));
        pieces::paintPlatformIcon(p, parts.platform, application.platform(), row.selected ? QColor(Qt::white) : QColor());
        break;
    }
    // The line's room is anchored at the bottom. The strip above it is the resting height times
    // what is still closed, so it shrinks to nothing as the line opens fully.
    case SidebarRow::endZone:
        // At rest an empty strip; an accepted drop opens a line in it.
        paintDropLine(p, rect, rect.bottom() + 1 - lineRoom(lines.below), lines.below);
        break;
    }
    p.restore();
}
