#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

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
    bool m_paused = false;
};
