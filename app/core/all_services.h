#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

#include "channel/method_channel.h"
#include "data/rights.h"
#include "data/team.h"

class AuthService;
class DateTimeService;
class ToastService;
class UrlService;
class LanguageConfigurationService;
class MacPlatformService;
class RankAlertService;
class AppUpdaterService;
class FullscreenService;
class TeamService;
class LiveService;
class ApplicationService;
class KeywordService;
class TeamTrackedKeywordService;
class AsoService;
class PlayStoreService;
class AppStoreSuggestService;
class AutoRefreshService;
class ManualRefreshService;
class FolderService;
class AppVersionService;
class ApplicationServerService;
class FolderServerService;
class KeywordRankServerService;
class KeywordRanksSnapshotServerService;
class KeywordMetricsSnapshotServerService;
class CompetitorAppServerService;
class AppVersionServerService;
class AuthServerService;
class TeamServerService;
class TeamApplicationServerService;
class TeamTrackedKeywordServerService;
class DashboardStatsServerService;
class FeedbackServerService;
class ReportSubscriptionServerService;
class SyncQueue;

// The one place through which screens and services reach each other. `initiateAuth` (every
// visit of the splash screen) replaces the authentication-level services and the backend
// endpoint objects; `initiateData` (for a signed-in, verified user) replaces the data services
// and loads the active team's data. Replaced objects are not closed: a holder of the old object
// keeps it alive. A field is null until the step that sets it has run once.
class AllServices {
public:
    static AllServices &instance();

    // What the start-up hands over: the messenger of the host channels (the platform and
    // updater clients use it) and where toasts of background failures appear (the screen shown
    // at the moment; null shows nothing).
    void setMessenger(channel::Messenger *messenger) { m_messenger = messenger; }
    channel::Messenger *messenger() const { return m_messenger; }
    std::function<QObject *()> currentScreen;

    // Set by initiateAuth.
    AuthService *authService = nullptr;
    std::shared_ptr<DateTimeService> dateTimeService;
    std::shared_ptr<ToastService> toastService;
    std::shared_ptr<MacPlatformService> macPlatformService;
    std::shared_ptr<RankAlertService> rankAlertService;
    std::shared_ptr<AppUpdaterService> appUpdaterService;
    std::shared_ptr<UrlService> urlService;

    std::shared_ptr<ApplicationServerService> applicationServerService;
    std::shared_ptr<FolderServerService> folderServerService;
    std::shared_ptr<KeywordRankServerService> keywordRankServerService;
    std::shared_ptr<KeywordRanksSnapshotServerService> keywordRanksSnapshotServerService;
    std::shared_ptr<KeywordMetricsSnapshotServerService> keywordMetricsSnapshotServerService;
    std::shared_ptr<CompetitorAppServerService> competitorAppServerService;
    std::shared_ptr<AppVersionServerService> appVersionServerService;
    std::shared_ptr<AuthServerService> authServerService;
    std::shared_ptr<TeamServerService> teamServerService;
    std::shared_ptr<TeamApplicationServerService> teamApplicationServerService;
    std::shared_ptr<TeamTrackedKeywordServerService> teamTrackedKeywordServerService;
    std::shared_ptr<DashboardStatsServerService> dashboardStatsServerService;
    std::shared_ptr<FeedbackServerService> feedbackServerService;
    std::shared_ptr<ReportSubscriptionServerService> reportSubscriptionServerService;

    // Set by initiateData.
    std::shared_ptr<TeamService> teamService;
    std::shared_ptr<ApplicationService> applicationService;
    std::shared_ptr<TeamTrackedKeywordService> teamTrackedKeywordService;
    std::shared_ptr<KeywordService> keywordService;
    std::shared_ptr<AsoService> asoService;
    std::shared_ptr<PlayStoreService> playStoreService;
    // The rank-check engine's own suggestion source (AsoService::appStoreSuggest): one object,
    // so the engine and the screens share its caches.
    std::shared_ptr<AppStoreSuggestService> appStoreSuggestService;
    std::shared_ptr<FolderService> folderService;
    std::shared_ptr<AppVersionService> appVersionService;
    std::shared_ptr<LiveService> liveService;
    std::shared_ptr<LanguageConfigurationService> languageConfigurationService;
    // The signed-in user's queue of background writes, opened by initiateData and kept while
    // the same user is signed in; null when its database cannot be opened (the data services
    // then send at once, without keeping anything on disk).
    std::shared_ptr<SyncQueue> syncQueue;
    // Where the users' queues are kept; empty: the application's data folder.
    QString syncQueueFolder;
    AutoRefreshService *autoRefreshService = nullptr;
    ManualRefreshService *manualRefreshService = nullptr;

    // Set once by the start-up; lives as long as the process.
    FullscreenService *fullscreenService = nullptr;

    QCoro::Task<void> initiateAuth();
    QCoro::Task<void> initiateData();

    // Registers the signed-in user with the backend (`AuthServerService.syncUser`); does
    // nothing before the first initiateAuth. Failures propagate.
    QCoro::Task<void> syncUser();

    // Whether the user may change things in the active team: false only for a viewer; true
    // without an active team. Both getters answer false before the first initiateData.
    bool canEdit() const;
    // Whether the user may delete things: only an owner; false without an active team.
    bool canDelete() const;
    // Both answers as one value.
    Rights rights() const;
    // The two rights of the registry's instance as screens read them at any moment: before the
    // first initiateData no team exists yet, so editing counts as allowed and deleting does not.
    static bool mayEdit();
    static bool mayDelete();

    AllServices(const AllServices &) = delete;
    AllServices &operator=(const AllServices &) = delete;

private:
    AllServices() = default;
    std::optional<Team> activeTeam() const;
    void openSyncQueue();
    void useSyncQueue();

    QPointer<channel::Messenger> m_messenger;
    // Hears the sign-in service for the refreshes of the bound services (a child of it).
    QPointer<QObject> m_sessionWatch;
};
