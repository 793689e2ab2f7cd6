// Parsing and writing keyword rank maps, the largest list answer the backend sends.
#include "data/keyword_rank.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

// Keys are camelCase because the map goes to KeywordRank::fromMap without a conversion step.
// Values depend on i alone, so each run works on the same data.
Json makeRankMap(int i)
{
    Json m = Json::object();
    const std::string app = "app" + std::to_string(i % 20);
    const std::string keyword = "keyword " + std::to_string(i);
    // The keyword holds i, so ids stay distinct although only 20 applications repeat: i = 25 gives
    // "app5:keyword 25:us".
    m["id"] = app + ":" + keyword + ":us";
    m["applicationId"] = app;
    m["keyword"] = keyword;
    m["country"] = "us";
    m["rank"] = i % 200;
    m["popularity"] = i % 100;
    m["difficulty"] = (i * 7) % 100;
    m["relevance"] = (i * 3) % 100;
    m["change"] = (i % 11) - 5;
    m["checkedAt"] = "2024-05-01T10:00:00.123Z";
    Json ids = Json::array();
    for (int c = 0; c < 10; ++c) {
        ids.push_back(std::to_string(100000 + i + c));
    }
    m["competitorAppIds"] = std::move(ids);
    Json top = Json::array();
    for (int c = 0; c < 5; ++c) {
        // These ids repeat the first five of competitorAppIds; for i = 0 both start at 100000.
        top.push_back(Json{{"appId", std::to_string(100000 + i + c)}, {"iconUrl", "https://icons.example/x.png"}});
    }
    m["topCompetitors"] = std::move(top);
    m["change24h"] = 1;
    m["change7d"] = -3;
    m["change28d"] = 12;
    m["isNewEntry24h"] = false;
    m["isNewEntry7d"] = true;
    m["isNewEntry28d"] = false;
    m["isDropped24h"] = false;
    m["isDropped7d"] = false;
    m["isDropped28d"] = i % 2 == 0;
    return m;
}

const std::vector<Json> &rankMaps()
{
    // Built on the first call and then shared by reference, so callers must fetch it before their
    // timed loop to keep the building out of the figures.
    static const std::vector<Json> maps = [] {
        std::vector<Json> out;
        out.reserve(10000);
        for (int i = 0; i < 10000; ++i) {
            out.push_back(makeRankMap(i));
        }
        return out;
    }();
    return maps;
}

void BM_ParseKeywordRanks(benchmark::State &state)
{
    const auto &maps = rankMaps();
    for (auto _ : state) {
        // Created anew in each iteration, so its allocation and the destruction of the records are
        // timed too; reserve keeps regrowth out.
        std::vector<KeywordRank> ranks;
        ranks.reserve(maps.size());
        for (const Json &m : maps) {
            ranks.push_back(KeywordRank::fromMap(m));
        }
        benchmark::DoNotOptimize(ranks.data());
    }
    // Counts records, not passes: one iteration adds 10,000 items.
    state.SetItemsProcessed(state.iterations() * std::int64_t(maps.size()));
}
BENCHMARK(BM_ParseKeywordRanks)->Unit(benchmark::kMillisecond);

void BM_WriteKeywordRanks(benchmark::State &state)
{
    // The records are parsed once, before timing, so the loop measures toMap and filling the
    // array, without turning it into text.
    std::vector<KeywordRank> ranks;
    for (const Json &m : rankMaps()) {
        ranks.push_back(KeywordRank::fromMap(m));
    }
    for (auto _ : state) {
        Json list = Json::array();
        for (const KeywordRank &rank : ranks) {
            list.push_back(rank.toMap());
        }
        benchmark::DoNotOptimize(list.size());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(ranks.size()));
}
BENCHMARK(BM_WriteKeywordRanks)->Unit(benchmark::kMillisecond);

void BM_DecodeAndParseKeywordRanks(benchmark::State &state)
{
    // The maps are joined into one array and dumped before timing, so the loop starts from text as
    // a reader of a list answer would.
    Json list = Json::array();
    for (const Json &m : rankMaps()) {
        list.push_back(m);
    }
    const std::string text = list.dump();
    for (auto _ : state) {
        // Parsing builds the whole tree before the first record is made, and both are freed within
        // the iteration, so the time covers the two stages and their cleanup.
        const Json decoded = Json::parse(text);
        std::vector<KeywordRank> ranks;
        ranks.reserve(decoded.size());
        for (const Json &m : decoded) {
            ranks.push_back(KeywordRank::fromMap(m));
        }
        benchmark::DoNotOptimize(ranks.data());
    }
    // The rate is in bytes of JSON text, as decoding cost depends on its length.
    state.SetBytesProcessed(state.iterations() * std::int64_t(text.size()));
}
BENCHMARK(BM_DecodeAndParseKeywordRanks)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
