#pragma once

#include <QCoro/QCoroTask>
#include <chrono>
#include <cstdint>

class QObject;

// The one source of time of the application. Production uses the system clock and Qt timers;
// tests inject a virtual clock that only moves when the test advances it.
class TimeSource {
public:
    virtual ~TimeSource() = default;

    // Wall-clock time in microseconds since the Unix epoch (UTC).
    virtual std::int64_t wallMicros() const = 0;
    // A monotonic time in milliseconds; only differences mean anything.
    virtual std::int64_t monotonicMillis() const = 0;
    // Resumes after the given duration has passed on this time source, or at once when the
    // application closes (app_run.h).
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds duration) = 0;
    // Like sleep, but bound to an object: resumes at once when `owner` is destroyed, so work done
    // on an object's behalf ends with it instead of waiting on. True when the whole duration
    // passed with the owner still there. (This base form waits the duration out; the system
    // source and the tests' clock end early.)
    virtual QCoro::Task<bool> sleepFor(std::chrono::milliseconds duration, QObject *owner);

    // The process-wide source; set by tests before anything reads it.
    static TimeSource &instance();
    static void setInstance(TimeSource *source); // nullptr restores the system source
};

class SystemTimeSource final : public TimeSource {
public:
    std::int64_t wallMicros() const override;
    std::int64_t monotonicMillis() const override;
    QCoro::Task<void> sleep(std::chrono::milliseconds duration) override;
    QCoro::Task<bool> sleepFor(std::chrono::milliseconds duration, QObject *owner) override;
};
