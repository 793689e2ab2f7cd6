// The queue of background writes: recording a write (one committed row), sending 10,000 writes
// through the queue against the stand-in backend beside the same 10,000 sent straight through
// the endpoint class, and opening an empty queue at start-up.
#include "backend/standin_backend.h"
#include "services/portfolio/sync_queue.h"
#include "services/portfolio/sync_writes.h"
#include "services/server_communication/folder_server_service.h"
#include "services/server_communication/team_server_service.h"
#include "support/await.h"
#include "support/backend_fakes.h"
#include "support/fake_id_token.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>

#include <memory>

namespace {

constexpr int kWrites = 10000;

struct Backend {
    standin::StandinBackend server;
    testkit::FakeAuthTokenProvider session;
    std::unique_ptr<FolderServerService> folders;

    Backend()
    {
        if (!server.listen()) throw std::runtime_error("the stand-in backend does not listen");
        session.token = QString::fromLatin1(testkit::fakeIdToken(QStringLiteral("user-1"), QStringLiteral("u1@example.com")));
        folders = std::make_unique<FolderServerService>(&session);
        folders->setBaseUrl(server.origin());
        newTeam();
    }
    // A team without folders: every run starts from the same backend state.
    void newTeam()
    {
        TeamServerService teams(&session);
        teams.setBaseUrl(server.origin());
        session.teamId = testkit::await(teams.create(Json{{"name", "Bench"}}));
    }
};

Backend &backend()
{
    static Backend instance;
    return instance;
}

Json folder(int i)
{
    return Json{{"id", "f" + std::to_string(i)}, {"name", "Folder " + std::to_string(i)}, {"category", "myApps"},
                {"sortOrder", i}, {"isExpanded", true}};
}

std::unique_ptr<SyncQueue> openQueue(const QString &path)
{
    Backend &b = backend();
    return std::make_unique<SyncQueue>(std::make_unique<SyncQueueStore>(path),
                                       std::make_shared<BackendSyncSender>(*b.folders, &b.session), &b.session);
}

void runUntil(const std::function<bool()> &done)
{
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// A sender that answers at once: what is left is the queue's own work per write.
class InstantSender final : public SyncWriteSender {
public:
    QCoro::Task<Json> send(const StoredWrite &) override { co_return Json::object(); }
    bool repeatable(const QString &) const override { return true; }
    QCoro::Task<std::optional<Json>> findApplied(const StoredWrite &) override { co_return std::nullopt; }
};

// The queue's overhead: 10,000 writes recorded, dispatched and removed, with no network.
void BM_QueueOverhead(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        auto queue = std::make_unique<SyncQueue>(std::make_unique<SyncQueueStore>(dir.filePath(QStringLiteral("q.sqlite"))),
                                                 std::make_shared<InstantSender>(), &backend().session);
        state.ResumeTiming();
        for (int i = 0; i < kWrites; ++i) queue->enqueue(sync_writes::folderSave(folder(i)));
        runUntil([&] { return queue->pendingCount() == 0; });
        state.PauseTiming();
        queue.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kWrites);
}
BENCHMARK(BM_QueueOverhead)->Unit(benchmark::kMillisecond)->Iterations(3);

// Recording alone: the row committed to the database (the queue holds its sending).
void BM_RecordWrite(benchmark::State &state)
{
    QTemporaryDir dir;
    auto queue = openQueue(dir.filePath(QStringLiteral("q.sqlite")));
    queue->maySend = [] { return false; };
    int i = 0;
    for (auto _ : state) {
        queue->enqueue(sync_writes::folderSave(folder(i++)));
        queue->waitForDisk(); // committed on the queue's own thread
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RecordWrite)->Unit(benchmark::kMicrosecond);

// 10,000 folder saves straight through the endpoint, 8 in flight as the queue allows.
void BM_SendDirect(benchmark::State &state)
{
    Backend &b = backend();
    for (auto _ : state) {
        state.PauseTiming();
        b.newTeam();
        state.ResumeTiming();
        int next = 0;
        int done = 0;
        int inFlight = 0;
        std::function<void()> start = [&] {
            while (inFlight < 8 && next < kWrites) {
                ++inFlight;
                [](FolderServerService *ep, Json map, int &flight, int &finished) -> QCoro::Task<void> {
                    auto call = ep->save(std::move(map));
                    co_await std::move(call);
                    --flight;
                    ++finished;
                }(b.folders.get(), folder(next++), inFlight, done);
            }
        };
        while (done < kWrites) {
            start();
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
    }
    state.SetItemsProcessed(state.iterations() * kWrites);
}
BENCHMARK(BM_SendDirect)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same 10,000 saves recorded in the queue and sent by it, until the queue is empty.
void BM_SendQueued(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        backend().newTeam();
        state.ResumeTiming();
        QTemporaryDir dir;
        auto queue = openQueue(dir.filePath(QStringLiteral("q.sqlite")));
        for (int i = 0; i < kWrites; ++i) queue->enqueue(sync_writes::folderSave(folder(i)));
        runUntil([&] { return queue->pendingCount() == 0; });
        if (qEnvironmentVariableIsSet("BENCH_DEBUG")) {
            QMap<int, int> statuses;
            for (const auto &r : backend().server.requestLog()) statuses[r.status]++;
            qWarning() << "statuses" << statuses;
            backend().server.clearRequestLog();
        }
    }
    state.SetItemsProcessed(state.iterations() * kWrites);
}
BENCHMARK(BM_SendQueued)->Unit(benchmark::kMillisecond)->Iterations(3);

// Start-up with nothing queued: open the user's database and flush.
void BM_StartupEmptyQueue(benchmark::State &state)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("q.sqlite"));
    openQueue(path).reset(); // the file exists, as after an earlier run
    for (auto _ : state) {
        auto queue = openQueue(path);
        testkit::await(queue->flush());
    }
}
BENCHMARK(BM_StartupEmptyQueue)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    backend();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
