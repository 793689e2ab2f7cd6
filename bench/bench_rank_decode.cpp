// Reading the largest answer of the backend: 10,000 keyword ranks with their competitors (about
// 6 MB of JSON). Decode, camelCase conversion and KeywordRank::fromMap, as the rank store loads them.
#include "data/keyword_rank.h"
#include "services/server_communication/base_server_service.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The answer as the backend sends it (snake_case keys).
QByteArray syntheticAnswer(int ranks)
{
    Json list = Json::array();
    for (int i = 0; i < ranks; ++i) {
        const std::string app = "app-" + std::to_string(i % 40);
        const std::string keyword = "keyword number " + std::to_string(i);
        Json rank = Json::object();
        rank["id"] = app + ":" + keyword + ":us";
        rank["application_id"] = app;
        rank["keyword"] = keyword;
        rank["country"] = "us";
        rank["rank"] = i % 250;
        rank["popularity"] = i % 100;
        rank["difficulty"] = (i * 7) % 100;
        rank["relevance"] = (i * 3) % 100;
        rank["change"] = (i % 11) - 5;
        rank["checked_at"] = "2026-03-01T08:30:00.123456Z";
        Json ids = Json::array();
        for (int c = 0; c < 10; ++c) {
            ids.push_back(std::to_string(1400000000 + (i + c) % 5000));
        }
        rank["competitor_app_ids"] = ids;
        Json top = Json::array();
        for (int c = 0; c < 5; ++c) {
            const std::string id = std::to_string(1400000000 + (i + c) % 5000);
            top.push_back(Json{{"app_id", id},
                               {"app_name", "Rival " + std::to_string((i + c) % 5000)},
                               {"icon_url", "https://is1.example.com/" + id + ".png"}});
        }
        rank["top_competitors"] = top;
        rank["change_24h"] = (i % 5) - 2;
        rank["change_7d"] = (i % 9) - 4;
        rank["change_28d"] = (i % 13) - 6;
        rank["is_new_entry_24h"] = i % 17 == 0;
        rank["is_new_entry_7d"] = i % 19 == 0;
        rank["is_new_entry_28d"] = false;
        rank["is_dropped_24h"] = false;
        rank["is_dropped_7d"] = i % 23 == 0;
        rank["is_dropped_28d"] = false;
        list.push_back(std::move(rank));
    }
    return QByteArray::fromStdString(list.dump());
}

long residentKilobytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(std::string(field).size()));
        }
    }
    return -1;
}

HttpAnswer answerOf(int ranks)
{
    HttpAnswer answer;
    answer.statusCode = 200;
    answer.contentType = "application/json";
    answer.method = QStringLiteral("GET");
    answer.path = QStringLiteral("/api/v1/keyword-ranks");
    answer.body = syntheticAnswer(ranks);
    return answer;
}

// The parts on their own, to see where the time goes.
void BM_ParseOnly(benchmark::State &state)
{
    const HttpAnswer answer = answerOf(int(state.range(0)));
    for (auto _ : state) {
        Json value = Json::parse(answer.body.constBegin(), answer.body.constEnd());
        benchmark::DoNotOptimize(value.size());
    }
}
BENCHMARK(BM_ParseOnly)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ParseAndConvert(benchmark::State &state)
{
    const HttpAnswer answer = answerOf(int(state.range(0)));
    for (auto _ : state) {
        const JsonList maps = BaseServerService::handleListResponse(answer);
        benchmark::DoNotOptimize(maps.data());
    }
}
BENCHMARK(BM_ParseAndConvert)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DecodeRankAnswer(benchmark::State &state)
{
    const HttpAnswer answer = answerOf(int(state.range(0)));
    const long before = residentKilobytes("VmRSS:");
    std::size_t count = 0;
    for (auto _ : state) {
        const JsonList maps = BaseServerService::handleListResponse(answer);
        std::vector<KeywordRank> ranks;
        ranks.reserve(maps.size());
        for (const Json &map : maps) {
            ranks.push_back(KeywordRank::fromMap(map));
        }
        count = ranks.size();
        benchmark::DoNotOptimize(ranks.data());
    }
    const long peak = residentKilobytes("VmHWM:");
    state.counters["ranks"] = double(count);
    state.counters["answer_MB"] = double(answer.body.size()) / (1024.0 * 1024.0);
    state.counters["peak_RSS_MB"] = double(peak) / 1024.0;
    state.counters["peak_above_start_MB"] = double(peak - before) / 1024.0;
}
BENCHMARK(BM_DecodeRankAnswer)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
