// The service registry: what initiateAuth replaces and what it keeps, what initiateData builds
// and loads, the role getters, and the competitor endpoint's sync-failure toast.
#include "all_services.h"
#include "services/portfolio/application_service.h"
#include "services/engine/aso_service.h"
#include "services/platform/app_updater_service.h"
#include "services/auth/auth_service.h"
#include "services/auth/firebase_app.h"
#include "services/refresh/auto_refresh_preferences_service.h"
#include "services/refresh/auto_refresh_service.h"
#include "services/portfolio/folder_service.h"
#include "services/portfolio/keyword_service.h"
#include "services/portfolio/live_service.h"
#include "services/platform/mac_platform_service.h"
#include "services/refresh/manual_refresh_service.h"
#include "services/refresh/rank_alert_service.h"
#include "services/stores/rate_limiter.h"
#include "services/refresh/refresh_data_port.h"
#include "services/server_communication/app_version_server_service.h"
#include "services/server_communication/application_server_service.h"
#include "services/server_communication/auth_server_service.h"
#include "services/server_communication/auth_token_provider.h"
#include "services/server_communication/base_server_service.h"
#include "services/server_communication/competitor_app_server_service.h"
#include "services/server_communication/dashboard_stats_server_service.h"
#include "services/server_communication/feedback_server_service.h"
#include "services/server_communication/folder_server_service.h"
#include "services/server_communication/keyword_metrics_snapshot_server_service.h"
#include "services/server_communication/keyword_rank_server_service.h"
#include "services/server_communication/keyword_ranks_snapshot_server_service.h"
#include "services/server_communication/report_subscription_server_service.h"
#include "services/server_communication/team_application_server_service.h"
#include "services/server_communication/team_server_service.h"
#include "services/server_communication/team_tracked_keyword_server_service.h"
#include "services/portfolio/team_service.h"
#include "services/portfolio/team_tracked_keyword_service.h"
#include "services/portfolio/sync_queue.h"
#include "services/portfolio/sync_queue_store.h"
#include "services/portfolio/sync_writes.h"
#include "support/await.h"
#include "support/closed_port.h"
#include "support/fake_channel_host.h"
#include "support/fake_firebase_auth.h"
#include "support/in_memory_preference_store.h"
#include "support/program_run.h"
#include "support/scripted_http_server.h"
#include "support/virtual_clock.h"
#include "system/language/app_localizations.h"
#include "utils/toast_service.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace testkit;

namespace {

struct ShownToast {
    ToastColorType type;
    QObject *context;
    QString message;
};

class RecordingToasts final : public ToastPresenter {
public:
    QList<ShownToast> shown;
    void showToast(ToastColorType type, QObject *context, const QString &message) override
    {
        shown.append({type, context, message});
    }
};

QByteArray teamsAnswer(const QString &role)
{
    if (role.isEmpty()) {
        return "[]";
    }
    return QStringLiteral(R"([{"id":"t7","name":"Seven","role":"%1"}])").arg(role).toUtf8();
}

QByteArray applicationsAnswer(const QString &name)
{
    return QStringLiteral(R"([{"application":{"id":"id-%1","app_id":"123","app_name":"%1",)"
                          R"("created_at":"2026-01-01T00:00:00Z","countries":["us"]}}])")
        .arg(name)
        .toUtf8();
}

// Runs the task to its end while the virtual clock moves on (the backend client's retry waits).
void awaitAdvancing(QCoro::Task<void> task, VirtualClock &clock)
{
    bool done = false;
    std::exception_ptr failure;
    auto runner = [](QCoro::Task<void> inner, bool &d, std::exception_ptr &f) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (...) {
            f = std::current_exception();
        }
        d = true;
    };
    auto running = runner(std::move(task), done, failure);
    for (int i = 0; i < 2000 && !done; ++i) {
        QTest::qWait(2);
        if (!done) {
            clock.advance(std::chrono::milliseconds(250));
        }
    }
    QVERIFY2(done, "initiateData did not finish");
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// Writes a queue file at `path` holding `count` folder saves of team t7 that were never sent.
void writeWaitingQueue(const QString &path, int count, const QString &prefix)
{
    SyncQueueStore store(path);
    for (int i = 0; i < count; ++i) {
        const SyncQueue::Write write = sync_writes::folderSave(Json{{"id", QStringLiteral("%1-%2").arg(prefix).arg(i).toStdString()},
                                                                    {"name", "Waiting"}, {"category", "myApps"},
                                                                    {"sortOrder", i}, {"isExpanded", true}});
        store.append(write.kind, write.recordKey, QStringLiteral("t7"), write.payload, 0);
    }
}

} // namespace

class AllServicesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeFirebaseAuth> firebase;
    std::unique_ptr<FakeChannelHost> host;
    std::unique_ptr<ScopedPreferenceStore> prefs;
    std::unique_ptr<ScriptedHttpServer> backend;
    RecordingToasts toasts;
    std::unique_ptr<QTemporaryDir> dataFolder;
    QObject screen;
    // What the scripted backend answers for GET teams and GET team applications.
    QString teamRole;
    QString applicationName;
    // A path the backend answers with 500.
    QString failingPath;
    // A path the backend answers slowly.
    QString slowPath;

    // Where the queue of user u1 is kept.
    QString queuePathOfU1() const
    {
        return dataFolder->path() + QLatin1Char('/') +
               QString::fromLatin1(QCryptographicHash::hash("u1", QCryptographicHash::Sha256).toHex().left(32)) +
               QStringLiteral(".sqlite");
    }
    // The folder saves the backend received after its first `before` requests.
    int folderSavesSince(int before) const
    {
        int saved = 0;
        for (const RecordedRequest &r : backend->requests().mid(before)) {
            if (r.method == "POST" && r.path == QLatin1String("/api/v1/folders")) ++saved;
        }
        return saved;
    }
    bool toastShown(const QString &message) const
    {
        for (const ShownToast &toast : toasts.shown) {
            if (toast.message == message) return true;
        }
        return false;
    }

public:
    // tst_all_services --start-on-full-disk FOLDER WAITING: starts as the application does for
    // user u1 with the queue in FOLDER on a disk that takes no more bytes, makes one change,
    // waits until the backend took WAITING + 1 folder saves and a toast was shown (or 10 s), and
    // prints every toast shown by then ("toast: ...") and the number of saves ("saves: N").
    int startOnFullDisk(const QString &folder, int waiting)
    {
        init();
        startBackend();
        teamRole = QStringLiteral("owner");
        AllServices &services = AllServices::instance();
        services.syncQueueFolder = folder;
        await(services.initiateAuth());
        await(services.initiateData());
        services.folderService->save(Folder(Folder::Fields{QStringLiteral("new"), QStringLiteral("Made while full"),
                                                           QStringLiteral("myApps"), 1, true}));
        QTest::qWaitFor([&] { return folderSavesSince(0) >= waiting + 1 && !toasts.shown.isEmpty(); }, 10000);
        QTextStream out(stdout);
        for (const ShownToast &toast : toasts.shown) out << "toast: " << toast.message << '\n';
        out << "saves: " << folderSavesSince(0) << '\n';
        out.flush();
        services.syncQueue.reset();
        cleanup();
        return 0;
    }

private:
    // A backend that answers the team list and the team's applications from the fields above,
    // and an empty list for everything else.
    void startBackend()
    {
        backend = std::make_unique<ScriptedHttpServer>();
        backend->setHandler([this](const RecordedRequest &request) -> std::optional<ScriptedResponse> {
            if (request.path == failingPath) {
                return ScriptedResponse::json(500, R"({"message":"down"})");
            }
            if (request.path == slowPath && request.method == "POST") {
                return ScriptedResponse::json(200, "{}").delayed(std::chrono::milliseconds(250));
            }
            if (request.path == QLatin1String("/api/v1/teams")) {
                return ScriptedResponse::json(200, teamsAnswer(teamRole));
            }
            if (request.path == QLatin1String("/api/v1/teams/t7/applications")) {
                return ScriptedResponse::json(200, applicationsAnswer(applicationName));
            }
            return ScriptedResponse::json(200, "[]");
        });
        qputenv("TALLYFOX_BACKEND_URL", backend->baseUrl().toString().toUtf8());
    }

private slots:
    void init()
    {
        prefs = std::make_unique<ScopedPreferenceStore>();
        firebase = std::make_unique<FakeFirebaseAuth>();
        FirebaseApp::setAuthForTesting(firebase.get());
        firebase->setSignedIn(AuthUser{QStringLiteral("u1"), QStringLiteral("u1@example.com"), true, {}});
        host = std::make_unique<FakeChannelHost>();
        AllServices &services = AllServices::instance();
        dataFolder = std::make_unique<QTemporaryDir>();
        services.syncQueueFolder = dataFolder->path();
        services.setMessenger(host->messenger());
        services.currentScreen = [this] { return &screen; };
        ToastPresenter::setInstance(&toasts);
        toasts.shown.clear();
        teamRole.clear();
        applicationName.clear();
        failingPath.clear();
        slowPath.clear();
    }

    void cleanup()
    {
        ToastPresenter::setInstance(nullptr);
        AllServices::instance().currentScreen = {};
        // The last queue stays open to the end of the program: it must close cleanly then.
        AllServices::instance().syncQueueFolder.clear();
        dataFolder.reset();
        qunsetenv("TALLYFOX_BACKEND_URL");
        backend.reset();
        FirebaseApp::setAuthForTesting(nullptr);
        firebase.reset();
        prefs.reset();
    }

    void initiateAuthReplacesEndpointsAndKeepsAuthService()
    {
        (*prefs)->setString(QStringLiteral("active_team_id"), QStringLiteral("team-3"));
        AllServices &services = AllServices::instance();
        QCOMPARE(&services, &AllServices::instance());

        await(services.initiateAuth());
        AuthService *auth = services.authService;
        const auto endpoint = services.applicationServerService;
        const auto sync = services.authServerService;
        const auto toastService = services.toastService;
        const auto platform = services.macPlatformService;
        const auto updater = services.appUpdaterService;
        const auto alerts = services.rankAlertService;
        QVERIFY(auth && endpoint && sync && toastService && services.urlService && services.dateTimeService);
        QVERIFY(platform && updater && alerts);
        QVERIFY(alerts->pending().isEmpty());
        QCOMPARE(AuthTokenProvider::instance(), static_cast<AuthTokenProvider *>(&AuthService::instance()));
        QCOMPARE(auth->activeTeamId(), std::optional<QString>(QStringLiteral("team-3")));
        QVERIFY(!endpoint->onSyncError);

        await(services.initiateAuth());
        QCOMPARE(services.authService, auth);
        QVERIFY(services.applicationServerService != endpoint);
        QVERIFY(services.authServerService != sync);
        QVERIFY(services.toastService != toastService);
        QVERIFY(services.macPlatformService != platform);
        QVERIFY(services.appUpdaterService != updater);
        QVERIFY(services.rankAlertService != alerts);
        // The registry let go of the old endpoint: only this test's reference keeps it alive, and it
        // still works for whoever holds it.
        QCOMPARE(endpoint.use_count(), 1);
        QVERIFY(!endpoint->onSyncError);

        // Only the newest platform client hears the host's menu commands.
        QSignalSpy oldCommands(platform.get(), &MacPlatformService::commands);
        QSignalSpy newCommands(services.macPlatformService.get(), &MacPlatformService::commands);
        await(host->sendCommand(QStringLiteral("search")));
        QCOMPARE(oldCommands.count(), 0);
        QCOMPARE(newCommands.count(), 1);
        QCOMPARE(newCommands.first().first().toString(), QStringLiteral("search"));
    }

    // Before the first initiateData nobody may edit or delete, and asking does not fail; after it
    // the value follows the active team's role. The registry lives for the whole program, so this
    // runs before the first test that loads the data.
    void rightsBeforeAndAfterData()
    {
        AllServices &services = AllServices::instance();
        QVERIFY(!services.teamService);
        QCOMPARE(services.canEdit(), false);
        QCOMPARE(services.canDelete(), false);
        QCOMPARE(services.rights(), Rights{});

        startBackend();
        teamRole = QStringLiteral("owner");
        await(services.initiateAuth());
        await(services.initiateData());
        QCOMPARE(services.rights(), (Rights{true, true}));
    }

    void roleGetters_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<bool>("canDelete");
        QTest::newRow("no active team") << QString() << true << false;
        QTest::newRow("owner") << QStringLiteral("owner") << true << true;
        QTest::newRow("member") << QStringLiteral("member") << true << false;
        QTest::newRow("viewer") << QStringLiteral("viewer") << false << false;
    }

    void roleGetters()
    {
        QFETCH(QString, role);
        QFETCH(bool, canEdit);
        QFETCH(bool, canDelete);
        startBackend();
        teamRole = role;
        AllServices &services = AllServices::instance();
        await(services.initiateAuth());
        await(services.initiateData());
        QCOMPARE(services.canEdit(), canEdit);
        QCOMPARE(services.canDelete(), canDelete);
        // The active team chosen after loading is the session's (and so the backend header's).
        const std::optional<QString> expectedTeam =
            role.isEmpty() ? std::nullopt : std::optional<QString>(QStringLiteral("t7"));
        if (expectedTeam) {
            QCOMPARE(services.authService->activeTeamId(), expectedTeam);
            QCOMPARE((*prefs)->getString(QStringLiteral("active_team_id")), expectedTeam);
        }
    }

    // An unreachable backend still completes initiateData, with every list empty; the engine is
    // built with its 3 s limiter and one Google Play client.
    void backendDownGivesEmptyLists()
    {
        VirtualClock clock;
        ScopedTimeSource time(clock);
        qputenv("TALLYFOX_BACKEND_URL", QStringLiteral("http://127.0.0.1:%1").arg(closedPort()).toUtf8());
        AllServices &services = AllServices::instance();
        awaitAdvancing(services.initiateAuth(), clock);
        awaitAdvancing(services.initiateData(), clock);

        QVERIFY(services.teamService->teams().isEmpty());
        QVERIFY(services.applicationService->getAll().isEmpty());
        QCOMPARE(services.teamTrackedKeywordService->trackedCount(), std::size_t(0));
        QVERIFY(services.folderService->getAll().isEmpty());
        QVERIFY(services.liveService->applications().isEmpty());
        QVERIFY(services.keywordService && services.appVersionService && services.languageConfigurationService);
        QCOMPARE(services.canEdit(), true);
        QCOMPARE(services.canDelete(), false);

        QVERIFY(services.asoService);
        QCOMPARE(services.asoService->rateLimiter()->interval, std::chrono::milliseconds(3000));
        QCOMPARE(services.asoService->playStore(), services.playStoreService.get());
        QCOMPARE(services.appStoreSuggestService.get(), services.asoService->appStoreSuggest());
        QCOMPARE(services.autoRefreshService, &AutoRefreshService::instance());
        QCOMPARE(services.manualRefreshService, &ManualRefreshService::instance());
    }

    // Which failures initiateData drops and carries on after, and which one ends it.
    void failureRules_data()
    {
        QTest::addColumn<QString>("failingPath");
        QTest::addColumn<bool>("activeTeamNotSaved");
        QTest::addColumn<bool>("ends");
        QTest::newRow("nothing fails") << QString() << false << false;
        QTest::newRow("user sync") << QStringLiteral("/api/v1/auth/sync") << false << false;
        QTest::newRow("teams") << QStringLiteral("/api/v1/teams") << false << false;
        QTest::newRow("applications") << QStringLiteral("/api/v1/teams/t7/applications") << false << false;
        QTest::newRow("active team not saved") << QString() << true << true;
    }

    void failureRules()
    {
        QFETCH(QString, failingPath);
        QFETCH(bool, activeTeamNotSaved);
        QFETCH(bool, ends);
        startBackend();
        teamRole = QStringLiteral("member");
        applicationName = QStringLiteral("Loaded");
        this->failingPath = failingPath;
        AllServices &services = AllServices::instance();
        await(services.initiateAuth());
        const auto language = services.languageConfigurationService;
        (*prefs)->failWrites = activeTeamNotSaved;

        bool failed = false;
        try {
            await(services.initiateData());
        } catch (const std::exception &) {
            failed = true;
        }
        (*prefs)->failWrites = false;
        QCOMPARE(failed, ends);
        // Steps after the failure ran exactly when initiateData carried on.
        QCOMPARE(services.languageConfigurationService != language, !ends);
        QCOMPARE(bool(services.competitorAppServerService->onSyncError), !ends);
        if (!ends) {
            const bool teamsLoaded = failingPath != QLatin1String("/api/v1/teams");
            QCOMPARE(services.teamService->teams().size(), teamsLoaded ? 1 : 0);
            // Without teams there is no active team, so no team's applications either.
            const bool applicationsLoaded = teamsLoaded && failingPath != QLatin1String("/api/v1/teams/t7/applications");
            QCOMPARE(services.applicationService->getAll().size(), applicationsLoaded ? 1 : 0);
            // A load that failed is told, once, over the screen shown; the window opens all the same.
            if (failingPath.isEmpty()) {
                QVERIFY(toasts.shown.isEmpty());
            } else {
                QCOMPARE(toasts.shown.size(), 1);
                QCOMPARE(toasts.shown.first().type, ToastColorType::error);
                QCOMPARE(toasts.shown.first().context, &screen);
                const AppLocalizations &text = AppLocalizations::of();
                QCOMPARE(toasts.shown.first().message, text.translate(QStringLiteral("startup_load_failed")) + QLatin1Char(' ') +
                                                           text.translate(QStringLiteral("error_server")));
            }
        }
    }

    // Every endpoint the data and refresh services write through reports a refused background
    // write, as an error toast over the screen shown at that moment; the others stay silent.
    void competitorSyncFailureShowsToast()
    {
        startBackend();
        AllServices &services = AllServices::instance();
        await(services.initiateAuth());
        await(services.initiateData());

        QVERIFY(services.competitorAppServerService->onSyncError);
        services.competitorAppServerService->onSyncError(QStringLiteral("Server error"));
        QCOMPARE(toasts.shown.size(), 1);
        QCOMPARE(toasts.shown.first().type, ToastColorType::error);
        const QString syncFailed = AppLocalizations::of().translate(QStringLiteral("sync_failed"));
        QCOMPARE(toasts.shown.first().message, syncFailed + QStringLiteral(" Server error"));
        QCOMPARE(toasts.shown.first().context, &screen);

        const QList<BaseServerService *> telling = {
            services.applicationServerService.get(),          services.teamApplicationServerService.get(),
            services.folderServerService.get(),               services.keywordRankServerService.get(),
            services.keywordRanksSnapshotServerService.get(), services.appVersionServerService.get(),
            services.teamTrackedKeywordServerService.get()};
        for (BaseServerService *endpoint : telling) {
            QVERIFY(endpoint->onSyncError);
        }
        const QList<BaseServerService *> silent = {
            services.keywordMetricsSnapshotServerService.get(), services.authServerService.get(),
            services.teamServerService.get(),                   services.dashboardStatsServerService.get(),
            services.feedbackServerService.get(),               services.reportSubscriptionServerService.get()};
        for (BaseServerService *endpoint : silent) {
            QVERIFY(!endpoint->onSyncError);
        }

        // The refresh services report their background failures through the same endpoints.
        toasts.shown.clear();
        const std::shared_ptr<RefreshDataPort> data = AutoRefreshService::instance().dependencies().data;
        data->onSyncError(RefreshDataPort::Endpoint::Ranks, QStringLiteral("rank refresh failed"));
        data->onSyncError(RefreshDataPort::Endpoint::Competitors, QStringLiteral("competitors failed"));
        QCOMPARE(toasts.shown.size(), 2);
        QCOMPARE(toasts.shown.first().message, syncFailed + QStringLiteral(" rank refresh failed"));
        QCOMPARE(toasts.shown.last().message, syncFailed + QStringLiteral(" competitors failed"));

        // The signed-in user's queue of background writes is open, in the data folder.
        QVERIFY(services.syncQueue);
        QVERIFY(services.syncQueue->databasePath().startsWith(dataFolder->path()));
        QVERIFY(!services.syncQueue->databasePath().contains(QStringLiteral("u1")));

        // The next initiateAuth gives a competitor endpoint without a handler until initiateData.
        await(services.initiateAuth());
        QVERIFY(!services.competitorAppServerService->onSyncError);
    }

    // Background writes the backend did not take are kept. At the next start the loads do not
    // wait for them: the lists show them while they go out behind, slowly; the user is told how
    // many go out and when all went through.
    void startDoesNotWaitForTheQueue()
    {
        startBackend();
        teamRole = QStringLiteral("owner");
        failingPath = QStringLiteral("/api/v1/folders");
        AllServices &services = AllServices::instance();
        await(services.initiateAuth());
        await(services.initiateData());
        constexpr int kWaiting = 100;
        for (int i = 0; i < kWaiting; ++i) {
            services.folderService->save(
                Folder(Folder::Fields{QStringLiteral("f%1").arg(i), QStringLiteral("Kept %1").arg(i), QStringLiteral("myApps"), i, true}));
        }
        await(services.syncQueue->flush()); // their first attempts failed; they wait for a retry
        QCOMPARE(services.syncQueue->pendingCount(), kWaiting);

        // Quit, and start again with the backend taking folders, each after a while.
        services.syncQueue.reset();
        failingPath.clear();
        slowPath = QStringLiteral("/api/v1/folders");
        toasts.shown.clear();
        const int before = backend->requestCount();
        await(services.initiateAuth());
        await(services.initiateData());
        QVERIFY(services.syncQueue->pendingCount() > 0);
        QCOMPARE(services.folderService->getAll().size(), kWaiting);
        QCOMPARE(services.folderService->getAll().last().name(), QStringLiteral("Kept %1").arg(kWaiting - 1));

        const QString sending = AppLocalizations::of().translate(QStringLiteral("sync_queue_sending"))
                                    .replace(QStringLiteral("{count}"), QString::number(kWaiting));
        QVERIFY(QTest::qWaitFor([&] { return !toasts.shown.isEmpty(); }, 10000));
        QCOMPARE(toasts.shown.first().message, sending);
        QVERIFY(QTest::qWaitFor([&] { return services.syncQueue->pendingCount() == 0; }, 20000));
        QVERIFY(QTest::qWaitFor([&] { return toasts.shown.size() == 2; }, 1000));
        QCOMPARE(toasts.shown.last().message, AppLocalizations::of().translate(QStringLiteral("sync_changes_sent")));
        QCOMPARE(folderSavesSince(before), kWaiting);
    }

    // A queue file that cannot be used: the user is told, the file is kept aside for a look, and
    // a new queue takes the writes (kept in memory where no file can be made).
    void unusableQueueFileIsToldAndReplaced_data()
    {
        QTest::addColumn<bool>("folderUsable");
        QTest::newRow("damaged file") << true;
        QTest::newRow("folder cannot be made") << false;
    }
    void unusableQueueFileIsToldAndReplaced()
    {
        QFETCH(bool, folderUsable);
        startBackend();
        teamRole = QStringLiteral("owner");
        AllServices &services = AllServices::instance();
        const QByteArray damaged = QByteArray("not a queue at all ").repeated(300);
        if (folderUsable) {
            QFile file(queuePathOfU1());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(damaged);
        } else {
            QFile blocker(dataFolder->filePath(QStringLiteral("blocker")));
            QVERIFY(blocker.open(QIODevice::WriteOnly));
            services.syncQueueFolder = blocker.fileName() + QStringLiteral("/sync"); // under a plain file
        }
        services.syncQueue.reset();
        await(services.initiateAuth());
        await(services.initiateData());

        QVERIFY(services.syncQueue);
        // Told once the start-up screens have handed over to the main screen.
        const char *key = folderUsable ? "sync_queue_set_aside" : "sync_queue_not_kept";
        QVERIFY(QTest::qWaitFor([&] { return toastShown(AppLocalizations::of().translate(QString::fromLatin1(key))); }, 10000));
        if (folderUsable) {
            const QStringList aside =
                QDir(dataFolder->path()).entryList({QFileInfo(queuePathOfU1()).fileName() + QStringLiteral(".unreadable-*")});
            QCOMPARE(aside.size(), 1);
            QFile kept(dataFolder->filePath(aside.first()));
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), damaged);
        }
        // Writes still go out through the queue.
        const int before = backend->requestCount();
        services.folderService->save(Folder(Folder::Fields{QStringLiteral("f1"), QStringLiteral("New"), QStringLiteral("myApps"), 1, true}));
        QVERIFY(QTest::qWaitFor([&] { return services.syncQueue->pendingCount() == 0; }, 5000));
        QCOMPARE(folderSavesSince(before), 1);
        services.syncQueue.reset();
        services.syncQueueFolder = dataFolder->path();
    }

    // A disk that takes no more bytes (full, say) as the application starts: the queue's file is
    // not set aside but read without writing, its writes and the new ones go out, the user is
    // told that, and the file stays with its writes (nothing of it could be removed).
    void fullDiskAtStartKeepsTheQueueAndSendsIt()
    {
        constexpr int kWaiting = 5;
        writeWaitingQueue(queuePathOfU1(), kWaiting, QStringLiteral("kept"));
        const ProgramRun run = runProgram(QCoreApplication::applicationFilePath(),
                                          {QStringLiteral("--start-on-full-disk"), dataFolder->path(), QString::number(kWaiting)});
        QVERIFY2(run.status == 0, run.err.constData());
        const QString out = QString::fromUtf8(run.out);
        QVERIFY2(out.contains(QStringLiteral("saves: %1\n").arg(kWaiting + 1)), qPrintable(out + QString::fromUtf8(run.err)));
        QVERIFY2(out.contains(QStringLiteral("toast: ") + AppLocalizations::of().translate(QStringLiteral("sync_queue_read_only"))),
                 qPrintable(out));
        for (const char *wrong : {"sync_queue_set_aside", "sync_queue_not_kept"}) {
            QVERIFY2(!out.contains(AppLocalizations::of().translate(QString::fromLatin1(wrong))), qPrintable(out));
        }
        QCOMPARE(QDir(dataFolder->path()).entryList({QStringLiteral("*.unreadable-*")}), QStringList());
        SyncQueueStore store(queuePathOfU1());
        QCOMPARE(store.loadAll().size(), std::size_t(kWaiting));
    }

    // A queue file set aside at an earlier start that can be read now is offered again: its
    // writes go out (before the ones of the current file) and the user is told; a file that
    // still cannot be read stays aside.
    void queueSetAsideIsOfferedAgain()
    {
        startBackend();
        teamRole = QStringLiteral("owner");
        const QString readable = queuePathOfU1() + QStringLiteral(".unreadable-20260101-080000");
        const QString damaged = queuePathOfU1() + QStringLiteral(".unreadable-20260102-080000");
        writeWaitingQueue(readable, 3, QStringLiteral("aside"));
        writeWaitingQueue(queuePathOfU1(), 1, QStringLiteral("kept"));
        QFile garbage(damaged);
        QVERIFY(garbage.open(QIODevice::WriteOnly));
        garbage.write(QByteArray("not a queue at all ").repeated(300));
        garbage.close();

        AllServices &services = AllServices::instance();
        services.syncQueue.reset();
        await(services.initiateAuth());
        await(services.initiateData());
        QVERIFY(QTest::qWaitFor([&] { return services.syncQueue->pendingCount() == 0; }, 10000));
        QStringList sent;
        for (const RecordedRequest &r : backend->requests()) {
            if (r.method == "POST" && r.path == QLatin1String("/api/v1/folders")) {
                sent << QString::fromStdString(Json::parse(r.body.toStdString())["id"].get<std::string>());
            }
        }
        // Writes of different records go out side by side, so they reach the backend in any order.
        sent.sort();
        QCOMPARE(sent, (QStringList{"aside-0", "aside-1", "aside-2", "kept-0"}));
        const QString told = AppLocalizations::of().translate(QStringLiteral("sync_queue_recovered")).replace(QStringLiteral("{count}"), QStringLiteral("3"));
        QVERIFY(QTest::qWaitFor([&] { return toastShown(told); }, 10000));
        QVERIFY(!QFileInfo::exists(readable));
        QVERIFY(QFileInfo::exists(damaged));
        services.syncQueue.reset();
    }

    // Each initiateData hands its own data services to the refresh services, and the automatic
    // refresh follows the wake notices of the newest platform client.
    void refreshServicesFollowTheLatestRun()
    {
        startBackend();
        teamRole = QStringLiteral("owner");
        AllServices &services = AllServices::instance();

        applicationName = QStringLiteral("First");
        await(services.initiateAuth());
        await(services.initiateData());
        const AutoRefreshService::Dependencies &automatic = AutoRefreshService::instance().dependencies();
        const ManualRefreshService::Dependencies &manual = ManualRefreshService::instance().dependencies();
        QCOMPARE(automatic.data->applications().size(), 1);
        QCOMPARE(automatic.data->applications().first().appName(), QStringLiteral("First"));

        applicationName = QStringLiteral("Second");
        await(services.initiateAuth());
        await(services.initiateData());
        QCOMPARE(services.applicationService->getAll().first().appName(), QStringLiteral("Second"));
        for (const std::shared_ptr<RefreshDataPort> &data : {automatic.data, manual.data}) {
            QCOMPARE(data->applications().size(), 1);
            QCOMPARE(data->applications().first().appName(), QStringLiteral("Second"));
        }
        QCOMPARE(automatic.aso.data(), services.asoService.get());
        QCOMPARE(manual.aso.data(), services.asoService.get());
        QCOMPARE(automatic.alerts, services.rankAlertService);
        QCOMPARE(manual.alerts, services.rankAlertService);
        QCOMPARE(automatic.platform.data(), services.macPlatformService.get());

        // The engine knows the popularity that the run's keyword store holds.
        const Application second = services.applicationService->getAll().first();
        KeywordRank::Fields held;
        held.id = KeywordRank::makeId(second.id(), QStringLiteral("maps"), QStringLiteral("us"));
        held.applicationId = second.id();
        held.keyword = QStringLiteral("maps");
        held.country = QStringLiteral("us");
        held.popularity = 42;
        held.checkedAt = Timestamp::now();
        services.keywordService->saveRankLocal(KeywordRank(held));
        QCOMPARE(services.asoService->heldPopularity({second}, QStringLiteral("maps"), QStringLiteral("us")),
                 std::optional<int>(42));
        QCOMPARE(services.asoService->heldPopularity({second}, QStringLiteral("other"), QStringLiteral("us")),
                 std::optional<int>());

        // A wake notice reaches the automatic refresh through the newest platform client: it
        // re-arms the daily timer from the preferences as they are now.
        AutoRefreshPreferencesService &refreshPrefs = AutoRefreshPreferencesService::instance();
        await(refreshPrefs.initialize());
        await(refreshPrefs.setEnabled(true));
        await(refreshPrefs.setScheduledTime(TimeOfDay{23, 59}));
        await(host->sendDidWake());
        QTRY_VERIFY(AutoRefreshService::instance().nextScheduledRun().has_value());
        QCOMPARE(AutoRefreshService::instance().nextScheduledRun()->time(), QTime(23, 59));
        AutoRefreshService::instance().stopAutoRefresh();
    }
};

int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--start-on-full-disk") == 0) {
        // No file this process writes may grow: the way a full disk refuses writes.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{};
        ::getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        QCoreApplication app(argc, argv);
        AllServicesTest test;
        return test.startOnFullDisk(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]).toInt());
    }
    QCoreApplication app(argc, argv);
    AllServicesTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_all_services.moc"
