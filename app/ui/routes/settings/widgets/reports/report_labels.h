#pragma once

#include "data/report_frequency.h"
#include "data/report_subscription.h"

#include <QString>

#include <optional>

// The short texts of a report subscription's schedule, delivery and applications.
class ReportLabels {
public:
    static QString apps(const ReportSubscription &subscription);
    static QString recipients(int count);
    static QString schedule(ReportFrequency frequency, int hour, std::optional<int> monthDay, std::optional<int> weekday);
    static QString weekday(int weekday);
    static QString hour(int hour);
    // Schedule, ", " and the delivery.
    static QString summary(const ReportSubscription &subscription);
};
