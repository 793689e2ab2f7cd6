// Reading the keyword column of a 5 MB, 100,000-row CSV file: decoding, the CSV reader, the
// de-duplication and the sort of the keyword import.
#include "resources/widgets/dialogs/keyword_csv_import.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray csvFile()
{
    QByteArray bytes;
    bytes.reserve(5'300'000);
    bytes += "id,keyword,notes,volume\r\n";
    for (int i = 0; i < 100000; ++i) {
        // About a third of the keywords repeat an earlier one in another letter case.
        const int k = i % 3 == 0 ? i / 3 : i;
        bytes += QByteArray::number(i);
        bytes += ",";
        bytes += (i % 2 ? "Photo Editor With Filters " : "photo editor with filters ") + QByteArray::number(k);
        bytes += ",\"note, \"\"q\"\"\",";
        bytes += QByteArray::number(i % 1000);
        bytes += i % 10 == 0 ? "\n" : "\r\n";
    }
    return bytes;
}

void BM_CsvImport(benchmark::State &state)
{
    const QByteArray bytes = csvFile();
    for (auto _ : state) {
        const KeywordCsvImport::Outcome outcome = KeywordCsvImport::fromBytes(bytes);
        benchmark::DoNotOptimize(outcome.keywords.size());
    }
    state.counters["bytes"] = double(bytes.size());
}

} // namespace

BENCHMARK(BM_CsvImport)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
