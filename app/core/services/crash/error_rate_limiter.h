#pragma once

#include <QHash>
#include <QString>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>

// Throttles crash records: one key at most once per `sameKeyInterval`, and at most
// `maxPerWindow` records in any rolling `window`. Refused records leave no trace. Times are
// monotonic milliseconds, so a wall clock that steps back cannot stall reporting.
class ErrorRateLimiter {
public:
    using Clock = std::function<std::int64_t()>;

    // Without a clock the limiter reads the monotonic time of TimeSource::instance().
    explicit ErrorRateLimiter(Clock clock = {});

    bool allow(const QString &key);

    std::chrono::milliseconds sameKeyInterval{std::chrono::seconds(600)};
    int maxPerWindow = 20;
    std::chrono::milliseconds window{std::chrono::seconds(3600)};
    // Above this many remembered keys, keys older than `sameKeyInterval` are forgotten.
    int maxKeys = 200;

    int rememberedKeys() const { return int(m_lastByKey.size()); }

private:
    std::int64_t now() const;

    Clock m_clock;
    QHash<QString, std::int64_t> m_lastByKey;
    std::deque<std::int64_t> m_recent; // times of the allowed records, oldest first
};
