#include "services/pause_controller.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

PauseController::PauseController(QObject *parent) : QObject(parent) {}

PauseController::~PauseController() { dispose(); }

void PauseController::pause()
{
    m_paused = true;
}

void PauseController::resume()
{
    if (!m_paused) {
        return;
    }
    m_paused = false;
    Q_EMIT resumed();
}

QCoro::Task<bool> PauseController::waitIfPaused()
{
    if (!m_paused) {
        co_return false;
    }
    QPointer<PauseController> self(this);
    // A pause and resume can follow each other before this waiter runs again: wait until the
    // gate is open at the moment we look.
    while (self && self->m_paused) {
        co_await qCoro(self.data(), &PauseController::resumed);
    }
    co_return true;
}

void PauseController::dispose() { resume(); }
