#include "services/stores/rate_limiter.h"

#include "utils/detached.h"
#include "utils/time_source.h"

#include <QPointer>

#include <utility>

RateLimiter::RateLimiter(QObject *parent) : QObject(parent) {}

RateLimiter::~RateLimiter()
{
    // Callers still waiting go on at once rather than stay suspended for good; the limiter goes
    // with its owner, so they find their owner gone and end.
    const auto waiting = std::exchange(m_queue, {});
    for (const std::shared_ptr<Grant> &grant : waiting) {
        grant->granted = true;
        if (const std::coroutine_handle<> waiter = std::exchange(grant->waiter, nullptr)) {
            waiter.resume();
        }
    }
}

QCoro::Task<void> RateLimiter::acquire()
{
    auto grant = std::make_shared<Grant>();
    m_queue.push_back(grant);
    schedule();
    GrantAwaiter awaiter{grant};
    co_await awaiter;
}

void RateLimiter::schedule()
{
    if (m_busy || m_queue.empty()) {
        return;
    }
    m_busy = true;
    dispatch();
}

void RateLimiter::dispatch()
{
    if (m_queue.empty()) {
        m_busy = false;
        return;
    }
    auto grant = m_queue.front();
    m_queue.pop_front();
    // The next grant comes one interval after this one.
    spawnDetached([](QPointer<RateLimiter> self, std::chrono::milliseconds wait) -> QCoro::Task<void> {
        auto timer = TimeSource::instance().sleep(wait);
        co_await std::move(timer);
        if (self) {
            self->dispatch();
        }
    }(QPointer<RateLimiter>(this), interval));
    grant->granted = true;
    if (grant->waiter) {
        auto waiter = grant->waiter;
        grant->waiter = nullptr;
        waiter.resume();
    }
}
