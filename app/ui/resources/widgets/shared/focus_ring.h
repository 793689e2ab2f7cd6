#pragma once

#include <QRectF>

#include <functional>

class QWidget;

// The keyboard focus ring of the kit's controls: a 2 px line in the theme's accent colour around
// a control's shape while it holds the focus and the user works with the keyboard (the focus
// came from Tab, a shortcut or a key press since the last click). Text fields show it whenever
// they have the focus. The ring is drawn by a frame beside the control, so it lies outside the
// control's own box and is never covered by the control's fill.
namespace focus_ring {

struct Shape {
    // The control's outline in its own coordinates; none: the whole control.
    std::function<QRectF()> box;
    // Its corner radius; a negative value gives a capsule (half the box's height).
    qreal radius = 6;
    // Drawn inside the box (for a control whose container clips what lies beyond it).
    bool inside = false;
    // Shown for any focus, a click's included (text fields).
    bool anyFocus = false;
};

// Gives the control a ring. Its focus policy is the control's own; a control that forwards its
// focus to an editor (its focus proxy) shows the ring while the editor has the focus.
void enable(QWidget *control, Shape shape = {});

// The control's shape moved (in a list, another row took the keyboard's place): a ring shown
// follows it.
void follow(QWidget *control);

// Whether the control shows its ring now.
bool isShown(const QWidget *control);

} // namespace focus_ring
