#pragma once

#include <QRect>
#include <QSize>
#include <Qt>

class QWidget;

// Where every dialog puts its surface. A dialog sits over the content area: it keeps
// `horizontalOffset + 16` free on its leading side (the right side in a right-to-left layout)
// and `margin` on the other three, and is centred in what remains. When what remains is
// narrower than the surface, the surface moves towards the leading side, but never closer than
// `margin` to either window edge; a window narrower than the surface plus both margins shrinks
// the surface to fit, so its buttons are never cut off.
QRect dialogSurfaceRect(const QSize &window, const QSize &surface, double horizontalOffset,
                        Qt::LayoutDirection direction, int margin = 16);

// The area left to the surface (window minus the insets), before centring and clamping.
QRect dialogInsetArea(const QSize &window, double horizontalOffset, Qt::LayoutDirection direction,
                      int margin = 16);

// The horizontal offset of a view: the distance from the window's leading edge to the view's
// leading edge (its left edge, or in a right-to-left layout the distance between the right edges).
double horizontalOffsetOf(const QWidget *view);
