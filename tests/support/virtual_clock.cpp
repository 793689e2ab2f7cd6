#include "support/virtual_clock.h"

#include <QCoreApplication>

namespace testkit {

VirtualClock::VirtualClock(std::int64_t wallMicros, std::int64_t monotonicMillis)
    : m_wallMicros(wallMicros), m_monotonicMillis(monotonicMillis)
{
}

// Sleepers still pending are simply never resumed.
VirtualClock::~VirtualClock() = default;

void VirtualClock::Awaiter::await_suspend(std::coroutine_handle<> handle)
{
    clock->m_sleepers.emplace(std::make_pair(deadline, clock->m_sequence++), handle);
}

QCoro::Task<void> VirtualClock::sleep(std::chrono::milliseconds duration)
{
    if (duration.count() <= 0) {
        co_return;
    }
    co_await Awaiter{this, m_monotonicMillis + duration.count()};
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
        std::coroutine_handle<> handle = it->second;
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
