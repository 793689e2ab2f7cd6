/*
 * Lets coroutine pauses pass quickly while real network traffic keeps its own pace. A repeating
 * timer calls the tick, which looks for unfinished work and then either waits, moves the virtual
 * clock, or marks the run as settled. The blocking run methods wrap that timer in a local event
 * loop bounded by a virtual span and a real-time guard.
 */
#include "support/virtual_time_driver.h"

#include "utils/background_jobs.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkReply>
#include <QThreadPool>

#include <algorithm>

namespace testkit {

VirtualTimeDriver::VirtualTimeDriver(VirtualClock &clock, QList<QObject *> roots, QObject *parent)
    : QObject(parent), m_clock(clock)
{
    for (QObject *root : roots) m_roots.append(root);
    m_timer.setInterval(1);
    connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
}

void VirtualTimeDriver::start()
{
    m_idle = 0;
    m_settled = false;
    m_real.start();
    m_timer.start();
}

void VirtualTimeDriver::stop() { m_timer.stop(); }

// Finished replies can remain as children until they are deleted, so their presence alone does not
// count as work. Roots already destroyed are skipped through their null guarded pointers.
bool workInFlight(const QList<QPointer<QObject>> &rootList)
{
    if (QThreadPool::globalInstance()->activeThreadCount() > 0 || background_jobs::pending() > 0) return true;
    QList<QObject *> roots;
    if (QCoreApplication::instance()) roots.append(QCoreApplication::instance());
    for (const QPointer<QObject> &root : rootList) {
        if (root) roots.append(root.data());
    }
    for (QObject *root : roots) {
        // findChildren does not include the object it is called on, so a root that is itself a
        // reply is checked separately.
        if (auto *reply = qobject_cast<QNetworkReply *>(root); reply && !reply->isFinished()) return true;
        for (QNetworkReply *reply : root->findChildren<QNetworkReply *>()) {
            if (!reply->isFinished()) return true;
        }
    }
    return false;
}

bool VirtualTimeDriver::workInFlight() const { return testkit::workInFlight(m_roots); }

void VirtualTimeDriver::tick()
{
    // Restarted on idle ticks too, so a request is charged only with real time since the last
    // tick. With the clock at 1000000, 4 ms elapsed and a limit of 1000003, it moves to 1000003.
    const std::int64_t realElapsed = m_real.restart();
    if (workInFlight()) {
        m_idle = 0;
        m_settled = false;
        if (keepUpWithRealTime && realElapsed > 0) {
            const std::int64_t now = m_clock.monotonicMillis() + realElapsed;
            m_clock.advanceTo(m_limit ? std::min(now, *m_limit) : now);
        }
        return;
    }
    // With idleTurns at 3, two idle ticks return here and the third goes on; a tick that finds
    // work starts the count again.
    if (++m_idle < idleTurns) return;
    m_idle = 0;
    const std::optional<std::int64_t> next = m_clock.nextDeadline();
    if (next && (!m_limit || *next <= *m_limit)) {
        m_settled = false;
        // Stops short when the events it runs first, or a sleeper it wakes, send a request.
        m_clock.advanceTo(*next, [this] { return workInFlight(); });
        return;
    }
    // No sleeper is due within the limit, so the remaining span is used up. Settling needs another
    // idle round, because reaching the limit may itself start work.
    if (m_limit && m_clock.monotonicMillis() < *m_limit) {
        m_clock.advanceTo(*m_limit, [this] { return workInFlight(); });
        return;
    }
    m_settled = true;
}

bool VirtualTimeDriver::runUntil(const std::function<bool()> &done, std::chrono::milliseconds span,
                                 std::chrono::milliseconds guard)
{
    const auto previousLimit = m_limit;
    // A clock at 1000000 and a span of 5000 ms give a limit of 1005000.
    m_limit = m_clock.monotonicMillis() + span.count();
    QEventLoop loop;
    QTimer poll;
    QTimer deadline;
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if ((done && done()) || m_settled) loop.quit();
    });
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    start();
    if (!(done && done())) {
        poll.start(1);
        deadline.setSingleShot(true);
        deadline.start(guard);
        loop.exec();
    }
    // Stopped before the old limit returns, so later event loops do not keep moving the clock.
    stop();
    m_limit = previousLimit;
    // The condition is evaluated afresh, so it must tolerate repeated calls.
    return done ? done() : m_settled;
}

void VirtualTimeDriver::runFor(std::chrono::milliseconds span, std::chrono::milliseconds guard)
{
    runUntil({}, span, guard);
}

} // namespace testkit
