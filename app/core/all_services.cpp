#include "all_services.h"

#include "services/auth/auth_service.h"
#include "services/server_communication/auth_token_provider.h"
#include "services/server_communication/app_version_server_service.h"
#include "services/server_communication/application_server_service.h"
#include "services/server_communication/auth_server_service.h"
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
#include "system/language/language_configuration_service.h"
#include "system/theme/theme_service.h"
#include "utils/date_time_service.h"
#include "utils/toast_service.h"
#include "utils/url_service.h"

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
    try {
        auto sync = syncUser();
        co_await std::move(sync);
    } catch (...) {
        // A backend that cannot be reached still leads to the main screen.
    }
    languageConfigurationService = std::make_shared<LanguageConfigurationService>();
    const std::shared_ptr<LanguageConfigurationService> language = languageConfigurationService;
    auto initLanguage = language->initialize();
    co_await std::move(initLanguage);
    ThemeService::instance().initialize();
}
