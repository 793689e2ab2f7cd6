#pragma once

#include <QCoro/QCoroTask>
#include "utils/timestamp.h"

#include <QString>

#include <optional>

// Formats dates, hours and ages for the screens and finds the local time-zone name.
class DateTimeService {
public:
    // The link whose target names the local zone (tests point it elsewhere).
    QString localtimePath = QStringLiteral("/etc/localtime");

    // Local date and time, "2025-03-07 09:05".
    static QString formatDateTime(const Timestamp &time);
    // "07:00" for 7.
    static QString formatHour(int hour);
    // "just now", "5 min ago", "3 h ago", "2 days ago" (translated), or the date as "3.3.2025"
    // from seven days on. The current time comes from TimeSource::instance().
    static QString formatAge(const Timestamp &time);

    // The IANA name of the local zone ("Europe/Berlin"), from the target of /etc/localtime;
    // "UTC" when it cannot be found. The answer is kept for the life of this service.
    QCoro::Task<QString> localTimezone();
    QString localTimezoneNow();

private:
    std::optional<QString> m_timezone;
};
