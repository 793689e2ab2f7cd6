// The keyword CSV import. BM_CsvImport reads the keyword column of a 5 MB, 100,000-row CSV file
// held in memory: decoding, the CSV reader, the de-duplication and the sort. BM_ImportPeakMemory
// reads large files from disk, each in a child process of its own, and gives the child's peak
// resident memory (VmHWM) before and after the reading.
#include "resources/widgets/dialogs/keyword_csv_import.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

using Rule = KeywordCsvImport::Rule;

// Builds the same bytes on every call. Row 10, for example, is the id 10, the keyword "photo
// editor with filters 10", the quoted note and the volume 10, ended by a bare line feed.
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
        // The quoted cell holds a comma and doubled quotes and stands for the text note, "q". A
        // reader that merely split at commas would take the volume from the wrong column.
        bytes += ",\"note, \"\"q\"\"\",";
        bytes += QByteArray::number(i % 1000);
        // Every tenth row ends in a line feed alone and the others in CR LF, so both line endings
        // occur in one file.
        bytes += i % 10 == 0 ? "\n" : "\r\n";
    }
    return bytes;
}

void BM_CsvImport(benchmark::State &state)
{
    const QByteArray bytes = csvFile();
    for (auto _ : state) {
        const KeywordCsvImport::Outcome outcome = KeywordCsvImport::fromBytes(bytes, Rule::keywordColumn);
        benchmark::DoNotOptimize(outcome.keywords.size());
    }
    state.counters["bytes"] = double(bytes.size());
}

// The process's peak resident memory so far, in kB.
long peakKb()
{
    // VmHWM is a high-water mark: it does not fall when memory is freed, so a second file read in
    // the same process would hide behind the first. The result is -1 if the status file cannot be
    // opened or has no such line.
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status) return -1;
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, "VmHWM:", 6) == 0) {
            // strtol skips the blanks after the label and stops at the unit behind the number.
            kb = std::strtol(line + 6, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return kb;
}

// One case of the memory benchmark: the label shown, the rule handed to the child as a word, and
// the function that fills an already opened file.
struct LargeFile {
    const char *name;
    Rule rule;
    std::function<void(QFile &)> write;
};

// Lines made by `line` for 0 to count - 1 after a header.
std::function<void(QFile &)> lines(const char *header, qint64 count, std::function<QByteArray(qint64)> line)
{
    // Captures by copy, because the returned function runs long after the arguments are gone. The
    // header is copied only as a pointer, so it has to be a string literal or live as long.
    return [=](QFile &file) {
        QByteArray block = header;
        for (qint64 i = 0; i < count; ++i) {
            block += line(i);
            // Writes whenever a little over 1 MiB has gathered, so the file is never held whole in
            // memory; the write after the loop takes the remainder.
            if (block.size() > (1 << 20)) {
                file.write(block);
                block.clear();
            }
        }
        file.write(block);
    };
}

// Fills a file to exactly `bytes` bytes, header included. With an 8-byte header and 20,800,000
// bytes asked for, 20,799,992 are left: 19 full blocks of 1,048,576 and a last piece of 877,048.
// The unit must not be empty, since its size is a divisor.
std::function<void(QFile &)> repeated(const char *header, QByteArray unit, qint64 bytes)
{
    return [=](QFile &file) {
        file.write(header);
        const QByteArray block = unit.repeated(int((1 << 20) / unit.size()));
        qint64 left = bytes - qint64(std::strlen(header));
        while (left > 0) {
            const qint64 n = std::min<qint64>(left, block.size());
            file.write(block.constData(), n);
            left -= n;
        }
    };
}

// The position in this list is the benchmark's argument and part of the file name, so the range
// registered for BM_ImportPeakMemory has to match the number of entries.
const QList<LargeFile> &largeFiles()
{
    static const QList<LargeFile> files = {
        {"1.7M lines, 500 distinct", Rule::keywordColumn,
         lines("keyword\n", 1'700'000, [](qint64 i) { return "word " + QByteArray::number(i % 500) + "\n"; })},
        {"1.7M lines, 500 distinct, first column", Rule::firstColumn,
         lines("keyword\n", 1'700'000, [](qint64 i) { return "word " + QByteArray::number(i % 500) + "\n"; })},
        {"1.7M distinct lines", Rule::keywordColumn,
         lines("keyword\n", 1'700'000, [](qint64 i) { return "w" + QByteArray::number(i) + "\n"; })},
        {"20.8 MB of a-lines", Rule::keywordColumn, repeated("keyword\n", "a\n", 20'800'000)},
        {"20.9 MB of commas", Rule::keywordColumn, repeated("", ",", 20'900'000)},
        {"10,000 keywords of 100 chars to 20 MB", Rule::keywordColumn,
         lines("keyword\n", 200'000,
               [](qint64 i) { return QByteArray::number(i % 10'000).rightJustified(100, 'k') + "\n"; })},
        {"one 20 MB cell", Rule::firstColumn, repeated("h\n", "a", 20'000'000)},
    };
    return files;
}

// Created at the first call and removed with its files when the process ends.
QTemporaryDir &fileFolder()
{
    static QTemporaryDir dir;
    return dir;
}

// Writes the file only if it is not there yet, so a repeated run of the same case reuses it.
QString pathOf(int index)
{
    const QString path = fileFolder().filePath(QStringLiteral("file%1.csv").arg(index));
    if (!QFile::exists(path)) {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        largeFiles().at(index).write(file);
    }
    return path;
}

void BM_ImportPeakMemory(benchmark::State &state)
{
    const int index = int(state.range(0));
    const LargeFile &large = largeFiles().at(index);
    const QString path = pathOf(index);
    QStringList result;
    for (auto _ : state) {
        QProcess child;
        // The program starts itself again; main() recognises the four arguments and reads the file
        // instead of running benchmarks. applicationFilePath() needs the application object that
        // main() creates first.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--read-file"), path, large.rule == Rule::firstColumn ? "first" : "keyword"});
        child.waitForFinished(-1);
        result = QString::fromLatin1(child.readAllStandardOutput()).split(u' ');
    }
    // The child prints four values separated by spaces. Fewer pieces mean that it failed to start
    // or ended before printing.
    if (result.size() < 4) {
        state.SkipWithError("the child gave no result");
        return;
    }
    state.SetLabel(QStringLiteral("%1: %2").arg(large.name, result.at(3).trimmed()).toStdString());
    state.counters["file_MB"] = double(QFile(path).size()) / 1e6;
    state.counters["peak_MB"] = result.at(1).toDouble() / 1024;
    // The growth of the peak during the import, without what the process already used at its
    // start.
    state.counters["reading_MB"] = (result.at(1).toDouble() - result.at(0).toDouble()) / 1024;
    state.counters["keywords"] = result.at(2).toDouble();
}

// In the child: reads one file and prints the peak memory before and after, the keywords found
// and the error key ("-" for none).
int readFile(const QString &path, Rule rule)
{
    // Has to be read before the import. The second reading, in the printf call, comes while the
    // outcome is still alive.
    const long before = peakKb();
    const KeywordCsvImport::Outcome outcome = KeywordCsvImport::fromFile(path, rule);
    std::printf("%ld %ld %lld %s\n", before, peakKb(), static_cast<long long>(outcome.keywords.size()),
                outcome.errorKey.isEmpty() ? "-" : qPrintable(outcome.errorKey));
    return 0;
}

} // namespace

BENCHMARK(BM_CsvImport)->Unit(benchmark::kMillisecond);
// The work happens in the child, so real time is used: the parent's own CPU time would leave it
// out.
BENCHMARK(BM_ImportPeakMemory)->DenseRange(0, 6)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // Handled before any application object or benchmark setup, which keeps the child's starting
    // memory low.
    if (argc == 4 && std::strcmp(argv[1], "--read-file") == 0) {
        return readFile(QString::fromLocal8Bit(argv[2]), std::strcmp(argv[3], "first") == 0 ? Rule::firstColumn : Rule::keywordColumn);
    }
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
