/*
 * Checks the age, date and hour texts of DateTimeService and its lookup of the local time zone.
 * initTestCase puts in a small English asset and a virtual clock set to kNow, so the ages made
 * with ago() are measured from a fixed moment. The zone tests instead point localtimePath at links
 * in a temporary directory, so the machine's own zone setting has no part in them.
 */
#include "system/language/app_localizations.h"
#include "utils/date_time_service.h"
#include "utils/time_source.h"
#include "support/await.h"
#include "support/virtual_clock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

namespace {

// 2025-03-10 12:00 UTC
const Timestamp kNow = *Timestamp::fromParts(2025, 3, 10, 12, 0, 0, 0, 0, true);

// A negative value lies in the future: ago(-3600000) is 13:00 UTC on the same day.
Timestamp ago(qint64 ms) { return kNow.minus(std::chrono::milliseconds(ms)); }

} // namespace

class TestDateTimeService : public QObject {
    Q_OBJECT
private:
    // Declared before m_scope, so it is destroyed after the scope that was built from it.
    testkit::VirtualClock m_clock{kNow.microsSinceEpoch()};
    // Optional so that the clock is swapped in only in initTestCase and given back at a chosen
    // point in cleanupTestCase.
    std::optional<testkit::ScopedTimeSource> m_scope;

private slots:
    void initTestCase()
    {
        AppLocalizations::setAssetReader([](const QString &path) -> std::optional<QByteArray> {
            // Any other path reads as a missing asset, so the texts can come only from the JSON
            // below.
            if (path != QLatin1String("lang/en.json"))
                return std::nullopt;
            return QByteArray(R"({"time_just_now":"just now","time_minutes_ago":"{count}m","time_hours_ago":"{count}h","time_days_ago":"{count}d"})");
        });
        AppLocalizations::setActive(AppLocalizationsDelegate::load("en"));
        m_scope.emplace(m_clock);
    }
    void cleanupTestCase()
    {
        m_scope.reset();
        AppLocalizations::setAssetReader({});
        AppLocalizations::resetForTests();
    }

    void formatAge_data()
    {
        QTest::addColumn<qint64>("agoMs");
        QTest::addColumn<QString>("expected");
        // A negative age, as from a clock that runs behind, must not give a negative count.
        QTest::newRow("future") << qint64(-3600000) << "just now";
        QTest::newRow("now") << qint64(0) << "just now";
        QTest::newRow("59.999 s") << qint64(59999) << "just now";
        QTest::newRow("1 min") << qint64(60000) << "1m";
        // Units are cut, not rounded: 3599000 ms is 59.98 minutes and gives 59m.
        QTest::newRow("59 min 59 s") << qint64(59 * 60000 + 59000) << "59m";
        QTest::newRow("1 h") << qint64(3600000) << "1h";
        QTest::newRow("23 h 59 min") << qint64(23 * 3600000LL + 59 * 60000) << "23h";
        QTest::newRow("1 day") << qint64(24 * 3600000LL) << "1d";
        // The last row before the date form: 601200000 ms is one hour short of seven days.
        QTest::newRow("6 days 23 h") << qint64(6 * 86400000LL + 23 * 3600000LL) << "6d";
    }
    void formatAge()
    {
        QFETCH(qint64, agoMs);
        QFETCH(QString, expected);
        QCOMPARE(DateTimeService::formatAge(ago(agoMs)), expected);
    }

    void formatAgeFromSevenDaysGivesTheLocalDate()
    {
        const Timestamp then = ago(7 * 86400000LL);
        // The expected text is built from local parts, so the test holds in whatever zone the
        // machine runs.
        const Timestamp::Parts local = then.toLocal().parts();
        QCOMPARE(DateTimeService::formatAge(then),
                 QStringLiteral("%1.%2.%3").arg(local.day).arg(local.month).arg(local.year));
        // Without the final true the parts are local time, so the day is the 1st in every zone and
        // the text can be written out. Day and month get no leading zero.
        const Timestamp march1 = *Timestamp::fromParts(2025, 3, 1, 12, 0);
        QCOMPARE(DateTimeService::formatAge(march1), QStringLiteral("1.3.2025"));
        // A UTC time is shown on the user's calendar day.
        const Timestamp utc = *Timestamp::fromParts(2025, 2, 1, 23, 30, 0, 0, 0, true);
        // In a zone one hour ahead, 23:30 UTC on 1 February is 00:30 on the 2nd, so 2.2.2025 is
        // expected there.
        const Timestamp::Parts day = utc.toLocal().parts();
        QCOMPARE(DateTimeService::formatAge(utc), QStringLiteral("%1.%2.%3").arg(day.day).arg(day.month).arg(day.year));
    }

    void formatDateTimeAndHour()
    {
        const Timestamp local = *Timestamp::fromParts(2025, 3, 7, 9, 5, 59, 999);
        // Seconds are dropped, not rounded: 09:05:59.999 stays 09:05.
        QCOMPARE(DateTimeService::formatDateTime(local), QStringLiteral("2025-03-07 09:05"));
        QCOMPARE(DateTimeService::formatDateTime(local.toUtc()), QStringLiteral("2025-03-07 09:05")); // shown in local time
        const Timestamp early = *Timestamp::fromParts(812, 1, 2);
        // Month and day are padded to two digits, but the year is not padded to four.
        QCOMPARE(DateTimeService::formatDateTime(early), QStringLiteral("812-01-02 00:00"));
        QCOMPARE(DateTimeService::formatHour(0), QStringLiteral("00:00"));
        QCOMPARE(DateTimeService::formatHour(7), QStringLiteral("07:00"));
        QCOMPARE(DateTimeService::formatHour(13), QStringLiteral("13:00"));
    }

    void localTimezone()
    {
        QTemporaryDir dir;
        const QString zoneFile = dir.filePath("usr/share/zoneinfo/America/New_York");
        QVERIFY(QDir().mkpath(QFileInfo(zoneFile).path()));
        // Leaves the file empty: the zone name has to come from the link's target, the part after
        // zoneinfo/, and not from the contents.
        QFile(zoneFile).open(QIODevice::WriteOnly);
        const QString link = dir.filePath("localtime");
        QVERIFY(QFile::link(zoneFile, link));

        DateTimeService service;
        // Set before the first call to localTimezone(), because the answer is then kept.
        service.localtimePath = link;
        QCOMPARE(testkit::await(service.localTimezone()), QStringLiteral("America/New_York"));
        // Cached: a changed link is not looked at again by this service.
        QFile::remove(link);
        QCOMPARE(testkit::await(service.localTimezone()), QStringLiteral("America/New_York"));
    }

    void localTimezoneFallsBackToUtc_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("missing") << "missing";
        QTest::newRow("plain file") << "file";
        QTest::newRow("link elsewhere") << "elsewhere";
        QTest::newRow("link to zoneinfo dir") << "dir";
    }
    void localTimezoneFallsBackToUtc()
    {
        QFETCH(QString, kind);
        QTemporaryDir dir;
        const QString link = dir.filePath("localtime");
        // The "missing" row matches none of these branches, so no link is made for it.
        if (kind == "file") {
            QFile(link).open(QIODevice::WriteOnly);
        } else if (kind == "elsewhere") {
            QFile(dir.filePath("zone")).open(QIODevice::WriteOnly);
            QVERIFY(QFile::link(dir.filePath("zone"), link));
        } else if (kind == "dir") {
            QVERIFY(QDir().mkpath(dir.filePath("zoneinfo")));
            // The target ends right after zoneinfo/, where a name would begin, so the name would
            // be empty and UTC must be given instead.
            QVERIFY(QFile::link(dir.filePath("zoneinfo") + "/", link));
        }
        DateTimeService service;
        service.localtimePath = link;
        QCOMPARE(testkit::await(service.localTimezone()), QStringLiteral("UTC"));
    }
};

QTEST_GUILESS_MAIN(TestDateTimeService)
#include "tst_date_time_service.moc"
