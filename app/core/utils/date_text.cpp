/*
 * Writes a date with day and month padded to two digits: 7 March 2025 gives "07.03.2025".
 */
#include "utils/date_text.h"

QString dayMonthYear(const Timestamp &time)
{
    const Timestamp::Parts p = time.parts();
    return QStringLiteral("%1.%2.%3").arg(p.day, 2, 10, QLatin1Char('0')).arg(p.month, 2, 10, QLatin1Char('0')).arg(p.year);
}
