// Saving rank-check results into a rank store that holds 50,000 ranks and 200,000 snapshots:
// per result the change against the newest snapshot of the pair (which appends a snapshot),
// the held rank, the new rank stored locally and in the live list, as a refresh saves it.
//
// The backend calls that saving starts run against an address the client refuses at once
// (TALLYFOX_BACKEND_URL is set to a plain-http, non-loopback address), so the figures are the
// store's own work, not the network's.
#include "services/portfolio/application_service.h"
#include "services/portfolio/keyword_service.h"
#include "services/portfolio/live_service.h"
#include "services/server_communication/application_server_service.h"
#include "services/server_communication/competitor_app_server_service.h"
#include "services/server_communication/keyword_metrics_snapshot_server_service.h"
#include "services/server_communication/keyword_rank_server_service.h"
#include "services/server_communication/keyword_ranks_snapshot_server_service.h"
#include "services/server_communication/team_application_server_service.h"
#include "utils/time_source.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Wall time that moves one millisecond per reading, so every snapshot gets its own key.
class SteppingClock final : public TimeSource {
public:
    std::int64_t wallMicros() const override { return m_micros += 1000; }
    std::int64_t monotonicMillis() const override { return m_micros / 1000; }
    QCoro::Task<void> sleep(std::chrono::milliseconds) override { co_return; }

private:
    mutable std::int64_t m_micros = 1767225600LL * 1000000LL;
};

constexpr int kApplications = 20;
constexpr int kKeywordsPerApplication = 1250;
const QStringList kCountries{QStringLiteral("us"), QStringLiteral("de")}; // 20 x 1250 x 2 = 50,000 ranks
constexpr int kSnapshotsPerPair = 4;                                       // 200,000 snapshots

struct Store {
    SteppingClock clock;
    std::shared_ptr<TeamApplicationServerService> teamApplications = std::make_shared<TeamApplicationServerService>();
    std::shared_ptr<ApplicationServerService> applicationEndpoint = std::make_shared<ApplicationServerService>();
    std::shared_ptr<KeywordRankServerService> ranks = std::make_shared<KeywordRankServerService>();
    std::shared_ptr<KeywordRanksSnapshotServerService> snapshots = std::make_shared<KeywordRanksSnapshotServerService>();
    std::shared_ptr<KeywordMetricsSnapshotServerService> metrics = std::make_shared<KeywordMetricsSnapshotServerService>();
    std::shared_ptr<CompetitorAppServerService> competitors = std::make_shared<CompetitorAppServerService>();
    std::unique_ptr<ApplicationService> applications;
    std::unique_ptr<KeywordService> keywords;
    std::unique_ptr<LiveService> live;
    QList<Application> apps;
    QMap<QString, int> positions;

    Store()
    {
        TimeSource::setInstance(&clock);
        applications = std::make_unique<ApplicationService>(teamApplications, applicationEndpoint);
        keywords = std::make_unique<KeywordService>(KeywordService::Endpoints{ranks, snapshots, metrics}, nullptr,
                                                    applications.get());
        live = std::make_unique<LiveService>(applications.get(), keywords.get(), competitors);
        for (int c = 1; c <= 10; ++c) positions.insert(QStringLiteral("comp%1").arg(c), c);

        for (int a = 0; a < kApplications; ++a) {
            Application::Fields f;
            f.id = QStringLiteral("app-%1").arg(a);
            f.appId = QString::number(100000 + a);
            f.appName = f.id;
            f.countries = kCountries;
            f.platform = a % 2 ? StorePlatform::android : StorePlatform::ios;
            apps << Application(f);
            applications->updateLocal(apps.last());
        }
        for (const Application &app : apps) {
            for (int k = 0; k < kKeywordsPerApplication; ++k) {
                for (const QString &country : kCountries) {
                    const QString keyword = QStringLiteral("keyword %1").arg(k);
                    for (int s = 0; s < kSnapshotsPerPair; ++s) {
                        keywords->computeChangeAndAppendSnapshot(app.id(), keyword, country, (k + s) % 60, positions,
                                                                 30, 40);
                    }
                    keywords->saveRankLocal(newRank(app, keyword, country, k % 60, 0));
                }
            }
            live->notifyRanksChanged(app.id());
        }
        QCoreApplication::processEvents();
    }
    ~Store() { TimeSource::setInstance(nullptr); }

    KeywordRank newRank(const Application &app, const QString &keyword, const QString &country, int position,
                        int change, const std::optional<KeywordRank> &held = std::nullopt)
    {
        KeywordRank::Fields f = held ? held->fields() : KeywordRank::Fields();
        f.id = KeywordRank::makeId(app.id(), keyword, country);
        f.applicationId = app.id();
        f.keyword = keyword;
        f.country = country;
        f.rank = position;
        f.popularity = 30;
        f.difficulty = 40;
        f.change = change;
        f.checkedAt = Timestamp::now();
        f.competitorAppIds = positions.keys();
        return KeywordRank(f);
    }

    // One result as a refresh saves it: snapshot and change, the held rank, the new rank
    // locally, then in the live list.
    void saveResult(int n)
    {
        const Application &app = apps[n % kApplications];
        const QString keyword = QStringLiteral("keyword %1").arg((n / kApplications) % kKeywordsPerApplication);
        const QString &country = kCountries[(n / (kApplications * kKeywordsPerApplication)) % kCountries.size()];
        const int position = n % 50;
        const int change = keywords->computeChangeAndAppendSnapshot(app.id(), keyword, country, position, positions, 30, 40);
        const auto held = keywords->getLatestRank(app.id(), keyword, country);
        const KeywordRank fresh = newRank(app, keyword, country, position, change, held);
        keywords->saveRankLocal(fresh);
        live->updateRankInCache(fresh);
    }
};

Store *g_store = nullptr;

void BM_SaveResult(benchmark::State &state)
{
    int n = 0;
    for (auto _ : state) {
        g_store->saveResult(n++);
        if ((n & 1023) == 0) {
            state.PauseTiming();
            QCoreApplication::processEvents();
            state.ResumeTiming();
        }
    }
    state.counters["ranks"] = double(g_store->keywords->rankCount());
    state.counters["snapshots"] = double(g_store->keywords->snapshotCount());
}
BENCHMARK(BM_SaveResult)->Unit(benchmark::kMicrosecond);

// The per-application query the keyword table and the refreshes use.
void BM_GetAllForApplication(benchmark::State &state)
{
    int n = 0;
    for (auto _ : state) {
        auto ranks = g_store->keywords->getAllForApplication(g_store->apps[n++ % kApplications].id());
        benchmark::DoNotOptimize(ranks);
    }
}
BENCHMARK(BM_GetAllForApplication)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("TALLYFOX_BACKEND_URL", "http://backend.invalid");
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    Store store;
    g_store = &store;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_store = nullptr;
    return 0;
}
