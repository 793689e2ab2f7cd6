// The sandbox's demo team: seeded through the stand-in backend's routes, it reads back through
// the application's own clients (applications, folders, tracked keywords, ranks, history,
// versions) and gives the dashboard figures and changes.
#include "backend/demo_seed.h"
#include "backend/standin_backend.h"
#include "services/portfolio/data_services_fixture.h"
#include "services/server_communication/dashboard_stats_server_service.h"
#include "data/dashboard_stats.h"
#include "support/await.h"
#include "support/fake_id_token.h"

#include <QDateTime>
#include <QTest>

// One long test, since each step builds on the one before: sign in, create the team, seed it, load
// it, then compare. QCOMPARE and QVERIFY leave the method at the first failure, so later steps can
// rely on earlier checks.
class DemoSeedTest : public QObject {
    Q_OBJECT

private slots:
    void seededTeamReadsBackThroughTheClients()
    {
        // Must listen before its origin is handed to the services. Being declared first, it is
        // also destroyed after them.
        standin::StandinBackend backend;
        QVERIFY(backend.listen());
        testkit::DataServices services(backend.origin());
        // The token has to be set before the first request. The session starts without a team, and
        // the one created below is then switched to.
        services.session.token = QString::fromLatin1(testkit::fakeIdToken(QStringLiteral("demo-user"), QStringLiteral("demo@example.com")));
        services.session.teamId.reset();
        const Team team = testkit::await(services.teams->createTeam(QStringLiteral("Demo")));
        testkit::await(services.teams->switchTeam(team.id()));

        // Seeding does not go through the session, so it gets the header value and the team id
        // directly. Reading the token here relies on it having been set above.
        const QByteArray authorization = "Bearer " + services.session.token->toUtf8();
        // The current time is passed in, and the result is the number of failures, so zero means
        // that the whole seed was accepted.
        const int failures = standin::seedDemoTeam(backend, authorization, team.id(), QDateTime::currentSecsSinceEpoch());
        QCOMPARE(failures, 0);

        // The getters below read what these loads bring in, so the loads have to follow the
        // seeding.
        testkit::await(services.applications->loadAll());
        testkit::await(services.folders->loadAll());
        testkit::await(services.tracked->loadAll());
        testkit::await(services.versions->loadAll());
        const QList<Application> apps = services.applications->getAll();
        QCOMPARE(apps.size(), 12);
        QSet<QString> categories;
        int android = 0;
        int inFolders = 0;
        // The comparisons add 0 or 1 for each application, and the set keeps each category once.
        for (const Application &a : apps) {
            categories << a.category();
            android += a.platform() == StorePlatform::android;
            inFolders += a.folderId().has_value();
        }
        QCOMPARE(categories.size(), 4);
        QVERIFY(android > 0 && android < 12);
        QCOMPARE(inFolders, 6);
        QCOMPARE(services.folders->getAll().size(), 3);
        QVERIFY(services.tracked->trackedCount() > 40);

        // Taking the first is sound because twelve were checked above. The name check pins the
        // order that the figures for this application depend on.
        const Application lumina = apps.first();
        QCOMPARE(lumina.appName(), QStringLiteral("Lumina Photo Editor"));
        testkit::await(services.keywords->loadRanksForApplication(lumina.id()));
        QCOMPARE(services.keywords->getAllForApplication(lumina.id()).size(), 15);
        QCOMPARE(services.versions->getForApplication(lumina.id()).size(), 1);
        // Ninety days asked for must give ninety summaries, so a day without one would show up
        // here.
        const QList<DailyRankSummary> history =
            testkit::await(services.keywords->fetchApplicationRankHistory(lumina.id(), QStringLiteral("us"), 90));
        QCOMPARE(history.size(), 90);

        auto dashboard = services.make<DashboardStatsServerService>(backend.origin(), QStringLiteral("dashboard"));
        // The overview and the changes are two separate requests, and withChanges puts them
        // together into one set of figures.
        const DashboardStats stats = testkit::await(dashboard->getOverview())
                                         .withChanges(testkit::await(dashboard->getChanges()));
        QCOMPARE(stats.team().appCount(), 12);
        QVERIFY(stats.ranking().ranked() > 50);
        QVERIFY(stats.changes7d().improved() > 0 && stats.changes7d().declined() > 0);
        QVERIFY(!stats.topMovers7d().isEmpty());
    }
};

QTEST_MAIN(DemoSeedTest)
#include "tst_demo_seed.moc"
