// A simulated daily run: 5,000 keyword and country pairs over 20 applications (each keyword is
// tracked by two applications, so 10,000 ranks are saved), through the real pool and saving
// steps in virtual time, with an instant store search and in-memory data services.
#include "services/refresh/auto_refresh_preferences_service.h"
#include "services/refresh/auto_refresh_service.h"
#include "services/refresh/rank_alert_service.h"
#include "services/refresh/refresh_data_port.h"

#include "support/virtual_clock.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QHash>

#include <ctime>

namespace {

constexpr int kApps = 20;
// Counts distinct keywords, all in one country. Each application gets 2 * 5000 / 20 = 500 of them,
// which makes 10,000 ranks over the 20 applications.
constexpr int kPairs = 5000;

// Answers every call from memory; its coroutines finish without awaiting anything, so no network
// or disk time enters the figures. Only saveRankLocal() changes what is held.
class MemoryData final : public RefreshDataPort {
public:
    QList<Application> apps;
    QHash<QString, QList<KeywordRank>> byApp;
    QHash<QString, KeywordRank> byId;
    int saved = 0;

    QList<Application> applications() const override { return apps; }
    QCoro::Task<void> loadAllRanksPaginated(std::function<void(int, int)> progress) override
    {
        // Reports a single page as done, since there is nothing to load.
        progress(1, 1);
        co_return;
    }
    QCoro::Task<void> loadRanksForApplication(QString) override { co_return; }
    QList<KeywordRank> ranksForApplication(const QString &a) const override { return byApp.value(a); }
    std::optional<KeywordRank> getLatestRank(const QString &a, const QString &k, const QString &c) const override
    {
        auto it = byId.constFind(KeywordRank::makeId(a, k, c));
        if (it == byId.constEnd()) return std::nullopt;
        return *it;
    }
    int computeChangeAndAppendSnapshot(const QString &a, const QString &k, const QString &c, int newRank,
                                       const QMap<QString, int> &, int, int) override
    {
        const auto held = getLatestRank(a, k, c);
        // Old rank minus new rank, so a climb is positive: from 15 to 10 gives 5. A rank not held
        // before gives 0. No snapshot is stored.
        return held ? held->rank() - newRank : 0;
    }
    void saveRankLocal(const KeywordRank &rank) override
    {
        // Replaces the rank with the same id, so getLatestRank() sees the new value from here on,
        // while byApp keeps the ranks it was seeded with.
        byId.insert(rank.id(), rank);
        ++saved;
    }
    void updateRankInCache(const KeywordRank &) override {}
    void cacheCompetitorApp(const CompetitorApp &) override {}
    QCoro::Task<void> saveCompetitorsBulk(std::vector<Json>) override { co_return; }
    QCoro::Task<std::optional<Json>> refreshFromResults(QString, int, QString, StorePlatform, int, std::vector<Json>,
                                                        QString) override
    {
        co_return std::nullopt;
    }
    QStringList getKeywordsForApplication(const QString &, const QString &) const override { return {}; }
    QStringList getAllKeywordsForApplication(const QString &) const override { return {}; }
    QStringList prioritizeKeywords(const QString &, const QStringList &, const QStringList &k) const override
    {
        return k;
    }
    void updateLastRefreshed(const Application &) override {}
    void onSyncError(Endpoint, const QString &) override {}
};

// Builds a fresh portfolio in which every rank is 15 and was checked at the given time. Each rank
// goes into both byApp and byId, as the two lookups read different maps.
std::shared_ptr<MemoryData> makeData(std::int64_t staleMicros)
{
    auto data = std::make_shared<MemoryData>();
    for (int i = 0; i < kApps; ++i) {
        Application::Fields f;
        f.id = QStringLiteral("app%1").arg(i);
        f.appId = QString::number(1000 + i);
        f.appName = f.id;
        f.sortOrder = i;
        f.countries = {QStringLiteral("us")};
        data->apps << Application(f);
        QStringList keywords;
        for (int k = 0; k < 2 * kPairs / kApps; ++k) {
            // Each application takes 500 keywords starting 250 after the previous one's:
            // application 0 has 0 to 499, application 1 has 250 to 749, and application 19 wraps
            // round to 4750 to 4999 and 0 to 249. That puts every keyword in exactly two
            // applications. Padding to four digits makes text order equal number order.
            keywords << QStringLiteral("keyword %1").arg((i * (kPairs / kApps) + k) % kPairs, 4, 10, QLatin1Char('0'));
        }
        // Matters for the last application, whose wrapped list would otherwise begin with its
        // highest numbers.
        keywords.sort();
        for (const QString &keyword : keywords) {
            KeywordRank::Fields r;
            r.id = KeywordRank::makeId(f.id, keyword, QStringLiteral("us"));
            r.applicationId = f.id;
            r.keyword = keyword;
            r.country = QStringLiteral("us");
            r.rank = 15;
            r.checkedAt = Timestamp::fromMicrosSinceEpoch(staleMicros);
            data->byApp[f.id] << KeywordRank(r);
            data->byId.insert(r.id, KeywordRank(r));
        }
    }
    return data;
}

void BM_DailyRun(benchmark::State &state)
{
    testkit::VirtualClock clock;
    testkit::ScopedTimeSource scope(clock);
    AsoService aso;
    aso.setAppStoreRankCheck([](QString, QString keyword, QString, std::optional<int>,
                                std::shared_ptr<store_http::Cancel>) -> QCoro::Task<RankResult> {
        RankResult r;
        r.popularity = 30;
        r.difficulty = 40;
        for (int i = 0; i < 50; ++i) {
            // Every keyword is 12 characters long, so the ids run from 1012 to 1059 and end with
            // 1000 and 1001. Applications 1012 to 1019 are therefore found near the top, 1000 and
            // 1001 at places 49 and 50, and 1002 to 1011 not at all.
            const QString id = QString::number(1000 + (i + keyword.size()) % 60);
            r.ids << id;
            r.competitors << CompetitorApp({id, id, QString(), Timestamp(), StorePlatform::ios});
        }
        co_return r;
    });
    qint64 results = 0;
    double cpuSeconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Seeds the ranks as two days old by the virtual clock. This is redone for every
        // iteration, because the clock has moved on and the previous run has saved new ranks.
        auto data = makeData(clock.wallMicros() - 2LL * 86400 * 1000000);
        AutoRefreshService service;
        service.setDependencies({data, &aso, std::make_shared<RankAlertService>(nullptr), nullptr, {}});
        state.ResumeTiming();
        // Processor time of the whole process, taken around the run only, so the seeding above is
        // left out.
        const std::clock_t start = std::clock();
        auto run = service.startAutoRefresh(false, false, false);
        while (service.isRunning) {
            // Moves virtual time on by an hour so that the run's waits pass without real waiting,
            // then lets Qt deliver its pending events. The loop relies on isRunning being set when
            // startAutoRefresh() returns and cleared at the end.
            clock.advance(std::chrono::hours(1));
            QCoreApplication::processEvents();
        }
        cpuSeconds += double(std::clock() - start) / CLOCKS_PER_SEC;
        results += data->saved;
        state.counters["pairs"] = service.total;
    }
    state.counters["saved_results"] = double(results) / state.iterations();
    // Averaged over all iterations; stays 0 if nothing was saved, which avoids a division by zero.
    state.counters["cpu_us_per_result"] = results ? cpuSeconds * 1e6 / double(results) : 0;
}
BENCHMARK(BM_DailyRun)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
