// Background writes made while the backend is out of reach, kept over a quit and sent at the
// next start before the first load: against the stand-in backend, every change arrives once,
// in order, and the reloaded lists show it.
#include "backend/standin_backend.h"
#include "services/portfolio/data_services_fixture.h"
#include "services/portfolio/sync_queue.h"
#include "services/portfolio/sync_writes.h"
#include "support/await.h"
#include "support/closed_port.h"
#include "support/fake_id_token.h"
#include "support/virtual_clock.h"
#include "system/language/app_localizations.h"

#include "utils/detached.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>

using testkit::DataServices;

namespace {

Application newApp(const QString &name, const QString &appId)
{
    Application::Fields f;
    f.appId = appId;
    f.appName = name;
    f.countries = {QStringLiteral("us")};
    f.createdAt = Timestamp::now();
    f.platform = StorePlatform::ios;
    return Application(f);
}

} // namespace

class TestSyncQueueRestart : public QObject {
    Q_OBJECT

    // The queues wait on it (retries, the stall check): the waits a closed queue left are run out
    // before the test ends, and no retry comes on its own in the middle of a test.
    std::unique_ptr<testkit::VirtualClock> clock;
    std::unique_ptr<testkit::ScopedTimeSource> scope;
    std::unique_ptr<standin::StandinBackend> backend;
    std::unique_ptr<QTemporaryDir> dir;
    QString teamId;

    std::unique_ptr<DataServices> connect(const QString &origin)
    {
        auto s = std::make_unique<DataServices>(origin);
        s->session.token = QString::fromLatin1(testkit::fakeIdToken(QStringLiteral("user-1"), QStringLiteral("user1@example.com")));
        s->session.teamId = teamId.isEmpty() ? std::nullopt : std::optional<QString>(teamId);
        return s;
    }

    // The user's queue, sending to `origin` with the services' session; the services write through it.
    std::unique_ptr<SyncQueue> openQueue(DataServices &s, const QString &origin)
    {
        FolderServerService prototype(&s.session);
        prototype.setBaseUrl(origin);
        prototype.maxAttempts = 1;
        auto queue = std::make_unique<SyncQueue>(
            std::make_unique<SyncQueueStore>(dir->filePath(QStringLiteral("sync/user-1.sqlite"))),
            std::make_shared<BackendSyncSender>(prototype, &s.session), &s.session);
        s.applications->setSyncQueue(queue.get());
        s.folders->setSyncQueue(queue.get());
        s.tracked->setSyncQueue(queue.get());
        s.keywords->setSyncQueue(queue.get());
        s.versions->setSyncQueue(queue.get());
        s.live->setSyncQueue(queue.get());
        return queue;
    }

    struct OfflineChanges {
        Application app;
        AppVersion version;
    };

    // Online: an application, a folder, two tracked keywords, all loaded. Then, with the backend
    // out of reach, the user renames and moves the application, untracks a keyword, saves a
    // version (and does `more`), and quits with the writes waiting.
    void makeChangesOffline(OfflineChanges &out, const std::function<void(DataServices &)> &more = {})
    {
        auto first = connect(backend->origin());
        const Application app = testkit::await(first->applications->addToTeam(newApp(QStringLiteral("Alpha"), QStringLiteral("111"))));
        first->folders->save(Folder(Folder::Fields{QStringLiteral("f1"), QStringLiteral("Clients"), QStringLiteral("myApps"), 1, true}));
        testkit::await(first->tracked->trackKeyword(app.id(), QStringLiteral("photo"), QStringLiteral("us")));
        testkit::await(first->tracked->trackKeyword(app.id(), QStringLiteral("other"), QStringLiteral("us")));
        QVERIFY(testkit::settle([&] { return backend->requestLog().size() >= 5; }));
        testkit::await(first->folders->loadAll());

        auto queue = openQueue(*first, QStringLiteral("http://127.0.0.1:%1").arg(testkit::closedPort()));
        Application::Changes rename;
        rename.appName = QStringLiteral("Alpha renamed");
        first->applications->save(app.copyWith(rename));
        Application::Changes move;
        move.folderId = QStringLiteral("f1");
        first->applications->reorderApplications({first->applications->getById(app.id())->copyWith(move)});
        first->keywords->removeKeyword(app.id(), QStringLiteral("photo"), QStringLiteral("us"));
        AppVersionService::ManualVersion manual;
        manual.applicationId = app.id();
        manual.versionString = QStringLiteral("2.0");
        manual.source = QStringLiteral("automatic");
        const AppVersion version = testkit::await(first->versions->createManualVersion(manual));
        QCOMPARE(queue->pendingCount(), 4);
        if (more) more(*first);
        const int waiting = queue->pendingCount();
        QVERIFY(testkit::settle([&] { return queue->pendingCount() == waiting && first->syncErrors.isEmpty(); }));
        testkit::drain(std::chrono::milliseconds(100)); // the first attempts fail
        QCOMPARE(queue->pendingCount(), waiting);

        // Quit.
        queue.reset();
        first.reset();
        backend->clearRequestLog();
        out = {app, version};
    }

    // The changes of makeChangesOffline, as the lists of `s` show them.
    void verifyListsShow(DataServices &s, const OfflineChanges &changes)
    {
        const auto loaded = s.applications->getById(changes.app.id());
        QVERIFY(loaded);
        QCOMPARE(loaded->appName(), QStringLiteral("Alpha renamed"));
        QCOMPARE(loaded->folderId(), std::optional<QString>(QStringLiteral("f1")));
        QVERIFY(!s.tracked->isTracked(changes.app.id(), QStringLiteral("photo"), QStringLiteral("us")));
        QVERIFY(s.tracked->isTracked(changes.app.id(), QStringLiteral("other"), QStringLiteral("us")));
        QCOMPARE(s.versions->getForApplication(changes.app.id()).size(), 1);
        QCOMPARE(s.versions->getForApplication(changes.app.id()).first().id(), changes.version.id());
        QVERIFY(s.syncErrors.isEmpty());
    }

    QStringList writesLogged() const
    {
        QStringList out;
        for (const auto &entry : backend->requestLog()) {
            if (entry.method == "GET") continue;
            out << QString::fromLatin1(entry.method + ' ' + entry.path) +
                       (entry.status >= 200 && entry.status <= 299 ? QString() : QStringLiteral(" -> %1").arg(entry.status));
        }
        return out;
    }

private slots:
    void init()
    {
        clock = std::make_unique<testkit::VirtualClock>();
        scope = std::make_unique<testkit::ScopedTimeSource>(*clock);
        dir = std::make_unique<QTemporaryDir>();
        backend = std::make_unique<standin::StandinBackend>();
        QVERIFY(backend->listen());
        teamId.clear();
        auto s = connect(backend->origin());
        const Team team = testkit::await(s->teams->createTeam(QStringLiteral("Alpha")));
        teamId = team.id();
    }

    void cleanup()
    {
        // Every queue is closed by now: what they left sleeping runs out against them.
        clock->runOutSleepers();
        backend.reset();
        dir.reset();
        scope.reset();
        clock.reset();
    }

    void changesMadeOfflineReachTheBackendAfterARestart()
    {
        OfflineChanges changes;
        makeChangesOffline(changes);
        if (QTest::currentTestFailed()) return;
        const Application &app = changes.app;

        // Start again with the backend in reach: the queue goes out before the first load.
        auto second = connect(backend->origin());
        auto reopened = openQueue(*second, backend->origin());
        QCOMPARE(reopened->pendingCount(), 4);
        testkit::await(reopened->flush());
        QCOMPARE(reopened->pendingCount(), 0);
        testkit::await(second->applications->loadAll());
        testkit::await(second->folders->loadAll());
        testkit::await(second->tracked->loadAll());
        testkit::await(second->versions->loadAll());

        // Every change once; the application's two updates in the order they were made.
        const QStringList writes = writesLogged();
        const QString appPath = QStringLiteral("PUT /api/v1/teams/%1/applications/%2").arg(teamId, app.id());
        QCOMPARE(writes.count(appPath), 2);
        QCOMPARE(writes.size(), 4);
        QCOMPARE(writes.filter(QStringLiteral("DELETE /api/v1/teams/%1/tracked-keywords/").arg(teamId)).size(), 1);
        QCOMPARE(writes.count(QStringLiteral("POST /api/v1/app-versions")), 1);
        QList<QByteArray> updates;
        for (const auto &entry : backend->requestLog()) {
            if (entry.method == "PUT") updates << entry.body;
        }
        QVERIFY(updates[0].contains("\"app_name\":\"Alpha renamed\""));
        QVERIFY(updates[1].contains("\"folder_id\":\"f1\""));

        // The services' lists show it.
        verifyListsShow(*second, changes);
        if (QTest::currentTestFailed()) return;

        // A further start sends nothing again.
        reopened.reset();
        backend->clearRequestLog();
        auto third = openQueue(*second, backend->origin());
        QCOMPARE(third->pendingCount(), 0);
        testkit::await(third->flush());
        QVERIFY(writesLogged().isEmpty());
    }

    // At the next start the loads come before the queue went out: the lists show the changes
    // still waiting all the same, an add of a tracked keyword from before the quit included; the
    // backend's answer to it keeps it tracked, without a reload.
    void loadsShowChangesStillWaiting()
    {
        OfflineChanges changes;
        makeChangesOffline(changes, [](DataServices &s) {
            const QString appId = s.applications->getAll().first().id();
            // Not awaited: its first attempt waits behind the removal of the same team's list.
            spawnDetached(s.tracked->trackKeyword(appId, QStringLiteral("fresh"), QStringLiteral("us")));
        });
        if (QTest::currentTestFailed()) return;

        auto second = connect(backend->origin());
        auto offline = openQueue(*second, QStringLiteral("http://127.0.0.1:%1").arg(testkit::closedPort()));
        QCOMPARE(offline->pendingCount(), 5);
        testkit::await(second->applications->loadAll());
        testkit::await(second->folders->loadAll());
        testkit::await(second->tracked->loadAll());
        testkit::await(second->versions->loadAll());
        verifyListsShow(*second, changes);
        if (QTest::currentTestFailed()) return;
        QVERIFY(second->tracked->isTracked(changes.app.id(), QStringLiteral("fresh"), QStringLiteral("us")));
        QVERIFY(writesLogged().isEmpty());

        // The backend comes in reach: everything goes out, and the added keyword is tracked.
        offline.reset();
        auto reopened = openQueue(*second, backend->origin());
        bool released = false;
        reopened->maySend = [&released] { return released; };
        testkit::await(second->tracked->loadAll()); // with the waiting add, as at a start
        released = true;
        reopened->resume();
        testkit::await(reopened->flush());
        QCOMPARE(reopened->pendingCount(), 0);
        QVERIFY(second->tracked->isTracked(changes.app.id(), QStringLiteral("fresh"), QStringLiteral("us")));
        QVERIFY(!second->tracked->isTracked(changes.app.id(), QStringLiteral("photo"), QStringLiteral("us")));
        QCOMPARE(writesLogged().size(), 5);
    }

    // A keyword added while its add waits for the backend is a row of the keyword table at once,
    // placeholder rank and all; an add the backend refuses for good takes the row away again.
    void keywordAddedShowsAsARowWhileItsAddWaits()
    {
        auto s = connect(backend->origin());
        const Application app = testkit::await(s->applications->addToTeam(newApp(QStringLiteral("Alpha"), QStringLiteral("111"))));
        testkit::await(s->live->loadApplications());
        auto rowsOf = [&] {
            QStringList out;
            for (const KeywordRankDisplayRow &row :
                 s->rows->buildDisplayRows(app, std::chrono::hours(24), s->keywords->getKeywordsForApplication(app.id(), QStringLiteral("us")),
                                           QStringLiteral("us"))) {
                out << row.keyword();
            }
            return out;
        };
        bool released = false;
        auto queue = openQueue(*s, backend->origin());
        queue->maySend = [&released] { return released; };
        s->keywords->addKeyword(app.id(), QStringLiteral("Fresh"), QStringLiteral("us"));
        QCOMPARE(rowsOf(), QStringList{QStringLiteral("fresh")});

        released = true;
        queue->resume();
        testkit::await(queue->flush());
        QCOMPARE(rowsOf(), QStringList{QStringLiteral("fresh")});
        QVERIFY(s->tracked->isTracked(app.id(), QStringLiteral("fresh"), QStringLiteral("us")));

        // Refused for good (an application the backend does not know): the row goes.
        s->keywords->addKeyword(QStringLiteral("no-such-app"), QStringLiteral("lost"), QStringLiteral("us"));
        testkit::await(queue->flush());
        QVERIFY(!s->tracked->isTracked(QStringLiteral("no-such-app"), QStringLiteral("lost"), QStringLiteral("us")));
    }

    // A write the backend refuses for good is dropped and told once through the sync-error
    // hook; the queue does not send it again after a restart.
    void refusedWriteIsToldOnceAndForgotten()
    {
        auto s = connect(backend->origin());
        auto queue = openQueue(*s, backend->origin());
        s->folders->deleteFolder(QStringLiteral("never-saved")); // 404 from the backend
        QVERIFY(testkit::settle([&] { return queue->pendingCount() == 0; }));
        QCOMPARE(s->syncErrors.size(), 1);
        QVERIFY(s->syncErrors.first().startsWith(QStringLiteral("folders: ") +
                                                           AppLocalizations::of().translate(QStringLiteral("error_not_found"))));
        queue.reset();
        backend->clearRequestLog();
        auto again = openQueue(*s, backend->origin());
        QCOMPARE(again->pendingCount(), 0);
        QCOMPARE(s->syncErrors.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestSyncQueueRestart)
#include "tst_sync_queue_restart.moc"
