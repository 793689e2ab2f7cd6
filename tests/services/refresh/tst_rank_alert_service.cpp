/*
 * Feeds pairs of old and new ranks to the rank alert service and checks which changes it queues
 * and what single notification a flush makes of them. The preferences service is one instance
 * shared by the whole process, so init() puts a scoped store in place before reloading it, and
 * cleanup() removes that store before reloading again. record() fills the queue that pending()
 * shows, and flush() empties it into a message that the tests read back from a fake channel host.
 */
#include "services/refresh/auto_refresh_preferences_service.h"
#include "services/platform/mac_platform_service.h"
#include "services/refresh/rank_alert_service.h"

#include "support/await.h"
#include "support/fake_channel_host.h"
#include "support/in_memory_preference_store.h"

#include <QTest>

namespace {

// The id comes from the name, so app("A") has the id "id-A" that the pin lookups below match on.
// The default category is the one whose apps are selected without any pin.
Application app(const QString &name, const QString &category = QStringLiteral("myApps"))
{
    Application::Fields f;
    f.id = QStringLiteral("id-") + name;
    f.appId = QStringLiteral("1");
    f.appName = name;
    f.category = category;
    return Application(f);
}

// Gives an empty string when nothing was posted, so a missing notification fails the comparison
// instead of reading past an empty list.
QString lastBody(testkit::FakeChannelHost &host)
{
    const auto calls = host.callsOf(QStringLiteral("showNotification"));
    return calls.isEmpty() ? QString() : QString::fromStdString(calls.last().arguments["body"].get<std::string>());
}

} // namespace

class TestRankAlertService : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::ScopedPreferenceStore> m_store;

private slots:
    void init()
    {
        m_store = std::make_unique<testkit::ScopedPreferenceStore>();
        testkit::await(AutoRefreshPreferencesService::instance().initialize());
    }
    void cleanup()
    {
        // The store has to go first: reloading while it is still in place would bring this test's
        // settings back into the shared service.
        m_store.reset();
        testkit::await(AutoRefreshPreferencesService::instance().initialize());
    }

    // The default threshold is 10 and includes rank 10: 0 to 10 enters, 0 to 11 does not. Rank 0
    // counts as outside, so 8 to 0 leaves and 0 to 0 is no change. Moves that stay on one side,
    // such as 5 to 3, are not recorded.
    void crossingTheThreshold_data()
    {
        QTest::addColumn<int>("oldRank");
        QTest::addColumn<int>("newRank");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("12 to 8 enters") << 12 << 8 << true;
        QTest::newRow("8 to 12 leaves") << 8 << 12 << true;
        QTest::newRow("8 to 0 leaves") << 8 << 0 << true;
        QTest::newRow("0 to 10 enters") << 0 << 10 << true;
        QTest::newRow("0 to 0") << 0 << 0 << false;
        QTest::newRow("5 to 3") << 5 << 3 << false;
        QTest::newRow("11 to 11") << 11 << 11 << false;
        QTest::newRow("0 to 11") << 0 << 11 << false;
    }

    void crossingTheThreshold()
    {
        QFETCH(int, oldRank);
        QFETCH(int, newRank);
        QFETCH(bool, recorded);
        // Recording needs no platform service, so null is enough for tests that do not flush a
        // filled queue.
        RankAlertService alerts(nullptr);
        alerts.record(app("A"), "x", "us", oldRank, newRank);
        QCOMPARE(alerts.pending().size(), recorded ? 1 : 0);
    }

    void selectionByCategoryOrPins()
    {
        auto &prefs = AutoRefreshPreferencesService::instance();
        RankAlertService::PinnedLookup pins;
        // The country is not asked for here, so this pin holds for "us" and "fr" alike, while the
        // next one needs "de" as well.
        pins.forApplication = [](const QString &id, const QString &kw) { return id == "id-A" && kw == "whole"; };
        pins.forCountry = [](const QString &id, const QString &country, const QString &kw) {
            return id == "id-A" && country == "de" && kw == "german";
        };
        RankAlertService alerts(nullptr, pins);
        alerts.record(app("C", "competitors"), "whole", "us", 12, 3);
        QCOMPARE(alerts.pending().size(), 0); // not "myApps"

        testkit::await(prefs.setRankAlertsPinnedOnly(true));
        alerts.record(app("A", "competitors"), "whole", "us", 12, 3); // pinned for the whole app
        alerts.record(app("A", "competitors"), "whole", "fr", 12, 3);
        alerts.record(app("A"), "german", "us", 12, 3); // pinned only for another country
        alerts.record(app("A"), "german", "de", 12, 3);
        alerts.record(app("A"), "other", "us", 12, 3);
        QCOMPARE(alerts.pending().size(), 3);

        // Switching alerts off stops new records but keeps the three already queued.
        testkit::await(prefs.setRankAlertsEnabled(false));
        alerts.record(app("A"), "whole", "us", 12, 3);
        QCOMPARE(alerts.pending().size(), 3);
    }

    void flushPostsOneNotification()
    {
        testkit::FakeChannelHost host;
        MacPlatformService platform(host.messenger());
        RankAlertService alerts(&platform);
        // A flush before anything is recorded must post nothing; the call counts further down
        // would show an extra one.
        alerts.flush();
        // Crossings are judged against the threshold at the time of recording, still 10 here. 8 to
        // 14 leaves the top 10 and stays queued, although both ranks lie within the top 20 set
        // before the flush.
        alerts.record(app("A"), "x", "us", 8, 14);
        alerts.record(app("B"), "y", "us", 0, 3);
        alerts.record(app("A"), "z", "us", 9, 12);
        alerts.record(app("B"), "w", "us", 15, 6);
        alerts.record(app("C"), "v", "us", 2, 0);
        // The threshold read at the flush is the one shown.
        testkit::await(AutoRefreshPreferencesService::instance().setRankAlertThreshold(20));
        alerts.flush();
        QVERIFY(alerts.pending().isEmpty());
        QVERIFY(host.waitForCalls(1));
        // Entries come before exits, each group in the order recorded, and three alerts are
        // spelled out. The five records give y and w, then x, and leave z and v as "2 more".
        QCOMPARE(lastBody(host), QString::fromUtf8("B (US): \u201Cy\u201D entered the top 20 (#3)\n"
                                                   "B (US): \u201Cw\u201D entered the top 20 (#6)\n"
                                                   "A (US): \u201Cx\u201D left the top 20\n"
                                                   "and 2 more"));
        QCOMPARE(host.calls().first().arguments["title"].get<std::string>(), std::string("Rank alert"));

        // Exactly three alerts: no "more" line; an empty queue posts nothing.
        for (int i = 0; i < 3; ++i) alerts.record(app("A"), QString::number(i), "us", 30, 1);
        alerts.flush();
        alerts.flush();
        QVERIFY(host.waitForCalls(2));
        // Gives a wrongly posted third notification time to arrive before the calls are counted.
        QTest::qWait(10);
        QCOMPARE(host.callsOf("showNotification").size(), 2);
        QCOMPARE(lastBody(host).split('\n').size(), 3);

        // One keyword leaving the top in three countries: a line for each, the country named.
        for (const char *country : {"us", "gb", "de"}) alerts.record(app("A"), "photo editor", country, 5, 30);
        alerts.flush();
        QVERIFY(host.waitForCalls(3));
        // The alerts share app and keyword but are not merged, and the lower-case country codes
        // are shown in capitals.
        QCOMPARE(lastBody(host), QString::fromUtf8("A (US): \u201Cphoto editor\u201D left the top 20\n"
                                                   "A (GB): \u201Cphoto editor\u201D left the top 20\n"
                                                   "A (DE): \u201Cphoto editor\u201D left the top 20"));
    }
};

QTEST_GUILESS_MAIN(TestRankAlertService)
#include "tst_rank_alert_service.moc"
