/*
 * Runs the automatic refresh and the refresh of one application from start to end on a virtual
 * clock, with fakes for the data services, the store searches and the platform channel. A test
 * calls build(), fills FakeData with applications and held ranks, and starts a run, which suspends
 * at its first sleep. It then advances the clock and awaits the task, in that order, because
 * virtual time does not move by itself. Outcomes are read from the searches list, the log in
 * FakeData and the calls the channel host received. cleanup() takes everything down again after
 * each test.
 */
#include "services/errors/error_text.h"
#include "services/refresh/auto_refresh_preferences_service.h"
#include "services/refresh/auto_refresh_service.h"
#include "services/platform/mac_platform_service.h"
#include "services/refresh/manual_refresh_service.h"
#include "services/refresh/rank_alert_service.h"
#include "services/refresh/refresh_data_port.h"
#include "services/refresh/refresh_result_saving.h"

#include "support/await.h"
#include "support/fake_channel_host.h"
#include "support/in_memory_preference_store.h"
#include "support/virtual_clock.h"

#include <QSignalSpy>
#include <QTest>

#include <ctime>

using namespace std::chrono_literals;

namespace {

// Reads the parts as local time, so the result depends on the zone that initTestCase sets. The
// value is dereferenced without a check: pass only dates and times that exist.
std::int64_t localMicros(int y, int mo, int d, int h, int mi = 0, int s = 0)
{
    return Timestamp::fromParts(y, mo, d, h, mi, s)->microsSinceEpoch();
}

// The default category "myApps" is the one a run limited to the user's own applications keeps. The
// single country "us" matches the one that hold() gives its ranks.
Application makeApp(const QString &id, const QString &storeId, StorePlatform platform, int sortOrder,
                    const QString &category = QStringLiteral("myApps"))
{
    Application::Fields f;
    f.id = id;
    f.appId = storeId;
    f.appName = QStringLiteral("App ") + id;
    f.platform = platform;
    f.sortOrder = sortOrder;
    f.category = category;
    f.countries = {QStringLiteral("us")};
    return Application(f);
}

// The data services as the refresh sees them: held ranks per application, and a log of the
// calls in order.
class FakeData final : public RefreshDataPort {
public:
    QList<Application> apps;
    QMap<QString, QList<KeywordRank>> ranks; // by application id, sorted by keyword
    QMap<QString, int> snapshotChange;       // by rank id
    QStringList log;
    std::chrono::milliseconds loadDelay{0};

    // Appends without looking for an earlier record, so callers add keywords in sorted order and
    // each one once. The id comes from makeId, the same key that snapshotChange and saveRankLocal
    // use to find the record.
    void hold(const QString &appId, const QString &keyword, int rank, std::int64_t checkedMicros)
    {
        KeywordRank::Fields f;
        f.id = KeywordRank::makeId(appId, keyword, "us");
        f.applicationId = appId;
        f.keyword = keyword;
        f.country = "us";
        f.rank = rank;
        f.checkedAt = Timestamp::fromMicrosSinceEpoch(checkedMicros);
        ranks[appId] << KeywordRank(f);
    }

    QList<Application> applications() const override { return apps; }
    QCoro::Task<void> loadAllRanksPaginated(std::function<void(int, int)> progress) override
    {
        log << "loadAll";
        progress(0, 1);
        // With a delay the load suspends here and the run stays in its preparation; with none it
        // completes without the clock being moved.
        if (loadDelay.count() > 0) {
            auto sleep = TimeSource::instance().sleep(loadDelay);
            co_await std::move(sleep);
        }
        progress(1, 1);
    }
    QCoro::Task<void> loadRanksForApplication(QString applicationId) override
    {
        log << "load " + applicationId;
        co_return;
    }
    QList<KeywordRank> ranksForApplication(const QString &applicationId) const override
    {
        return ranks.value(applicationId);
    }
    std::optional<KeywordRank> getLatestRank(const QString &a, const QString &k, const QString &c) const override
    {
        for (const auto &r : ranks.value(a))
            if (r.keyword() == k && r.country() == c) return r;
        return std::nullopt;
    }
    // Returns the change a test has set for this rank id, or 0 if there is none; the ranks are not
    // compared. The new rank goes into the log, where tests can check it.
    int computeChangeAndAppendSnapshot(const QString &a, const QString &k, const QString &c, int newRank,
                                       const QMap<QString, int> &, int, int) override
    {
        log << QStringLiteral("snapshot %1 %2 #%3").arg(a, k).arg(newRank);
        return snapshotChange.value(KeywordRank::makeId(a, k, c));
    }
    // Replaces the held record with the same id, so a later run sees the new rank and check time.
    // A rank that was not held is logged but not added.
    void saveRankLocal(const KeywordRank &rank) override
    {
        log << "saveRank " + rank.id();
        auto &list = ranks[rank.applicationId()];
        for (auto &r : list)
            if (r.id() == rank.id()) r = rank;
    }
    void updateRankInCache(const KeywordRank &rank) override { log << "cache " + rank.id(); }
    void cacheCompetitorApp(const CompetitorApp &) override {}
    std::optional<std::chrono::milliseconds> failCompetitorsAfter; // the bulk save fails after this wait
    std::function<void(const QString &)> errorSeen;
    // Without failCompetitorsAfter the save succeeds at once. With it, the coroutine sleeps first
    // and then throws, so the failure arrives long after the caller has moved on.
    QCoro::Task<void> saveCompetitorsBulk(std::vector<Json> list) override
    {
        log << QStringLiteral("competitors %1").arg(list.size());
        if (failCompetitorsAfter) {
            auto sleep = TimeSource::instance().sleep(*failCompetitorsAfter);
            co_await std::move(sleep);
            throw std::runtime_error("backend unreachable");
        }
    }
    std::chrono::milliseconds refreshDelay{0}; // the backend's answer to a refresh request takes this long
    // Logged before the delay, so an entry means that the request was sent, not that it was
    // answered. The test of the run's end relies on this difference. The empty result stands for a
    // backend that returned no data.
    QCoro::Task<std::optional<Json>> refreshFromResults(QString country, int, QString keyword, StorePlatform platform,
                                                        int, std::vector<Json>, QString applicationId) override
    {
        log << QStringLiteral("refresh %1/%2 %3 %4").arg(keyword, country, platform.value(), applicationId);
        if (refreshDelay.count() > 0) {
            auto sleep = TimeSource::instance().sleep(refreshDelay);
            co_await std::move(sleep);
        }
        co_return std::nullopt;
    }
    // The callback exists because a test may have given up its own pointer to the port by the time
    // the error arrives and can no longer read the log.
    void onSyncError(Endpoint, const QString &message) override
    {
        log << "error " + message;
        if (errorSeen) errorSeen(message);
    }
    // Keeps the order of the held ranks and drops repeats; getAllKeywordsForApplication does the
    // same across countries.
    QStringList getKeywordsForApplication(const QString &a, const QString &country) const override
    {
        QStringList out;
        for (const auto &r : ranks.value(a))
            if (r.country() == country && !out.contains(r.keyword())) out << r.keyword();
        return out;
    }
    QStringList getAllKeywordsForApplication(const QString &a) const override
    {
        QStringList out;
        for (const auto &r : ranks.value(a))
            if (!out.contains(r.keyword())) out << r.keyword();
        return out;
    }
    // Keeps the given order, so what a run does first follows from the test data alone.
    QStringList prioritizeKeywords(const QString &, const QStringList &, const QStringList &k) const override
    {
        return k;
    }
    // Tests use this entry to tell a manual refresh that finished from one that was stopped.
    void updateLastRefreshed(const Application &a) override { log << "lastRefreshed " + a.id(); }
};

} // namespace

// Holds the fixture that build() creates and cleanup() releases. The members are declared in the
// order they depend on each other: the time source refers to the clock, the platform service to
// the host's messenger, and the service to the raw pointers of platform and aso. Keep that order
// when adding one, since it also governs destruction.
class TestAutoRefreshService : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::VirtualClock> clock;
    std::unique_ptr<testkit::ScopedTimeSource> scope;
    std::unique_ptr<testkit::ScopedPreferenceStore> store;
    std::unique_ptr<testkit::FakeChannelHost> host;
    std::unique_ptr<MacPlatformService> platform;
    std::unique_ptr<AsoService> aso;
    // Shared with the services, which hold the port through their dependencies; the test changes
    // it while they run.
    std::shared_ptr<FakeData> data;
    std::unique_ptr<AutoRefreshService> service;
    QStringList searches;
    QSet<QString> failing; // keywords whose check fails (at once, without retries)
    // Read through the callback given to the service, so a test can pretend that a manual refresh
    // is going on.
    bool manualRunning = false;

    // One instance serves the whole process and outlives each test, which is why build() and
    // cleanup() both initialize it again.
    AutoRefreshPreferencesService &prefs() { return AutoRefreshPreferencesService::instance(); }

    // Builds the fixture with its wall clock at startMicros. The virtual time source and the empty
    // preference store go in first, and the shared preferences are loaded from that store before
    // any service that reads them is created.
    void build(std::int64_t startMicros)
    {
        clock = std::make_unique<testkit::VirtualClock>(startMicros);
        scope = std::make_unique<testkit::ScopedTimeSource>(*clock);
        store = std::make_unique<testkit::ScopedPreferenceStore>();
        testkit::await(prefs().initialize());
        host = std::make_unique<testkit::FakeChannelHost>();
        platform = std::make_unique<MacPlatformService>(host->messenger());
        aso = std::make_unique<AsoService>();
        const auto check = [this](QString appId, QString keyword, QString country, std::optional<int>,
                                  std::shared_ptr<store_http::Cancel>) -> QCoro::Task<RankResult> {
            // The application is recorded by its store id, not by its own id, so an entry reads
            // "photo/us@111".
            searches << keyword + "/" + country + "@" + appId;
            if (failing.contains(keyword)) {
                return []() -> QCoro::Task<RankResult> {
                    throw CheckUnavailableError(QStringLiteral("the store cannot be asked"));
                    // Never reached, but a co_return makes this lambda a coroutine. The error is
                    // therefore kept in the task and appears when the pool awaits it, not when the
                    // check is called.
                    co_return RankResult{};
                }();
            }
            RankResult r;
            // An application's rank is its place in this list counted from 1: 111 gets 2, 222 gets
            // 3 and 333 gets 4. One search can so serve several applications.
            r.ids = {"x", "111", "222", "333"};
            r.rank = 7; // differs from the position in the ids on purpose
            r.popularity = 40;
            r.difficulty = 20;
            // The result is passed as a parameter because the coroutine frame keeps its own copy
            // of parameters. A captured value would be gone with the temporary lambda once this
            // statement ends.
            return [](RankResult v) -> QCoro::Task<RankResult> { co_return v; }(r);
        };
        aso->setAppStoreRankCheck(check);
        aso->setPlayRankCheck(check);
        data = std::make_shared<FakeData>();
        service = std::make_unique<AutoRefreshService>();
        service->setDependencies({data, aso.get(), std::make_shared<RankAlertService>(platform.get()),
                                  platform.get(), [this] { return manualRunning; }});
        searches.clear();
        failing.clear();
        manualRunning = false;
    }

private slots:
    void initTestCase()
    {
        // A POSIX rule for Central European time: summer time runs from the last Sunday in March
        // to the last Sunday in October. Set once before all tests, it makes their local times
        // independent of the machine; tzset makes the C library take it up.
        qputenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3");
        tzset();
    }
    // Runs after every test and every table row. The service goes first, and the rest follows from
    // the users to what they use.
    void cleanup()
    {
        service.reset();
        // What the service left sleeping (the next scheduled firing, a worker's pause) runs out
        // against the gone service while the objects it may reach still live: sleepers dropped
        // with the virtual clock are coroutine frames never freed.
        if (clock) clock->runOutSleepers();
        data.reset();
        aso.reset();
        platform.reset();
        host.reset();
        store.reset();
        // With the scoped store gone, the shared preferences are loaded again so that this test's
        // settings do not carry over.
        testkit::await(prefs().initialize());
        // The time source was made from the clock, so it has to be taken out before the clock is
        // destroyed.
        scope.reset();
        clock.reset();
    }

    // Signing in again replaces the data services while a competitor save may still be waiting
    // on the backend: its failure still reaches the port it was started with, which lives until
    // then and no longer.
    void competitorSaveFailingAfterTheServicesWereReplaced()
    {
        build(localMicros(2026, 6, 10, 9, 0));
        auto port = std::make_shared<FakeData>();
        port->failCompetitorsAfter = 30s;
        QStringList errors;
        port->errorSeen = [&errors](const QString &message) { errors << message; };
        // A weak pointer watches the port without keeping it alive, so expired() tells whether the
        // pending save still holds it.
        const std::weak_ptr<FakeData> watch = port;
        RankResult result;
        result.ids = {"111"};
        result.competitors = {CompetitorApp(CompetitorApp::Fields{"222", "Other", "", Timestamp::now(),
                                                                  StorePlatform::ios})};
        // Called directly, without a run: the competitor in the result starts the bulk save, which
        // now sleeps for 30 s. There is no alert service, and null is passed for it.
        refresh_saving::saveLocally(port, nullptr, {makeApp("a", "111", StorePlatform::ios, 1)}, "photo", "us",
                                    result, std::nullopt, nullptr);
        port.reset(); // the registry lets go of the old services
        // The test has no strong reference left, so only the pending save can be keeping the port
        // alive.
        QVERIFY(!watch.expired());
        clock->advance(30s);
        QCOMPARE(errors.size(), 1);
        // The failure reaches the user as the sentence for it, as every sync failure does.
        QCOMPARE(errors.first(), userErrorText(std::make_exception_ptr(std::runtime_error("backend unreachable"))));
        // Once the error is delivered the last reference is gone; a coroutine that never ended
        // would keep the port alive here.
        QVERIFY(watch.expired());
    }

    void pairsAreSharedAndStaleSinceLocalMidnight()
    {
        build(localMicros(2026, 6, 10, 9, 0));
        // Listed out of sort order on purpose: b has sort order 2 and a has 1, so the log below
        // shows a before b only if the run sorts them.
        data->apps = {makeApp("b", "222", StorePlatform::ios, 2), makeApp("a", "111", StorePlatform::ios, 1),
                      makeApp("g", "333", StorePlatform::android, 3),
                      makeApp("c", "999", StorePlatform::ios, 4, "competitors")};
        const auto midnight = localMicros(2026, 6, 10, 0, 0, 0);
        data->hold("a", "photo", 5, midnight);             // stale: exactly at midnight
        data->hold("a", "video", 5, midnight + 1000000);   // checked after midnight
        data->hold("b", "photo", 3, midnight - 3600000000); // same pair as a's
        data->hold("g", "photo", 12, midnight - 1);         // Google Play: a pair of its own
        data->hold("c", "photo", 0, midnight - 1);          // not "myApps"

        // The arguments are, in order: refresh everything, only the user's own applications, and
        // scheduled.
        auto run = service->startAutoRefresh(false, true, false);
        QVERIFY(service->isRunning);
        clock->advance(10min);
        testkit::await(std::move(run));
        // Five ranks are held. The video of a is fresh and c is a competitor, which leaves three;
        // a and b share photo/us on iOS, so two searches remain.
        QCOMPARE(service->total, 2);
        QCOMPARE(service->completed, 2);
        QCOMPARE(searches.size(), 2);
        QVERIFY(searches.contains("photo/us@111"));
        QVERIFY(searches.contains("photo/us@333"));
        // One search served a and b (in sort order); the refresh request carries the first one's id.
        const int first = data->log.indexOf("snapshot a photo #2");
        // indexOf gives -1 when the entry is missing, and mid would then compare from a wrong
        // place, so the position is checked first.
        QVERIFY(first >= 0);
        QCOMPARE(data->log.mid(first, 7), (QStringList{"snapshot a photo #2", "saveRank a:photo:us", "cache a:photo:us",
                                                      "snapshot b photo #3", "saveRank b:photo:us", "cache b:photo:us",
                                                      "refresh photo/us ios a"}));
        QVERIFY(data->log.contains("snapshot g photo #4"));
        QVERIFY(data->log.contains("refresh photo/us android g"));
        QVERIFY(!data->log.join(',').contains("video"));
        // Not scheduled: no summary or badge, but the alert of g entering the top 10 is posted.
        QVERIFY(host->waitForCalls(1));
        QCOMPARE(host->callsOf("setDockBadge").size(), 0);
        // Only g crosses the limit, from 12 to 4. a goes from 5 to 2 and b stays at 3, both
        // already inside the top 10.
        QCOMPARE(host->callsOf("showNotification").size(), 1);
        QCOMPARE(host->callsOf("showNotification").first().arguments["title"].get<std::string>(),
                 std::string("Rank alert"));
        QVERIFY(!service->isRunning);

        // With forceAll the rank checked after midnight is refreshed too.
        searches.clear();
        auto all = service->startAutoRefresh(true, true, false);
        clock->advance(10min);
        testkit::await(std::move(all));
        QVERIFY(searches.contains("video/us@111"));
    }

    void scheduledRunAtLocalTimeAcrossDaylightSaving()
    {
        // Saturday before the spring change (Europe: 29 March 2026, 02:00 -> 03:00).
        build(localMicros(2026, 3, 28, 12, 0));
        data->apps = {makeApp("a", "111", StorePlatform::ios, 1)};
        data->hold("a", "photo", 12, localMicros(2026, 3, 27, 9, 0));
        // The held rank is 12 and the search finds 2, an improvement of 10. FakeData does not work
        // this out, so the test supplies it.
        data->snapshotChange.insert("a:photo:us", 10);
        service->initialize();
        // At 12:00 today's 11:00 has passed, so the timer is set for tomorrow.
        QCOMPARE(*service->nextScheduledRun(), QDateTime(QDate(2026, 3, 29), QTime(11, 0), Qt::LocalTime));
        // 12:00 is past 11:00 with no day stored: the catch-up 45 s after start-up runs today's refresh.
        clock->advance(44s);
        // One second before the catch-up nothing may have been searched; the next advance reaches
        // the 45 s exactly, and the 10 minutes after it give the workers time to finish.
        QVERIFY(searches.isEmpty());
        clock->advance(1s);
        clock->advance(10min);
        QCOMPARE(prefs().getLastScheduledRunDay(), std::optional<QString>("2026-03-28"));
        QCOMPARE(searches.size(), 1);
        // Three calls are due: the summary, the rank alert and the dock badge.
        QVERIFY(host->waitForCalls(3));
        // The summary comes before the rank-alert notification of the same run.
        const auto notes = host->callsOf("showNotification");
        QCOMPARE(notes.size(), 2);
        QCOMPARE(notes[0].arguments.dump(),
                 std::string(R"({"title":"Daily update finished","body":"1 new in the top 10, 1 improved."})"));
        QCOMPARE(notes[1].arguments["title"].get<std::string>(), std::string("Rank alert"));
        // One keyword counts twice here: moving from 12 to 2 makes it both new in the top 10 and
        // improved, and the badge shows 1 + 1.
        QVERIFY(host->callsOf("setDockBadge").last().arguments == channel::Value("2"));

        // The next run is 11:00 local on the day of the change: 23 hours after 12:00, not 24.
        const auto next = *service->nextScheduledRun();
        QCOMPARE(next, QDateTime(QDate(2026, 3, 29), QTime(11, 0), Qt::LocalTime));
        // This is the present wall time in milliseconds. Subtracting it and 1 from the next run's
        // time moves the clock to one millisecond before the firing.
        const qint64 wait = clock->wallMicros() / 1000;
        clock->advance(std::chrono::milliseconds(next.toMSecsSinceEpoch() - wait - 1));
        // Still the day before; the single millisecond that follows must be what starts the run.
        QCOMPARE(prefs().getLastScheduledRunDay(), std::optional<QString>("2026-03-28"));
        clock->advance(1ms);
        QCOMPARE(prefs().getLastScheduledRunDay(), std::optional<QString>("2026-03-29"));
        // The local hour is checked as well, because a wait of the wrong length across the change
        // would end an hour off.
        QCOMPARE(QDateTime::fromMSecsSinceEpoch(clock->wallMicros() / 1000, Qt::LocalTime).time(), QTime(11, 0));
    }

    // A scheduled run in which checks failed never reads as a quiet day: the notification says how
    // many of how many were not checked, its title says the update is not whole, and the badge
    // counts them with the gains.
    void scheduledRunTellsChecksThatFailed_data()
    {
        QTest::addColumn<QStringList>("failingKeywords");
        QTest::addColumn<QString>("notification");
        QTest::addColumn<QString>("badge");
        // The badge is 2 in all three rows but is made up differently: 0 gains and 2 failures,
        // then 1 and 1, then 2 and 0.
        QTest::newRow("every check failed")
            << QStringList{"photo", "video"}
            << R"({"title":"Daily update failed","body":"2 of 2 keywords not checked."})" << "2";
        QTest::newRow("one of two failed")
            << QStringList{"video"}
            << R"({"title":"Daily update incomplete","body":"1 improved, 1 of 2 keywords not checked."})" << "2";
        QTest::newRow("none failed") << QStringList{}
                                     << R"({"title":"Daily update finished","body":"2 improved."})" << "2";
    }
    void scheduledRunTellsChecksThatFailed()
    {
        QFETCH(QStringList, failingKeywords);
        QFETCH(QString, notification);
        QFETCH(QString, badge);
        build(localMicros(2026, 6, 10, 9, 0));
        data->apps = {makeApp("a", "111", StorePlatform::ios, 1)};
        data->hold("a", "photo", 5, localMicros(2026, 6, 9, 9, 0));
        data->hold("a", "video", 5, localMicros(2026, 6, 9, 9, 0));
        // A positive change counts as improved. The held rank of 5 is already inside the top 10,
        // so the text mentions no new entries.
        data->snapshotChange.insert("a:photo:us", 4);
        data->snapshotChange.insert("a:video:us", 4);
        for (const QString &keyword : failingKeywords) failing.insert(keyword);
        // Started directly with the scheduled flag, which is what brings the summary and the
        // badge, so the test needs no timer.
        auto run = service->startAutoRefresh(false, false, true);
        clock->advance(10min);
        testkit::await(std::move(run));
        QVERIFY(host->waitForCalls(2));
        // The whole dumped JSON is compared, so a change in wording or an additional field fails
        // too.
        QCOMPARE(QString::fromStdString(host->callsOf("showNotification").first().arguments.dump()), notification);
        QVERIFY(host->callsOf("setDockBadge").last().arguments == channel::Value(badge.toStdString()));
    }

    void firingDuringManualRefreshRecordsTheDayAndReArms()
    {
        // One minute before the scheduled 11:00. The start-up catch-up falls at 10:59:45, when
        // today's run is not yet due, so the firing at 11:00 is the one under test.
        build(localMicros(2026, 6, 10, 10, 59));
        data->apps = {makeApp("a", "111", StorePlatform::ios, 1)};
        data->hold("a", "photo", 5, localMicros(2026, 6, 9, 9, 0));
        service->initialize();
        manualRunning = true;
        clock->advance(1min);
        // The day is recorded although nothing was searched; otherwise the catch-up below would
        // take the run for missed.
        QCOMPARE(prefs().getLastScheduledRunDay(), std::optional<QString>("2026-06-10"));
        QVERIFY(searches.isEmpty());
        QVERIFY(service->nextScheduledRun());
        // A firing that gives way to a manual refresh must still set the timer for the next day,
        // or the schedule would end there.
        QCOMPARE(*service->nextScheduledRun(), QDateTime(QDate(2026, 6, 11), QTime(11, 0), Qt::LocalTime));
        // The catch-up later that day does nothing: the day is recorded.
        manualRunning = false;
        testkit::await(service->catchUpIfMissed());
        QVERIFY(searches.isEmpty());
        // Next day the timer runs the refresh.
        clock->advance(24h);
        clock->advance(10min);
        // This one search belongs to the second day, since the list was still empty before the
        // clock moved on.
        QCOMPARE(searches.size(), 1);
    }

    void stopDuringPreparationStartsNoPool()
    {
        build(localMicros(2026, 6, 10, 9, 0));
        data->apps = {makeApp("a", "111", StorePlatform::ios, 1)};
        data->hold("a", "photo", 5, localMicros(2026, 6, 9, 9, 0));
        // Keeps the run in its loading step for 5 s, so that the stop below arrives before any
        // worker exists.
        data->loadDelay = 5s;
        auto run = service->startAutoRefresh();
        QVERIFY(service->isPreparing);
        service->stopAutoRefresh();
        // The run counts as ended at once, although its coroutine is still asleep in the load. The
        // advance that follows wakes it, and it must then notice the stop instead of starting the
        // pool.
        QVERIFY(!service->isRunning);
        clock->advance(10min);
        testkit::await(std::move(run));
        QVERIFY(searches.isEmpty());
        QVERIFY(!service->isRunning);
        // Even a run stopped this early leaves a next scheduled run set; initialize() was not
        // called in this test.
        QVERIFY(service->nextScheduledRun());

        // A stop while checking ends the run too, and a new run starts at once.
        data->loadDelay = 0s;
        auto second = service->startAutoRefresh();
        // One second lies within the worker's pause before its first search, so the pool is
        // running but has asked nothing yet.
        clock->advance(1s);
        QVERIFY(service->isRunning);
        service->stopAutoRefresh();
        // The clock is not advanced here: the stop itself has to end the task, without waiting for
        // the worker's pause to run out.
        testkit::await(std::move(second));
        QVERIFY(!service->isRunning);
        auto third = service->startAutoRefresh();
        QVERIFY(service->isRunning);
        clock->advance(10min);
        testkit::await(std::move(third));
        QVERIFY(!service->isRunning);
        // The single search comes from the third run. The two stopped runs changed no rank, so the
        // keyword was still due.
        QCOMPARE(searches.size(), 1);
    }

    // The cards are as many as the workers the pool runs: a stored count outside 1..8 is clamped.
    void workerCardsFollowThePoolsClamp_data()
    {
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("cards");
        QTest::newRow("zero") << 0 << 1;
        QTest::newRow("negative") << -3 << 1;
        QTest::newRow("in range") << 3 << 3;
        QTest::newRow("above the maximum") << 9 << 8;
    }
    void workerCardsFollowThePoolsClamp()
    {
        QFETCH(int, stored);
        QFETCH(int, cards);
        build(localMicros(2026, 6, 10, 9, 0));
        const Application a = makeApp("a", "111", StorePlatform::ios, 1);
        data->apps = {a};
        data->hold("a", "photo", 5, localMicros(2026, 6, 9, 9, 0));
        // The preference keeps the number as given; the limit is applied when a run starts, so
        // both refresh services are checked.
        testkit::await(prefs().setWorkerCount(stored));
        auto alerts = std::make_shared<RankAlertService>(platform.get());
        ManualRefreshService manual;
        manual.setDependencies({data, aso.get(), alerts, [] { return false; }});
        auto manualRun = manual.startRefresh(a, QStringList{"photo"});
        // Read before the clock moves, since the cards must be right from the moment the run
        // starts.
        QCOMPARE(manual.workers.size(), cards);
        clock->advance(10min);
        testkit::await(std::move(manualRun));

        // Everything is forced because the manual run has just checked this keyword, so it would
        // no longer count as due today.
        auto autoRun = service->startAutoRefresh(true);
        QCOMPARE(service->workers.size(), cards);
        QCOMPARE(service->workerCount, cards);
        clock->advance(10min);
        testkit::await(std::move(autoRun));
    }

    // Wires the two services to ask each other whether they are running, then follows a manual
    // refresh through its progress, a pause and its end.
    void manualRefreshProgressAndItsOwnPauseGate()
    {
        build(localMicros(2026, 6, 10, 9, 0));
        Application a = makeApp("a", "111", StorePlatform::ios, 1);
        Application::Fields f = a.fields();
        // Three countries and two keywords make the total of 6 checked below; with two workers
        // each has several to do.
        f.countries = {"us", "gb", "de"};
        a = Application(f);
        data->apps = {a};
        data->hold("a", "photo", 5, localMicros(2026, 6, 9, 9, 0));
        testkit::await(prefs().setWorkerCount(2));
        auto alerts = std::make_shared<RankAlertService>(platform.get());
        ManualRefreshService manual;
        // Before the first run there are 5 places; starting a run sets the number to the worker
        // count, here 2.
        QCOMPARE(manual.workers.size(), 5);
        manual.setDependencies({data, aso.get(), alerts, [this] { return service->isRunning; }});
        // Replaces the dependencies from build(), so the automatic refresh now asks this manual
        // service and no longer the manualRunning flag.
        service->setDependencies({data, aso.get(), alerts, platform.get(), [&manual] { return manual.isRunning; }});
        QSignalSpy changes(&manual, &ManualRefreshService::changes);

        auto run = manual.startRefresh(a, QStringList{"photo", "video"});
        QVERIFY(manual.isRunning);
        QCOMPARE(manual.total, 6);
        QCOMPARE(manual.workers.size(), 2);
        QCOMPARE(manual.applicationId, std::optional<QString>("a"));
        // The automatic refresh refuses to start meanwhile.
        testkit::await(service->startAutoRefresh());
        QVERIFY(!service->isRunning);

        clock->advance(8s); // worker 0 waits its start pause, then checks its first keyword
        QVERIFY(manual.workers[1].has_value());
        // The second worker starts later than the first, so after 8 s it has a card but is still
        // waiting.
        QCOMPARE(manual.workers[1]->phase, WorkerPhase::waiting);
        manual.pauseController.pause();
        // Taken after the pause, so searches already made do not count; ten minutes of virtual
        // time must add none.
        const int before = searches.size();
        clock->advance(10min);
        QCOMPARE(searches.size(), before); // held at the gate
        manual.pauseController.resume();
        clock->advance(10min);
        testkit::await(std::move(run));
        QCOMPARE(manual.completed, 6);
        QVERIFY(!manual.isRunning);
        // The application is named only while a run is on, whereas completed and lastRank stay
        // readable after it.
        QVERIFY(!manual.applicationId);
        QVERIFY(manual.lastRank.has_value());
        QCOMPARE(manual.lastRank->rank(), 7); // the pool's own rank, not a search in the ids
        QVERIFY(data->log.contains("lastRefreshed a"));
        QVERIFY(data->log.contains("refresh photo/us ios a"));
        QVERIFY(changes.size() > 6);
    }

    // The pool's stream ends while the last results are still being saved to the backend: the
    // run ends only after those saves, with every pair counted, so that the panel never closes
    // short of the total and the dashboard's reload at the end reads every saved result.
    void runEndsAfterItsLastSave_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::newRow("automatic refresh") << false;
        QTest::newRow("refresh of one application") << true;
    }
    void runEndsAfterItsLastSave()
    {
        QFETCH(bool, manual);
        build(localMicros(2026, 6, 10, 9, 0));
        const Application a = makeApp("a", "111", StorePlatform::ios, 1);
        data->apps = {a};
        data->hold("a", "photo", 5, localMicros(2026, 6, 9, 9, 0));
        data->hold("a", "video", 5, localMicros(2026, 6, 9, 9, 0));
        // The searches end within minutes, so for most of this hour the run is waiting for its
        // saves alone.
        data->refreshDelay = 1h; // far longer than the searches take
        testkit::await(prefs().setWorkerCount(2));
        ManualRefreshService manualService;
        // This service runs without an alert service and with an empty callback; both are optional
        // for it.
        manualService.setDependencies({data, aso.get(), nullptr, {}});
        // These three pick the service under test and read it anew at each call, so the same
        // checks serve both table rows.
        auto running = [&] { return manual ? manualService.isRunning : service->isRunning; };
        auto completed = [&] { return manual ? manualService.completed : service->completed; };
        auto total = [&] { return manual ? manualService.total : service->total; };
        // Every notice of the run's end must already show the whole count.
        QStringList endNotices;
        // Notes the count on each change signal sent while the run is no longer active. A service
        // that ended first and counted afterwards would leave an entry such as "1/2".
        auto onChanges = [&] {
            if (!running()) endNotices << QStringLiteral("%1/%2").arg(completed()).arg(total());
        };
        QObject::connect(&manualService, &ManualRefreshService::changes, onChanges);
        // Both services are connected, so the idle one would be caught too if it sent a signal.
        QObject::connect(service.get(), &AutoRefreshService::changes, onChanges);

        auto run = manual ? manualService.startRefresh(a) : service->startAutoRefresh();
        clock->advance(10min);
        QCOMPARE(searches.size(), 2);
        // Both requests have been sent but not answered. The filter is case-sensitive, so
        // "lastRefreshed" entries do not match.
        QCOMPARE(data->log.filter(QStringLiteral("refresh ")).size(), 2);
        QVERIFY(running());
        // The searches are over but the run must still be active, and no end may have been
        // announced.
        QVERIFY(endNotices.isEmpty());
        // Another hour takes both saves past their delay, after which the run may end.
        clock->advance(1h);
        testkit::await(std::move(run));
        QVERIFY(!running());
        QCOMPARE(completed(), 2);
        // Exactly one notice of the end, already with the full count; a second one would fail as
        // well.
        QCOMPARE(endNotices, QStringList{QStringLiteral("2/2")});
    }

    void stoppedManualRefreshEndsAndAnotherMayStart()
    {
        build(localMicros(2026, 6, 10, 9, 0));
        Application a = makeApp("a", "111", StorePlatform::ios, 1);
        data->apps = {a};
        data->hold("a", "photo", 5, localMicros(2026, 6, 9, 9, 0));
        ManualRefreshService manual;
        manual.setDependencies({data, aso.get(), nullptr, {}});
        // No keyword list means all keywords held for the application, here limited to "us", which
        // gives the total of 1.
        auto run = manual.startRefresh(a, std::nullopt, QString("us"));
        QCOMPARE(manual.total, 1);
        // Paused first, because stopping has to open the gate as well: a gate left closed would
        // hold the next run before its first search.
        manual.pauseController.pause();
        manual.stopRefresh();
        QVERIFY(!manual.pauseController.isPaused());
        // Ends without the clock being advanced, so a stop does not wait for sleeping workers.
        testkit::await(std::move(run));
        QVERIFY(!manual.isRunning);
        // A stopped run must not mark the application as refreshed, since its keywords were not
        // all checked.
        QVERIFY(!data->log.contains("lastRefreshed a"));
        auto again = manual.startRefresh(a);
        clock->advance(10min);
        testkit::await(std::move(again));
        QCOMPARE(manual.completed, 1);
        // One search in all, from the second run: the stopped one had not reached its first check.
        QCOMPARE(searches.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestAutoRefreshService)
#include "tst_auto_refresh_service.moc"
