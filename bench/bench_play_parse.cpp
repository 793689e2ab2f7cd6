// Reading a 2 MB Google Play search page: finding and decoding its data blocks, then reading the
// first search page from them.
//
//   bench_play_parse --write-page FILE   writes the generated page (UTF-8) to FILE and exits
//   bench_play_parse --page FILE [...]   runs the benchmarks on the page in FILE instead
// (bench/compare_play_parser uses both to time another parser on the very same page).

#include "services/stores/play_store/play_store_service.h"
#include "support/play_fixtures.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr qsizetype kPageBytes = 2 * 1024 * 1024;
constexpr int kHits = 60;

std::optional<QString> pageFromFile;

const QString &page()
{
    static const QString text =
        pageFromFile ? *pageFromFile : testkit::play::largeSearchPage(kHits, kPageBytes);
    return text;
}

void setCounters(benchmark::State &state)
{
    static const qsizetype bytes = page().toUtf8().size();
    state.counters["page_bytes"] = double(bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_DataBlocks(benchmark::State &state)
{
    const QString &text = page();
    std::size_t found = 0;
    for (auto _ : state) {
        Json blocks = PlayStoreService::parseScriptData(text);
        found = blocks.size();
        benchmark::DoNotOptimize(blocks);
    }
    setCounters(state);
    state.counters["blocks"] = double(found);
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
    const QString &text = page();
    const QStringList keys{QStringLiteral("ds:4")};
    for (auto _ : state) {
        PlaySearchPage result = PlayStoreService::parseSearchFirstPage(PlayStoreService::parseScriptData(text, keys));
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
    const QString &text = page();
    for (auto _ : state) {
        PlaySearchPage result = PlayStoreService::parseSearchFirstPage(PlayStoreService::parseScriptData(text));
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

namespace {

// Takes "--write-page FILE" and "--page FILE" out of the arguments. Returns an exit status when
// the program is done (the page written, or an error), none to go on with the benchmarks.
std::optional<int> takePageOptions(int &argc, char **argv)
{
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const bool write = std::strcmp(argv[i], "--write-page") == 0;
        const bool read = std::strcmp(argv[i], "--page") == 0;
        if (!write && !read) {
            argv[kept++] = argv[i];
            continue;
        }
        if (i + 1 >= argc) {
            std::fprintf(stderr, "%s needs a file name\n", argv[i]);
            return 2;
        }
        QFile file(QString::fromLocal8Bit(argv[++i]));
        if (write) {
            const QByteArray utf8 = testkit::play::largeSearchPage(kHits, kPageBytes).toUtf8();
            if (!file.open(QIODevice::WriteOnly) || file.write(utf8) != utf8.size()) {
                std::fprintf(stderr, "cannot write %s\n", argv[i]);
                return 1;
            }
            return 0;
        }
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        pageFromFile = QString::fromUtf8(file.readAll());
    }
    argc = kept;
    argv[argc] = nullptr;
    return std::nullopt;
}

} // namespace

int main(int argc, char **argv)
{
    if (const auto status = takePageOptions(argc, argv)) {
        return *status;
    }
    page(); // generated (or read) before any benchmark starts
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
