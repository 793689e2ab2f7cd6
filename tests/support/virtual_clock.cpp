#include "support/virtual_clock.h"

#include <QCoreApplication>
#include <QPointer>

namespace testkit {

VirtualClock::VirtualClock(std::int64_t wallMicros, std::int64_t monotonicMillis)
    : m_wallMicros(wallMicros), m_monotonicMillis(monotonicMillis)
{
}

// Sleepers still pending are simply never resumed (an owner going later finds nothing to end).
VirtualClock::~VirtualClock()
{
    for (auto &[key, sleeper] : m_sleepers) {
        QObject::disconnect(sleeper.ownerGone);
    }
}

void VirtualClock::Awaiter::await_suspend(std::coroutine_handle<> handle)
{
    const Key key{deadline, clock->m_sequence++};
    Sleeper &sleeper = clock->m_sleepers.emplace(key, Sleeper{handle, {}}).first->second;
    if (owner) {
        VirtualClock *self = clock;
        sleeper.ownerGone = QObject::connect(owner, &QObject::destroyed, [self, key] {
            auto it = self->m_sleepers.find(key);
            if (it == self->m_sleepers.end()) {
                return;
            }
            const std::coroutine_handle<> woken = it->second.handle;
            self->m_sleepers.erase(it);
            woken.resume();
        });
    }
}

QCoro::Task<void> VirtualClock::sleep(std::chrono::milliseconds duration)
{
    if (duration.count() <= 0) {
        co_return;
    }
    co_await Awaiter{this, m_monotonicMillis + duration.count()};
}

QCoro::Task<bool> VirtualClock::sleepFor(std::chrono::milliseconds duration, QObject *owner)
{
    QPointer<QObject> guard(owner);
    if (!guard) {
        co_return false;
    }
    if (duration.count() > 0) {
        co_await Awaiter{this, m_monotonicMillis + duration.count(), owner};
    }
    co_return !guard.isNull();
}

void VirtualClock::advance(std::chrono::milliseconds duration)
{
    advanceTo(m_monotonicMillis + std::max<std::int64_t>(0, duration.count()));
}

void VirtualClock::advanceTo(std::int64_t target)
{
    // Let work that is already queued run first, so sleeps it starts count from "now".
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    while (!m_sleepers.empty() && m_sleepers.begin()->first.first <= target) {
        auto it = m_sleepers.begin();
        const std::int64_t deadline = it->first.first;
        std::coroutine_handle<> handle = it->second.handle;
        QObject::disconnect(it->second.ownerGone);
        m_sleepers.erase(it);
        if (deadline > m_monotonicMillis) {
            m_wallMicros += (deadline - m_monotonicMillis) * 1000;
            m_monotonicMillis = deadline;
        }
        handle.resume();
        // The resumed coroutine's follow-up work (queued calls, zero timers) runs before the next
        // sleeper is resumed.
        for (int round = 0; round < 3; ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }
    if (target > m_monotonicMillis) {
        m_wallMicros += (target - m_monotonicMillis) * 1000;
        m_monotonicMillis = target;
    }
}

std::optional<std::int64_t> VirtualClock::nextDeadline() const
{
    if (m_sleepers.empty()) return std::nullopt;
    return m_sleepers.begin()->first.first;
}

ScopedTimeSource::ScopedTimeSource(TimeSource &source) : m_previous(&TimeSource::instance())
{
    TimeSource::setInstance(&source);
}

ScopedTimeSource::~ScopedTimeSource() { TimeSource::setInstance(m_previous); }

} // namespace testkit
