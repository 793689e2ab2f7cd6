#pragma once

#include "services/engine/pause_controller.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>
#include <exception>
#include <functional>

// The pacing the store-check pools share: workers that wait between items, halt at a pause gate,
// and retry a failed item after a wait that doubles with every attempt.
namespace paced_workers {

int wholeSeconds(std::chrono::milliseconds duration);

QCoro::Task<void> sleepFor(std::chrono::milliseconds duration);

// Waits while the gate is paused (no gate: never); true when the worker was held.
QCoro::Task<bool> passGate(QPointer<PauseController> gate);

// Waits `wait`, then passes the gate; a worker held there waits `stagger` once more, so that the
// workers do not all leave together when the run resumes.
QCoro::Task<void> waitTurn(QPointer<PauseController> gate, std::chrono::milliseconds wait,
                           std::chrono::milliseconds stagger);

// How a worker goes on with an item after a failed attempt.
enum class AfterFailure {
    retry,   // waited, passed the gate, announced the next attempt
    endItem, // a failure retrying cannot mend, or no retry left
    stop,    // the run was stopped
};

// The retries of one item.
struct Retries {
    int maxRetries = 0;
    std::chrono::milliseconds pause{0}; // the first retry waits twice this, each next one twice more
    QPointer<PauseController> gate;
    std::function<bool(std::exception_ptr)> giveUp; // may be empty: every failure is retried
    std::function<bool()> stopped;
    std::function<void(int seconds)> announceWait;
    std::function<void()> announceAttempt;
};

// Decides what follows the failed attempt number `attempt` (0 for the first) and, for a retry,
// does the waiting.
QCoro::Task<AfterFailure> afterFailure(Retries retries, std::exception_ptr failure, int attempt);

// Starts `count` workers (`worker(i)` makes the i-th). What escapes a worker goes to crash
// reporting; `allDone` runs once the last one has ended, at once when there are none.
void startWorkers(int count, std::function<QCoro::Task<void>(int i)> worker, std::function<void()> allDone);

} // namespace paced_workers
