// A refresh belongs to the account that started it: the service registry as the sign-in screen
// drives it, against the stand-in backend and the stand-in stores in virtual time. Ann starts a
// long refresh and her session ends while it is under way (a sign-out, or Ben signing in); the run
// ends with it, and nothing of it reaches Ben's caches or the backend after that.
#include "backend/standin_backend.h"
#include "store_standin_server.h"

#include "all_services.h"
#include "services/auth/auth_service.h"
#include "services/auth/firebase_app.h"
#include "services/portfolio/keyword_service.h"
#include "services/portfolio/live_service.h"
#include "services/refresh/auto_refresh_preferences_service.h"
#include "services/refresh/auto_refresh_service.h"
#include "services/refresh/manual_refresh_service.h"
#include "support/await.h"
#include "support/daily_team_seed.h"
#include "support/fake_channel_host.h"
#include "support/fake_firebase_auth.h"
#include "support/fake_id_token.h"
#include "support/in_memory_preference_store.h"
#include "support/refresh_graph.h"
#include "support/virtual_clock.h"
#include "support/virtual_time_driver.h"
#include "utils/detached.h"

#include <QTemporaryDir>
#include <QTest>

using namespace std::chrono_literals;

namespace {

std::int64_t localMicros(int y, int mo, int d, int h, int mi = 0)
{
    return Timestamp::fromParts(y, mo, d, h, mi, 0)->microsSinceEpoch();
}

const AuthUser kAnn{QStringLiteral("ann"), QStringLiteral("ann@example.com"), true, {}};
const AuthUser kBen{QStringLiteral("ben"), QStringLiteral("ben@example.com"), true, {}};

} // namespace

class TestRefreshAccountSwitch : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::VirtualClock> clock;
    std::unique_ptr<testkit::ScopedTimeSource> scope;
    std::unique_ptr<testkit::ScopedPreferenceStore> store;
    std::unique_ptr<standin::StandinBackend> backend;
    std::unique_ptr<StoreStandinServer> stores;
    std::unique_ptr<testkit::FakeFirebaseAuth> firebase;
    std::unique_ptr<testkit::FakeChannelHost> host;
    std::unique_ptr<testkit::VirtualTimeDriver> driver;
    std::unique_ptr<QTemporaryDir> queues;

    // A team for the user on the backend, written as the application's endpoints write it.
    testkit::DailyTeam seedTeamOf(const AuthUser &user)
    {
        testkit::FakeAuthTokenProvider session;
        session.token = QString::fromLatin1(testkit::fakeIdToken(user.uid, *user.email));
        testkit::RefreshGraph graph(testkit::RefreshGraph::Options{backend->origin() + QStringLiteral("/api/v1"),
                                                                   stores->baseUrl(), &session, host->messenger()});
        return testkit::await(testkit::seedDailyTeam(&graph, &session, localMicros(2026, 6, 10, 0, 0)));
    }

    // Runs the task with virtual time moving; false when it did not end.
    bool run(QCoro::Task<void> task, std::chrono::milliseconds span = 10min)
    {
        bool done = false;
        spawnDetached([](QCoro::Task<void> inner, bool *d) -> QCoro::Task<void> {
            co_await std::move(inner);
            *d = true;
        }(std::move(task), &done));
        return driver->runUntil([&] { return done; }, span) && done;
    }

    // The sign-in screen's way in: the user signed in, then the registry's two start-up steps.
    bool signIn(const AuthUser &user)
    {
        firebase->setSignedIn(user);
        AllServices &services = AllServices::instance();
        return run(services.initiateAuth()) && run(services.initiateData());
    }

    // The refresh's writes the backend has answered since its log was last cleared.
    QStringList refreshWrites() const
    {
        QStringList writes;
        for (const auto &entry : backend->requestLog()) {
            if (entry.method == "POST"
                && (entry.path == "/api/v1/competitor-apps" || entry.path == "/api/v1/keyword-ranks/refresh-from-results"
                    || entry.path == "/api/v1/keyword-ranks-snapshots")) {
                writes << QString::fromLatin1(entry.path);
            }
        }
        return writes;
    }

private slots:
    void init()
    {
        clock = std::make_unique<testkit::VirtualClock>(localMicros(2026, 6, 10, 12, 0));
        scope = std::make_unique<testkit::ScopedTimeSource>(*clock);
        store = std::make_unique<testkit::ScopedPreferenceStore>();
        auto &prefs = AutoRefreshPreferencesService::instance();
        testkit::await(prefs.initialize());
        // No daily run of its own; one check at a time with a minute between checks: a long run.
        testkit::await(prefs.setEnabled(false));
        testkit::await(prefs.setWorkerCount(1));
        testkit::await(prefs.setWorkerStagger(0));
        testkit::await(prefs.setKeywordPause(60));
        backend = std::make_unique<standin::StandinBackend>();
        backend->setClock([c = clock.get()] { return c->wallMicros() / 1000000; });
        QVERIFY(backend->listen());
        stores = std::make_unique<StoreStandinServer>();
        QVERIFY(stores->listen());
        qputenv("TALLYFOX_BACKEND_URL", backend->origin().toUtf8());
        const QByteArray storesBase = stores->baseUrl().toString().toUtf8();
        for (const char *name : {"TALLYFOX_ITUNES_BASE", "TALLYFOX_HINTS_BASE", "TALLYFOX_PLAY_BASE"}) {
            qputenv(name, storesBase);
        }
        host = std::make_unique<testkit::FakeChannelHost>();
        firebase = std::make_unique<testkit::FakeFirebaseAuth>();
        firebase->idToken = [](const AuthUser &user) {
            return QString::fromLatin1(testkit::fakeIdToken(user.uid, user.email.value_or(QString())));
        };
        FirebaseApp::setAuthForTesting(firebase.get());
        queues = std::make_unique<QTemporaryDir>();
        AllServices &services = AllServices::instance();
        services.syncQueueFolder = queues->path();
        services.setMessenger(host->messenger());
        driver = std::make_unique<testkit::VirtualTimeDriver>(*clock);
    }

    void cleanup()
    {
        AutoRefreshService::instance().stopAutoRefresh();
        ManualRefreshService::instance().stopRefresh();
        driver.reset();
        if (clock) clock->runOutSleepers();
        AllServices::instance().syncQueueFolder.clear();
        FirebaseApp::setAuthForTesting(nullptr);
        firebase.reset();
        for (const char *name : {"TALLYFOX_BACKEND_URL", "TALLYFOX_ITUNES_BASE", "TALLYFOX_HINTS_BASE", "TALLYFOX_PLAY_BASE"}) {
            qunsetenv(name);
        }
        host.reset();
        stores.reset();
        backend.reset();
        store.reset();
        scope.reset();
        clock.reset();
    }

    void aRunEndsWithItsAccount_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<bool>("signOutFirst");
        QTest::newRow("daily run, sign-out then another sign-in") << false << true;
        QTest::newRow("daily run, another account signs in") << false << false;
        QTest::newRow("one application, sign-out then another sign-in") << true << true;
    }

    void aRunEndsWithItsAccount()
    {
        QFETCH(bool, manual);
        QFETCH(bool, signOutFirst);
        const testkit::DailyTeam ann = seedTeamOf(kAnn);
        seedTeamOf(kBen);
        QVERIFY(signIn(kAnn));
        AllServices &services = AllServices::instance();
        AutoRefreshService &daily = AutoRefreshService::instance();
        ManualRefreshService &single = ManualRefreshService::instance();
        const auto running = [&] { return manual ? single.isRunning : daily.isRunning; };

        // Ann's run checks her tracked ranks; the first results reach the backend.
        if (manual) {
            // As the application's screen does: its ranks are loaded first.
            QVERIFY(run(services.keywordService->loadRanksForApplication(ann.lumina.id())));
            spawnDetached(single.startRefresh(ann.lumina));
        } else {
            spawnDetached(daily.startAutoRefresh(true));
        }
        QVERIFY(driver->runUntil([&] { return !refreshWrites().isEmpty(); }, 10min));
        QVERIFY(running());
        // Her writes so far have been answered; whatever reaches the backend from here on was
        // sent after her session ended.
        QVERIFY(driver->runUntil([&] { return services.syncQueue && services.syncQueue->pendingCount() == 0; }, 1min));
        QVERIFY(manual ? single.completed < single.total : daily.completed < daily.total);

        // Ann's session ends while her run is paused between two checks: the run stops with it,
        // before its next store search.
        backend->clearRequestLog();
        const int searches = stores->requestCount();
        if (signOutFirst) {
            QVERIFY(run(services.authService->logout()));
            QVERIFY(!running());
        }
        QVERIFY(signIn(kBen));
        QVERIFY(!running());
        driver->runFor(30min);

        QVERIFY(!running());
        QCOMPARE(refreshWrites(), QStringList());
        QCOMPARE(stores->requestCount(), searches);
        // Ben's rank store and live cache hold nothing of Ann's applications.
        for (const Application &app : {ann.lumina, ann.snapster, ann.notes}) {
            QVERIFY(services.keywordService->getAllForApplication(app.id()).isEmpty());
        }
        for (const Application &app : services.liveService->applications()) {
            QVERIFY(app.id() != ann.lumina.id() && app.id() != ann.snapster.id() && app.id() != ann.notes.id());
        }
    }
};

QTEST_MAIN(TestRefreshAccountSwitch)
#include "tst_refresh_account_switch.moc"
