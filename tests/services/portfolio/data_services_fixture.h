#pragma once

// The data services wired to one backend address, for the tests of tests/services and
// tests/integration. Every endpoint object talks to `baseUrl` with a fake session (token "tok",
// active team "t1" unless changed) and gives up after one attempt, so a failing backend fails
// at once.

#include "services/portfolio/app_version_service.h"
#include "services/portfolio/application_service.h"
#include "services/portfolio/display_row_service.h"
#include "services/portfolio/folder_service.h"
#include "services/portfolio/keyword_service.h"
#include "services/portfolio/live_service.h"
#include "services/server_communication/app_version_server_service.h"
#include "services/server_communication/application_server_service.h"
#include "services/server_communication/competitor_app_server_service.h"
#include "services/server_communication/folder_server_service.h"
#include "services/server_communication/keyword_metrics_snapshot_server_service.h"
#include "services/server_communication/keyword_rank_server_service.h"
#include "services/server_communication/keyword_ranks_snapshot_server_service.h"
#include "services/server_communication/team_application_server_service.h"
#include "services/server_communication/team_server_service.h"
#include "services/server_communication/team_tracked_keyword_server_service.h"
#include "services/portfolio/team_service.h"
#include "services/portfolio/team_tracked_keyword_service.h"
#include "support/backend_fakes.h"
#include "support/lease.h"
#include "support/scripted_http_server.h"
#include "support/virtual_clock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStringList>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>

namespace testkit {

struct DataServices {
    FakeAuthTokenProvider session;

    std::shared_ptr<ApplicationServerService> applicationEndpoint;
    std::shared_ptr<TeamApplicationServerService> teamApplicationEndpoint;
    std::shared_ptr<TeamServerService> teamEndpoint;
    std::shared_ptr<TeamTrackedKeywordServerService> trackedEndpoint;
    std::shared_ptr<FolderServerService> folderEndpoint;
    std::shared_ptr<AppVersionServerService> versionEndpoint;
    std::shared_ptr<KeywordRankServerService> rankEndpoint;
    std::shared_ptr<KeywordRanksSnapshotServerService> snapshotEndpoint;
    std::shared_ptr<KeywordMetricsSnapshotServerService> metricsEndpoint;
    std::shared_ptr<CompetitorAppServerService> competitorEndpoint;

    std::unique_ptr<ApplicationService> applications;
    std::unique_ptr<TeamTrackedKeywordService> tracked;
    std::unique_ptr<KeywordService> keywords;
    std::unique_ptr<LiveService> live;
    std::unique_ptr<FolderService> folders;
    std::unique_ptr<TeamService> teams;
    std::unique_ptr<AppVersionService> versions;
    std::unique_ptr<DisplayRowService> rows;

    // Every onSyncError text, by endpoint ("applications", "folders", ...).
    QStringList syncErrors;
    // What the version service asks the stores: (app id, country) -> metadata or nothing.
    std::function<std::optional<Json>(const QString &, const QString &)> metadata;
    QStringList metadataRequests;

    explicit DataServices(const QString &baseUrl)
    {
        session.token = QStringLiteral("tok");
        session.teamId = QStringLiteral("t1");
        applicationEndpoint = make<ApplicationServerService>(baseUrl, QStringLiteral("applications"));
        teamApplicationEndpoint = make<TeamApplicationServerService>(baseUrl, QStringLiteral("team-applications"));
        teamEndpoint = make<TeamServerService>(baseUrl, QStringLiteral("teams"));
        trackedEndpoint = make<TeamTrackedKeywordServerService>(baseUrl, QStringLiteral("tracked"));
        folderEndpoint = make<FolderServerService>(baseUrl, QStringLiteral("folders"));
        versionEndpoint = make<AppVersionServerService>(baseUrl, QStringLiteral("versions"));
        rankEndpoint = make<KeywordRankServerService>(baseUrl, QStringLiteral("ranks"));
        snapshotEndpoint = make<KeywordRanksSnapshotServerService>(baseUrl, QStringLiteral("snapshots"));
        metricsEndpoint = make<KeywordMetricsSnapshotServerService>(baseUrl, QStringLiteral("metrics"));
        competitorEndpoint = make<CompetitorAppServerService>(baseUrl, QStringLiteral("competitors"));
        startSession();
    }

    DataServices(const DataServices &) = delete;
    DataServices &operator=(const DataServices &) = delete;

    // Background calls hold their endpoint, and the endpoint reports to `session` and
    // `syncErrors`: the services go first, then everything waits until no call holds an endpoint.
    ~DataServices()
    {
        stopServices();
        if (!waitForBackgroundCalls(std::chrono::seconds(30))) {
            qFatal("DataServices: background calls still running 30 s after the services were stopped; "
                   "freeing the session now would let them run into freed memory");
        }
    }

    // Lends a service to code that takes shared pointers (a screen's state machine, and the tasks
    // it starts on copies of them, which may go on after the screen is gone). Every lent pointer
    // shares one lease: stopServices() frees nothing while any of them is still held.
    template <typename T>
    std::shared_ptr<T> lend(const std::unique_ptr<T> &service) const
    {
        return lease.lend(service);
    }

    // Takes the services down once nothing holds a lent one (processing events meanwhile, so that
    // a task that holds one can end); calls they started go on until they end.
    void stopServices();

    // Whether a call still holds one of the endpoints (each endpoint is held once here).
    bool backgroundCallsRunning() const
    {
        const std::shared_ptr<BaseServerService> held[] = {
            applicationEndpoint, teamApplicationEndpoint, teamEndpoint, trackedEndpoint, folderEndpoint,
            versionEndpoint,     rankEndpoint,            snapshotEndpoint, metricsEndpoint, competitorEndpoint};
        for (const auto &endpoint : held) {
            // Two: the member and the copy in `held`.
            if (endpoint.use_count() > 2) return true;
        }
        return false;
    }

    // Processes events until no call started by the (stopped) services holds an endpoint.
    bool waitForBackgroundCalls(std::chrono::milliseconds limit);

    // How long stopServices() waits for the holders of lent services.
    std::chrono::milliseconds leaseLimit = std::chrono::seconds(30);

    // A new set of services over the same endpoints, as after a restart of the application.
    void startSession()
    {
        stopServices();
        applications = std::make_unique<ApplicationService>(teamApplicationEndpoint, applicationEndpoint, &session);
        tracked = std::make_unique<TeamTrackedKeywordService>(trackedEndpoint, &session);
        keywords = std::make_unique<KeywordService>(
            KeywordService::Endpoints{rankEndpoint, snapshotEndpoint, metricsEndpoint}, tracked.get(),
            applications.get());
        live = std::make_unique<LiveService>(applications.get(), keywords.get(), competitorEndpoint);
        folders = std::make_unique<FolderService>(folderEndpoint);
        teams = std::make_unique<TeamService>(
            teamEndpoint,
            [this](QString id) -> QCoro::Task<void> {
                session.teamId = id;
                return []() -> QCoro::Task<void> { co_return; }();
            },
            &session);
        versions = std::make_unique<AppVersionService>(
            versionEndpoint, applications.get(),
            [this](QString appId, StorePlatform, QString country) -> QCoro::Task<std::optional<Json>> {
                metadataRequests << appId + QLatin1Char('/') + country;
                std::optional<Json> answer = metadata ? metadata(appId, country) : std::nullopt;
                return [](std::optional<Json> a) -> QCoro::Task<std::optional<Json>> { co_return a; }(answer);
            });
        rows = std::make_unique<DisplayRowService>(live.get(), tracked.get());
    }

    Lease lease;

    template <typename T>
    std::shared_ptr<T> make(const QString &baseUrl, const QString &name)
    {
        auto endpoint = std::make_shared<T>(&session);
        endpoint->setBaseUrl(baseUrl);
        endpoint->maxAttempts = 1;
        endpoint->onSyncError = [this, name](const QString &text) { syncErrors << name + QStringLiteral(": ") + text; };
        return endpoint;
    }
};

// Lets background calls run: processes events until `done` holds or the limit passes.
inline bool settle(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    QEventLoop loop;
    QTimer poll;
    QTimer guard;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (done()) return true;
    poll.start(5);
    guard.start(limit);
    loop.exec();
    return done();
}

inline bool DataServices::waitForBackgroundCalls(std::chrono::milliseconds limit)
{
    return settle([this] { return !backgroundCallsRunning(); }, limit);
}

inline void DataServices::stopServices()
{
    if (!lease.waitUntilReturned(leaseLimit)) {
        qFatal("DataServices: a lent service is still held %lld ms after the services were asked to stop; "
               "freeing them now would let its holder run into freed memory",
               static_cast<long long>(leaseLimit.count()));
    }
    rows.reset();
    versions.reset();
    live.reset();
    keywords.reset();
    folders.reset();
    teams.reset();
    tracked.reset();
    applications.reset();
}

// Processes events for a short while (background calls that nobody waits for).
inline void drain(std::chrono::milliseconds span = std::chrono::milliseconds(100))
{
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

// The set-up of the service tests: a scripted backend that answers "{}" to whatever it was not
// told about, the data services wired to it and, where a test asks, a virtual clock. A test
// class derives from it, calls setUp() (or startBackend(), useVirtualClock() and
// connectServices() with its own steps between) from init() and tearDown() from cleanup().
class ServicesFixture {
protected:
    std::unique_ptr<ScriptedHttpServer> server;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<ScopedTimeSource> scopedClock;
    std::unique_ptr<DataServices> services;

    void startBackend()
    {
        server = std::make_unique<ScriptedHttpServer>();
        server->setDefault(ScriptedResponse::json(200, "{}"));
    }
    // Time stands still until the test advances the clock; call it before connectServices().
    void useVirtualClock()
    {
        clock = std::make_unique<VirtualClock>();
        scopedClock = std::make_unique<ScopedTimeSource>(*clock);
    }
    void connectServices() { services = std::make_unique<DataServices>(server->baseUrl().toString()); }
    void setUp()
    {
        startBackend();
        connectServices();
    }
    // Takes everything down without leaving a background call of the last test running: the
    // services stop, the backend goes away (a call still waiting for its answer fails at once and
    // reports to the session's error list), and the session is freed once every call has ended.
    void tearDown()
    {
        if (services) services->stopServices();
        server.reset();
        services.reset();
        scopedClock.reset();
        clock.reset();
    }
};

} // namespace testkit
