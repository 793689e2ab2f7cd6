#pragma once

#include <chrono>

// Which of the 24-hour, 7-day and 28-day values a period picks. Its whole days (rounded toward
// zero) decide: more than 27 days the 28-day value, fewer than 7 the 24-hour value, otherwise
// the 7-day value.
enum class PeriodSet { hours24, days7, days28 };

inline PeriodSet periodSetFor(std::chrono::microseconds period)
{
    const auto wholeDays = period.count() / std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::days(1)).count();
    if (wholeDays > 27) {
        return PeriodSet::days28;
    }
    if (wholeDays < 7) {
        return PeriodSet::hours24;
    }
    return PeriodSet::days7;
}

template <typename T>
const T &pickForPeriod(std::chrono::microseconds period, const T &value24h, const T &value7d, const T &value28d)
{
    switch (periodSetFor(period)) {
    case PeriodSet::hours24:
        return value24h;
    case PeriodSet::days7:
        return value7d;
    case PeriodSet::days28:
        break;
    }
    return value28d;
}
