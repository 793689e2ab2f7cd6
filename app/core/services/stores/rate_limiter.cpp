#include "services/stores/rate_limiter.h"

#include "utils/detached.h"
#include "utils/time_source.h"

#include <QPointer>

RateLimiter::RateLimiter(QObject *parent) : QObject(parent) {}

RateLimiter::~RateLimiter() = default;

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
