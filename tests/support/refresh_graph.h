#pragma once

// The services of a daily refresh wired to one backend and one store server, the way the
// application wires them: the endpoint objects, the application, tracked-keyword, rank-store,
// live-cache and display-row services, the refresh port over them, the rank-check engine with
// Google Play, rank alerts, the platform channel client and both refresh services. The
// end-to-end tests and tallyfox-engine's daily command build it.

#include "channel/method_channel.h"
#include "services/portfolio/application_service.h"
#include "services/engine/aso_service.h"
#include "services/refresh/auto_refresh_service.h"
#include "services/portfolio/display_row_service.h"
#include "services/portfolio/keyword_service.h"
#include "services/portfolio/live_service.h"
#include "services/platform/mac_platform_service.h"
#include "services/refresh/manual_refresh_service.h"
#include "services/refresh/rank_alert_service.h"
#include "services/refresh/refresh_data_binding.h"
#include "services/server_communication/application_server_service.h"
#include "services/server_communication/competitor_app_server_service.h"
#include "services/server_communication/keyword_metrics_snapshot_server_service.h"
#include "services/server_communication/keyword_rank_server_service.h"
#include "services/server_communication/keyword_ranks_snapshot_server_service.h"
#include "services/server_communication/team_application_server_service.h"
#include "services/server_communication/team_server_service.h"
#include "services/server_communication/team_tracked_keyword_server_service.h"
#include "services/portfolio/team_tracked_keyword_service.h"
#include "support/lease.h"

#include <QObject>
#include <QStringList>
#include <QUrl>

#include <memory>

class AuthTokenProvider;
class PlayStoreService;

namespace testkit {

struct RefreshGraph {
    struct Options {
        QString backendBase;                    // "<origin>/api/v1"
        QUrl storesBase;                        // iTunes search and lookup, hints and Google Play
        AuthTokenProvider *session = nullptr;   // token and active team of every request
        channel::Messenger *messenger = nullptr; // the platform channel's messenger
    };

    explicit RefreshGraph(Options options);
    ~RefreshGraph();
    RefreshGraph(const RefreshGraph &) = delete;
    RefreshGraph &operator=(const RefreshGraph &) = delete;

    // Lends a service to code that takes shared pointers (a screen's state machine and the tasks
    // it starts); the graph lets every holder end before it frees the services.
    template <typename T>
    std::shared_ptr<T> lend(const std::unique_ptr<T> &service) const
    {
        return lease.lend(service);
    }
    Lease lease;

    std::shared_ptr<TeamServerService> teamEndpoint;
    std::shared_ptr<TeamApplicationServerService> teamApplicationEndpoint;
    std::shared_ptr<ApplicationServerService> applicationEndpoint;
    std::shared_ptr<TeamTrackedKeywordServerService> trackedEndpoint;
    std::shared_ptr<KeywordRankServerService> rankEndpoint;
    std::shared_ptr<KeywordRanksSnapshotServerService> snapshotEndpoint;
    std::shared_ptr<KeywordMetricsSnapshotServerService> metricsEndpoint;
    std::shared_ptr<CompetitorAppServerService> competitorEndpoint;

    std::unique_ptr<ApplicationService> applications;
    std::unique_ptr<TeamTrackedKeywordService> tracked;
    std::unique_ptr<KeywordService> keywords;
    std::unique_ptr<LiveService> live;
    std::shared_ptr<DisplayRowService> rows;
    std::shared_ptr<DataServicesRefreshPort> port;

    std::unique_ptr<AsoService> aso;
    std::shared_ptr<PlayStoreService> play;
    std::unique_ptr<MacPlatformService> platform;
    std::shared_ptr<RankAlertService> alerts;
    std::unique_ptr<AutoRefreshService> autoRefresh;
    std::unique_ptr<ManualRefreshService> manualRefresh;

    // Every onSyncError text, as "<endpoint>: <text>".
    QStringList syncErrors;

    // What the application loads before a refresh: the applications and the tracked keywords of
    // the active team, then the live cache.
    QCoro::Task<void> load();
};

} // namespace testkit
