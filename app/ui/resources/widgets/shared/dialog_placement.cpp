/*
 * Computes where a dialog goes from plain sizes: horizontalOffsetOf measures how far a view's
 * leading edge lies from the window's, dialogInsetArea turns that distance into the free area, and
 * dialogSurfaceRect centres the surface there and clamps it to the margins.
 */
#include "resources/widgets/shared/dialog_placement.h"

#include <QWidget>

#include <algorithm>
#include <cmath>

namespace {
// The gap between the offset and the surface's leading edge, whatever the other margins.
constexpr int kLeadingGap = 16;
} // namespace

QRect dialogInsetArea(const QSize &window, double horizontalOffset, Qt::LayoutDirection direction, int margin)
{
    // A negative offset counts as 0. An offset of 200 gives 216, so a 1000 px window with margin
    // 16 leaves an area 768 px wide.
    const int lead = int(std::lround(std::max(0.0, horizontalOffset))) + kLeadingGap;
    const bool rtl = direction == Qt::RightToLeft;
    const int left = rtl ? margin : lead;
    const int right = rtl ? lead : margin;
    return QRect(left, margin, std::max(0, window.width() - left - right), std::max(0, window.height() - 2 * margin));
}

QRect dialogSurfaceRect(const QSize &window, const QSize &surface, double horizontalOffset,
                        Qt::LayoutDirection direction, int margin)
{
    const QRect area = dialogInsetArea(window, horizontalOffset, direction, margin);
    const int maxWidth = std::max(0, window.width() - 2 * margin);
    const int maxHeight = std::max(0, window.height() - 2 * margin);
    const int w = std::min(surface.width(), maxWidth);
    const int h = std::min(surface.height(), maxHeight);

    // The slack may be negative: in that 768 px area a 900 px surface starts at 216 - 66 = 150,
    // and the clamps below then move it to 84.
    int x = area.left() + (area.width() - w) / 2;
    // Keep the whole surface inside the window's margins; the leading inset gives way first.
    x = std::min(x, window.width() - margin - w);
    x = std::max(x, margin);
    int y = area.top() + (area.height() - h) / 2;
    y = std::max(y, margin);
    return QRect(x, y, w, h);
}

double horizontalOffsetOf(const QWidget *view)
{
    if (!view)
        return 0;
    const QWidget *window = view->window();
    const QPoint corner = view->mapTo(window, QPoint(0, 0));
    if (view->layoutDirection() == Qt::RightToLeft)
        return window->width() - corner.x() - view->width();
    return corner.x();
}
