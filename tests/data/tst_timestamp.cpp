/*
 * Checks how Timestamp reads, writes, compares and converts points in time, to the microsecond and
 * with a flag that says whether the value is UTC or local. Tables feed texts to parse and
 * microsecond counts to toIso8601, and the written form is read back to show that nothing is lost.
 * Expected local values depend on one fixed time zone, which main sets before the tests run. The
 * current time comes from a replaceable TimeSource, so one test installs a source with a constant
 * time and removes it again.
 */
#include "utils/time_source.h"
#include "utils/timestamp.h"

#include <QtTest>

#include <ctime>

namespace {

// Gives the same wall time on each call, so the current time can be compared exactly. The
// remaining overrides only satisfy the interface: the monotonic clock stands still at 0, and sleep
// completes without waiting.
class FixedTimeSource : public TimeSource {
public:
    explicit FixedTimeSource(std::int64_t micros) : m_micros(micros) {}
    std::int64_t wallMicros() const override { return m_micros; }
    std::int64_t monotonicMillis() const override { return 0; }
    QCoro::Task<void> sleep(std::chrono::milliseconds) override { co_return; }

private:
    std::int64_t m_micros;
};

} // namespace

// Local time in these tests is Central European Time (+01:00, +02:00 in summer).
class TestTimestamp : public QObject {
    Q_OBJECT
private slots:
    void readsTheTimeGrammar_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("utc");
        QTest::addColumn<QString>("written");   // toIso8601 of the result
        QTest::addColumn<QString>("asUtc");     // the same instant written in UTC

        // Takes plain literals and converts them from UTF-8, which keeps the table below to one
        // call per case.
        const auto row = [](const char *name, const char *text, bool utc, const char *written, const char *asUtc) {
            QTest::newRow(name) << QString::fromUtf8(text) << utc << QString::fromUtf8(written)
                                << QString::fromUtf8(asUtc);
        };
        row("zulu", "2024-05-01T10:00:00Z", true, "2024-05-01T10:00:00.000Z", "2024-05-01T10:00:00.000Z");
        row("lower-case z", "2024-05-01T10:00:00z", true, "2024-05-01T10:00:00.000Z", "2024-05-01T10:00:00.000Z");
        row("micros", "2024-05-01T10:00:00.123456Z", true, "2024-05-01T10:00:00.123456Z", "2024-05-01T10:00:00.123456Z");
        // The seventh digit is cut off, not rounded: .1234569 stays .123456 and does not become
        // .123457.
        row("only six fraction digits count", "2024-05-01T10:00:00.1234569Z", true, "2024-05-01T10:00:00.123456Z",
            "2024-05-01T10:00:00.123456Z");
        row("comma fraction", "2024-05-01T10:00:00,5Z", true, "2024-05-01T10:00:00.500Z", "2024-05-01T10:00:00.500Z");
        // 0.0001 s is 100 microseconds. The milliseconds are zero, but the remainder forces the
        // six-digit form .000100.
        row("micros below a milli", "2024-05-01T10:00:00.0001Z", true, "2024-05-01T10:00:00.000100Z",
            "2024-05-01T10:00:00.000100Z");
        // A text with an offset is converted to UTC at once and the offset itself is not kept:
        // 12:30 minus 2:30 is 10:00, written with Z.
        row("offset with colon", "2024-05-01T12:30:00+02:30", true, "2024-05-01T10:00:00.000Z", "2024-05-01T10:00:00.000Z");
        row("offset without colon", "2024-05-01T05:00:00-0500", true, "2024-05-01T10:00:00.000Z",
            "2024-05-01T10:00:00.000Z");
        // A negative offset is added back: 10:00 at -05 is 15:00 UTC. Minutes may be left out and
        // one blank may come before the offset.
        row("blank then hours offset", "2024-05-01T10:00:00 -05", true, "2024-05-01T15:00:00.000Z",
            "2024-05-01T15:00:00.000Z");
        row("blank then Z", "2024-05-01T10:00:00 Z", true, "2024-05-01T10:00:00.000Z", "2024-05-01T10:00:00.000Z");
        row("fraction then offset", "2024-05-01T10:00:00.5-01:00", true, "2024-05-01T11:00:00.500Z",
            "2024-05-01T11:00:00.500Z");
        row("offset crosses midnight", "2024-05-01T01:00:00+02:00", true, "2024-04-30T23:00:00.000Z",
            "2024-04-30T23:00:00.000Z");
        row("basic format", "20240501T100000Z", true, "2024-05-01T10:00:00.000Z", "2024-05-01T10:00:00.000Z");
        row("hours and minutes only", "20240501T1000Z", true, "2024-05-01T10:00:00.000Z", "2024-05-01T10:00:00.000Z");
        row("hours only", "2024-05-01T10Z", true, "2024-05-01T10:00:00.000Z", "2024-05-01T10:00:00.000Z");
        row("mixed dashes", "2024-0501T10:00Z", true, "2024-05-01T10:00:00.000Z", "2024-05-01T10:00:00.000Z");
        // Without a zone the text means local time. On this date that is two hours ahead of UTC,
        // so local midnight is 22:00 of the previous day in UTC.
        row("date only is local midnight", "2024-05-01", false, "2024-05-01T00:00:00.000", "2024-04-30T22:00:00.000Z");
        row("blank separator, local summer", "2024-05-01 10:00", false, "2024-05-01T10:00:00.000",
            "2024-05-01T08:00:00.000Z");
        row("local winter", "2024-01-15T10:00:00.250", false, "2024-01-15T10:00:00.250", "2024-01-15T09:00:00.250Z");
        // On this night clocks jump from 02:00 to 03:00, so 02:30 does not exist. Taking it with
        // the winter offset gives 01:30 UTC, which in summer time is 03:30.
        row("local time in the spring gap moves forward", "2024-03-31T02:30:00", false, "2024-03-31T03:30:00.000",
            "2024-03-31T01:30:00.000Z");
        // Here 02:30 occurs twice, at 00:30 UTC in summer time and at 01:30 UTC in winter time;
        // the later one is chosen.
        row("local time in the autumn overlap", "2024-10-27T02:30:00", false, "2024-10-27T02:30:00.000",
            "2024-10-27T01:30:00.000Z");
        row("six-digit signed year", "+002024-05-01T10:00:00Z", true, "2024-05-01T10:00:00.000Z",
            "2024-05-01T10:00:00.000Z");
        row("negative year", "-0001-12-31T00:00:00Z", true, "-0001-12-31T00:00:00.000Z", "-0001-12-31T00:00:00.000Z");
        row("year beyond 9999", "+012345-01-01T00:00:00Z", true, "+012345-01-01T00:00:00.000Z",
            "+012345-01-01T00:00:00.000Z");
        // Fields beyond their range carry over instead of failing: month 13 of 2024 is January
        // 2025. Likewise 2024 has 29 days in February, so the 30th becomes 1 March.
        row("month 13 carries over", "2024-13-01T00:00:00Z", true, "2025-01-01T00:00:00.000Z", "2025-01-01T00:00:00.000Z");
        row("30 February carries over", "2024-02-30T00:00:00Z", true, "2024-03-01T00:00:00.000Z",
            "2024-03-01T00:00:00.000Z");
        row("hour 24 is next midnight", "2024-05-01T24:00:00Z", true, "2024-05-02T00:00:00.000Z",
            "2024-05-02T00:00:00.000Z");
    }
    void readsTheTimeGrammar()
    {
        QFETCH(QString, text);
        QFETCH(bool, utc);
        QFETCH(QString, written);
        QFETCH(QString, asUtc);
        const auto t = Timestamp::parse(text);
        QVERIFY2(t.has_value(), qPrintable(text));
        QCOMPARE(t->isUtc(), utc);
        QCOMPARE(t->toIso8601(), written);
        // Comparing the UTC form pins down the instant itself; the local text alone would not show
        // which offset had been applied.
        QCOMPARE(t->toUtc().toIso8601(), asUtc);
    }

    void rejectsTextsOutsideTheGrammar_data()
    {
        QTest::addColumn<QString>("text");
        // Unlike an out-of-range month, a wrong shape is an error: too few digits, a zone after a
        // bare date, two blanks, or stray characters at either end. The last entry has the shape
        // of a six-digit signed year, but lies about 3.2e19 microseconds after 1970, more than the
        // 9.2e18 a signed 64-bit count can hold.
        const char *texts[] = {
            "", "2024", "2024-5-01", "2024-05-1", "2024-05-01T", "2024-05-01T1", "2024-05-01t10:00",
            "2024-05-01T10:0", "2024-05-01T10:00:00.", "2024-05-01T10:00:00+5", "2024-05-01T10:00:00 +01:0",
            "2024-05-01Z", "2024-05-01T10:00:00ZZ", "2024-05-01T10:00:00  Z", " 2024-05-01", "2024-05-01T10:00:00\n",
            "yesterday", "1234567-01-01", "2024/05/01", "\xef\xbc\x92\xef\xbc\x90\xef\xbc\x92\xef\xbc\x94-05-01",
            "+999999-01-01T00:00:00Z",
        };
        for (const char *text : texts) {
            QTest::newRow(text) << QString::fromUtf8(text);
        }
    }
    void rejectsTextsOutsideTheGrammar()
    {
        QFETCH(QString, text);
        QVERIFY(!Timestamp::parse(text).has_value());
    }

    void writesMillisAlwaysMicrosWhenSetZoneOnlyForUtc_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<bool>("utc");
        QTest::addColumn<QString>("written");
        QTest::newRow("epoch") << qint64(0) << true << QStringLiteral("1970-01-01T00:00:00.000Z");
        // Negative counts round down to the earlier second, so -1 is the last microsecond of 1969
        // and not a negative fraction.
        QTest::newRow("just before epoch") << qint64(-1) << true << QStringLiteral("1969-12-31T23:59:59.999999Z");
        // 1500 microseconds are 1 ms and 500 more, so the fraction needs six digits: .001500.
        QTest::newRow("micros only") << qint64(1500) << true << QStringLiteral("1970-01-01T00:00:00.001500Z");
        // The epoch falls in winter, one hour ahead of UTC, and a local value is written without a
        // zone mark.
        QTest::newRow("local epoch") << qint64(0) << false << QStringLiteral("1970-01-01T01:00:00.000");
        // Years above 9999 take a sign and six digits, while the small year in the next row is
        // padded to four. Both forms must be readable again.
        QTest::newRow("year 10000") << qint64(253402300800000000) << true << QStringLiteral("+010000-01-01T00:00:00.000Z");
        QTest::newRow("year 5") << qint64(-62009366400000000) << true << QStringLiteral("0005-01-01T00:00:00.000Z");
    }
    void writesMillisAlwaysMicrosWhenSetZoneOnlyForUtc()
    {
        QFETCH(qint64, micros);
        QFETCH(bool, utc);
        QFETCH(QString, written);
        const Timestamp t = Timestamp::fromMicrosSinceEpoch(micros, utc);
        QCOMPARE(t.toIso8601(), written);
        // What is written reads back as the same instant and kind.
        const auto back = Timestamp::parse(written);
        QVERIFY(back.has_value());
        QCOMPARE(back->microsSinceEpoch(), micros);
        QCOMPARE(back->isUtc(), utc);
    }

    void nowIsLocalTimeFromTheTimeSource()
    {
        // The first number is 2024-05-01T10:00:00 UTC, which is 12:00 in local summer time. The
        // extra 7 microseconds show that now() keeps the full precision.
        FixedTimeSource fixed(1714557600000000LL + 7);
        TimeSource::setInstance(&fixed);
        const Timestamp now = Timestamp::now();
        // The source is removed before the checks, because a failing QVERIFY returns from the
        // function at once and would leave the shared instance pointing at a destroyed local.
        TimeSource::setInstance(nullptr);
        QVERIFY(!now.isUtc());
        QCOMPARE(now.microsSinceEpoch(), 1714557600000007LL);
        QCOMPARE(now.toIso8601(), QStringLiteral("2024-05-01T12:00:00.000007"));
    }

    void comparesInstantsAndBreaksDownInItsOwnZone()
    {
        // 08:00 UTC and 10:00 local summer time are the same instant, so the two must compare
        // equal although their zone flags and hours differ.
        const Timestamp utc = *Timestamp::parse(u"2024-05-01T08:00:00Z");
        const Timestamp local = *Timestamp::parse(u"2024-05-01T10:00:00");
        QVERIFY(utc == local);
        QVERIFY(local.isAtSameMomentAs(utc));
        QVERIFY(utc.plus(std::chrono::microseconds(1)) > local);
        QCOMPARE(local.parts().hour, 10);
        QCOMPARE(utc.parts().hour, 8);
        QCOMPARE(utc.parts().weekday, 3); // a Wednesday
        QCOMPARE(utc.toLocal().toIso8601(), QStringLiteral("2024-05-01T10:00:00.000"));
        // QDateTime counts in milliseconds, so the comparison is made at that precision.
        QCOMPARE(local.toQDateTime().toMSecsSinceEpoch(), utc.millisSinceEpoch());
        QCOMPARE(Timestamp::fromQDateTime(utc.toQDateTime()).isUtc(), true);
        QCOMPARE(Timestamp::fromParts(2024, 5, 1, 10)->toIso8601(), QStringLiteral("2024-05-01T10:00:00.000"));
    }
};

int main(int argc, char **argv)
{
    // The zone has to be in place before any local time is computed, and tzset makes the C library
    // take it up. In this POSIX form the sign is reversed, so CET-1 is one hour ahead of UTC.
    // Summer time runs from the last Sunday in March to the last Sunday in October at 03:00.
    // Spelling the rules out avoids needing an installed zone database.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    tzset();
    TestTimestamp test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_timestamp.moc"
