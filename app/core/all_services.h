#pragma once

#include <QCoro/QCoroTask>
#include <memory>

class AuthService;
class DateTimeService;
class ToastService;
class UrlService;
class LanguageConfigurationService;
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

// The one place through which screens and services reach each other. `initiateAuth` (every
// visit of the splash screen) replaces the authentication-level services and the backend
// endpoint objects; `initiateData` (for a signed-in, verified user) loads the user's data.
// Replaced objects are not closed: a holder of the old object keeps it alive.
//
// The data services of later parts of the application (teams, applications, tracked keywords,
// folders, versions, the live cache, the rank-check engine and refresh) join here as they are
// built.
class AllServices {
public:
    static AllServices &instance();

    AuthService *authService = nullptr;
    std::shared_ptr<DateTimeService> dateTimeService;
    std::shared_ptr<ToastService> toastService;
    std::shared_ptr<UrlService> urlService;
    std::shared_ptr<LanguageConfigurationService> languageConfigurationService;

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

    QCoro::Task<void> initiateAuth();
    QCoro::Task<void> initiateData();

    // Registers the signed-in user with the backend (`AuthServerService.syncUser`); does
    // nothing before the first initiateAuth. Failures propagate.
    QCoro::Task<void> syncUser();

    AllServices(const AllServices &) = delete;
    AllServices &operator=(const AllServices &) = delete;

private:
    AllServices() = default;
};
