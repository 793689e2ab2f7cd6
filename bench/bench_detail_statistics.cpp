// The statistics tab's figures for 10,000 shown rows and the country opportunities over 30,000
// ranks in 30 countries, as one repaint computes them.
#include "data/country_opportunity.h"
#include "routes/application_detail/detail_statistics.h"

#include <benchmark/benchmark.h>

namespace {

// Both data sets are built before the loop, so only the two computations are timed.
void BM_StatisticsRecompute(benchmark::State &state)
{
    QList<KeywordRankDisplayRow> rows;
    for (int i = 0; i < 10000; ++i) {
        KeywordRankDisplayRow::Fields f;
        f.keyword = QStringLiteral("keyword %1").arg(i);
        f.country = QStringLiteral("us");
        f.rank = (i * 37) % 230;
        f.change = (i % 21) - 10;
        // Every 50th row is new and every 70th dropped; rows 0, 350, 700 and so on are both.
        f.isNewEntry = i % 50 == 0;
        f.isDropped = i % 70 == 0;
        rows << KeywordRankDisplayRow(f);
    }
    QList<KeywordRank> ranks;
    for (int i = 0; i < 30000; ++i) {
        KeywordRank::Fields f;
        // Quotient and remainder give 1,000 keywords in each of 30 countries: rank 61 is keyword 2
        // in country c1.
        f.keyword = QStringLiteral("keyword %1").arg(i / 30);
        f.country = QStringLiteral("c%1").arg(i % 30);
        f.rank = (i * 37) % 230;
        f.popularity = (i * 13) % 101;
        f.difficulty = (i * 7) % 101;
        ranks << KeywordRank(f);
    }
    for (auto _ : state) {
        const DetailStatistics s = DetailStatistics::compute(rows);
        const QList<CountryOpportunity> o = CountryOpportunity::fromRanks(ranks);
        // Uses both results in one value, so that the compiler cannot discard either computation.
        benchmark::DoNotOptimize(s.total + int(o.size()));
    }
}
BENCHMARK(BM_StatisticsRecompute)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
