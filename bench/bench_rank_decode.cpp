// Reading the largest answer of the backend: 10,000 keyword ranks, each with ten competitor ids and
// five top competitors (about 9 MB of JSON; the size is printed). Decode, camelCase conversion and
// KeywordRank::fromMap, as the rank store loads them (KeywordRankServerService::readRankPage); prints
// the time and the peak memory. The other benchmarks show the parts and the list-of-maps path.
#include "data/keyword_rank.h"
#include "services/server_communication/base_server_service.h"
#include "services/server_communication/keyword_rank_server_service.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// The answer as the backend sends it (snake_case keys), written as text directly so that making
// it does not raise the memory peak the benchmark reports.
QByteArray syntheticAnswer(int ranks)
{
    std::string out = "[";
    out.reserve(std::size_t(ranks) * 1000);
    auto flag = [](bool value) { return value ? "true" : "false"; };
    for (int i = 0; i < ranks; ++i) {
        const std::string app = "0190c1e2-7b3a-7c11-9a3e-" + std::to_string(100000000000 + i % 40);
        const std::string keyword = "keyword " + std::to_string(i);
        if (i > 0) {
            out += ',';
        }
        out += "{\"id\":\"" + app + ":" + keyword + ":us\",\"application_id\":\"" + app + "\",\"keyword\":\"" + keyword
               + "\",\"country\":\"us\",\"rank\":" + std::to_string(i % 250) + ",\"popularity\":" + std::to_string(i % 100)
               + ",\"difficulty\":" + std::to_string((i * 7) % 100) + ",\"relevance\":" + std::to_string((i * 3) % 100)
               + ",\"change\":" + std::to_string((i % 11) - 5) + ",\"checked_at\":\"2026-03-01T08:30:00.123456Z\",\"competitor_app_ids\":[";
        for (int c = 0; c < 10; ++c) {
            out += (c ? ",\"" : "\"") + std::to_string(1400000000 + (i + c) % 5000) + "\"";
        }
        out += "],\"top_competitors\":[";
        for (int c = 0; c < 5; ++c) {
            const std::string id = std::to_string(1400000000 + (i + c) % 5000);
            out += (c ? "," : "") + std::string("{\"app_id\":\"") + id + "\",\"icon_url\":\"https://is1.example/" + id + ".jpg\"}";
        }
        out += "],\"change_24h\":" + std::to_string((i % 5) - 2) + ",\"change_7d\":" + std::to_string((i % 9) - 4)
               + ",\"change_28d\":" + std::to_string((i % 13) - 6) + ",\"is_new_entry_24h\":" + flag(i % 17 == 0)
               + ",\"is_new_entry_7d\":" + flag(i % 19 == 0) + ",\"is_new_entry_28d\":false,\"is_dropped_24h\":false"
               + ",\"is_dropped_7d\":" + flag(i % 23 == 0) + ",\"is_dropped_28d\":false}";
    }
    out += "]";
    return QByteArray::fromStdString(out);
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

void BM_DecodeRankAnswer(benchmark::State &state)
{
    const HttpAnswer answer = answerOf(int(state.range(0)));
    // Resident memory with the answer in hand, before the first decode of the process.
    static const long before = residentKilobytes("VmRSS:");
    std::size_t count = 0;
    for (auto _ : state) {
        const KeywordRankServerService::RankPage page = KeywordRankServerService::readRankPage(answer);
        count = page.ranks.size();
        benchmark::DoNotOptimize(page.ranks.data());
    }
    const long peak = residentKilobytes("VmHWM:");
    state.counters["ranks"] = double(count);
    state.counters["answer_MB"] = double(answer.body.size()) / (1024.0 * 1024.0);
    state.counters["peak_RSS_MB"] = double(peak) / 1024.0;
    state.counters["peak_above_answer_MB"] = double(peak - before) / 1024.0;
}
BENCHMARK(BM_DecodeRankAnswer)->Arg(10000)->MinTime(2.0)->Unit(benchmark::kMillisecond);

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

// The whole list of maps first, then the records from it.
void BM_MapsThenRecords(benchmark::State &state)
{
    const HttpAnswer answer = answerOf(int(state.range(0)));
    for (auto _ : state) {
        const JsonList maps = AnswerReader::handleListResponse(answer);
        std::vector<KeywordRank> ranks;
        ranks.reserve(maps.size());
        for (const Json &map : maps) {
            ranks.push_back(KeywordRank::fromMap(map));
        }
        benchmark::DoNotOptimize(ranks.data());
    }
}
BENCHMARK(BM_MapsThenRecords)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_ParseAndConvert(benchmark::State &state)
{
    const HttpAnswer answer = answerOf(int(state.range(0)));
    for (auto _ : state) {
        const JsonList maps = AnswerReader::handleListResponse(answer);
        benchmark::DoNotOptimize(maps.data());
    }
}
BENCHMARK(BM_ParseAndConvert)->Arg(10000)->Unit(benchmark::kMillisecond);


} // namespace

BENCHMARK_MAIN();
