// Reading a 2 MB Google Play search page from its UTF-8 bytes: finding and decoding its data
// blocks, then reading the first search page from them; and pages made to slow a block scan down.
//
//   bench_play_parse --write-page FILE   writes the generated page (UTF-8) to FILE and exits
//   bench_play_parse --page FILE [...]   runs the benchmarks on the page in FILE instead
// (bench/compare_play_parser uses both to time another parser on the very same page).

#include "services/stores/play_store/play_page_blocks.h"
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

std::optional<QByteArray> pageFromFile;

// The page as it comes over the wire.
const QByteArray &page()
{
    static const QByteArray bytes =
        pageFromFile ? *pageFromFile : testkit::play::largeSearchPage(kHits, kPageBytes).toUtf8();
    return bytes;
}

void setCounters(benchmark::State &state, qsizetype bytes = page().size())
{
    state.counters["page_bytes"] = double(bytes);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}

void BM_DataBlocks(benchmark::State &state)
{
    const QByteArray &text = page();
    std::size_t found = 0;
    for (auto _ : state) {
        Json blocks = PlayStoreService::parseScriptData(text);
        found = blocks.size();
        benchmark::DoNotOptimize(blocks);
    }
    setCounters(state);
    state.counters["blocks"] = double(found);
}

// Every data block decoded into the reader's documents (the values the readers walk), not into Json.
void BM_DataBlockDocuments(benchmark::State &state)
{
    const QByteArray &text = page();
    std::size_t found = 0;
    for (auto _ : state) {
        const PlayPageBlocks blocks(std::string_view(text.constData(), std::size_t(text.size())));
        std::vector<PlayPageBlocks::Data> every = blocks.decodeEvery(play_json::Decoder::ofThisThread());
        found = every.size();
        benchmark::DoNotOptimize(every);
    }
    setCounters(state);
    state.counters["blocks"] = double(found);
}

// The scan alone: every block's place and key, nothing decoded.
void BM_BlockScan(benchmark::State &state)
{
    const QByteArray &text = page();
    for (auto _ : state) {
        PlayPageBlocks blocks(std::string_view(text.constData(), std::size_t(text.size())));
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

// What a search does with its first page: find every block, read "ds:4" (building only the parts
// the search reads) and read the hits.
void BM_SearchBlockAndFirstSearchPage(benchmark::State &state)
{
    const QByteArray &text = page();
    for (auto _ : state) {
        PlaySearchPage result = PlayStoreService::parseSearchFirstPage(QByteArrayView(text));
        if (result.results.size() != kHits + 1) {
            state.SkipWithError("the page did not give every hit");
            break;
        }
        benchmark::DoNotOptimize(result);
    }
    setCounters(state);
}

// The same with "ds:4" decoded whole.
void BM_WholeSearchBlockAndFirstSearchPage(benchmark::State &state)
{
    const QByteArray &text = page();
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
    const QByteArray &text = page();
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

// The same from the page already decoded as text.
void BM_SearchBlockFromText(benchmark::State &state)
{
    const QString text = QString::fromUtf8(page());
    const QStringList keys{QStringLiteral("ds:4")};
    for (auto _ : state) {
        PlaySearchPage result = PlayStoreService::parseSearchFirstPage(PlayStoreService::parseScriptData(text, keys));
        benchmark::DoNotOptimize(result);
    }
    setCounters(state);
}

// A block whose script line says "ds:" over and over without a closing quote, then the real key
// on the next line: the search path's read of a page of range(0) bytes.
void BM_UnquotedKeys(benchmark::State &state)
{
    const QByteArray text = testkit::play::repeatedBlockPage(
        "ds:", state.range(0), "\nkey: 'ds:4', hash: '1', data:[4], sideChannel: {}});");
    const QStringList keys{QStringLiteral("ds:4")};
    for (auto _ : state) {
        Json blocks = PlayStoreService::parseScriptData(text, keys);
        if (!blocks.contains("ds:4")) {
            state.SkipWithError("the block was not read");
            break;
        }
        benchmark::DoNotOptimize(blocks);
    }
    setCounters(state, text.size());
}

} // namespace

BENCHMARK(BM_DataBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataBlockDocuments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlockScan)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FirstSearchPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DataBlocksAndFirstSearchPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchBlockAndFirstSearchPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeSearchBlockAndFirstSearchPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchBlockFromText)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnquotedKeys)->Arg(1 << 20)->Arg(2 << 20)->Unit(benchmark::kMillisecond);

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
        pageFromFile = file.readAll();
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
