// A keyword discovery of 1,200 candidates receiving 10,000 engine events: the run state, the
// table model's row updates and the backend posts (to a no-op) for every event.
#include "resources/widgets/dialogs/dialog_services.h"
#include "resources/widgets/dialogs/discovery_run.h"
#include "resources/widgets/dialogs/discovery_view.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace {

constexpr int kItems = 1200;
constexpr int kEvents = 10000;

// Each step adds three events for one keyword: waiting, fetching, then the result. The keywords
// start again after 1,200 steps, so candidates that already have a result receive further events.
// Needs at least kItems keywords, as the index runs up to kItems - 1.
std::vector<DiscoverEvent> events(const QStringList &keywords)
{
    std::vector<DiscoverEvent> out;
    out.reserve(kEvents);
    for (int i = 0; out.size() < std::size_t(kEvents); ++i) {
        const QString &keyword = keywords.at(i % kItems);
        const int worker = i % 4;
        DiscoverEvent waiting;
        waiting.keyword = keyword;
        waiting.isStatus = true;
        waiting.isWaiting = true;
        waiting.workerIndex = worker;
        out.push_back(waiting);
        // Copied from the waiting event, so it remains a status event of the same keyword and
        // worker.
        DiscoverEvent fetching = waiting;
        fetching.isWaiting = false;
        out.push_back(fetching);
        DiscoverEvent result;
        result.keyword = keyword;
        result.workerIndex = worker;
        DiscoveredKeyword found;
        found.keyword = keyword;
        found.country = QStringLiteral("us");
        // Every seventh step reports rank 0; step 8 reports 8, for instance.
        found.rank = i % 7 == 0 ? 0 : i % 200;
        found.popularity = i % 100;
        found.difficulty = (i * 3) % 95;
        found.ids = {QStringLiteral("1"), QStringLiteral("2")};
        result.result = found;
        out.push_back(result);
    }
    // The size is tested only between steps, so 3,334 steps leave 10,002 events. Cutting to 10,000
    // keeps just the waiting event of the last step.
    out.resize(kEvents);
    return out;
}

void BM_DiscoveryEvents(benchmark::State &state)
{
    int argc = 0;
    static QCoreApplication app(argc, nullptr);
    DialogServices services;
    std::shared_ptr<EventStream<DiscoverEvent>> stream;
    // Stands in for the engine: it creates the stream and keeps a second handle to it, through
    // which the loop below sends its events.
    services.discover = [&stream](QString, QStringList, QString, StorePlatform, AsoService::PoolOptions,
                                  PauseController *) {
        stream = EventStream<DiscoverEvent>::create();
        return stream;
    };
    services.workerCount = [] { return 4; };
    services.keywordPauseSeconds = [] { return 8; };
    services.maxRetries = [] { return 2; };
    services.workerStaggerSeconds = [] { return 3; };
    services.postDiscoveryResult = [](QString, QString, int, int, StorePlatform, QStringList) {};
    DialogServices::setCurrent(services);
    QStringList keywords;
    for (int i = 0; i < kItems; ++i) {
        keywords << QStringLiteral("keyword %1").arg(i);
    }
    // Prepared once, so building the events is not part of the measured time.
    const std::vector<DiscoverEvent> feed = events(keywords);
    for (auto _ : state) {
        // Each iteration gets an unused run and model, set up while the clock is stopped;
        // otherwise later iterations would start with the results of earlier ones.
        state.PauseTiming();
        KeywordDiscoveryDialog::Arguments arguments;
        arguments.storeAppId = QStringLiteral("284882215");
        arguments.countries = {QStringLiteral("us")};
        arguments.bulkKeywords = keywords;
        DiscoveryRun run(arguments);
        DiscoveryTableModel model(&run);
        int rowUpdates = 0;
        // Listens as a view would and counts the change signals, so the model's notifications have
        // a receiver.
        QObject::connect(&model, &QAbstractItemModel::dataChanged, [&rowUpdates] { ++rowUpdates; });
        // Has to come before the feed: the events go into the stream that discover creates for
        // this run.
        run.start();
        state.ResumeTiming();
        for (const DiscoverEvent &event : feed) {
            stream->add(event);
        }
        benchmark::DoNotOptimize(run.doneCount());
        benchmark::DoNotOptimize(rowUpdates);
    }
    state.counters["events"] = kEvents;
}

} // namespace

BENCHMARK(BM_DiscoveryEvents)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
