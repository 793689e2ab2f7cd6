#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <coroutine>
#include <memory>
#include <vector>

// The awaitable pause gate of the per-application rank-check pool and of the discovery scan.
// Workers pass it between steps; pausing never interrupts a wait or a request in progress.
class PauseController : public QObject {
    Q_OBJECT
public:
    explicit PauseController(QObject *parent = nullptr);
    ~PauseController() override;

    bool isPaused() const { return m_paused; }

    // Closes the gate (nothing when already closed).
    void pause();
    // Opens the gate and lets every held worker go on (nothing when not paused).
    void resume();
    // False at once when the gate is open; otherwise waits for resume() and gives true.
    QCoro::Task<bool> waitIfPaused();
    // Resumes when paused; the owner calls it when it goes away.
    void dispose();

Q_SIGNALS:
    void resumed();

private:
    // The one-shot resume signal: exists only while paused.
    struct ResumeSignal {
        bool completed = false;
        std::vector<std::coroutine_handle<>> waiters;
    };
    struct ResumeAwaiter {
        std::shared_ptr<ResumeSignal> signal;
        bool await_ready() const noexcept { return signal->completed; }
        void await_suspend(std::coroutine_handle<> handle) { signal->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

    bool m_paused = false;
    std::shared_ptr<ResumeSignal> m_resumeSignal;
};
