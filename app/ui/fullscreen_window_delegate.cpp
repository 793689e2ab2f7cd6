/*
 * Filters the window's events and turns a change of its full-screen state into one enter or exit
 * call on the delegate. The last known state is kept because WindowStateChange also arrives when
 * the window is minimised or maximised.
 */
#include "fullscreen_window_delegate.h"

#include "utils/fullscreen_service.h"

#include <QEvent>
#include <QWidget>

FullscreenWindowDelegate::FullscreenWindowDelegate(QWidget *window, FullscreenDelegate *delegate)
    : QObject(window), m_window(window), m_delegate(delegate), m_fullScreen(window->isFullScreen())
{
    window->installEventFilter(this);
}

bool FullscreenWindowDelegate::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::WindowStateChange) {
        const bool fullScreen = m_window->isFullScreen();
        if (fullScreen != m_fullScreen) {
            m_fullScreen = fullScreen;
            if (fullScreen) {
                m_delegate->windowDidEnterFullScreen();
            } else {
                m_delegate->windowDidExitFullScreen();
            }
        }
    }
    // False lets the window handle the event as usual.
    return false;
}
