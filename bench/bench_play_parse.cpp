// Reading a 2 MB Google Play search page: finding and decoding its data blocks, then reading the
// first search page from them.

#include "services/play_store/play_store_service.h"
#include "support/play_fixtures.h"

#include <benchmark/benchmark.h>

namespace {

constexpr qsizetype kPageBytes = 2 * 1024 * 1024;
constexpr int kHits = 60;

const QString &page()
{
    static const QString text = testkit::play::largeSearchPage(kHits, kPageBytes);
    return text;
}

void setCounters(benchmark::State &state)
{
    state.counters["page_bytes"] = double(page().toUtf8().size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(page().toUtf8().size()));
}

void BM_DataBlocks(benchmark::State &state)
{
    for (auto _ : state) {
        Json blocks = PlayStoreService::parseScriptData(page());
        benchmark::DoNotOptimize(blocks);
    }
    setCounters(state);
}

void BM_FirstSearchPage(benchmark::State &state)
{
    const Json blocks = PlayStoreService::parseScriptData(page());
    for (auto _ : state) {
        PlaySearchPage result = PlayStoreService::parseSearchFirstPage(blocks);
        benchmark::DoNotOptimize(result);
    }
}

// What a search does with its first page: find every block, decode "ds:4" and read the hits.
void BM_SearchBlockAndFirstSearchPage(benchmark::State &state)
{
    const QStringList keys{QStringLiteral("ds:4")};
    for (auto _ : state) {
        PlaySearchPage result = PlayStoreService::parseSearchFirstPage(PlayStoreService::parseScriptData(page(), keys));
        if (result.results.size() != kHits + 1) {
            state.SkipWithError("the page did not give every hit");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    setCounters(state);
}

// Every block decoded, then the first search page.
void BM_DataBlocksAndFirstSearchPage(benchmark::State &state)
{
    for (auto _ : state) {
        PlaySearchPage result = PlayStoreService::parseSearchFirstPage(PlayStoreService::parseScriptData(page()));
        if (result.results.size() != kHits + 1) {
            state.SkipWithError("the page did not give every hit");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    setCounters(state);
}

} // namespace

BENCHMARK(BM_DataBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstSearchPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataBlocksAndFirstSearchPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchBlockAndFirstSearchPage)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
