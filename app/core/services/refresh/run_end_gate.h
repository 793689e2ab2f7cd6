#pragma once

#include "services/engine/pause_controller.h"

#include <QCoro/QCoroTask>

#include <memory>

// The end of one refresh run. The pool's stream may end while handlers of its last events are
// still saving their results to the backend; the run waits here until the stream has ended and
// every handler started through `spawn` has finished, so that its figures are complete and what
// runs after it (the dashboard's reload) reads the saved results. A stop opens it at once.
class RunEndGate : public std::enable_shared_from_this<RunEndGate> {
public:
    RunEndGate();

    // Starts a handler of one event of the run; the gate stays closed until it has finished.
    void spawn(QCoro::Task<void> handler);
    // The pool's stream has ended: the gate opens once no handler is running.
    void streamEnded();
    // Opens the gate whatever still runs (the run was stopped).
    void open();
    // Waits until the gate opens.
    QCoro::Task<bool> wait();

    int running() const { return m_running; }

private:
    static QCoro::Task<void> counted(std::shared_ptr<RunEndGate> self, QCoro::Task<void> handler);
    void finished();

    PauseController m_gate;
    int m_running = 0;
    bool m_streamEnded = false;
};
