#pragma once

#include "services/engine/pause_controller.h"
#include "services/network/http_exchange.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>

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

// One store's failures to answer in a row (a server error, no connection, no answer in time)
// across the workers of one run; any answer of the store starts the count again. At kTripAfter of
// them the store counts as down for the rest of the run: its items end at once without a request,
// and the back-off waits of the workers retrying one of them end too. Isolated failures stay well
// below the count and are retried as usual.
class StoreBreaker {
public:
    // Two failed items of the default six attempts each, or the first two attempts of four
    // workers: about half a minute into a run against a store that does not answer.
    static constexpr int kTripAfter = 8;

    void noteAnswered();
    void noteUnreachable();
    bool isOpen() const { return m_open; }
    // Cancelled when the breaker opens.
    const std::shared_ptr<HttpExchange::Cancel> &opened() const { return m_opened; }

private:
    int m_inARow = 0;
    bool m_open = false;
    std::shared_ptr<HttpExchange::Cancel> m_opened = std::make_shared<HttpExchange::Cancel>();
};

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
    // The wait before the next attempt; `unreachable` when the failure was the store's not
    // answering.
    std::function<void(int seconds, bool unreachable)> announceWait;
    std::function<void()> announceAttempt;
    // The item's store (none: no breaker) and the failures that count as its not answering.
    StoreBreaker *breaker = nullptr;
    std::function<bool(std::exception_ptr)> unreachable;
};

// Decides what follows the failed attempt number `attempt` (0 for the first) and, for a retry,
// does the waiting. The failure is counted by the breaker first; once the breaker is open (also
// while the worker waits) the item ends.
QCoro::Task<AfterFailure> afterFailure(Retries retries, std::exception_ptr failure, int attempt);

// Starts `count` workers (`worker(i)` makes the i-th). What escapes a worker goes to crash
// reporting; `allDone` runs once the last one has ended, at once when there are none.
void startWorkers(int count, std::function<QCoro::Task<void>(int i)> worker, std::function<void()> allDone);

} // namespace paced_workers
