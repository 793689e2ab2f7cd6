/*
 * Carries the window's enter and exit notifications through the delegate into one flag, and
 * signals only when that flag really changes.
 */
#include "utils/fullscreen_service.h"

void FullscreenDelegate::windowDidEnterFullScreen()
{
    m_service->setValue(true);
}

void FullscreenDelegate::windowDidExitFullScreen()
{
    m_service->setValue(false);
}

FullscreenService::FullscreenService(QObject *parent)
    : QObject(parent), m_delegate(std::make_unique<FullscreenDelegate>(this))
{
}

FullscreenService::~FullscreenService() = default;

void FullscreenService::setValue(bool value)
{
    if (m_value == value) {
        return;
    }
    // Stored before the signal, so a listener that calls value() reads the new state.
    m_value = value;
    emit valueChanged(value);
}
