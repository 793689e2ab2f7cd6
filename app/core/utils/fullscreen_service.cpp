#include "utils/fullscreen_service.h"

void FullscreenDelegate::windowDidEnterFullScreen()
{
    m_service->setValue(true);
    m_service->setButtonPositions(10);
}

void FullscreenDelegate::windowDidExitFullScreen()
{
    m_service->setValue(false);
    m_service->setButtonPositions(20);
}

FullscreenService::FullscreenService(ButtonMover moveButton, QObject *parent)
    : QObject(parent), m_moveButton(std::move(moveButton)), m_delegate(std::make_unique<FullscreenDelegate>(this))
{
}

FullscreenService::~FullscreenService() = default;

void FullscreenService::setValue(bool value)
{
    if (m_value == value) {
        return;
    }
    m_value = value;
    emit valueChanged(value);
}

void FullscreenService::setButtonPositions(double y)
{
    if (!m_moveButton) {
        return;
    }
    m_moveButton(WindowButton::close, QPointF(22, y));
    m_moveButton(WindowButton::miniaturize, QPointF(42, y));
    m_moveButton(WindowButton::zoom, QPointF(62, y));
}
