// The keyword rank store against a scripted backend: change computation, snapshots, local-first
// changes, queries over the indexes, paging with progress, and background failures.
#include "services/portfolio/data_services_fixture.h"
#include "support/await.h"
#include "support/scripted_http_server.h"
#include "support/virtual_clock.h"
#include "system/language/app_localizations.h"

#include <QTest>
#include <QUrlQuery>

#include <utility>

using testkit::DataServices;
using testkit::RecordedRequest;
using testkit::ScriptedHttpServer;
using testkit::ScriptedResponse;

namespace {

// With exceptions turned off, a body that is not JSON gives a discarded value instead of throwing
// inside the server's handler.
Json bodyOf(const RecordedRequest &request)
{
    return Json::parse(request.body.toStdString(), nullptr, false);
}

// A missing parameter gives an empty string, which toInt() in the handler reads as 0.
QString queryValue(const RecordedRequest &request, const QString &name)
{
    return QUrlQuery(QString::fromUtf8(request.rawQuery)).queryItemValue(name);
}

// The platform matters to the change tests: it decides which position an unranked result counts
// as. The id names the application in ranks and paths, while appId is its id in the store.
Application app(const QString &id, const QString &appId, StorePlatform platform)
{
    Application::Fields f;
    f.id = id;
    f.appId = appId;
    f.appName = id;
    f.countries = {QStringLiteral("us")};
    f.platform = platform;
    return Application(f);
}

// The check time is taken at the call, so a test that needs an older or newer rank moves the clock
// between calls. The order of competitors is their position: the first one is at 1.
KeywordRank rank(const QString &applicationId, const QString &keyword, const QString &country, int position,
                 QStringList competitors = {})
{
    KeywordRank::Fields f;
    f.id = KeywordRank::makeId(applicationId, keyword, country);
    f.applicationId = applicationId;
    f.keyword = keyword;
    f.country = country;
    f.rank = position;
    f.checkedAt = Timestamp::now();
    f.competitorAppIds = competitors;
    return KeywordRank(f);
}

// A rank in the backend's snake_case form, for answers to a load. All of them carry the same check
// time, so they differ only in application, keyword, country and position.
Json rankMap(const QString &applicationId, const QString &keyword, const QString &country, int position)
{
    Json map = Json::object();
    map["id"] = KeywordRank::makeId(applicationId, keyword, country).toStdString();
    map["application_id"] = applicationId.toStdString();
    map["keyword"] = keyword.toStdString();
    map["country"] = country.toStdString();
    map["rank"] = position;
    map["checked_at"] = "2026-01-01T00:00:00.000Z";
    return map;
}

} // namespace

// init() installs one handler that answers from the members below, so a test describes the backend
// by setting them and then calls the service. Two tests replace the handler because they need
// other answers. Changes are local first, so a test checks the store at once but waits before it
// looks at requests from the background.
class TestKeywordService : public QObject, testkit::ServicesFixture {
    Q_OBJECT

private:
    int nextTrackedId = 1;
    // What the tracked-keyword list answers, and what a rank page holds per offset.
    Json trackedList = Json::array();
    // Left empty, a request for ranks gets the handler's closing answer, an empty object. It is
    // called for each request, so it has to work out its page from offset alone.
    std::function<Json(int offset, int limit)> rankPage;
    qint64 rankCount = 0;
    // Runs once when the next rank page is asked for: while a load waits for its answer.
    std::function<void()> whileLoading;

    // The path is compared without its query, so "/keyword-ranks" does not count
    // "/keyword-ranks/count" or the snapshots.
    int countRequests(const QByteArray &method, const QString &path) const
    {
        int n = 0;
        for (const RecordedRequest &r : server->requests()) n += (r.method == method && r.path == path) ? 1 : 0;
        return n;
    }

private slots:
    void init()
    {
        startBackend();
        useVirtualClock();
        // Qt Test runs all functions on one object, so members keep what the test before left in
        // them and are reset here.
        nextTrackedId = 1;
        trackedList = Json::array();
        rankPage = nullptr;
        rankCount = 0;
        whileLoading = nullptr;
        // The handler reads the members when a request arrives, not when it is installed, so a
        // test can fill them after init().
        server->setHandler([this](const RecordedRequest &request) -> std::optional<ScriptedResponse> {
            if (request.method == "POST" && request.path == QStringLiteral("/api/v1/teams/t1/tracked-keywords")) {
                // The answer repeats the posted keyword, country and application and adds what the
                // backend assigns, so the service gets a complete tracked keyword back.
                Json answer = bodyOf(request);
                answer["id"] = nextTrackedId++;
                answer["team_id"] = "t1";
                return ScriptedResponse::json(201, QByteArray::fromStdString(answer.dump()));
            }
            if (request.method == "GET" && request.path == QStringLiteral("/api/v1/teams/t1/tracked-keywords")) {
                return ScriptedResponse::json(200, QByteArray::fromStdString(trackedList.dump()));
            }
            if (request.method == "GET" && request.path == QStringLiteral("/api/v1/keyword-ranks/count")) {
                return ScriptedResponse::json(200, QByteArray::fromStdString(Json{{"count", rankCount}}.dump()));
            }
            if (request.method == "GET" && request.path == QStringLiteral("/api/v1/keyword-ranks") && rankPage) {
                // The hook is taken out before it runs, so it runs once even if later pages are
                // asked for. It runs before the page is built and answered, which places its
                // changes inside the waiting time of the load.
                if (auto hook = std::exchange(whileLoading, nullptr)) hook();
                const Json page = rankPage(queryValue(request, QStringLiteral("offset")).toInt(),
                                           queryValue(request, QStringLiteral("limit")).toInt());
                return ScriptedResponse::json(200, QByteArray::fromStdString(page.dump()));
            }
            // Every other request, such as saving a rank or a snapshot, succeeds with an empty
            // object, so tests not about failures see no background errors.
            return ScriptedResponse::json(200, "{}");
        });
        connectServices();
        // One application per platform, held locally, because the change computation looks up the
        // platform by application id.
        services->applications->updateLocal(app(QStringLiteral("a1"), QStringLiteral("111"), StorePlatform::ios));
        services->applications->updateLocal(
            app(QStringLiteral("a2"), QStringLiteral("com.example.app"), StorePlatform::android));
    }

    void cleanup() { tearDown(); }

    void changeAgainstNewestHeldSnapshot_data()
    {
        QTest::addColumn<QString>("applicationId");
        QTest::addColumn<int>("previous");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("change");
        // The change is the previous position minus the current one, so a rise is positive.
        // Unranked counts as 201 on iOS: 201 - 5 = 196.
        QTest::newRow("ios, unranked to 5") << QStringLiteral("a1") << 0 << 5 << 196;
        // On Android unranked counts as 31: 5 - 31 = -26.
        QTest::newRow("android, 5 to unranked") << QStringLiteral("a2") << 5 << 0 << -26;
        QTest::newRow("both unranked") << QStringLiteral("a1") << 0 << 0 << 0;
        QTest::newRow("12 to 8") << QStringLiteral("a2") << 12 << 8 << 4;
        // A negative position counts as unranked like 0, and an id that is not held is treated as
        // iOS: 201 - 3 = 198.
        QTest::newRow("unknown application counts as ios") << QStringLiteral("zz") << -1 << 3 << 198;
    }
    void changeAgainstNewestHeldSnapshot()
    {
        QFETCH(QString, applicationId);
        QFETCH(int, previous);
        QFETCH(int, current);
        QFETCH(int, change);
        KeywordService &store = *services->keywords;
        const QMap<QString, int> positions{{QStringLiteral("c1"), 1}};
        // The first call has nothing to compare with and returns 0 whatever the position, but its
        // snapshot becomes the base for the second call.
        QCOMPARE(store.computeChangeAndAppendSnapshot(applicationId, QStringLiteral("kw"), QStringLiteral("us"),
                                                      previous, positions, 10, 20),
                 0); // no history yet
        QCOMPARE(store.getHistory(applicationId, QStringLiteral("kw"), QStringLiteral("us")).size(), 1);
        // Two checks in the same millisecond would share one snapshot, so the clock has to move
        // for the history to reach two entries.
        clock->advance(std::chrono::seconds(1));
        QCOMPARE(store.computeChangeAndAppendSnapshot(applicationId, QStringLiteral("kw"), QStringLiteral("us"),
                                                      current, positions, 10, 20),
                 change);
        const auto history = store.getHistory(applicationId, QStringLiteral("kw"), QStringLiteral("us"));
        QCOMPARE(history.size(), 2);
        // The history runs from oldest to newest, so the last entry is the check just made.
        QCOMPARE(history.last().rank(), current);
        QCOMPARE(history.last().competitorPositions().value(QStringLiteral("c1")), 1);
        // Each snapshot is saved on the backend with the five keys of its map.
        QVERIFY(server->waitForRequests(2));
        QCOMPARE(countRequests("POST", QStringLiteral("/api/v1/keyword-ranks-snapshots")), 2);
        // The two snapshots are the only requests of this test, so the last request is the second
        // snapshot. The exact key count also notices a key that was added by accident.
        const Json sent = bodyOf(server->requests().constLast());
        QCOMPARE(sent.size(), std::size_t(5));
        QVERIFY(sent.contains("checked_at"));
    }

    // Right after a start no snapshot is held: the rank the store holds (as the backend keeps it)
    // is the previous check, unless it was never checked or an own snapshot is newer.
    void changeAgainstTheHeldRankWithoutNewerSnapshot_data()
    {
        QTest::addColumn<int>("heldRank");
        QTest::addColumn<QStringList>("heldResults"); // the store ids of the held rank's check
        QTest::addColumn<int>("snapshotRank");        // -1: no snapshot held
        QTest::addColumn<bool>("snapshotIsNewer");
        QTest::addColumn<int>("newRank");
        QTest::addColumn<int>("change");
        const QStringList results{QStringLiteral("x"), QStringLiteral("y")};
        // The held rank stands in for the missing snapshot: 5 - 23 = -18.
        QTest::newRow("5 to 23") << 5 << results << -1 << false << 23 << -18;
        // Rank 0 with results means a check took place and did not find the app, so it counts as
        // unranked on iOS: 201 - 4 = 197.
        QTest::newRow("dropped out, back at 4") << 0 << results << -1 << false << 4 << 197;
        // Rank 0 without results is a placeholder that was never checked. It is no base for a
        // comparison, so the change is 0 and not 197.
        QTest::newRow("never checked") << 0 << QStringList() << -1 << false << 4 << 0;
        // The later of the two is the previous check. The held rank 5 was saved after snapshot 9,
        // so the change is 5 - 3 = 2; in the next row the snapshot is later and gives 9 - 3 = 6.
        QTest::newRow("held rank newer than the snapshot") << 5 << results << 9 << false << 3 << 2;
        QTest::newRow("snapshot newer than the held rank") << 5 << results << 9 << true << 3 << 6;
    }
    void changeAgainstTheHeldRankWithoutNewerSnapshot()
    {
        QFETCH(int, heldRank);
        QFETCH(QStringList, heldResults);
        QFETCH(int, snapshotRank);
        QFETCH(bool, snapshotIsNewer);
        QFETCH(int, newRank);
        QFETCH(int, change);
        KeywordService &store = *services->keywords;
        // The clock moves after the snapshot, so whatever comes next is strictly later and the
        // comparison of times has one clear answer.
        const auto snapshot = [&] {
            store.computeChangeAndAppendSnapshot(QStringLiteral("a1"), QStringLiteral("kw"), QStringLiteral("us"),
                                                 snapshotRank, {}, 0, 0);
            clock->advance(std::chrono::seconds(1));
        };
        // Depending on the row the snapshot is taken before or after the held rank is saved. Only
        // this order in time sets the last two rows apart.
        if (snapshotRank >= 0 && !snapshotIsNewer) snapshot();
        store.saveRankLocal(rank(QStringLiteral("a1"), QStringLiteral("kw"), QStringLiteral("us"), heldRank, heldResults));
        clock->advance(std::chrono::seconds(1));
        if (snapshotRank >= 0 && snapshotIsNewer) snapshot();
        QCOMPARE(store.computeChangeAndAppendSnapshot(QStringLiteral("a1"), QStringLiteral("kw"), QStringLiteral("us"),
                                                      newRank, {}, 0, 0),
                 change);
    }

    // The virtual clock is not moved between the calls, so both fall into the same millisecond.
    // The second is still compared with the first, 7 - 9 = -2, and then takes its place, leaving
    // one entry with rank 9.
    void checksWithinOneMillisecondShareOneSnapshot()
    {
        KeywordService &store = *services->keywords;
        store.computeChangeAndAppendSnapshot(QStringLiteral("a1"), QStringLiteral("kw"), QStringLiteral("us"), 7, {}, 0, 0);
        QCOMPARE(store.computeChangeAndAppendSnapshot(QStringLiteral("a1"), QStringLiteral("kw"), QStringLiteral("us"), 9,
                                                      {}, 0, 0),
                 -2);
        const auto history = store.getHistory(QStringLiteral("a1"), QStringLiteral("kw"), QStringLiteral("us"));
        QCOMPARE(history.size(), 1);
        QCOMPARE(history.first().rank(), 9);
    }

    void historyIsCaseSensitiveButRemovalIsNot()
    {
        KeywordService &store = *services->keywords;
        // None of these calls moves the clock, yet all three snapshots are kept: sharing a
        // snapshot needs the same application and the exact same spelling of keyword and country.
        store.computeChangeAndAppendSnapshot(QStringLiteral("a1"), QStringLiteral("Photo"), QStringLiteral("US"), 3, {}, 0, 0);
        store.computeChangeAndAppendSnapshot(QStringLiteral("a1"), QStringLiteral("photo"), QStringLiteral("us"), 4, {}, 0, 0);
        store.computeChangeAndAppendSnapshot(QStringLiteral("a2"), QStringLiteral("photo"), QStringLiteral("us"), 5, {}, 0, 0);
        QCOMPARE(store.getHistory(QStringLiteral("a1"), QStringLiteral("Photo"), QStringLiteral("US")).size(), 1);
        QCOMPARE(store.getHistory(QStringLiteral("a1"), QStringLiteral("photo"), QStringLiteral("us")).size(), 1);
        store.saveRankLocal(rank(QStringLiteral("a1"), QStringLiteral("photo"), QStringLiteral("us"), 4));

        // The spelling matches neither entry, so both histories can only go if removal ignores
        // case for keyword and country alike. The held rank goes with them.
        store.removeKeyword(QStringLiteral("a1"), QStringLiteral("PHOTO"), QStringLiteral("Us"));
        QCOMPARE(store.getHistory(QStringLiteral("a1"), QStringLiteral("Photo"), QStringLiteral("US")).size(), 0);
        QCOMPARE(store.getHistory(QStringLiteral("a1"), QStringLiteral("photo"), QStringLiteral("us")).size(), 0);
        QVERIFY(!store.getLatestRank(QStringLiteral("a1"), QStringLiteral("photo"), QStringLiteral("us")));
        // Another application's snapshots of the same pair stay.
        QCOMPARE(store.getHistory(QStringLiteral("a2"), QStringLiteral("photo"), QStringLiteral("us")).size(), 1);
        QCOMPARE(store.snapshotCount(), std::size_t(1));
    }

    void addKeywordHoldsAPlaceholderAndTracksIt()
    {
        KeywordService &store = *services->keywords;
        const Timestamp addedAt = Timestamp::now();
        // Spaces at the ends are cut and both parts are put in lower case before the id is made,
        // so differently typed forms of a pair meet in one rank.
        store.addKeyword(QStringLiteral("a1"), QStringLiteral("  Photo Editor "), QStringLiteral("US"));
        // Less than a request's time limit: the first call's request is still out.
        clock->advance(std::chrono::seconds(5));
        store.addKeyword(QStringLiteral("a1"), QStringLiteral("  Photo Editor "), QStringLiteral("US"));

        // The placeholder has rank 0 and no answer is needed for it: it is looked up here before
        // the test waits for the backend.
        const auto held = store.getLatestRank(QStringLiteral("a1"), QStringLiteral("photo editor"), QStringLiteral("us"));
        QVERIFY(held);
        QCOMPARE(held->id(), QStringLiteral("a1:photo editor:us"));
        QCOMPARE(held->keyword(), QStringLiteral("photo editor"));
        QCOMPARE(held->country(), QStringLiteral("us"));
        QCOMPARE(held->rank(), 0);
        QCOMPARE(held->checkedAt(), addedAt); // the second call left the rank unchanged
        QVERIFY(!held->checkedAt().isUtc());

        // Both calls started the tracking before either answer came: two requests.
        QVERIFY(testkit::settle([&] { return services->tracked->isTracked(QStringLiteral("a1"), QStringLiteral("Photo Editor"), QStringLiteral("us")); }));
        // Settling ends with the first answer that marks the pair as tracked. The extra wait lets
        // the other requests arrive, so that the counts below are final.
        testkit::drain(std::chrono::milliseconds(50));
        QCOMPARE(countRequests("POST", QStringLiteral("/api/v1/teams/t1/tracked-keywords")), 2);
        // The rank itself is sent once: the second call finds the placeholder and neither replaces
        // nor saves it again, though it does ask for tracking again.
        QCOMPARE(countRequests("POST", QStringLiteral("/api/v1/keyword-ranks")), 1);
        for (const RecordedRequest &r : server->requests()) {
            if (r.path == QStringLiteral("/api/v1/teams/t1/tracked-keywords")) {
                const Json body = bodyOf(r);
                QVERIFY(body["keyword"] == "photo editor");
                QVERIFY(body["country"] == "us");
                QVERIFY(body["application_id"] == "a1");
            }
        }
    }

    void queriesPerApplication()
    {
        KeywordService &store = *services->keywords;
        // The ranks are saved out of alphabetical order and mixed with another application's, so
        // that store order, sorted order and a leak between applications can be told apart.
        store.saveRankLocal(rank(QStringLiteral("a1"), QStringLiteral("zeta"), QStringLiteral("us"), 4,
                                 {QStringLiteral("c1"), QStringLiteral("c2")}));
        store.saveRankLocal(rank(QStringLiteral("a2"), QStringLiteral("alpha"), QStringLiteral("us"), 1));
        store.saveRankLocal(rank(QStringLiteral("a1"), QStringLiteral("beta"), QStringLiteral("de"), 9,
                                 {QStringLiteral("c2"), QStringLiteral("c9"), QStringLiteral("c1")}));
        store.saveRankLocal(rank(QStringLiteral("a1"), QStringLiteral("Alpha"), QStringLiteral("us"), 0,
                                 {QStringLiteral("c1")}));
        store.saveRankLocal(rank(QStringLiteral("a1"), QStringLiteral("zeta"), QStringLiteral("de"), 2));

        QStringList sorted;
        for (const KeywordRank &r : store.getAllForApplication(QStringLiteral("a1"))) sorted << r.keyword();
        QCOMPARE(sorted, (QStringList{"Alpha", "beta", "zeta", "zeta"})); // code units: capitals first
        // The country is matched without regard to case, while the keywords come back in their
        // stored spelling.
        QCOMPARE(store.getKeywordsForApplication(QStringLiteral("a1"), QStringLiteral("US")),
                 (QStringList{"zeta", "Alpha"})); // store order
        // "zeta" is held for us and de but listed once, at the place where it was first saved.
        QCOMPARE(store.getAllKeywordsForApplication(QStringLiteral("a1")), (QStringList{"zeta", "beta", "Alpha"}));

        QStringList byCompetitor;
        for (const CompetitorKeyword &k : store.getKeywordsForCompetitor(QStringLiteral("a1"), QStringLiteral("c1"))) {
            byCompetitor << QStringLiteral("%1/%2@%3#%4").arg(k.keyword(), k.country()).arg(k.competitorPosition()).arg(k.rank());
        }
        // Ordered by the competitor's position: c1 stands first for Alpha and zeta and third for
        // beta. At equal positions Alpha precedes zeta although it was saved later. zeta/de lists
        // no competitors and is left out.
        QCOMPARE(byCompetitor, (QStringList{"Alpha/us@1#0", "zeta/us@1#4", "beta/de@3#9"}));

        store.computeChangeAndAppendSnapshot(QStringLiteral("a1"), QStringLiteral("zeta"), QStringLiteral("us"), 4, {}, 0, 0);
        store.computeChangeAndAppendSnapshot(QStringLiteral("a2"), QStringLiteral("alpha"), QStringLiteral("us"), 1, {}, 0, 0);
        store.clearLoadedApplicationIds(); // a team switch: ranks go, snapshots stay
        QCOMPARE(store.rankCount(), std::size_t(0));
        QCOMPARE(store.snapshotCount(), std::size_t(2));

        // The ranks were just cleared, so both applications are filled again to show that deleting
        // a1 takes its ranks and its snapshot but leaves those of a2.
        store.saveRankLocal(rank(QStringLiteral("a1"), QStringLiteral("zeta"), QStringLiteral("us"), 4));
        store.saveRankLocal(rank(QStringLiteral("a2"), QStringLiteral("alpha"), QStringLiteral("us"), 1));
        store.deleteAllForApplication(QStringLiteral("a1"));
        QVERIFY(store.getAllForApplication(QStringLiteral("a1")).isEmpty());
        QCOMPARE(store.getAllForApplication(QStringLiteral("a2")).size(), 1);
        QCOMPARE(store.snapshotCount(), std::size_t(1));
        QCOMPARE(store.getHistory(QStringLiteral("a2"), QStringLiteral("alpha"), QStringLiteral("us")).size(), 1);
    }

    void pagedLoadWithProgress_data()
    {
        QTest::addColumn<qint64>("count");
        QTest::addColumn<QList<int>>("pageSizes"); // what the backend holds per page
        QTest::addColumn<QStringList>("progress");
        QTest::addColumn<int>("requests");
        // Even a count of 0 is shown as one page and one request is made, so progress runs from
        // 0/1 to 1/1 instead of dividing by nothing.
        QTest::newRow("empty") << qint64(0) << QList<int>{0} << QStringList{"0/1", "1/1"} << 1;
        // 12000 ranks at 5000 per page make 2.4, rounded up to 3 pages.
        QTest::newRow("three pages") << qint64(12000) << QList<int>{5000, 5000, 2000}
                                     << QStringList{"0/3", "1/3", "2/3", "3/3"} << 3;
        // The second page holds 4999, fewer than the 5000 asked for, so it is taken as the last
        // one. The third is not requested and progress stops at 2/3, although the count promised
        // more.
        QTest::newRow("short second page ends it") << qint64(12000) << QList<int>{5000, 4999, 2000}
                                                   << QStringList{"0/3", "1/3", "2/3"} << 2;
    }
    void pagedLoadWithProgress()
    {
        QFETCH(qint64, count);
        QFETCH(QList<int>, pageSizes);
        QFETCH(QStringList, progress);
        QFETCH(int, requests);
        // Every rank of application a1 in "de" is tracked; the odd ones of "us" are not.
        for (int i = 0; i < 2; ++i) {
            trackedList.push_back({{"id", i + 1}, {"team_id", "t1"}, {"application_id", "a1"},
                                   {"keyword", QStringLiteral("k%1").arg(i).toStdString()}, {"country", "de"}});
        }
        // The load keeps only tracked ranks, so the tracked list has to be in place before it
        // starts.
        testkit::await(services->tracked->loadAll());
        rankCount = count;
        // pageSizes is copied because the function is kept in a member that outlives this test
        // function. The index comes from the offset: 5000 / 5000 = 1 is the second page, and an
        // offset past the list gets an empty page.
        rankPage = [pageSizes](int offset, int limit) {
            Json page = Json::array();
            const int index = offset / 5000;
            const int size = index < pageSizes.size() ? pageSizes[index] : 0;
            for (int i = 0; i < std::min(size, limit); ++i) {
                const int n = offset + i;
                // Only k0 and k1 are in "de" and so tracked; all others on the pages are in "us"
                // and must be dropped.
                page.push_back(rankMap(QStringLiteral("a1"), QStringLiteral("k%1").arg(n),
                                       n < 2 ? QStringLiteral("de") : QStringLiteral("us"), n));
            }
            return page;
        };
        // What an earlier load held is replaced, not added to.
        services->keywords->saveRankLocal(rank(QStringLiteral("a9"), QStringLiteral("old"), QStringLiteral("us"), 3));
        QStringList seen;
        testkit::await(services->keywords->loadAllRanksPaginated([&seen](int page, int pages) {
            seen << QStringLiteral("%1/%2").arg(page).arg(pages);
        }));
        QCOMPARE(seen, progress);
        QStringList queries;
        for (const RecordedRequest &r : server->requests()) {
            // The exact path leaves out the count request, so the size compared below is the
            // number of pages asked for.
            if (r.path == QStringLiteral("/api/v1/keyword-ranks")) queries << QString::fromUtf8(r.rawQuery);
        }
        QCOMPARE(queries.size(), requests);
        QCOMPARE(queries.first(), QStringLiteral("limit=5000&offset=0"));
        if (requests > 1) QCOMPARE(queries[1], QStringLiteral("limit=5000&offset=5000"));
        // Only tracked ranks are held, and only their applications are marked loaded.
        const std::size_t held = pageSizes.first() > 0 ? 2 : 0;
        // The a9 rank saved above must be gone: two tracked ranks are left when the first page has
        // any, and none when the backend is empty. In that case a1 is not marked as loaded either.
        QCOMPARE(services->keywords->rankCount(), held);
        QCOMPARE(services->keywords->isApplicationLoaded(QStringLiteral("a1")), held > 0);
        QVERIFY(!services->keywords->isApplicationLoaded(QStringLiteral("a9")));
    }

    void loadOfOneApplicationAsksWithTopCompetitors()
    {
        // Only k0 is tracked. "old" is held beforehand and k1 comes with the page, so each has its
        // own reason to be missing afterwards.
        trackedList.push_back({{"id", 1}, {"team_id", "t1"}, {"application_id", "a1"}, {"keyword", "k0"}, {"country", "us"}});
        testkit::await(services->tracked->loadAll());
        services->keywords->saveRankLocal(rank(QStringLiteral("a1"), QStringLiteral("old"), QStringLiteral("us"), 3));
        rankPage = [](int offset, int) {
            Json page = Json::array();
            if (offset == 0) {
                page.push_back(rankMap(QStringLiteral("a1"), QStringLiteral("k0"), QStringLiteral("us"), 1));
                page.push_back(rankMap(QStringLiteral("a1"), QStringLiteral("k1"), QStringLiteral("us"), 2));
            }
            return page;
        };
        testkit::await(services->keywords->loadRanksForApplication(QStringLiteral("a1")));
        // The page brings two ranks, fewer than the limit, so no second one is asked for and the
        // last request is the first page.
        QCOMPARE(server->lastRequest().rawQuery,
                 QByteArray("application_id=a1&include_top_competitors=1&limit=5000&offset=0"));
        QStringList held;
        for (const KeywordRank &r : services->keywords->getAllForApplication(QStringLiteral("a1"))) held << r.keyword();
        QCOMPARE(held, QStringList{QStringLiteral("k0")}); // "old" was dropped first, k1 is not tracked
        QVERIFY(services->keywords->isApplicationLoaded(QStringLiteral("a1")));
    }

    // A rank saved, added or removed while a load waits for its pages is not undone by what the
    // pages bring: both loads keep what was done meanwhile.
    void ranksChangedDuringALoadStayAsLeft_data()
    {
        QTest::addColumn<bool>("wholeTeam");
        QTest::newRow("one application") << false;
        QTest::newRow("all applications") << true;
    }
    // Runs the same changes against both ways of loading, since each has to merge its pages with
    // what happened in the meantime.
    void ranksChangedDuringALoadStayAsLeft()
    {
        QFETCH(bool, wholeTeam);
        for (int i = 0; i < 3; ++i) {
            trackedList.push_back({{"id", i + 1}, {"team_id", "t1"}, {"application_id", "a1"},
                                   {"keyword", QStringLiteral("k%1").arg(i).toStdString()}, {"country", "us"}});
        }
        testkit::await(services->tracked->loadAll());
        rankCount = 3;
        // The page still brings k0, k1 and k2 with ranks 1, 2 and 3, as a backend would that has
        // not yet seen the local changes.
        rankPage = [](int offset, int) {
            Json page = Json::array();
            for (int i = 0; offset == 0 && i < 3; ++i) {
                page.push_back(rankMap(QStringLiteral("a1"), QStringLiteral("k%1").arg(i), QStringLiteral("us"), i + 1));
            }
            return page;
        };
        KeywordService &keywords = *services->keywords;
        // One change of each kind: k0 gets another rank, k1 is removed and "fresh" is added. They
        // run inside the server's handler, after the load has asked for its page and before it
        // gets the answer.
        whileLoading = [&keywords] {
            keywords.saveRankLocal(rank(QStringLiteral("a1"), QStringLiteral("k0"), QStringLiteral("us"), 7));
            keywords.removeKeyword(QStringLiteral("a1"), QStringLiteral("k1"), QStringLiteral("us"));
            keywords.addKeyword(QStringLiteral("a1"), QStringLiteral("fresh"), QStringLiteral("us"));
        };
        if (wholeTeam) {
            testkit::await(keywords.loadAllRanksPaginated({}));
        } else {
            testkit::await(keywords.loadRanksForApplication(QStringLiteral("a1")));
        }
        QVERIFY(!whileLoading); // the changes were made while the load ran
        QStringList held;
        for (const KeywordRank &r : keywords.getAllForApplication(QStringLiteral("a1"))) {
            held << QStringLiteral("%1 #%2").arg(r.keyword()).arg(r.rank());
        }
        // k0 keeps the local 7 and not the page's 1, k1 does not come back, and "fresh" stays as a
        // placeholder with rank 0. k2 was not touched, so it takes rank 3 from the page.
        QCOMPARE(held, (QStringList{QStringLiteral("fresh #0"), QStringLiteral("k0 #7"), QStringLiteral("k2 #3")}));
        QVERIFY(keywords.isApplicationLoaded(QStringLiteral("a1")));
    }

    // The keyword chart's history: each check takes the latest metrics taken at or before it, or
    // the earliest metrics' popularity and difficulty when none is that old (its competitor
    // positions stay the check's own: later positions would be invented history); without usable
    // metrics, the server's own values.
    void historyMergesTheMetricsOfEachCheck_data()
    {
        QTest::addColumn<int>("metricsStatus");
        QTest::addColumn<QByteArray>("metricsBody");
        QTest::addColumn<QStringList>("checks"); // popularity/difficulty/c1's position, oldest first
        // Sent newest first: the merge sorts them.
        const QByteArray metrics = R"([
            {"keyword":"kw","country":"us","popularity":40,"difficulty":36,"checked_at":"2026-01-02T00:00:00.000Z",
             "competitor_positions":{"c1":1}},
            {"keyword":"kw","country":"us","popularity":20,"difficulty":18,"checked_at":"2026-01-01T00:00:00.000Z",
             "competitor_positions":{"c1":4}}])";
        // The values the server stored with each check, used unchanged whenever the metrics cannot
        // be used.
        const QStringList own = {"7/6/9", "7/6/9", "7/6/9", "7/6/9"};
        // The first check is older than all metrics: it borrows 20 and 18 from the earliest but
        // keeps its own position 9. The second is at the very time of the first metrics and
        // already takes them whole, position 4 included. The last one takes the newer metrics,
        // 40/36/1.
        QTest::newRow("merged") << 200 << metrics << QStringList{"20/18/9", "20/18/4", "20/18/4", "40/36/1"};
        QTest::newRow("metrics request fails") << 500 << QByteArray(R"({"message":"down"})") << own;
        // The entry lacks its values and its time. It must not fail the whole history, so the
        // result is the same as when the request fails.
        QTest::newRow("metrics unreadable") << 200 << QByteArray(R"([{"keyword":"kw"}])") << own;
        QTest::newRow("no metrics") << 200 << QByteArray("[]") << own;
    }

    void historyMergesTheMetricsOfEachCheck()
    {
        QFETCH(int, metricsStatus);
        QFETCH(QByteArray, metricsBody);
        QFETCH(QStringList, checks);
        // Checks before any metrics, at the first metrics' very time, after it, and after both.
        Json snapshots = Json::array();
        for (const char *at : {"2025-12-31T00:00:00.000Z", "2026-01-01T00:00:00.000Z", "2026-01-01T12:00:00.000Z",
                               "2026-01-03T00:00:00.000Z"}) {
            // Each check carries 7, 6 and position 9, values that appear in no metrics, so the
            // origin of every number in the result can be seen.
            snapshots.push_back({{"application_id", "a1"}, {"keyword", "kw"}, {"country", "us"}, {"rank", 3},
                                 {"popularity", 7}, {"difficulty", 6}, {"checked_at", at},
                                 {"competitor_positions", {{"c1", 9}}}});
        }
        // Replaces the handler from init(). It refers to this function's local variables, which
        // works because both answers are given while the await below runs.
        server->setHandler([&](const RecordedRequest &request) -> std::optional<ScriptedResponse> {
            if (request.path == QStringLiteral("/api/v1/keyword-ranks-snapshots")) {
                return ScriptedResponse::json(200, QByteArray::fromStdString(snapshots.dump()));
            }
            if (request.path == QStringLiteral("/api/v1/keyword-metrics-snapshots")) {
                return ScriptedResponse::json(metricsStatus, metricsBody);
            }
            return ScriptedResponse::json(404, "{}");
        });
        const auto history = testkit::await(
            services->keywords->fetchHistory(QStringLiteral("a1"), QStringLiteral("kw"), QStringLiteral("us")));
        QStringList described;
        for (const KeywordRanksSnapshot &s : history) {
            // The rank belongs to the check in every row; merging changes only popularity,
            // difficulty and competitor positions.
            QCOMPARE(s.rank(), 3);
            described << QStringLiteral("%1/%2/%3").arg(s.popularity()).arg(s.difficulty()).arg(
                             s.competitorPositions().value(QStringLiteral("c1")));
        }
        QCOMPARE(described, checks);
        // The metrics are asked for after the snapshots, so theirs is the last request. It names
        // no application: a1 is turned into its platform, ios.
        const RecordedRequest metricsRequest = server->lastRequest();
        QCOMPARE(metricsRequest.rawQuery, QByteArray("platform=ios&keyword=kw&country=us"));
    }

    void backgroundFailuresKeepTheLocalChange()
    {
        // Every request fails from here on, so both background saves below have to report an
        // error.
        server->setHandler([](const RecordedRequest &) -> std::optional<ScriptedResponse> {
            return ScriptedResponse::json(500, R"({"message":"down"})");
        });
        KeywordService &store = *services->keywords;
        // Unlike saveRankLocal, this call also sends the rank to the backend. It does not throw
        // when that fails; the failure arrives later in syncErrors.
        store.saveRank(rank(QStringLiteral("a1"), QStringLiteral("kw"), QStringLiteral("us"), 2));
        store.computeChangeAndAppendSnapshot(QStringLiteral("a1"), QStringLiteral("kw"), QStringLiteral("us"), 2, {}, 0, 0);
        QVERIFY(testkit::settle([&] { return services->syncErrors.size() == 2; }));
        // The message is the app's translated text for a server error, not the "down" from the
        // response body. The prefix in front of it tells which kind of data was not saved.
        const QString told = AppLocalizations::of().translate(QStringLiteral("error_server"));
        QVERIFY(services->syncErrors.contains(QStringLiteral("ranks: ") + told));
        QVERIFY(services->syncErrors.contains(QStringLiteral("snapshots: ") + told));
        // Neither failure takes the change back: the rank and its snapshot are still held after
        // both errors were reported.
        QVERIFY(store.getLatestRank(QStringLiteral("a1"), QStringLiteral("kw"), QStringLiteral("us")));
        QCOMPARE(store.snapshotCount(), std::size_t(1));
    }
};

QTEST_GUILESS_MAIN(TestKeywordService)
#include "tst_keyword_service.moc"
