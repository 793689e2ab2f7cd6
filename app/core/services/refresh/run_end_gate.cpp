/*
 * Keeps a run waiting until its stream has ended and its count of running handlers is back to
 * zero, whichever comes last. It must be owned by a shared_ptr, because spawn() calls
 * shared_from_this().
 */
#include "services/refresh/run_end_gate.h"

#include "utils/detached.h"

RunEndGate::RunEndGate() { m_gate.pause(); }

void RunEndGate::spawn(QCoro::Task<void> handler)
{
    // Counted before the start, since a handler may finish inside spawnDetached().
    ++m_running;
    spawnDetached(counted(shared_from_this(), std::move(handler)));
}

QCoro::Task<void> RunEndGate::counted(std::shared_ptr<RunEndGate> self, QCoro::Task<void> handler)
{
    try {
        co_await std::move(handler);
    } catch (...) {
        self->finished();
        throw;
    }
    self->finished();
}

void RunEndGate::finished()
{
    --m_running;
    // A count of zero before the stream ends is only a pause between events.
    if (m_streamEnded && m_running == 0) {
        m_gate.resume();
    }
}

void RunEndGate::streamEnded()
{
    m_streamEnded = true;
    if (m_running == 0) {
        m_gate.resume();
    }
}

void RunEndGate::open() { m_gate.resume(); }

QCoro::Task<bool> RunEndGate::wait() { return m_gate.waitIfPaused(); }
