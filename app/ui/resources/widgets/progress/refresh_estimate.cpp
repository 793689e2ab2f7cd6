/*
 * Works out how many seconds a refresh still needs and writes that as short text. Both estimates
 * multiply full rounds by the cost of a round and add longestRest() for the workers now busy. The
 * time is passed in, so equal arguments give equal results.
 */
#include "resources/widgets/progress/refresh_estimate.h"

#include <algorithm>

namespace refresh_estimate {

int longestRest(const Workers &workers, std::int64_t nowMicros)
{
    int longest = 0;
    for (const std::optional<WorkerState> &slot : workers) {
        if (!slot) {
            continue;
        }
        // Whole seconds, cut off: 2.9 s after the start counts as 2.
        const std::int64_t elapsed = (nowMicros - slot->since.microsSinceEpoch()) / 1'000'000;
        int rest = 0;
        switch (slot->phase) {
        case WorkerPhase::waiting:
            // A wait of 8 s with 3 s gone leaves 5; an overdue one leaves 0, and a clock set back
            // cannot give more than 8. The inner max keeps the bounds in order, which std::clamp
            // requires, if seconds is negative.
            rest = int(std::clamp<std::int64_t>(slot->seconds - elapsed, 0, std::max(0, slot->seconds)));
            break;
        case WorkerPhase::fetching:
            rest = int(std::clamp<std::int64_t>(2 - elapsed, 0, 2));
            break;
        case WorkerPhase::paused:
            // Goes on to the next slot, past the max below.
            continue;
        }
        longest = std::max(longest, rest);
    }
    return longest;
}

int secondsLeft(int completed, int total, const Workers &workers, int workerCount, int pauseSeconds, std::int64_t nowMicros)
{
    const int remaining = total - completed;
    if (remaining < 1) {
        return 0;
    }
    const int count = std::max(1, workerCount);
    int active = 0;
    for (const auto &slot : workers) {
        active += slot ? 1 : 0;
    }
    const int queued = std::clamp(remaining - active, 0, remaining);
    // Rounds up. With 14 remaining, 4 active and 4 workers, 10 are queued: (10 + 3) / 4 = 3
    // rounds.
    const int rounds = (queued + count - 1) / count;
    return rounds * (pauseSeconds + 2) + longestRest(workers, nowMicros);
}

int genericSecondsLeft(int completed, int total, const Workers &workers, int workerCount, int pauseSeconds,
                       int fetchSeconds, std::int64_t nowMicros)
{
    const int remaining = total - completed;
    if (remaining < 1) {
        return 0;
    }
    const int count = std::max(1, workerCount);
    // One round fewer than the rounded-up quotient: 14 remaining over 5 workers gives 3 - 1 = 2,
    // and 5 or fewer gives 0.
    const int rounds = std::clamp((remaining + count - 1) / count - 1, 0, remaining);
    return rounds * (pauseSeconds + fetchSeconds) + longestRest(workers, nowMicros);
}

QString formatDuration(int seconds)
{
    if (seconds < 1) {
        return QString();
    }
    const int h = seconds / 3600;
    const int m = (seconds % 3600) / 60;
    const int s = seconds % 60;
    QString text = QStringLiteral("~");
    if (h >= 1) {
        text += QString::number(h) + QStringLiteral("h ");
    }
    // Zero minutes are kept after an hour: 3605 gives "~1h 0m 5s".
    if (h >= 1 || m >= 1) {
        text += QString::number(m) + QStringLiteral("m ");
    }
    text += QString::number(s) + QStringLiteral("s");
    return text;
}

} // namespace refresh_estimate
