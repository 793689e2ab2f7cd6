#pragma once

#include "utils/timestamp.h"

// One day of an application's rank history in one country.
class DailyRankSummary {
public:
    struct Fields {
        Timestamp date;     // the local start of the day
        int top10Count = 0; // keywords ranked 1 to 10 that day
        int top50Count = 0; // keywords ranked 1 to 50 that day
    };

    DailyRankSummary() = default;
    explicit DailyRankSummary(Fields fields) : m(fields) {}

    const Timestamp &date() const { return m.date; }
    int top10Count() const { return m.top10Count; }
    int top50Count() const { return m.top50Count; }
    const Fields &fields() const { return m; }

private:
    Fields m;
};
