/*
 * Checks that a report subscription is read tolerantly from JSON: most values of a wrong kind fall
 * back to a default or to nothing, and only a few text fields make reading fail. Each test feeds
 * short JSON texts through one helper and looks at the getters. Times are expected in local time,
 * so the results depend on the process time zone. For that reason main sets the zone before any
 * test runs.
 */
#include "data/record_parse_exception.h"
#include "data/report_subscription.h"

#include <QtTest>

#include <ctime>

namespace {

// Most tests pass no id, so reading must not insist on one. The text itself must be valid JSON,
// since parsing comes before any field is looked at.
ReportSubscription read(const std::string &json) { return ReportSubscription::fromMap(Json::parse(json)); }

} // namespace

// Local time in these tests is Central European Time (+01:00, +02:00 in summer).
class TestReportSubscription : public QObject {
    Q_OBJECT
private slots:
    void onlyAnIdGivesTheDefaults()
    {
        const ReportSubscription s = read("{\"id\":5}");
        // The id is given as a number and kept as text.
        QCOMPARE(s.id(), QStringLiteral("5"));
        QCOMPARE(s.channel(), ReportChannel::email);
        QCOMPARE(s.frequency(), ReportFrequency::weekly);
        QCOMPARE(s.hour(), 9);
        QCOMPARE(s.timezone(), QStringLiteral("UTC"));
        QVERIFY(s.recipients().isEmpty());
        // No list of applications is kept apart from an empty one, whereas missing recipients
        // simply give an empty list.
        QVERIFY(!s.applicationIds().has_value());
        QVERIFY(s.enabled());
        QVERIFY(!s.slackWebhookSet());
        QVERIFY(!s.weekday() && !s.monthDay() && !s.lastSentAt() && !s.lastError() && !s.createdAt());
    }

    void enumerationsMatchExactly_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<int>("frequency");
        QTest::addColumn<int>("channel");
        // Matching is case-sensitive: "Daily" is unknown and falls back to weekly, not to daily.
        QTest::newRow("Daily capitalised") << QStringLiteral("{\"frequency\":\"Daily\"}") << int(ReportFrequency::weekly)
                                           << int(ReportChannel::email);
        QTest::newRow("daily, slack") << QStringLiteral("{\"frequency\":\"daily\",\"channel\":\"slack\"}")
                                      << int(ReportFrequency::daily) << int(ReportChannel::slack);
        // Nothing is trimmed either, so the trailing blank makes "monthly " unknown. Unknown text
        // is not an error here.
        QTest::newRow("monthly with blank") << QStringLiteral("{\"frequency\":\"monthly \",\"channel\":\"Slack\"}")
                                            << int(ReportFrequency::weekly) << int(ReportChannel::email);
        QTest::newRow("nulls") << QStringLiteral("{\"frequency\":null,\"channel\":null}") << int(ReportFrequency::weekly)
                               << int(ReportChannel::email);
    }
    void enumerationsMatchExactly()
    {
        QFETCH(QString, json);
        QFETCH(int, frequency);
        QFETCH(int, channel);
        const ReportSubscription s = read(json.toStdString());
        QCOMPARE(int(s.frequency()), frequency);
        QCOMPARE(int(s.channel()), channel);
        // The enumerator is wrapped in its class first because apiValue is called on an object.
        QCOMPARE(ReportFrequency(ReportFrequency::monthly).apiValue(), QStringLiteral("monthly"));
        QCOMPARE(ReportChannel(ReportChannel::slack).apiValue(), QStringLiteral("slack"));
    }

    void lenientIntegers_data()
    {
        QTest::addColumn<QString>("hour"); // JSON
        QTest::addColumn<int>("expected");
        QTest::newRow("text 14") << QStringLiteral("\"14\"") << 14;
        QTest::newRow("14.9") << QStringLiteral("14.9") << 14;
        // Truncation goes toward zero, so -0.5 is a valid 0 and does not trigger the default 9.
        QTest::newRow("-0.5") << QStringLiteral("-0.5") << 0;
        // Text has to be a number as a whole. The leading 2 is not picked out, so the default 9
        // applies.
        QTest::newRow("2pm") << QStringLiteral("\"2pm\"") << 9;
        // Blanks around the number are ignored and the 0x prefix is understood: 0A is 10.
        QTest::newRow("hex text") << QStringLiteral("\" 0x0A \"") << 10;
        QTest::newRow("flag") << QStringLiteral("true") << 9;
        QTest::newRow("null") << QStringLiteral("null") << 9;
        QTest::newRow("list") << QStringLiteral("[3]") << 9;
    }
    void lenientIntegers()
    {
        QFETCH(QString, hour);
        QFETCH(int, expected);
        QCOMPARE(read("{\"hour\":" + hour.toStdString() + "}").hour(), expected);
        // Weekday goes through the same conversion but has no default. Replacing a missing value
        // with 9 lets one expected column serve both fields. The value is not range-checked: 14 is
        // kept as a weekday.
        const auto weekday = read("{\"weekday\":" + hour.toStdString() + "}").weekday();
        QCOMPARE(weekday.value_or(9), expected);
    }

    void flagsAndTexts()
    {
        // Neither the text "false" nor the number 0 switches a subscription off; the JSON value
        // false does.
        QVERIFY(read("{\"enabled\":\"false\"}").enabled());
        QVERIFY(read("{\"enabled\":0}").enabled());
        QVERIFY(!read("{\"enabled\":false}").enabled());
        // The default here is false, and the text "true" does not change it.
        QVERIFY(!read("{\"slackWebhookSet\":\"true\"}").slackWebhookSet());
        QVERIFY(read("{\"slackWebhookSet\":true,\"slackWebhookHint\":\"…abcd\"}").slackWebhookSet());
        QVERIFY(!read("{\"lastError\":\"\"}").lastError().has_value());
        // A number is accepted as an error and turned into text, unlike timezone, where a number
        // makes reading fail.
        QCOMPARE(read("{\"lastError\":500}").lastError().value(), QStringLiteral("500"));
        // Entries that are not text are converted rather than dropped, so positions in the list
        // are preserved.
        QCOMPARE(read("{\"recipients\":[\"a@b.c\",7,true]}").recipients(),
                 (QStringList{QStringLiteral("a@b.c"), QStringLiteral("7"), QStringLiteral("true")}));
        // A single text is not wrapped into a list of one. Recipients become empty, while
        // applicationIds below becomes unset.
        QVERIFY(read("{\"recipients\":\"a@b.c\"}").recipients().isEmpty());
        QCOMPARE(read("{\"applicationIds\":[1,\"a\"]}").applicationIds().value(),
                 (QStringList{QStringLiteral("1"), QStringLiteral("a")}));
        QVERIFY(!read("{\"applicationIds\":\"a\"}").applicationIds().has_value());
    }

    void lenientTimesBecomeLocal_data()
    {
        QTest::addColumn<QString>("value"); // JSON
        QTest::addColumn<QString>("expected");
        // May falls in summer time, two hours ahead, so 07:00 UTC becomes 09:00 local.
        QTest::newRow("UTC text") << QStringLiteral("\"2024-05-01T07:00:00Z\"") << QStringLiteral("2024-05-01T09:00:00.000");
        // Text without a zone is taken as local already and is not shifted.
        QTest::newRow("local text") << QStringLiteral("\"2024-05-01T07:00:00\"") << QStringLiteral("2024-05-01T07:00:00.000");
        QTest::newRow("yesterday") << QStringLiteral("\"yesterday\"") << QString();
        QTest::newRow("number") << QStringLiteral("12345") << QString();
        QTest::newRow("null") << QStringLiteral("null") << QString();
    }
    void lenientTimesBecomeLocal()
    {
        QFETCH(QString, value);
        QFETCH(QString, expected);
        const ReportSubscription s = read("{\"lastSentAt\":" + value.toStdString() + ",\"nextRunAt\":" + value.toStdString()
                                          + ",\"createdAt\":" + value.toStdString() + "}");
        // All three times were given the same value, so one loop checks that they follow the same
        // rule.
        for (const auto &time : {s.lastSentAt(), s.nextRunAt(), s.createdAt()}) {
            // A missing time is mapped to a null string to match the rows that expect none. Local
            // times print without a trailing Z.
            QCOMPARE(time ? time->toIso8601() : QString(), expected);
            QVERIFY(!time || !time->isUtc());
        }
    }

    void failsOnlyOnNonTextEnumerationsOrTexts_data()
    {
        QTest::addColumn<QString>("json");
        // Contrast with the unknown text "Slack", which gives the default: a value that is neither
        // text nor null is refused.
        QTest::newRow("numeric channel") << QStringLiteral("{\"channel\":1}");
        QTest::newRow("flag frequency") << QStringLiteral("{\"frequency\":true}");
        QTest::newRow("numeric timezone") << QStringLiteral("{\"timezone\":2}");
        QTest::newRow("list hint") << QStringLiteral("{\"slackWebhookHint\":[]}");
    }
    void failsOnlyOnNonTextEnumerationsOrTexts()
    {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(RecordParseException, read(json.toStdString()));
    }

    void copyWithChangesOnlyEnabled()
    {
        // Many fields are set to something other than their default, so a field lost while copying
        // would show up as its default.
        const ReportSubscription s = read("{\"id\":\"r1\",\"channel\":\"slack\",\"frequency\":\"monthly\",\"monthDay\":3,"
                                          "\"hour\":\"7\",\"timezone\":\"Europe/Berlin\",\"recipients\":[\"x\"],"
                                          "\"applicationIds\":[\"a\"],\"lastSentAt\":\"2024-05-01T07:00:00Z\"}");
        const ReportSubscription off = s.copyWith({.enabled = false});
        QVERIFY(!off.enabled());
        QCOMPARE(off.id(), s.id());
        QCOMPARE(off.channel(), s.channel());
        QCOMPARE(off.frequency(), s.frequency());
        QCOMPARE(off.monthDay(), s.monthDay());
        QCOMPARE(off.hour(), 7);
        QCOMPARE(off.timezone(), s.timezone());
        QCOMPARE(off.recipients(), s.recipients());
        QCOMPARE(off.applicationIds(), s.applicationIds());
        QCOMPARE(off.lastSentAt(), s.lastSentAt());
        // Copying with nothing given must keep false and not return to the default true.
        QVERIFY(off.copyWith({}).enabled() == false);
    }
};

// Written by hand instead of using a QTEST macro, because the time zone has to be in place before
// the tests convert any time.
int main(int argc, char **argv)
{
    // In this POSIX form the sign is reversed, so CET-1 lies one hour east of UTC. The rules for
    // summer time are part of the string, so no zone database is needed.
    qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
    // Makes the C library read TZ again after the change.
    tzset();
    TestReportSubscription test;
    // The result is zero when all tests pass, so it can serve directly as the exit code.
    return QTest::qExec(&test, argc, argv);
}

#include "tst_report_subscription.moc"
