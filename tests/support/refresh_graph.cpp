/*
 * Builds the whole chain of refresh services in one constructor, from the backend endpoints at the
 * bottom to the two refresh services at the top. Many services receive plain pointers to earlier
 * ones, so the order of construction is the order of dependency, and teardown has to run the other
 * way. After construction, load fills the services with data. Sync failures of the endpoints
 * collect in one shared list.
 */
#include "support/refresh_graph.h"

#include "services/stores/app_store/app_store_suggest_service.h"
#include "services/stores/play_store/play_store_service.h"


namespace testkit {

namespace {

// Gives each endpoint the same session and base URL. The callback keeps a plain pointer to the
// caller's list and prefixes each text with the endpoint's name, so an error "timeout" from the
// rank endpoint is stored as "ranks: timeout".
template <typename T>
std::shared_ptr<T> endpoint(const RefreshGraph::Options &options, QStringList *errors, const QString &name)
{
    auto made = std::make_shared<T>(options.session);
    made->setBaseUrl(options.backendBase);
    made->onSyncError = [errors, name](const QString &text) { errors->append(name + QStringLiteral(": ") + text); };
    return made;
}

} // namespace

RefreshGraph::RefreshGraph(Options options)
{
    teamEndpoint = endpoint<TeamServerService>(options, &syncErrors, QStringLiteral("teams"));
    teamApplicationEndpoint = endpoint<TeamApplicationServerService>(options, &syncErrors, QStringLiteral("team-applications"));
    applicationEndpoint = endpoint<ApplicationServerService>(options, &syncErrors, QStringLiteral("applications"));
    trackedEndpoint = endpoint<TeamTrackedKeywordServerService>(options, &syncErrors, QStringLiteral("tracked"));
    rankEndpoint = endpoint<KeywordRankServerService>(options, &syncErrors, QStringLiteral("ranks"));
    snapshotEndpoint = endpoint<KeywordRanksSnapshotServerService>(options, &syncErrors, QStringLiteral("snapshots"));
    metricsEndpoint = endpoint<KeywordMetricsSnapshotServerService>(options, &syncErrors, QStringLiteral("metrics"));
    competitorEndpoint = endpoint<CompetitorAppServerService>(options, &syncErrors, QStringLiteral("competitors"));

    applications = std::make_unique<ApplicationService>(teamApplicationEndpoint, applicationEndpoint, options.session);
    tracked = std::make_unique<TeamTrackedKeywordService>(trackedEndpoint, options.session);
    // KeywordService gets plain pointers to tracked and applications, so both must be built before
    // this line.
    keywords = std::make_unique<KeywordService>(KeywordService::Endpoints{rankEndpoint, snapshotEndpoint, metricsEndpoint},
                                                tracked.get(), applications.get());
    live = std::make_unique<LiveService>(applications.get(), keywords.get(), competitorEndpoint);
    rows = std::make_shared<DisplayRowService>(live.get(), tracked.get());
    port = std::make_shared<DataServicesRefreshPort>(DataServicesRefreshPort::Services{
        keywords.get(), live.get(), applications.get(), rows, competitorEndpoint, rankEndpoint});

    aso = std::make_unique<AsoService>();
    aso->itunes().baseUrl = options.storesBase;
    aso->appStoreSuggest()->baseUrl = options.storesBase;
    play = std::make_shared<PlayStoreService>(options.storesBase);
    aso->setPlayStore(play);
    // The popularity the rank store already holds spares the popularity probes.
    QPointer<KeywordService> store = keywords.get();
    // The QPointer turns null once the KeywordService is deleted; the callback then reports
    // nothing stored instead of following a stale pointer.
    aso->setStoredPopularity([store](const QString &rankId) -> std::optional<int> {
        if (!store) return std::nullopt;
        const auto held = store->getRankById(rankId);
        return held ? std::optional<int>(held->popularity()) : std::nullopt;
    });

    platform = std::make_unique<MacPlatformService>(options.messenger);
    alerts = std::make_shared<RankAlertService>(platform.get());
    autoRefresh = std::make_unique<AutoRefreshService>();
    manualRefresh = std::make_unique<ManualRefreshService>();
    // The two refresh services look at each other's isRunning, so both must exist before either is
    // wired. The lambdas read the flag when called, not its value at wiring time.
    AutoRefreshService *automatic = autoRefresh.get();
    ManualRefreshService *manual = manualRefresh.get();
    autoRefresh->setDependencies({port, aso.get(), alerts, platform.get(), [manual] { return manual->isRunning; }});
    manualRefresh->setDependencies({port, aso.get(), alerts, [automatic] { return automatic->isRunning; }});
}

RefreshGraph::~RefreshGraph()
{
    if (!lease.waitUntilReturned(std::chrono::seconds(30))) {
        qFatal("RefreshGraph: a lent service is still held 30 s after the graph was asked to go; "
               "freeing it now would let its holder run into freed memory");
    }
    // The refreshes first: they hold the others.
    autoRefresh.reset();
    // The other members then go in reverse order of declaration, which frees live before the
    // keywords and applications it was given.
    manualRefresh.reset();
}

// The coroutine reads members between its suspensions, so the graph must outlive the returned
// task.
QCoro::Task<void> RefreshGraph::load()
{
    auto apps = applications->loadAll();
    co_await std::move(apps);
    auto keywordsLoad = tracked->loadAll();
    co_await std::move(keywordsLoad);
    auto liveLoad = live->initiate();
    co_await std::move(liveLoad);
}

} // namespace testkit
