/*
 * Draws a version tile's header row by hand and turns clicks and keys into folding the tile or
 * opening its menu. It keeps no copy of the data: painting and the test for menu actions read the
 * owning tile's configuration at that moment, so the tile must call syncMoreButton and repaint the
 * header after a change. The menu button is a child widget placed without a layout; moreButtonRect
 * gives its place and paintEvent leaves the room free.
 */
#include "resources/widgets/tiles/version_tile_header.h"

#include "resources/widgets/pieces/row_pieces.h"
#include "resources/widgets/shared/focus_ring.h"
#include "resources/widgets/shared/kit_icon_button.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/tiles/version_tile.h"
#include "resources/widgets/tiles/version_tile_logic.h"
#include "resources/widgets/tiles/version_tile_paint.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <cmath>

namespace {

QString elide(const QString &text, const QFont &f, double width)
{
    const QFontMetricsF fm(f);
    // Text that fits is returned unchanged, and a negative width is treated as 0.
    return fm.horizontalAdvance(text) > width ? fm.elidedText(text, Qt::ElideRight, std::max(0.0, width)) : text;
}

} // namespace

// ---- VersionTileHeader ----

namespace {
constexpr double kHeaderPadH = 12;
constexpr double kHeaderPadV = 10;
} // namespace

VersionTileHeader::VersionTileHeader(VersionTile *tile) : QWidget(tile), m_tile(tile)
{
    setCursor(Qt::PointingHandCursor);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
    focus_ring::enable(this, {.radius = 8, .inside = true});
    m_more = new KitIconButton(KitIcon::moreHorizontal, 14, [] { return CurrentTheme::instance().colors().textSecondary; },
                               [this] { spawnDetached(m_tile->showMoreMenu()); }, this);
    m_more->setObjectName(QStringLiteral("more"));
    m_more->setAccessibleName(translate(QStringLiteral("more_actions")));
    // config() can be read although the tile's constructor is still running, since m_config is set
    // in its initialiser list before the header is made.
    syncMoreButton();
}

void VersionTileHeader::syncMoreButton()
{
    m_more->setVisible(hasMoreButton());
    if (hasMoreButton())
        m_more->move(moreButtonRect().topLeft());
}

void VersionTileHeader::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    syncMoreButton();
}

void VersionTileHeader::keyPressEvent(QKeyEvent *event)
{
    if (activates(event)) {
        m_tile->toggleExpanded();
        return;
    }
    // The base class ignores other keys, which lets them travel on to the parent.
    QWidget::keyPressEvent(event);
}

bool VersionTileHeader::hasMoreButton() const
{
    const VersionTile::Config &c = m_tile->config();
    return c.onExport || c.onEdit || c.onDelete;
}

QRect VersionTileHeader::moreButtonRect() const
{
    if (!hasMoreButton())
        return QRect();
    // At width 400 the button covers 368 to 392, 4 of it inside the side padding; right-to-left it
    // mirrors to 8 to 32.
    const int x = layoutDirection() == Qt::RightToLeft ? int(kHeaderPadH) - 4 : width() - int(kHeaderPadH) - 20;
    return QRect(x, (height() - 24) / 2, 24, 24);
}

QSize VersionTileHeader::sizeHint() const
{
    const double line = QFontMetricsF(pieces::font(11)).height();
    // Fits two text lines or the 24-high button, whichever is taller, between the paddings: a line
    // height of 13 gives 26 + 20 = 46.
    return QSize(400, int(std::ceil(std::max(24.0, 2 * line) + 2 * kHeaderPadV)));
}

void VersionTileHeader::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(Qt::PointingHandCursor);
    QWidget::mouseMoveEvent(event);
}

void VersionTileHeader::mouseReleaseEvent(QMouseEvent *event)
{
    // Qt sends the release to the widget that was pressed, so dragging off the header before
    // letting go cancels the click.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()))
        return;
    // With no actions the rectangle is null and contains no point, so a click anywhere folds the
    // tile.
    if (moreButtonRect().contains(event->position().toPoint())) {
        spawnDetached(m_tile->showMoreMenu());
        return;
    }
    m_tile->toggleExpanded();
}

void VersionTileHeader::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const VersionTile::Config &config = m_tile->config();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const auto m = [&](const QRectF &r) { return rtl ? QRectF(width() - r.right(), r.top(), r.width(), r.height()) : r; };
    const Qt::Alignment lead = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double mid = height() / 2.0;

    // Version badge.
    const QFont badgeFont = pieces::font(12, QFont::DemiBold);
    const QString badge = QStringLiteral("v") + config.versionString;
    const double badgeW = std::min(160.0, std::ceil(QFontMetricsF(badgeFont).horizontalAdvance(badge)) + 16);
    const QRectF badgeBox = m(QRectF(kHeaderPadH, mid - 11, badgeW, 22));
    QColor tint = c.accent;
    tint.setAlpha(20);
    p.setPen(Qt::NoPen);
    p.setBrush(tint);
    p.drawRoundedRect(badgeBox, 6, 6);
    p.setFont(badgeFont);
    p.setPen(c.accent);
    p.drawText(badgeBox, Qt::AlignCenter, elide(badge, badgeFont, badgeW - 8));

    // Trailing: more button (a child of its own), chevron, region count.
    double right = width() - kHeaderPadH;
    // right moves leftwards past the trailing parts. At width 400 with the button it goes from 388
    // to 360, the chevron takes 344 to 360, and the count ends at 336.
    if (hasMoreButton())
        right -= 20 + 8;
    paintKitIcon(p, m_tile->isExpanded() ? KitIcon::chevronUp : KitIcon::chevronDown,
                  m(QRectF(right - 16, mid - 8, 16, 16)), c.textMuted);
    right -= 16 + 8;
    const QFont countFont = pieces::font(10);
    const Json &metadata = config.regions->metadata;
    const int regions = metadata.is_object() ? int(metadata.size()) : 0;
    const QString count = QString::number(regions) + QLatin1Char(' ')
                          + translate(regions == 1 ? QStringLiteral("stat_region") : QStringLiteral("stat_regions"));
    const double countW = std::ceil(QFontMetricsF(countFont).horizontalAdvance(count)) + 1;
    p.setFont(countFont);
    p.setPen(c.textMuted);
    p.drawText(m(QRectF(right - countW, 0, countW, height())), Qt::AlignCenter, count);
    right -= countW + 12;

    // Release line and note between them.
    const double left = kHeaderPadH + badgeW + 12;
    const double w = std::max(0.0, right - left);
    const QFont lineFont = pieces::font(11);
    const double lineH = QFontMetricsF(lineFont).height();
    QStringList lines;
    QList<QColor> colors;
    if (const std::optional<Timestamp> released = version_tile::releaseDate(metadata)) {
        lines.append(translate(QStringLiteral("field_released")) + QLatin1Char(' ') + version_tile::formatDate(*released));
        colors.append(c.textSecondary);
    }
    if (config.notes && !config.notes->isEmpty()) {
        // simplified() turns line breaks and runs of blanks into single spaces, so the note stays
        // on one line.
        lines.append(config.notes->simplified());
        colors.append(c.textTertiary);
    }
    // Centres the block on mid: with a height of 46, two lines of 13 start at 10 and a single one
    // at 16.5.
    double y = mid - lines.size() * lineH / 2;
    p.setFont(lineFont);
    for (int i = 0; i < lines.size(); ++i) {
        p.setPen(colors[i]);
        p.drawText(m(QRectF(left, y, w, lineH)), int(lead | Qt::AlignVCenter) | Qt::TextSingleLine, elide(lines[i], lineFont, w));
        y += lineH;
    }
}
