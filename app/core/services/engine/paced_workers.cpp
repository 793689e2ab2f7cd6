/*
 * Spaces workers out with sleeps and a pause gate, and decides after a failed attempt whether the
 * item is tried again. afterFailure counts the failure in the StoreBreaker first, then ends the
 * item or sleeps, passes the gate and answers retry. The breaker keeps its state between calls, so
 * failures of one worker can cut short the wait of another. startWorkers runs the coroutines
 * detached and tracks them by a shared count.
 */
#include "services/engine/paced_workers.h"

#include "services/stores/store_http.h"
#include "utils/detached.h"
#include "utils/time_source.h"

#include <memory>

using std::chrono::milliseconds;

namespace paced_workers {

int wholeSeconds(milliseconds duration) { return int(duration.count() / 1000); }

QCoro::Task<void> sleepFor(milliseconds duration)
{
    auto wait = TimeSource::instance().sleep(duration);
    co_await std::move(wait);
}

QCoro::Task<bool> passGate(QPointer<PauseController> gate)
{
    if (!gate) {
        co_return false;
    }
    auto wait = gate->waitIfPaused();
    co_return co_await std::move(wait);
}

QCoro::Task<void> waitTurn(QPointer<PauseController> gate, milliseconds wait, milliseconds stagger)
{
    {
        auto sleep = sleepFor(wait);
        co_await std::move(sleep);
    }
    auto gated = passGate(gate);
    if (co_await std::move(gated)) {
        auto sleep = sleepFor(stagger);
        co_await std::move(sleep);
    }
}

void StoreBreaker::noteAnswered()
{
    m_inARow = 0;
}

void StoreBreaker::noteUnreachable()
{
    // Once open, nothing is counted any more, so the cancel fires only once; noteAnswered clears
    // the count but does not close the breaker.
    if (m_open || ++m_inARow < kTripAfter) {
        return;
    }
    m_open = true;
    m_opened->cancel();
}

QCoro::Task<AfterFailure> afterFailure(Retries retries, std::exception_ptr failure, int attempt)
{
    const bool unreachable = retries.unreachable && retries.unreachable(failure);
    if (retries.breaker) {
        if (unreachable) {
            retries.breaker->noteUnreachable();
        } else {
            retries.breaker->noteAnswered();
        }
    }
    const auto breakerOpen = [&retries] { return retries.breaker && retries.breaker->isOpen(); };
    if (retries.giveUp && retries.giveUp(failure)) {
        co_return AfterFailure::endItem;
    }
    if (retries.stopped()) {
        co_return AfterFailure::stop;
    }
    if (attempt >= retries.maxRetries || breakerOpen()) {
        co_return AfterFailure::endItem;
    }
    // With a pause of 5 s, attempts 0, 1 and 2 wait 10, 20 and 40 s.
    const milliseconds backoff = retries.pause * (2 << attempt);
    retries.announceWait(wholeSeconds(backoff), unreachable);
    try {
        // The breaker opening ends the wait.
        auto sleep = retries.breaker ? store_http::unlessCancelled(sleepFor(backoff), retries.breaker->opened())
                                     : sleepFor(backoff);
        co_await std::move(sleep);
    } catch (const store_http::CancelledError &) {
        // the breaker has opened
    }
    // With the breaker open the item ends anyway, so the worker is not held at a paused gate for
    // it.
    if (!breakerOpen()) {
        auto gated = passGate(retries.gate);
        co_await std::move(gated);
    }
    // Asked again because the run may have been stopped during the sleep or at the gate.
    if (retries.stopped()) {
        co_return AfterFailure::stop;
    }
    if (breakerOpen()) {
        co_return AfterFailure::endItem;
    }
    retries.announceAttempt();
    co_return AfterFailure::retry;
}

namespace {

QCoro::Task<void> guardedWorker(QCoro::Task<void> body, std::shared_ptr<int> live, std::function<void()> allDone)
{
    // An escaping exception must not skip the countdown below, or allDone would never run.
    try {
        co_await std::move(body);
    } catch (...) {
        reportDetachedError(std::current_exception());
    }
    if (--*live == 0) {
        allDone();
    }
}

} // namespace

void startWorkers(int count, std::function<QCoro::Task<void>(int i)> worker, std::function<void()> allDone)
{
    if (count <= 0) {
        allDone();
        return;
    }
    // The full count is set before the first start; counting up in the loop could reach zero early
    // if a worker ended without suspending.
    auto live = std::make_shared<int>(count);
    for (int i = 0; i < count; ++i) {
        spawnDetached(guardedWorker(worker(i), live, allDone));
    }
}

} // namespace paced_workers
