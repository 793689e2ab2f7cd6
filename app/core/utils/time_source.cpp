#include "utils/time_source.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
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

QCoro::Task<void> SystemTimeSource::sleep(std::chrono::milliseconds duration)
{
    if (duration.count() <= 0) {
        co_return;
    }
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    timer.start(duration);
    co_await timer;
}
