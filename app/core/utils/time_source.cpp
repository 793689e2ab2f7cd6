#include "utils/time_source.h"

#include "utils/app_run.h"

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
    QPointer<QObject> guard(owner);
    if (!guard) {
        co_return false;
    }
    auto wait = sleep(duration);
    co_await std::move(wait);
    co_return !guard.isNull();
}

namespace {

// Resumes the sleeper when the timer fires, when the owner is destroyed (none: no owner) or when
// the application closes, whichever comes first; the other ways are cut when it resumes.
struct OwnedTimerWait {
    QTimer *timer;
    QObject *owner;
    QObject *run;
    QMetaObject::Connection fired;
    QMetaObject::Connection ownerGone;
    QMetaObject::Connection runEnded;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> sleeper)
    {
        fired = QObject::connect(timer, &QTimer::timeout, timer, [sleeper] { sleeper.resume(); });
        if (owner) ownerGone = QObject::connect(owner, &QObject::destroyed, timer, [sleeper] { sleeper.resume(); });
        if (run) runEnded = QObject::connect(run, &QObject::destroyed, timer, [sleeper] { sleeper.resume(); });
    }
    void await_resume()
    {
        QObject::disconnect(fired);
        QObject::disconnect(ownerGone);
        QObject::disconnect(runEnded);
        timer->stop();
    }
};

} // namespace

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
    co_await OwnedTimerWait{&timer, nullptr, run, {}, {}, {}};
}

QCoro::Task<bool> SystemTimeSource::sleepFor(std::chrono::milliseconds duration, QObject *owner)
{
    QPointer<QObject> guard(owner);
    if (!guard || app_run::closing()) {
        co_return false;
    }
    if (duration.count() <= 0) {
        co_return true;
    }
    QPointer<QObject> run(app_run::scope());
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(duration);
    co_await OwnedTimerWait{&timer, owner, run.data(), {}, {}, {}};
    co_return !guard.isNull() && !app_run::closing();
}
