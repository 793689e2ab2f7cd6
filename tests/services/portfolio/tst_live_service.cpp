// The live cache: shared rank lists updated in place, the application list and its
// announcements, and the competitor cache.
#include "services/portfolio/data_services_fixture.h"
#include "support/await.h"
#include "support/scripted_http_server.h"

#include <QSignalSpy>
#include <QTest>

using testkit::DataServices;
using testkit::ScriptedHttpServer;
using testkit::ScriptedResponse;

namespace {

KeywordRank rank(const QString &applicationId, const QString &keyword, int position)
{
    KeywordRank::Fields f;
    f.id = KeywordRank::makeId(applicationId, keyword, QStringLiteral("us"));
    f.applicationId = applicationId;
    f.keyword = keyword;
    f.country = QStringLiteral("us");
    f.rank = position;
    f.checkedAt = Timestamp::now();
    return KeywordRank(f);
}

QStringList describe(const QList<KeywordRank> &ranks)
{
    QStringList out;
    for (const KeywordRank &r : ranks) out << QStringLiteral("%1=%2").arg(r.keyword()).arg(r.rank());
    return out;
}

} // namespace

class TestLiveService : public QObject, testkit::ServicesFixture {
    Q_OBJECT

private slots:
    void init() { setUp(); }
    void cleanup() { tearDown(); }

    void rankListsAreSharedAndUpdatedInPlace()
    {
        LiveService &live = *services->live;
        // No list for an application whose ranks were never loaded: nothing is created.
        live.updateRankInCache(rank(QStringLiteral("a1"), QStringLiteral("x"), 1));
        live.getRanksForApplication(QStringLiteral("a1"))->append(rank(QStringLiteral("a1"), QStringLiteral("y"), 1));
        QVERIFY(live.getRanksForApplication(QStringLiteral("a1"))->isEmpty());

        services->keywords->saveRankLocal(rank(QStringLiteral("a1"), QStringLiteral("zeta"), 4));
        services->keywords->saveRankLocal(rank(QStringLiteral("a1"), QStringLiteral("alpha"), 9));
        QSignalSpy changes(&live, &LiveService::rankChanges);
        testkit::await(live.loadRanksForApplication(QStringLiteral("a1")));
        QCOMPARE(changes.count(), 0); // announced after the call returned
        QVERIFY(changes.wait(1000));
        QCOMPARE(changes.first().first().toString(), QStringLiteral("a1"));

        const LiveService::RankList held = live.getRanksForApplication(QStringLiteral("a1"));
        QCOMPARE(describe(*held), (QStringList{"alpha=9", "zeta=4"}));
        live.updateRankInCache(rank(QStringLiteral("a1"), QStringLiteral("zeta"), 2)); // known id: in place
        live.updateRankInCache(rank(QStringLiteral("a1"), QStringLiteral("beta"), 7)); // new id: appended
        QCOMPARE(describe(*held), (QStringList{"alpha=9", "zeta=2", "beta=7"}));

        // A holder re-sorts the list (as the CSV export does): updates still find the right element.
        std::reverse(held->begin(), held->end());
        live.updateRankInCache(rank(QStringLiteral("a1"), QStringLiteral("alpha"), 1));
        live.saveRankLocal(rank(QStringLiteral("a1"), QStringLiteral("zeta"), 3));
        QCOMPARE(describe(*held), (QStringList{"beta=7", "zeta=3", "alpha=1"}));
        QCOMPARE(services->keywords->getLatestRank(QStringLiteral("a1"), QStringLiteral("zeta"), QStringLiteral("us"))->rank(), 3);

        // A later rebuild hands out a new list; the old holder keeps the old one.
        live.notifyRanksChanged(QStringLiteral("a1"));
        QVERIFY(live.getRanksForApplication(QStringLiteral("a1")) != held);
        live.clearRanksCache();
        QVERIFY(live.getRanksForApplication(QStringLiteral("a1"))->isEmpty());
    }

    void everyLoadPublishesTheList()
    {
        Application::Fields f;
        f.id = QStringLiteral("a1");
        f.appName = QStringLiteral("A");
        services->applications->updateLocal(Application(f));
        QSignalSpy published(services->live.get(), &LiveService::applicationsStream);
        testkit::await(services->live->loadApplications());
        testkit::await(services->live->loadApplications());
        QTRY_COMPARE(published.count(), 2);
        QCOMPARE(services->live->applications().size(), 1);
    }

    void competitorCache()
    {
        // The list answers any method; the failing answer below is a GET route of its own, so a
        // late request of an earlier case cannot take it in the load's place.
        server->route(QByteArray(), QStringLiteral("/api/v1/competitor-apps"),
                      ScriptedResponse::json(200, R"([{"app_id":"c1","icon_url":"1.png"},{"id":"c2","icon_url":"2.png"},
                                                      {"app_name":"no id"},{"app_id":"c1","icon_url":"1b.png"}])"));
        LiveService &live = *services->live;
        live.cacheCompetitorApp(CompetitorApp(QStringLiteral("old"), QString()));
        testkit::await(live.loadCompetitorApps());
        QCOMPARE(live.competitorCount(), std::size_t(2)); // emptied first; the map without an id is skipped
        QCOMPARE(live.getCachedCompetitorApp(QStringLiteral("c1"))->iconUrl(), QStringLiteral("1b.png"));
        QVERIFY(live.getCachedCompetitorApp(QStringLiteral("c2")));

        // A failed load leaves the cache as it was.
        server->route("GET", QStringLiteral("/api/v1/competitor-apps"), ScriptedResponse::json(500, "{}"));
        QVERIFY_THROWS_EXCEPTION(std::exception, testkit::await(live.loadCompetitorApps()));
        QCOMPARE(live.competitorCount(), std::size_t(2));

        // Fetching: cached, unknown (404: nothing cached), found (cached afterwards).
        server->route("GET", QStringLiteral("/api/v1/competitor-apps/nope"), ScriptedResponse::json(404, R"({"message":"no"})"));
        server->route("GET", QStringLiteral("/api/v1/competitor-apps/c3"), ScriptedResponse::json(200, R"({"app_id":"c3"})"));
        QVERIFY(testkit::await(live.fetchCompetitorApp(QStringLiteral("c1"))));
        QVERIFY(!testkit::await(live.fetchCompetitorApp(QStringLiteral("nope"))));
        QVERIFY(!live.getCachedCompetitorApp(QStringLiteral("nope")));
        QVERIFY(testkit::await(live.fetchCompetitorApp(QStringLiteral("c3"))));
        QVERIFY(live.getCachedCompetitorApp(QStringLiteral("c3")));
    }

    // The names screens show: one bulk request for the ids the cache has no name for; what the
    // backend does not answer stays as it was.
    void fillCompetitorNames_data()
    {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<QStringList>("names"); // id=name per id after the fill, "-" when not cached
        QTest::newRow("all named: no request") << QStringList{"named"} << 200 << QByteArray("[]") << QStringList{}
                                               << QStringList{"named=Named"};
        QTest::newRow("missing and nameless asked once")
            << QStringList{"named", "nameless", "new", "new"} << 200
            << QByteArray(R"([{"app_id":"nameless","app_name":"Now named"},{"app_id":"new","app_name":"New"}])")
            << QStringList{"nameless", "new"} << QStringList{"named=Named", "nameless=Now named", "new=New", "new=New"};
        QTest::newRow("one the backend does not answer")
            << QStringList{"new", "unknown"} << 200 << QByteArray(R"([{"app_id":"new","app_name":"New"},{"app_name":"no id"}])")
            << QStringList{"new", "unknown"} << QStringList{"new=New", "unknown=-"};
        QTest::newRow("the backend failing") << QStringList{"nameless", "new"} << 500 << QByteArray(R"({"message":"down"})")
                                             << QStringList{"nameless", "new"} << QStringList{"nameless=", "new=-"};
    }

    void fillCompetitorNames()
    {
        QFETCH(QStringList, ids);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QStringList, asked);
        QFETCH(QStringList, names);
        LiveService &live = *services->live;
        CompetitorApp::Fields named;
        named.appId = QStringLiteral("named");
        named.appName = QStringLiteral("Named");
        live.storeCachedCompetitorApp(CompetitorApp(named));
        live.storeCachedCompetitorApp(CompetitorApp(QStringLiteral("nameless"), QStringLiteral("n.png")));
        server->route("POST", QStringLiteral("/api/v1/competitor-apps/bulk-show"), ScriptedResponse::json(status, answer));

        QCOMPARE(testkit::await(live.fillCompetitorNames(ids)), int(asked.size()));
        QStringList sent;
        for (const auto &request : server->requests()) {
            if (!request.path.endsWith(QStringLiteral("bulk-show"))) continue;
            const Json body = Json::parse(request.body.toStdString());
            for (const Json &id : body.at("app_ids")) sent << jsonString(id);
        }
        QCOMPARE(sent, asked);
        QStringList after;
        for (const QString &id : ids) {
            const std::optional<CompetitorApp> cached = live.getCachedCompetitorApp(id);
            after << id + QLatin1Char('=') + (cached ? cached->appName() : QStringLiteral("-"));
        }
        QCOMPARE(after, names);
    }
};

QTEST_GUILESS_MAIN(TestLiveService)
#include "tst_live_service.moc"
