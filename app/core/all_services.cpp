#include "all_services.h"

#include "services/stores/app_store/app_store_suggest_service.h"
#include "services/platform/app_updater_service.h"
#include "services/portfolio/app_version_service.h"
#include "services/portfolio/application_service.h"
#include "services/engine/aso_service.h"
#include "services/auth/auth_service.h"
#include "services/auth/firebase_app.h"
#include "services/auth/firebase_auth.h"
#include "services/refresh/auto_refresh_service.h"
#include "services/crash/crash_reporting_service.h"
#include "services/errors/error_text.h"
#include "services/portfolio/display_row_service.h"
#include "services/preferences/filter_preferences_service.h"
#include "services/portfolio/folder_service.h"
#include "services/portfolio/keyword_service.h"
#include "services/portfolio/live_service.h"
#include "services/platform/mac_platform_service.h"
#include "services/refresh/manual_refresh_service.h"
#include "services/stores/play_store/play_store_service.h"
#include "services/refresh/rank_alert_service.h"
#include "services/stores/rate_limiter.h"
#include "services/refresh/refresh_data_binding.h"
#include "services/server_communication/app_version_server_service.h"
#include "services/server_communication/application_server_service.h"
#include "services/server_communication/auth_server_service.h"
#include "services/server_communication/auth_token_provider.h"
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
#include "services/portfolio/sync_writes.h"
#include "system/language/app_localizations.h"
#include "system/language/language_configuration_service.h"
#include "system/theme/theme_service.h"
#include "utils/app_run.h"
#include "utils/date_time_service.h"
#include "utils/toast_service.h"
#include "utils/url_service.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace {

// Waits for a start-up load whose failure does not stop the start: the window opens with what
// could be loaded. The failure goes to the log under the load's name, and the first one is kept
// in `failed` for the one toast that tells the user (showLoadFailure).
QCoro::Task<void> loading(QCoro::Task<void> step, const char *what, std::shared_ptr<std::exception_ptr> failed)
{
    try {
        co_await std::move(step);
    } catch (...) {
        qWarning().noquote() << "[START] loading" << what << "failed:" << errorLogText(std::current_exception());
        if (!*failed) *failed = std::current_exception();
    }
}

QCoro::Task<std::optional<Json>> noMetadata()
{
    co_return std::nullopt;
}

// Rank alerts treat a keyword as pinned when the table preferences pin it for the application
// or for the country.
RankAlertService::PinnedLookup pinsOfTablePreferences()
{
    RankAlertService::PinnedLookup pins;
    pins.forApplication = [](const QString &applicationId, const QString &keyword) {
        return FilterPreferencesService::instance().getPinnedKeywords(applicationId).contains(keyword);
    };
    pins.forCountry = [](const QString &applicationId, const QString &country, const QString &keyword) {
        return FilterPreferencesService::instance().getPinnedKeywordsForCountry(applicationId, country).contains(keyword);
    };
    return pins;
}

// The error toast of a failure, over the current screen: the sentence of `key`, then `reason`.
void showFailure(const char *key, const QString &reason)
{
    AllServices &services = AllServices::instance();
    if (const std::shared_ptr<ToastService> toasts = services.toastService) {
        const QString sentence = AppLocalizations::of().translate(QString::fromLatin1(key));
        toasts->showError(reason.isEmpty() ? sentence : sentence + QLatin1Char(' ') + reason,
                          services.currentScreen ? services.currentScreen() : nullptr);
    }
}

// The toast of a background write the backend refused: `text` says why (userErrorText).
void showSyncFailure(const QString &text) { showFailure("sync_failed", text); }

// One toast for the start-up loads that failed, the first failure's reason after it.
void showLoadFailure(std::exception_ptr failed)
{
    if (failed) showFailure("startup_load_failed", userErrorText(failed));
}

void showSyncNotice(const char *key, ToastType type, const QList<std::pair<QString, int>> &values = {})
{
    AllServices &services = AllServices::instance();
    if (const std::shared_ptr<ToastService> toasts = services.toastService) {
        QString text = AppLocalizations::of().translate(QString::fromLatin1(key));
        for (const auto &[name, value] : values) text.replace(QLatin1Char('{') + name + QLatin1Char('}'), QString::number(value));
        toasts->show(services.currentScreen ? services.currentScreen() : nullptr, text, type);
    }
}

// Tells the user how the queue was found (`notice`: the key of a warning, if any; `adopted`: the
// writes taken in from files set aside earlier) and about a long queue left from before: how many
// writes go out, how far they are every minute, and (through `drained`) when all went through.
// All of it a few seconds after the queue opened, once the start-up screens have handed over to
// the screen the start leads to: a toast shown while they do is not seen.
void followStart(SyncQueue *queue, const char *notice, int adopted)
{
    const QPointer<SyncQueue> watched(queue);
    const int total = queue->pendingCount();
    if (total == 0 && !notice && adopted == 0) return;
    QTimer::singleShot(std::chrono::seconds(3), queue, [watched, total, notice, adopted] {
        if (!watched) return;
        if (notice) showSyncNotice(notice, ToastType::warning);
        if (adopted > 0) showSyncNotice("sync_queue_recovered", ToastType::info, {{QStringLiteral("count"), adopted}});
        // A short queue is gone before this: nothing to tell.
        if (total == 0 || watched->pendingCount() == 0) return;
        showSyncNotice("sync_queue_sending", ToastType::info, {{QStringLiteral("count"), total}});
        watched->tellWhenDrained();
        auto *progress = new QTimer(watched.data());
        QObject::connect(progress, &QTimer::timeout, progress, [progress, watched, total] {
            const int left = watched ? watched->pendingCount() : 0;
            if (left == 0) {
                progress->deleteLater();
                return;
            }
            showSyncNotice("sync_queue_progress", ToastType::info,
                           {{QStringLiteral("sent"), std::max(0, total - left)}, {QStringLiteral("total"), total}});
        });
        progress->start(std::chrono::minutes(1));
    });
}

} // namespace

AllServices &AllServices::instance()
{
    static AllServices services;
    return services;
}

QCoro::Task<void> AllServices::initiateAuth()
{
    authService = &AuthService::instance();
    AuthTokenProvider::setInstance(authService);
    dateTimeService = std::make_shared<DateTimeService>();
    auto load = authService->loadActiveTeamId();
    co_await std::move(load);

    applicationServerService = std::make_shared<ApplicationServerService>();
    folderServerService = std::make_shared<FolderServerService>();
    keywordRankServerService = std::make_shared<KeywordRankServerService>();
    keywordRanksSnapshotServerService = std::make_shared<KeywordRanksSnapshotServerService>();
    keywordMetricsSnapshotServerService = std::make_shared<KeywordMetricsSnapshotServerService>();
    competitorAppServerService = std::make_shared<CompetitorAppServerService>();
    appVersionServerService = std::make_shared<AppVersionServerService>();
    authServerService = std::make_shared<AuthServerService>();
    teamServerService = std::make_shared<TeamServerService>();
    teamApplicationServerService = std::make_shared<TeamApplicationServerService>();
    teamTrackedKeywordServerService = std::make_shared<TeamTrackedKeywordServerService>();
    dashboardStatsServerService = std::make_shared<DashboardStatsServerService>();
    feedbackServerService = std::make_shared<FeedbackServerService>();
    reportSubscriptionServerService = std::make_shared<ReportSubscriptionServerService>();

    toastService = std::make_shared<ToastService>();
    // The new platform client takes over the host's calls from the previous one.
    macPlatformService = std::make_shared<MacPlatformService>(m_messenger.data());
    rankAlertService = std::make_shared<RankAlertService>(macPlatformService.get(), pinsOfTablePreferences());
    appUpdaterService = std::make_shared<AppUpdaterService>(m_messenger.data());
    urlService = std::make_shared<UrlService>();
}

QCoro::Task<void> AllServices::syncUser()
{
    const std::shared_ptr<AuthServerService> endpoint = authServerService;
    if (!endpoint) {
        co_return;
    }
    auto sync = endpoint->syncUser();
    co_await std::move(sync);
}

QCoro::Task<void> AllServices::initiateData()
{
    // The endpoints exist once initiateAuth has run; without them every load counts as failed.
    const bool connected = teamServerService != nullptr;

    AuthService *auth = authService;
    teamService = std::make_shared<TeamService>(teamServerService, [auth](QString teamId) -> QCoro::Task<void> {
        return (auth ? auth : &AuthService::instance())->setActiveTeamId(teamId);
    });
    const std::shared_ptr<TeamService> teams = teamService;

    const auto failed = std::make_shared<std::exception_ptr>();
    auto sync = loading(syncUser(), "the user", failed);
    co_await std::move(sync);

    // What the user changed before (also in an earlier run) goes out behind the loads: the data
    // services apply the writes still waiting to what they load, so the lists show them.
    openSyncQueue();
    if (const std::shared_ptr<SyncQueue> queue = syncQueue) {
        queue->resume(); // a fresh sign-in: writes held by a 401 go out again
    }

    if (connected) {
        auto load = loading(teams->loadTeams(), "the teams", failed);
        co_await std::move(load);
    }

    if (const std::optional<Team> active = teams->getActiveTeam()) {
        auto store = (authService ? authService : &AuthService::instance())->setActiveTeamId(active->id());
        co_await std::move(store);
    }

    // The data services and the rank-check engine of the active team.
    applicationService = std::make_shared<ApplicationService>(teamApplicationServerService, applicationServerService);
    teamTrackedKeywordService = std::make_shared<TeamTrackedKeywordService>(teamTrackedKeywordServerService);
    keywordService = std::make_shared<KeywordService>(
        KeywordService::Endpoints{keywordRankServerService, keywordRanksSnapshotServerService,
                                  keywordMetricsSnapshotServerService},
        teamTrackedKeywordService.get(), applicationService.get());
    asoService = std::make_shared<AsoService>();
    asoService->rateLimiter()->interval = std::chrono::seconds(3);
    QPointer<KeywordService> rankStore(keywordService.get());
    asoService->setStoredPopularity([rankStore](const QString &rankId) -> std::optional<int> {
        if (!rankStore) {
            return std::nullopt;
        }
        const std::optional<KeywordRank> rank = rankStore->getRankById(rankId);
        return rank ? std::optional<int>(rank->popularity()) : std::nullopt;
    });
    playStoreService = std::make_shared<PlayStoreService>();
    asoService->setPlayStore(playStoreService);
    appStoreSuggestService = std::shared_ptr<AppStoreSuggestService>(asoService, asoService->appStoreSuggest());
    folderService = std::make_shared<FolderService>(folderServerService);
    QPointer<AsoService> aso(asoService.get());
    appVersionService = std::make_shared<AppVersionService>(
        appVersionServerService, applicationService.get(),
        [aso](QString appId, StorePlatform platform, QString country) -> QCoro::Task<std::optional<Json>> {
            if (!aso) {
                return noMetadata();
            }
            return aso->fetchFullMetadata(appId, platform, country);
        });

    useSyncQueue();

    // Hold the new services for the loads: a later run may replace the fields meanwhile.
    const std::shared_ptr<ApplicationService> applications = applicationService;
    const std::shared_ptr<TeamTrackedKeywordService> tracked = teamTrackedKeywordService;
    const std::shared_ptr<FolderService> folders = folderService;
    const std::shared_ptr<AppVersionService> versions = appVersionService;
    if (connected) {
        auto loadApplications = loading(applications->loadAll(), "the applications", failed);
        co_await std::move(loadApplications);
        auto loadTracked = loading(tracked->loadAll(), "the tracked keywords", failed);
        co_await std::move(loadTracked);
        auto loadFolders = loading(folders->loadAll(), "the folders", failed);
        co_await std::move(loadFolders);
        auto loadVersions = loading(versions->loadAll(), "the versions", failed);
        co_await std::move(loadVersions);
    }

    liveService = std::make_shared<LiveService>(applications.get(), keywordService.get(), competitorAppServerService);
    const std::shared_ptr<LiveService> live = liveService;
    live->setSyncQueue(syncQueue.get());
    if (connected) {
        auto initiate = loading(live->initiate(), "the competitors", failed);
        co_await std::move(initiate);
    }

    languageConfigurationService = std::make_shared<LanguageConfigurationService>();
    const std::shared_ptr<LanguageConfigurationService> language = languageConfigurationService;
    auto initLanguage = language->initialize();
    co_await std::move(initLanguage);

    ThemeService::instance().initialize();

    // The refresh services work on the data services of this run.
    DataServicesRefreshPort::Services bound;
    bound.keywords = keywordService.get();
    bound.live = live.get();
    bound.applications = applications.get();
    bound.displayRows = std::make_shared<DisplayRowService>(live.get(), tracked.get());
    bound.competitorEndpoint = competitorAppServerService;
    bound.rankEndpoint = keywordRankServerService;
    bound.queue = syncQueue.get();
    AuthService *session = authService ? authService : &AuthService::instance();
    bound.signedInUser = [session] { return session->currentUserId(); };
    bound.activeTeam = [session] { return session->activeTeamId(); };
    const auto port = std::make_shared<DataServicesRefreshPort>(std::move(bound));

    autoRefreshService = &AutoRefreshService::instance();
    autoRefreshService->setDependencies({port, asoService.get(), rankAlertService, macPlatformService.get(),
                                         [] { return ManualRefreshService::instance().isRunning; }});
    autoRefreshService->initialize();

    manualRefreshService = &ManualRefreshService::instance();
    manualRefreshService->setDependencies(
        {port, asoService.get(), rankAlertService, [] { return AutoRefreshService::instance().isRunning; }});

    // A sign-out or another sign-in ends a refresh of the previous account at once, not only at
    // its next step.
    delete m_sessionWatch.data();
    if (FirebaseAuth *auth = FirebaseApp::auth()) {
        m_sessionWatch = new QObject(auth);
        AutoRefreshService *autoRefresh = autoRefreshService;
        ManualRefreshService *manualRefresh = manualRefreshService;
        QObject::connect(auth, &FirebaseAuth::authStateChanged, m_sessionWatch.data(), [autoRefresh, manualRefresh] {
            autoRefresh->stopIfOwnerChanged();
            manualRefresh->stopIfOwnerChanged();
        });
    }

    CrashReportingService &crash = CrashReportingService::instance();
    crash.setApplicationPlatforms([]() -> QStringList {
        const std::shared_ptr<ApplicationService> current = AllServices::instance().applicationService;
        if (!current) {
            throw std::logic_error("applicationService read before initiateData");
        }
        QStringList platforms;
        for (const Application &application : current->getAll()) {
            platforms << application.platform().value();
        }
        return platforms;
    });
    crash.refreshContext();

    // Every endpoint the data and refresh services write through tells a refused write.
    for (const std::shared_ptr<BaseServerService> &endpoint : std::initializer_list<std::shared_ptr<BaseServerService>>{
             applicationServerService, teamApplicationServerService, folderServerService, keywordRankServerService,
             keywordRanksSnapshotServerService, competitorAppServerService, appVersionServerService,
             teamTrackedKeywordServerService}) {
        if (endpoint) endpoint->onSyncError = showSyncFailure;
    }
    showLoadFailure(*failed);
}

void AllServices::openSyncQueue()
{
    AuthService *auth = authService ? authService : &AuthService::instance();
    const std::optional<QString> user = auth->currentUserId();
    if (!user || !teamApplicationServerService) {
        return;
    }
    // One file per user; the name is derived from the user id, never a token.
    const QString folder = !syncQueueFolder.isEmpty()
                               ? syncQueueFolder
                               : QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/sync");
    const QString name = QString::fromLatin1(QCryptographicHash::hash(user->toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".sqlite");
    if (syncQueue && syncQueue->databasePath() == path) {
        return;
    }
    syncQueue.reset(); // another user's queue stays on disk for that user's next sign-in
    try {
        SyncQueue::Opened opened = SyncQueue::openAt(path, std::make_shared<BackendSyncSender>(*teamApplicationServerService));
        std::shared_ptr<SyncQueue> queue = std::move(opened.queue);
        const char *notice = nullptr;
        switch (opened.notice) {
        case SyncQueue::Notice::None: break;
        case SyncQueue::Notice::SetAside: notice = "sync_queue_set_aside"; break;
        case SyncQueue::Notice::ReadOnly: notice = "sync_queue_read_only"; break;
        case SyncQueue::Notice::NotKept: notice = "sync_queue_not_kept"; break;
        }
        const QString uid = *user;
        queue->maySend = [auth, uid] { return auth->currentUserId() == uid; };
        queue->onFinalFailure = [](const StoredWrite &, const QString &text) { showSyncFailure(text); };
        QObject::connect(queue.get(), &SyncQueue::stalled, [] { showSyncNotice("sync_changes_waiting", ToastType::warning); });
        QObject::connect(queue.get(), &SyncQueue::drained, [] { showSyncNotice("sync_changes_sent", ToastType::info); });
        QObject::connect(queue.get(), &SyncQueue::storageFailed, [] { showSyncNotice("sync_queue_not_kept", ToastType::warning); });
        followStart(queue.get(), notice, opened.adopted);
        syncQueue = std::move(queue);
        // The queue's database closes while Qt is still up, not in the static destruction: when
        // the application closes, after the requests still out were cut off (their writes stay
        // in the database for the next start).
        static QPointer<QCoreApplication> closesWith;
        if (QCoreApplication *app = QCoreApplication::instance(); app && closesWith != app) {
            closesWith = app;
            app_run::atClose([] { AllServices::instance().syncQueue.reset(); });
        }
    } catch (const std::exception &error) {
        qWarning().noquote() << "[SYNC] the queue of background writes cannot be opened:" << error.what();
    }
}

void AllServices::useSyncQueue()
{
    SyncQueue *queue = syncQueue.get();
    applicationService->setSyncQueue(queue);
    teamTrackedKeywordService->setSyncQueue(queue);
    keywordService->setSyncQueue(queue);
    folderService->setSyncQueue(queue);
    appVersionService->setSyncQueue(queue);
    if (queue && macPlatformService) {
        // After a wake the writes waiting for a retry go out at once.
        QObject::connect(macPlatformService.get(), &MacPlatformService::didWake, queue, &SyncQueue::retryNow);
    }
}

std::optional<Team> AllServices::activeTeam() const
{
    if (!teamService) {
        throw std::logic_error("teamService read before initiateData");
    }
    return teamService->getActiveTeam();
}

bool AllServices::canEdit() const
{
    if (!teamService) {
        return false;
    }
    const std::optional<Team> team = activeTeam();
    return !team || team->role() != QLatin1String("viewer");
}

bool AllServices::canDelete() const
{
    if (!teamService) {
        return false;
    }
    const std::optional<Team> team = activeTeam();
    return team && team->role() == QLatin1String("owner");
}

Rights AllServices::rights() const
{
    return Rights{canEdit(), canDelete()};
}

bool AllServices::mayEdit()
{
    const AllServices &services = instance();
    return !services.teamService || services.canEdit();
}

bool AllServices::mayDelete()
{
    return instance().canDelete();
}
