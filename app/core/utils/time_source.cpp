/*
 * Supplies the process-wide clock, which a test can replace, and waits that end early when their
 * owner or the application's run goes away.
 */
#include "utils/time_source.h"

#include "utils/app_run.h"
#include "utils/timer_wait.h"

#include <QCoro/QCoroTimer>
#include <coroutine>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace {
TimeSource *g_override = nullptr;
}

TimeSource &TimeSource::instance()
{
    // Built on first use. The override is checked on each call, so a reference taken earlier still
    // points to the source it was taken from.
    static SystemTimeSource system;
    return g_override ? *g_override : system;
}

void TimeSource::setInstance(TimeSource *source) { g_override = source; }

std::int64_t SystemTimeSource::wallMicros() const
{
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t SystemTimeSource::monotonicMillis() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

QCoro::Task<bool> TimeSource::sleepFor(std::chrono::milliseconds duration, QObject *owner)
{
    // The owner may be destroyed during the wait; the QPointer then reads null, where the raw
    // pointer would dangle.
    QPointer<QObject> guard(owner);
    if (!guard) {
        co_return false;
    }
    auto wait = sleep(duration);
    co_await std::move(wait);
    co_return !guard.isNull();
}

QCoro::Task<void> SystemTimeSource::sleep(std::chrono::milliseconds duration)
{
    // A wait of the application's run ends when it closes: the work after it then finds the run
    // closing and ends.
    QObject *run = app_run::scope();
    if (duration.count() <= 0 || app_run::closing()) {
        co_return;
    }
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(duration);
    TimerWait wait{&timer, nullptr, run}; // named: no temporary in co_await
    co_await wait;
}

QCoro::Task<bool> SystemTimeSource::sleepFor(std::chrono::milliseconds duration, QObject *owner)
{
    QPointer<QObject> guard(owner);
    if (!guard || app_run::closing()) {
        co_return false;
    }
    // Checked after the guard and closing, so a zero wait is true only for a living owner in a
    // running application.
    if (duration.count() <= 0) {
        co_return true;
    }
    QPointer<QObject> run(app_run::scope());
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(duration);
    TimerWait wait{&timer, owner, run.data()}; // named: no temporary in co_await
    co_await wait;
    // The wait resumes the same way for timeout, lost owner and ended run, so the answer comes
    // from checking the state again.
    co_return !guard.isNull() && !app_run::closing();
}
