/*
 * Allows a record only if the window still has room and the same key was not allowed within
 * sameKeyInterval. Refused calls are not noted, so constant repeats do not prolong the wait.
 */
#include "services/crash/error_rate_limiter.h"

#include "utils/time_source.h"

ErrorRateLimiter::ErrorRateLimiter(Clock clock) : m_clock(std::move(clock)) {}

std::int64_t ErrorRateLimiter::now() const
{
    return m_clock ? m_clock() : TimeSource::instance().monotonicMillis();
}

bool ErrorRateLimiter::allow(const QString &key)
{
    const std::int64_t t = now();
    // Times are added in order, so the expired ones are all at the front.
    while (!m_recent.empty() && t - m_recent.front() >= window.count()) {
        m_recent.pop_front();
    }
    if (int(m_recent.size()) >= maxPerWindow) return false;
    auto last = m_lastByKey.constFind(key);
    if (last != m_lastByKey.constEnd() && t - last.value() < sameKeyInterval.count()) return false;
    if (m_lastByKey.size() >= maxKeys) {
        // Drops only keys whose interval has passed, which could no longer block anything.
        m_lastByKey.removeIf([&](const QHash<QString, std::int64_t>::iterator &it) {
            return t - it.value() >= sameKeyInterval.count();
        });
    }
    m_lastByKey.insert(key, t);
    m_recent.push_back(t);
    return true;
}
