/*
 * Draws a small clickable arrow and runs the given callback when the left mouse button is
 * released.
 */
#include "resources/widgets/tiles/strip_arrow.h"

#include "resources/widgets/shared/kit_icons.h"
#include "system/theme/current_theme.h"

#include <QMouseEvent>
#include <QPainter>

StripArrow::StripArrow(bool left, std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_left(left), m_onTap(std::move(onTap))
{
    setFixedSize(20, 30);
    setCursor(Qt::PointingHandCursor);
}

void StripArrow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_onTap) {
        // Calling a copy keeps the callable alive even if the tap deletes this widget.
        auto onTap = m_onTap;
        onTap();
    }
}

void StripArrow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.translate(width() / 2.0, height() / 2.0);
    // The arrow points the way the strip moves: mirrored in right-to-left layouts.
    const bool pointsLeft = m_left != (layoutDirection() == Qt::RightToLeft);
    // The icon points down and positive angles turn clockwise, so 90 makes it point left.
    p.rotate(pointsLeft ? 90 : -90);
    paintKitIcon(p, KitIcon::chevronDown, QRectF(-7, -7, 14, 14), CurrentTheme::instance().colors().textTertiary);
}
