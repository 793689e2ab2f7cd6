/*
 * Turns a left-button drag into horizontal steps, each measured from the previous pointer
 * position.
 */
#include "resources/widgets/shared/resize_handle.h"

#include <QMouseEvent>

// --- Resize handle ----------------------------------------------------------------------------

ResizeHandle::ResizeHandle(QWidget *parent) : QWidget(parent)
{
    setFixedWidth(6);
    setCursor(Qt::SplitHCursor);
}

void ResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        m_pressed = true;
        // Global, because a position within the strip would shift when the strip itself moves.
        m_lastX = int(event->globalPosition().x());
    }
}

void ResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressed) {
        return;
    }
    const int x = int(event->globalPosition().x());
    const int dx = x - m_lastX;
    // Steps, not totals: a press at 100 and moves to 104 and 101 emit 4 and -3.
    m_lastX = x;
    if (dx != 0) {
        emit dragged(dx);
    }
}

void ResizeHandle::mouseReleaseEvent(QMouseEvent *)
{
    m_pressed = false;
}
