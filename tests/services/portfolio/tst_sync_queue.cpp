// The durable queue of background writes against a scripted backend: order per record, what
// each kind of failure does (in virtual time), the sign-in wait, the check of a write whose
// outcome is unknown, and a process killed right after a write was recorded.
#include "services/portfolio/sync_queue.h"
#include "services/portfolio/sync_writes.h"
#include "services/server_communication/folder_server_service.h"
#include "support/backend_fakes.h"
#include "support/closed_port.h"
#include "support/program_run.h"
#include "support/scripted_http_server.h"
#include "support/virtual_clock.h"
#include "utils/app_run.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <memory>
#include <mutex>

using namespace testkit;

namespace {

void spin(std::chrono::milliseconds span = std::chrono::milliseconds(50))
{
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds limit = std::chrono::seconds(5))
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) loop.quit();
    });
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    poll.start(2);
    if (!done()) loop.exec();
    return done();
}

Json folderMap(const char *id, const char *name)
{
    return Json{{"id", id}, {"name", name}, {"category", "myApps"}, {"sortOrder", 1}, {"isExpanded", true}};
}

QStringList described(const QList<RecordedRequest> &requests)
{
    QStringList out;
    for (const RecordedRequest &r : requests) out << QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path;
    return out;
}

// A queue over a database in `dir`, sending to `url` with the session's token and team "t1".
struct QueueRig {
    FakeAuthTokenProvider session;
    FolderServerService prototype{&session};
    std::unique_ptr<SyncQueue> queue;
    QStringList dropped;

    QueueRig(const QString &databasePath, const QString &url)
    {
        session.token = QStringLiteral("tok");
        session.teamId = QStringLiteral("t1");
        prototype.setBaseUrl(url);
        prototype.maxAttempts = 1;
        open(databasePath);
    }
    void open(const QString &databasePath)
    {
        queue.reset();
        queue = std::make_unique<SyncQueue>(std::make_unique<SyncQueueStore>(databasePath),
                                            std::make_shared<BackendSyncSender>(prototype, &session), &session);
        queue->onFinalFailure = [this](const StoredWrite &write, const QString &text) {
            dropped << write.kind + QStringLiteral(": ") + text;
        };
    }
};

// The disk under a queue's file: while `full` is set nothing more is written to it, and while
// `slow` is held a new record waits for it.
struct TestDisk {
    std::atomic<bool> full{false};
    std::timed_mutex slow;
    std::atomic<QThread *> writer{nullptr}; // the thread that recorded the last write
};

class FillingStore : public SyncQueueStore {
public:
    FillingStore(const QString &path, std::shared_ptr<TestDisk> disk) : SyncQueueStore(path), m_disk(std::move(disk)) {}
    qint64 append(const QString &kind, const QString &recordKey, const QString &teamId, const Json &payload,
                  std::int64_t createdMicros) override
    {
        m_disk->writer = QThread::currentThread();
        if (!m_disk->slow.try_lock_for(std::chrono::seconds(10))) throw SyncQueueStoreError("the disk does not answer");
        m_disk->slow.unlock();
        failIfFull();
        return SyncQueueStore::append(kind, recordKey, teamId, payload, createdMicros);
    }
    void setAttempt(qint64 seq, int attempts, bool maySent) override
    {
        failIfFull();
        SyncQueueStore::setAttempt(seq, attempts, maySent);
    }
    void remove(const std::vector<qint64> &seqs) override
    {
        failIfFull();
        SyncQueueStore::remove(seqs);
    }

private:
    void failIfFull() const
    {
        if (m_disk->full) throw SyncQueueStoreError("database or disk is full");
    }
    std::shared_ptr<TestDisk> m_disk;
};

int runQuitHelper(int argc, char **argv)
{
    // tst_sync_queue --quit-with-writes-out <database> <backend address>: closes the application
    // while writes wait for their answers, the queue closing with it as in the application.
    QCoreApplication app(argc, argv);
    // Goes with the application's closing (below), as the application's queue does.
    auto *rig = new QueueRig(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    for (const char *id : {"f1", "f2", "f3", "f4"}) rig->queue->enqueue(sync_writes::folderDelete(QString::fromLatin1(id)));
    rig->queue->enqueue(sync_writes::trackedAdd(QStringLiteral("t1"), QStringLiteral("a1"), QStringLiteral("kw"),
                                                QStringLiteral("us")));
    QTimer::singleShot(300, &app, [rig] {
        // Registered after the requests went out, so after their network manager's closing.
        app_run::atClose([rig] { delete rig; });
        QCoreApplication::quit();
    });
    return app.exec();
}

int runHelper(int argc, char **argv)
{
    // tst_sync_queue --record-then-die <database> <backend address>: records one folder save
    // and is killed before the event loop could send it.
    QCoreApplication app(argc, argv);
    QueueRig rig(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    rig.queue->enqueue(sync_writes::folderSave(folderMap("f9", "Recorded")));
    rig.queue->waitForDisk();
    std::raise(SIGKILL);
    return 0;
}

} // namespace

class TestSyncQueue : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ScriptedHttpServer> server;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<ScopedTimeSource> scoped;
    std::unique_ptr<QueueRig> rig;

    // Whether the queue waits for a retry due after `wait` from now (the next deadline).
    bool retryDue(std::chrono::milliseconds wait)
    {
        return spinUntil([&] { return clock->nextDeadline() == clock->monotonicMillis() + wait.count(); });
    }
    QString databasePath() const { return dir->filePath(QStringLiteral("user/queue.sqlite")); }
    void connect(const QString &url) { rig = std::make_unique<QueueRig>(databasePath(), url); }
    // The rig's queue, over a file on a disk the test controls.
    std::shared_ptr<TestDisk> useTestDisk()
    {
        auto disk = std::make_shared<TestDisk>();
        rig->queue.reset();
        rig->queue = std::make_unique<SyncQueue>(std::make_unique<FillingStore>(databasePath(), disk),
                                                 std::make_shared<BackendSyncSender>(rig->prototype, &rig->session),
                                                 &rig->session);
        rig->queue->onFinalFailure = [this](const StoredWrite &write, const QString &text) {
            rig->dropped << write.kind + QStringLiteral(": ") + text;
        };
        return disk;
    }
    std::size_t storedCount() const
    {
        spin(std::chrono::milliseconds(10)); // answered rows are removed from the event loop
        if (rig && rig->queue) rig->queue->waitForDisk();
        SyncQueueStore store(databasePath());
        return store.loadAll().size();
    }

private slots:
    void init()
    {
        dir = std::make_unique<QTemporaryDir>();
        server = std::make_unique<ScriptedHttpServer>();
        server->setDefault(ScriptedResponse::json(200, "{}"));
        clock = std::make_unique<VirtualClock>();
        scoped = std::make_unique<ScopedTimeSource>(*clock);
        connect(server->baseUrl().toString());
    }

    void cleanup()
    {
        rig.reset();
        // Waits the queue left sleeping (a retry, the stall check) run out against the gone queue:
        // sleepers dropped with the virtual clock are coroutine frames never freed.
        clock->runOutSleepers();
        scoped.reset();
        clock.reset();
        server.reset();
        dir.reset();
    }

    // A delete waits for the save of the same record, whose answer is slow; a write of another
    // record does not wait for either.
    void writesOfOneRecordGoOutInOrder()
    {
        server->route("POST", QStringLiteral("/api/v1/folders"),
                      ScriptedResponse::json(200, "{}").delayed(std::chrono::milliseconds(300)));
        rig->queue->enqueue(sync_writes::folderSave(folderMap("f1", "One")));
        rig->queue->enqueue(sync_writes::folderDelete(QStringLiteral("f1")));
        rig->queue->enqueue(sync_writes::versionDelete(QStringLiteral("v1")));
        QVERIFY(server->waitForRequests(2));
        // The save is still unanswered: the other record's delete went out beside it.
        QStringList first = described(server->requests());
        first.sort();
        QCOMPARE(first, (QStringList{"DELETE /api/v1/app-versions/v1", "POST /api/v1/folders"}));
        QVERIFY(spinUntil([&] { return rig->queue->pendingCount() == 0; }));
        QCOMPARE(described(server->requests()).last(), QStringLiteral("DELETE /api/v1/folders/f1"));
        QCOMPARE(server->requestCount(), 3);
        // Recorded with the team of the moment, sent with the endpoint's own body and header.
        RecordedRequest save;
        for (const RecordedRequest &r : server->requests()) {
            if (r.method == "POST") save = r;
        }
        QCOMPARE(save.header("X-Team-Id"), QByteArray("t1"));
        QCOMPARE(save.body, QByteArray(R"({"id":"f1","name":"One","category":"myApps","sort_order":1,"is_expanded":true})"));
        QCOMPARE(storedCount(), std::size_t(0));
        QVERIFY(rig->dropped.isEmpty());
    }

    // The team header is the team that was active when the write was made.
    void writeKeepsItsTeamAfterASwitch()
    {
        server->setDefault(ScriptedResponse::withStatus(503));
        rig->queue->enqueue(sync_writes::folderDelete(QStringLiteral("f1")));
        QVERIFY(server->waitForRequests(1));
        QVERIFY(retryDue(rig->queue->firstRetryWait));
        rig->session.teamId = QStringLiteral("t2");
        server->setDefault(ScriptedResponse::json(200, "{}"));
        clock->advance(rig->queue->firstRetryWait);
        QVERIFY(server->waitForRequests(2));
        QCOMPARE(server->lastRequest().header("X-Team-Id"), QByteArray("t1"));
    }

    // A write made while no team is active is kept like any other (as "no team"), without a
    // word about the disk, and goes out without a team header.
    void writeWithoutATeamIsKept()
    {
        rig->session.teamId.reset();
        QSignalSpy told(rig->queue.get(), &SyncQueue::storageFailed);
        bool online = false;
        rig->queue->maySend = [&] { return online; };
        rig->queue->enqueue(sync_writes::folderSave(folderMap("f1", "One")));
        rig->queue->waitForDisk();
        spin();
        QVERIFY(told.isEmpty());
        rig.reset();
        {
            SyncQueueStore store(databasePath());
            const std::vector<StoredWrite> stored = store.loadAll();
            QCOMPARE(stored.size(), std::size_t(1));
            QVERIFY(stored.front().teamId.isEmpty());
        }
        connect(server->baseUrl().toString());
        rig->session.teamId.reset();
        QVERIFY(spinUntil([&] { return rig->queue->pendingCount() == 0; }));
        QCOMPARE(described(server->requests()), QStringList{"POST /api/v1/folders"});
        QVERIFY(server->lastRequest().header("X-Team-Id").isEmpty());
    }

    void finalClientErrorDropsTheWriteAndTellsOnce_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("400") << 400;
        QTest::newRow("403") << 403;
        QTest::newRow("404 of a save") << 404;
        QTest::newRow("422") << 422;
    }
    void finalClientErrorDropsTheWriteAndTellsOnce()
    {
        QFETCH(int, status);
        server->setDefault(ScriptedResponse::json(status, R"({"message":"no good"})"));
        rig->queue->enqueue(sync_writes::folderSave(folderMap("f1", "One")));
        QVERIFY(spinUntil([&] { return rig->queue->pendingCount() == 0; }));
        clock->advance(std::chrono::minutes(30));
        spin();
        QCOMPARE(server->requestCount(), 1);
        QCOMPARE(rig->dropped.size(), 1);
        QVERIFY2(rig->dropped.first().startsWith(QStringLiteral("folder.save: ")), qPrintable(rig->dropped.first()));
        QVERIFY(rig->dropped.first().contains(QStringLiteral("no good")));
        QCOMPARE(storedCount(), std::size_t(0));
    }

    void transientFailureRetriesWithGrowingWaits_data()
    {
        QTest::addColumn<int>("status"); // 0: the connection drops without an answer
        QTest::newRow("500") << 500;
        QTest::newRow("503") << 503;
        QTest::newRow("408") << 408;
        QTest::newRow("429") << 429;
        QTest::newRow("dropped connection") << 0;
    }
    void transientFailureRetriesWithGrowingWaits()
    {
        QFETCH(int, status);
        // (The HTTP client itself may send again on a dropped connection: counts are compared
        // before and after each wait, not as totals.)
        bool failing = true;
        server->setHandler([&](const RecordedRequest &) -> std::optional<ScriptedResponse> {
            if (!failing) return ScriptedResponse::json(200, "{}");
            return status ? ScriptedResponse::withStatus(status) : ScriptedResponse::dropConnection();
        });
        rig->queue->enqueue(sync_writes::applicationUpdate(QStringLiteral("t1"), QStringLiteral("a1"), Json{{"appName", "X"}}));
        QVERIFY(server->waitForRequests(1));
        // First wait 2 s, then 4 s, all in virtual time.
        QVERIFY(retryDue(std::chrono::milliseconds(2000)));
        int sent = server->requestCount();
        clock->advance(std::chrono::milliseconds(1999));
        spin();
        QCOMPARE(server->requestCount(), sent);
        clock->advance(std::chrono::milliseconds(1));
        QVERIFY(server->waitForRequests(sent + 1));
        QVERIFY(retryDue(std::chrono::milliseconds(4000)));
        sent = server->requestCount();
        clock->advance(std::chrono::milliseconds(3999));
        spin();
        QCOMPARE(server->requestCount(), sent);
        failing = false;
        clock->advance(std::chrono::milliseconds(1));
        QVERIFY(spinUntil([&] { return rig->queue->pendingCount() == 0; }));
        QCOMPARE(server->requestCount(), sent + 1);
        QCOMPARE(described(server->requests()),
                 QStringList(server->requestCount(), QStringLiteral("PUT /api/v1/teams/t1/applications/a1")));
        QVERIFY(rig->dropped.isEmpty());
        QCOMPARE(storedCount(), std::size_t(0));
    }

    void retryWaitsGrowToTheLimit()
    {
        QCOMPARE(rig->queue->retryWait(1).count(), 2000);
        QCOMPARE(rig->queue->retryWait(3).count(), 8000);
        QCOMPARE(rig->queue->retryWait(40).count(), 300000);
    }

    // A 401 holds every write until the next sign-in, however long that takes.
    void unauthorizedWaitsForSignIn()
    {
        server->enqueue(ScriptedResponse::json(401, R"({"message":"expired"})"));
        rig->queue->enqueue(sync_writes::folderSave(folderMap("f1", "One")));
        QVERIFY(spinUntil([&] { return rig->queue->waitingForSignIn(); }));
        rig->queue->enqueue(sync_writes::folderSave(folderMap("f2", "Two")));
        clock->advance(std::chrono::hours(2));
        spin();
        QCOMPARE(server->requestCount(), 1);
        QCOMPARE(rig->queue->pendingCount(), 2);
        rig->queue->resume();
        QVERIFY(spinUntil([&] { return rig->queue->pendingCount() == 0; }));
        QCOMPARE(server->requestCount(), 3);
        QVERIFY(rig->dropped.isEmpty());
    }

    // While another user is signed in, the queue of the user who signed out sends nothing; it
    // goes out at that user's next sign-in.
    void signedOutUsersWritesWaitForThatUser()
    {
        bool ownUserSignedIn = false;
        rig->queue->maySend = [&] { return ownUserSignedIn; };
        rig->queue->enqueue(sync_writes::folderDelete(QStringLiteral("f1")));
        clock->advance(std::chrono::hours(1));
        spin();
        QCOMPARE(server->requestCount(), 0);
        QCOMPARE(rig->queue->pendingCount(), 1);
        ownUserSignedIn = true;
        rig->queue->resume();
        QVERIFY(spinUntil([&] { return rig->queue->pendingCount() == 0; }));
        QCOMPARE(described(server->requests()), QStringList{"DELETE /api/v1/folders/f1"});
    }

    // Waiting writes are told once after a few minutes, and once more when all went through.
    void longWaitIsToldOnceAndSoIsTheEnd()
    {
        int stalled = 0;
        int drained = 0;
        QObject::connect(rig->queue.get(), &SyncQueue::stalled, [&] { ++stalled; });
        QObject::connect(rig->queue.get(), &SyncQueue::drained, [&] { ++drained; });
        server->setDefault(ScriptedResponse::withStatus(503));
        for (const char *id : {"f1", "f2", "f3"}) rig->queue->enqueue(sync_writes::folderSave(folderMap(id, "x")));
        QVERIFY(server->waitForRequests(3));
        for (int i = 0; i < 12; ++i) {
            clock->advance(std::chrono::seconds(30));
            spin(std::chrono::milliseconds(20));
        }
        QCOMPARE(stalled, 1);
        QCOMPARE(drained, 0);
        server->setDefault(ScriptedResponse::json(200, "{}"));
        rig->queue->retryNow();
        QVERIFY(spinUntil([&] { return rig->queue->pendingCount() == 0; }));
        QCOMPARE(stalled, 1);
        QCOMPARE(drained, 1);
    }

    // What was recorded while the backend was away goes out when the queue is opened again.
    void recordedWritesSurviveARestart()
    {
        connect(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        rig->queue->enqueue(sync_writes::folderSave(folderMap("f1", "One")));
        rig->queue->enqueue(sync_writes::folderDelete(QStringLiteral("f1")));
        QVERIFY(spinUntil([&] { return clock->pendingSleepers() > 0; }));
        rig.reset();
        QCOMPARE(storedCount(), std::size_t(2));

        connect(server->baseUrl().toString());
        auto flushed = rig->queue->flush();
        QVERIFY(spinUntil([&] { return flushed.isReady(); }));
        QCOMPARE(described(server->requests()), (QStringList{"POST /api/v1/folders", "DELETE /api/v1/folders/f1"}));
        QCOMPARE(rig->queue->pendingCount(), 0);
    }

    // A process killed after the write was committed and before its request: the next start
    // sends it, once.
    void killedAfterCommitLosesNothing()
    {
        const ProgramRun run = runProgram(QCoreApplication::applicationFilePath(),
                                          {QStringLiteral("--record-then-die"), databasePath(), server->baseUrl().toString()});
        QCOMPARE(run.status, -1); // killed
        QCOMPARE(server->requestCount(), 0);
        rig.reset();
        QCOMPARE(storedCount(), std::size_t(1));

        connect(server->baseUrl().toString());
        QVERIFY(spinUntil([&] { return rig->queue->pendingCount() == 0; }));
        QCOMPARE(described(server->requests()), QStringList{"POST /api/v1/folders"});
        QVERIFY(server->lastRequest().body.contains("\"Recorded\""));
    }

    // A disk that fills while writes wait: the writes that need their "may have gone out" mark
    // on disk before they are sent wait instead of being dropped, a new write goes out from
    // memory, the user is told once, and once there is room all of them go out.
    void fullDiskDropsNothingUnsent()
    {
        auto disk = useTestDisk();
        QSignalSpy told(rig->queue.get(), &SyncQueue::storageFailed);
        bool online = false;
        rig->queue->maySend = [&] { return online; };
        rig->queue->enqueue(sync_writes::folderDelete(QStringLiteral("f1")));
        rig->queue->enqueue(sync_writes::trackedAdd(QStringLiteral("t1"), QStringLiteral("a1"), QStringLiteral("kw"),
                                                    QStringLiteral("us")));
        rig->queue->waitForDisk();
        disk->full = true;
        rig->queue->enqueue(sync_writes::folderSave(folderMap("f2", "Two")));
        online = true;
        rig->queue->resume();
        QVERIFY(spinUntil([&] { return rig->queue->pendingCount() == 2 && server->requestCount() == 1; }));
        spin();
        QCOMPARE(described(server->requests()), QStringList{"POST /api/v1/folders"});
        QVERIFY(rig->dropped.isEmpty());
        QCOMPARE(told.size(), 1);
        QVERIFY(told.first().first().toString().contains(QStringLiteral("full")));

        disk->full = false;
        clock->advance(std::chrono::minutes(1));
        QVERIFY(spinUntil([&] { return rig->queue->pendingCount() == 0; }));
        QVERIFY(rig->dropped.isEmpty());
        QCOMPARE(server->requestCount(), 3);
        QCOMPARE(told.size(), 1);
        QCOMPARE(storedCount(), std::size_t(0));
    }

    // Writes made while the disk was full are held in memory; once the disk takes a record again
    // (a new write's, or the last try as the queue closes) they are recorded before it, in the
    // order they were made, so a quit and a new start finds every one of them.
    void writesHeldWhileTheDiskWasFullAreKeptOnceItTakesThem_data()
    {
        QTest::addColumn<bool>("writeAfter");
        QTest::newRow("a write once there is room") << true;
        QTest::newRow("quit once there is room") << false;
    }
    void writesHeldWhileTheDiskWasFullAreKeptOnceItTakesThem()
    {
        QFETCH(bool, writeAfter);
        auto disk = useTestDisk();
        QSignalSpy told(rig->queue.get(), &SyncQueue::storageFailed);
        bool online = false;
        rig->queue->maySend = [&] { return online; };
        rig->queue->enqueue(sync_writes::folderSave(folderMap("f1", "One")));
        rig->queue->waitForDisk();
        disk->full = true;
        rig->queue->enqueue(sync_writes::folderSave(folderMap("f1", "Two")));
        rig->queue->enqueue(sync_writes::folderSave(folderMap("f2", "Other")));
        rig->queue->waitForDisk();
        QVERIFY(spinUntil([&] { return told.size() == 1; }));
        disk->full = false;
        QStringList expected{"One", "Two", "Other"};
        if (writeAfter) {
            rig->queue->enqueue(sync_writes::folderSave(folderMap("f1", "Three")));
            expected << "Three";
            rig->queue->waitForDisk();
            spin();
        }
        rig.reset();

        SyncQueueStore store(databasePath());
        QStringList names;
        for (const StoredWrite &write : store.loadAll()) names << QString::fromStdString(write.payload["map"]["name"].get<std::string>());
        QCOMPARE(names, expected);
        QCOMPARE(told.size(), 1);
    }

    // The file is written on a thread of the queue's own: a record that waits for the disk does
    // not hold up the caller, and its write goes out only once it is recorded.
    void slowDiskDoesNotHoldUpTheCaller()
    {
        auto disk = useTestDisk();
        std::unique_lock slow(disk->slow);
        rig->queue->enqueue(sync_writes::folderSave(folderMap("f1", "One")));
        spin();
        QCOMPARE(server->requestCount(), 0);
        QCOMPARE(rig->queue->pendingCount(), 1);
        slow.unlock();
        QVERIFY(spinUntil([&] { return rig->queue->pendingCount() == 0; }));
        QCOMPARE(described(server->requests()), QStringList{"POST /api/v1/folders"});
        QVERIFY(disk->writer.load() != QThread::currentThread());
        QCOMPARE(storedCount(), std::size_t(0));
    }

    // A load lists what its answer may miss: the writes still waiting and those the backend took
    // while the load was out, not those it took before.
    void loadSeesWritesTakenWhileItWasOut()
    {
        auto names = [this](const SyncQueue::LoadMark &since) {
            QStringList out;
            for (const StoredWrite &write : rig->queue->waiting({sync_writes::kFolderSave}, since)) {
                out << QString::fromStdString(write.payload["map"]["name"].get<std::string>());
            }
            return out;
        };
        rig->queue->enqueue(sync_writes::folderSave(folderMap("f1", "Before")));
        QVERIFY(spinUntil([&] { return rig->queue->pendingCount() == 0; }));
        const SyncQueue::LoadMark mark = rig->queue->markLoad();
        rig->queue->enqueue(sync_writes::folderSave(folderMap("f2", "During")));
        QVERIFY(spinUntil([&] { return rig->queue->pendingCount() == 0; }));
        bool online = false;
        rig->queue->maySend = [&] { return online; };
        rig->queue->enqueue(sync_writes::folderSave(folderMap("f3", "Waiting")));
        QCOMPARE(names(mark), (QStringList{"During", "Waiting"}));
        QCOMPARE(names({}), QStringList{"Waiting"});
    }

    // A second queue on the same file (a second run of the same user) records beside the first.
    void twoQueuesOnOneFileRecordBoth()
    {
        bool online = false;
        rig->queue->maySend = [&] { return online; };
        QueueRig other(databasePath(), server->baseUrl().toString());
        other.queue->maySend = [&] { return online; };
        rig->queue->enqueue(sync_writes::folderSave(folderMap("f1", "One")));
        other.queue->enqueue(sync_writes::folderSave(folderMap("f2", "Two")));
        rig->queue->waitForDisk();
        other.queue->waitForDisk();
        QCOMPARE(storedCount(), std::size_t(2));
    }

    // The queue's file deleted while writes wait is written again, with them, at the next write.
    void deletedFileIsWrittenAgainWithWhatIsHeld()
    {
        connect(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        rig->queue->enqueue(sync_writes::folderSave(folderMap("f1", "One")));
        rig->queue->enqueue(sync_writes::folderDelete(QStringLiteral("f2")));
        spin(); // their first attempts fail; they wait for a retry
        for (const char *suffix : {"", "-wal", "-shm"}) QFile::remove(databasePath() + QLatin1String(suffix));
        rig->queue->enqueue(sync_writes::folderSave(folderMap("f3", "Three")));
        rig.reset();
        QCOMPARE(storedCount(), std::size_t(3));
    }

    // The folder and the files of a queue are the user's alone.
    void queueFilesAreTheUsersOwn()
    {
        rig->queue->enqueue(sync_writes::folderSave(folderMap("f1", "One")));
        const auto own = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                            QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
        const QFileInfo folder(QFileInfo(databasePath()).absolutePath());
        QCOMPARE(folder.permissions() & (own | QFileDevice::ExeOwner | others), own | QFileDevice::ExeOwner);
        for (const char *suffix : {"", "-wal"}) {
            const QFileInfo file(databasePath() + QLatin1String(suffix));
            QVERIFY2(file.exists(), qPrintable(file.filePath()));
            QCOMPARE(file.permissions() & (own | others), own);
        }
    }

    // Closing the application while writes wait for their answers says nothing and keeps them.
    void quitWithWritesOutIsQuiet()
    {
        server->setDefault(ScriptedResponse::neverAnswer());
        const ProgramRun run = runProgram(QCoreApplication::applicationFilePath(),
                                          {QStringLiteral("--quit-with-writes-out"), databasePath(), server->baseUrl().toString()});
        QCOMPARE(run.status, 0);
        QVERIFY2(!run.err.contains("[SYNC]"), run.err.constData());
        rig.reset();
        QCOMPARE(storedCount(), std::size_t(5));
    }

    // A single add of a tracked keyword whose answer was lost is looked up before it is sent
    // again: found, it is not sent twice; not found, it is.
    void uncertainAddIsCheckedBeforeARepeat_data()
    {
        QTest::addColumn<bool>("applied");
        QTest::newRow("the backend has it") << true;
        QTest::newRow("the backend never got it") << false;
    }
    void uncertainAddIsCheckedBeforeARepeat()
    {
        QFETCH(bool, applied);
        const QString list = QStringLiteral("/api/v1/teams/t1/tracked-keywords");
        bool answered = false; // the first POST (and the client's own repeats of it) get no answer
        server->setHandler([&](const RecordedRequest &request) -> std::optional<ScriptedResponse> {
            if (request.method != "POST") return std::nullopt;
            if (!answered) return ScriptedResponse::dropConnection();
            return ScriptedResponse::json(200, R"({"id":8,"application_id":"a1","keyword":"kw","country":"us"})");
        });
        server->route("GET", list,
                      ScriptedResponse::json(200, applied ? R"([{"id":7,"application_id":"a1","keyword":"kw","country":"us"}])"
                                                          : R"([{"id":3,"application_id":"a1","keyword":"other","country":"us"}])"));
        std::optional<Json> stored;
        SyncQueue::Hooks hooks;
        hooks.sent = [&stored](const Json &answer) { stored = answer; };
        rig->queue->enqueue(sync_writes::trackedAdd(QStringLiteral("t1"), QStringLiteral("a1"), QStringLiteral("kw"),
                                                    QStringLiteral("us")),
                            hooks);
        QVERIFY(server->waitForRequests(1));
        QVERIFY(retryDue(rig->queue->firstRetryWait));
        answered = true;
        const int before = server->requestCount();
        clock->advance(rig->queue->firstRetryWait);
        QVERIFY(spinUntil([&] { return rig->queue->pendingCount() == 0; }));
        const QStringList after = described(server->requests()).mid(before);
        const QStringList expected = applied ? QStringList{"GET " + list} : QStringList{"GET " + list, "POST " + list};
        QCOMPARE(after, expected);
        QVERIFY(stored);
        QCOMPARE(stored->value("id", 0), applied ? 7 : 8);
    }
};

int main(int argc, char **argv)
{
    if (argc >= 4 && qstrcmp(argv[1], "--record-then-die") == 0) return runHelper(argc, argv);
    if (argc >= 4 && qstrcmp(argv[1], "--quit-with-writes-out") == 0) return runQuitHelper(argc, argv);
    QCoreApplication app(argc, argv);
    TestSyncQueue test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_sync_queue.moc"
