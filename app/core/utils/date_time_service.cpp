/*
 * Turns times into screen text and finds the local zone's name in the target of a symbolic link.
 * Calendar text is built from local parts, while ages are plain differences of microseconds since
 * the epoch and need no zone. The zone name is looked up once per object and then kept.
 */
#include "utils/date_time_service.h"

#include "system/extensions/build_context_extension.h"
#include "utils/time_source.h"

#include <QFile>
#include <QFileInfo>

QString DateTimeService::formatDateTime(const Timestamp &time)
{
    const Timestamp::Parts p = time.toLocal().parts();
    return QStringLiteral("%1-%2-%3 %4:%5")
        .arg(p.year)
        .arg(p.month, 2, 10, QLatin1Char('0'))
        .arg(p.day, 2, 10, QLatin1Char('0'))
        .arg(p.hour, 2, 10, QLatin1Char('0'))
        .arg(p.minute, 2, 10, QLatin1Char('0'));
}

QString DateTimeService::formatHour(int hour)
{
    return QStringLiteral("%1:00").arg(hour, 2, 10, QLatin1Char('0'));
}

QString DateTimeService::formatAge(const Timestamp &time)
{
    const qint64 nowMicros = TimeSource::instance().wallMicros();
    const qint64 thenMicros = time.microsSinceEpoch();
    const qint64 d = nowMicros - thenMicros;
    constexpr qint64 minute = 60LL * 1000 * 1000;
    // A time in the future gives a negative difference and so also reads as just now.
    if (d < minute)
        return translate(QStringLiteral("time_just_now"));
    // Each unit is divided from the whole units before it, so remainders are dropped: 119 minutes
    // give 1 hour, and 47 hours give 1 day.
    const qint64 m = d / minute;
    if (m <= 59)
        return translate(QStringLiteral("time_minutes_ago")).replace(QStringLiteral("{count}"), QString::number(m));
    const qint64 h = m / 60;
    if (h <= 23)
        return translate(QStringLiteral("time_hours_ago")).replace(QStringLiteral("{count}"), QString::number(h));
    const qint64 n = h / 24;
    if (n <= 6)
        return translate(QStringLiteral("time_days_ago")).replace(QStringLiteral("{count}"), QString::number(n));
    // The date as the user's calendar shows it: a UTC time near midnight would otherwise give
    // the neighbouring day.
    const Timestamp::Parts date = time.toLocal().parts();
    return QStringLiteral("%1.%2.%3").arg(date.day).arg(date.month).arg(date.year);
}

QString DateTimeService::localTimezoneNow()
{
    // A link changed after the first lookup goes unnoticed by this object.
    if (m_timezone)
        return *m_timezone;
    const QString marker = QStringLiteral("zoneinfo/");
    // The link's own text, not the resolved file: a chain of links may end outside zoneinfo/.
    QString target = QFileInfo(localtimePath).isSymLink() ? QFile::symLinkTarget(localtimePath) : QString();
    QString name;
    const qsizetype at = target.indexOf(marker);
    // Keeps everything behind the marker, slashes included: "/usr/share/zoneinfo/Europe/Berlin"
    // gives "Europe/Berlin".
    if (at >= 0)
        name = target.mid(at + marker.size()).trimmed();
    // Covers a path that is no link, a target without the marker and a target with nothing behind
    // it; the fallback is kept like a found name.
    if (name.isEmpty())
        name = QStringLiteral("UTC");
    m_timezone = name;
    return name;
}

QCoro::Task<QString> DateTimeService::localTimezone()
{
    // Awaits nothing: the link is read synchronously within the task.
    co_return localTimezoneNow();
}
