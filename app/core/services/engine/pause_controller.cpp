#include "services/engine/pause_controller.h"

PauseController::PauseController(QObject *parent) : QObject(parent) {}

PauseController::~PauseController() { dispose(); }

void PauseController::pause()
{
    if (m_paused) {
        return;
    }
    m_paused = true;
    m_resumeSignal = std::make_shared<ResumeSignal>();
}

void PauseController::resume()
{
    if (!m_paused) {
        return;
    }
    m_paused = false;
    auto signal = std::move(m_resumeSignal);
    m_resumeSignal.reset();
    signal->completed = true;
    Q_EMIT resumed();
    // The held workers go on in the order they stopped at the gate.
    auto waiters = std::move(signal->waiters);
    signal->waiters.clear();
    for (auto waiter : waiters) {
        waiter.resume();
    }
}

QCoro::Task<bool> PauseController::waitIfPaused()
{
    if (!m_paused) {
        co_return false;
    }
    // Hold only the signal: the controller may be gone when it completes.
    ResumeAwaiter awaiter{m_resumeSignal};
    co_await awaiter;
    co_return true;
}

void PauseController::dispose() { resume(); }
