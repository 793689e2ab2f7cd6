#pragma once

#include "utils/time_source.h"

#include <QObject>

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace testkit {

// A time source that moves only when the test says so. Wall and monotonic time advance together;
// `sleep` resumes only when an advance reaches its deadline. Within one advance the sleepers are
// resumed in deadline order (ties in the order `sleep` was called), the clock showing each one's
// deadline, and posted events are processed after each resumption, so a coroutine that sleeps
// again inside the same advance is resumed in the same advance when its new deadline is reached.
class VirtualClock final : public TimeSource {
public:
    // 2026-01-01T00:00:00Z
    static constexpr std::int64_t kDefaultWallMicros = 1767225600LL * 1000000LL;

    explicit VirtualClock(std::int64_t wallMicros = kDefaultWallMicros, std::int64_t monotonicMillis = 1000000);
    // Ends the sleeps still pending (see the destructor).
    ~VirtualClock() override;

    std::int64_t wallMicros() const override { return m_wallMicros; }
    std::int64_t monotonicMillis() const override { return m_monotonicMillis; }
    QCoro::Task<void> sleep(std::chrono::milliseconds duration) override;
    // Resumes when an advance reaches the deadline or at once when the owner is destroyed.
    QCoro::Task<bool> sleepFor(std::chrono::milliseconds duration, QObject *owner) override;

    // Moves both clocks forward (a negative duration counts as zero) and resumes the due sleepers.
    void advance(std::chrono::milliseconds duration);
    // Moves forward to the given monotonic time (no-op when it is not later). With `hold`, the
    // advance stops short, before the next sleeper would be resumed, once `hold()` is true: work
    // that the queued events or a resumed sleeper started (a request on its way) then runs before
    // any later deadline, its own time limit among them, is reached.
    void advanceTo(std::int64_t monotonicMillis, const std::function<bool()> &hold = {});
    // Sets the wall clock alone (for instance back in time); monotonic time and sleepers stay.
    void setWallMicros(std::int64_t wallMicros) { m_wallMicros = wallMicros; }

    int pendingSleepers() const { return int(m_sleepers.size()); }
    // The earliest deadline among the pending sleepers (monotonic milliseconds).
    std::optional<std::int64_t> nextDeadline() const;
    // Moves to each next deadline until no sleeper is left (at most `rounds` moves), so that the
    // waits services left behind end: a sleeper dropped with the clock is a frame never freed.
    void runOutSleepers(int rounds = 1000)
    {
        for (int i = 0; i < rounds && !m_sleepers.empty(); ++i) advanceTo(*nextDeadline());
    }

private:
    using Key = std::pair<std::int64_t, std::uint64_t>; // deadline, order of the sleep call
    struct Sleeper {
        std::coroutine_handle<> handle;
        QMetaObject::Connection ownerGone; // set for a sleep bound to an owner
        QMetaObject::Connection runEnded;  // the application closing ends every sleep
        std::shared_ptr<bool> cutShort;    // set for a sleep bound to an owner
    };
    struct Awaiter {
        VirtualClock *clock;
        std::int64_t deadline;
        QObject *owner = nullptr;
        std::shared_ptr<bool> cutShort = {}; // set when the clock goes before the deadline
        bool await_ready() const noexcept { return deadline <= clock->m_monotonicMillis; }
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const noexcept {}
    };

    std::int64_t m_wallMicros;
    std::int64_t m_monotonicMillis;
    std::uint64_t m_sequence = 0;
    bool m_ending = false;
    std::map<Key, Sleeper> m_sleepers;
};

// Installs a time source as TimeSource::instance() for the lifetime of this object and puts the
// previous one back afterwards.
class ScopedTimeSource {
public:
    explicit ScopedTimeSource(TimeSource &source);
    ~ScopedTimeSource();
    ScopedTimeSource(const ScopedTimeSource &) = delete;
    ScopedTimeSource &operator=(const ScopedTimeSource &) = delete;

private:
    TimeSource *m_previous;
};

} // namespace testkit
