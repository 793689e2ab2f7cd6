#include "support/virtual_clock.h"

#include "utils/app_run.h"

#include <QCoreApplication>
#include <QPointer>

#include <utility>

namespace testkit {

VirtualClock::VirtualClock(std::int64_t wallMicros, std::int64_t monotonicMillis)
    : m_wallMicros(wallMicros), m_monotonicMillis(monotonicMillis)
{
}

// A clock that goes ends every sleep still pending on it, as the application closing would (the
// services of a test outlive its clock): sleeps bound to an owner end as cut short. Sleeps asked of
// the clock while it goes end at once.
VirtualClock::~VirtualClock()
{
    m_ending = true;
    auto pending = std::exchange(m_sleepers, {});
    for (auto &[key, sleeper] : pending) {
        QObject::disconnect(sleeper.ownerGone);
        QObject::disconnect(sleeper.runEnded);
        if (sleeper.cutShort) *sleeper.cutShort = true;
    }
    for (auto &[key, sleeper] : pending) sleeper.handle.resume();
}

void VirtualClock::Awaiter::await_suspend(std::coroutine_handle<> handle)
{
    const Key key{deadline, clock->m_sequence++};
    Sleeper &sleeper = clock->m_sleepers.emplace(key, Sleeper{handle, {}, {}, cutShort}).first->second;
    // The owner going or the application closing ends the sleep early, as with the system clock.
    VirtualClock *self = clock;
    auto wake = [self, key] {
        auto it = self->m_sleepers.find(key);
        if (it == self->m_sleepers.end()) {
            return;
        }
        const std::coroutine_handle<> woken = it->second.handle;
        QObject::disconnect(it->second.ownerGone);
        QObject::disconnect(it->second.runEnded);
        self->m_sleepers.erase(it);
        woken.resume();
    };
    if (owner) {
        sleeper.ownerGone = QObject::connect(owner, &QObject::destroyed, wake);
    }
    if (QObject *run = app_run::scope()) {
        sleeper.runEnded = QObject::connect(run, &QObject::destroyed, wake);
    }
}

QCoro::Task<void> VirtualClock::sleep(std::chrono::milliseconds duration)
{
    if (duration.count() <= 0 || m_ending || app_run::closing()) {
        co_return;
    }
    co_await Awaiter{this, m_monotonicMillis + duration.count()};
}

QCoro::Task<bool> VirtualClock::sleepFor(std::chrono::milliseconds duration, QObject *owner)
{
    QPointer<QObject> guard(owner);
    if (!guard || m_ending || app_run::closing()) {
        co_return false;
    }
    const auto cutShort = std::make_shared<bool>(false);
    if (duration.count() > 0) {
        Awaiter wait{this, m_monotonicMillis + duration.count(), owner, cutShort}; // named: no temporary in co_await
        co_await wait;
    }
    co_return !*cutShort && !guard.isNull() && !app_run::closing();
}

void VirtualClock::advance(std::chrono::milliseconds duration)
{
    advanceTo(m_monotonicMillis + std::max<std::int64_t>(0, duration.count()));
}

void VirtualClock::advanceTo(std::int64_t target, const std::function<bool()> &hold)
{
    // Let work that is already queued run first, so sleeps it starts count from "now".
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    while (!m_sleepers.empty() && m_sleepers.begin()->first.first <= target) {
        if (hold && hold()) return;
        auto it = m_sleepers.begin();
        const std::int64_t deadline = it->first.first;
        std::coroutine_handle<> handle = it->second.handle;
        QObject::disconnect(it->second.ownerGone);
        QObject::disconnect(it->second.runEnded);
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
    if (hold && hold()) return;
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
