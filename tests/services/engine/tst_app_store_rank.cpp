/*
 * Checks how fetchAppStoreRank finds an app's position in a search answer, and how failures reach
 * the caller and the crash reports. init points the hint service at the server that also answers
 * the searches; a test then adds its routes and runs one request through check. Popularity is
 * either passed in or asked from the hint service, and difficulty follows from it. A failure is
 * looked at from two sides: the exception the caller sees and the reports the fake backend
 * received.
 */
#include "services/engine/app_store_fixture.h"
#include "services/network/network_exceptions.h"
#include "services/stores/app_store/app_store_suggest_service.h"

#include <QTest>

using testkit::ScriptedHttpServer;
using testkit::ScriptedResponse;

namespace {

// Starting from Json::array() keeps results a list when there are no entries. A missing or null
// results value is a separate case, with its own rows in rankTable_data.
QByteArray resultsBody(const QList<Json> &results)
{
    Json body{{"resultCount", results.size()}, {"results", Json::array()}};
    for (const Json &r : results) {
        body["results"].push_back(r);
    }
    return QByteArray::fromStdString(body.dump());
}

// Ids run upwards from firstId, so others(199) covers 1000 to 1198 and cannot collide with the 123
// the rows look for.
QList<Json> others(int count, int firstId = 1000)
{
    QList<Json> list;
    for (int i = 0; i < count; ++i) {
        list << Json{{"trackId", firstId + i}, {"trackName", "Other"}};
    }
    return list;
}

} // namespace

// QObject has to come first among the base classes, because moc requires it when a class inherits
// from several.
class TestAppStoreRank : public QObject, AppStoreFixture {
    Q_OBJECT

    RankResult check(const QString &appId, const QString &keyword = QStringLiteral("photo"),
                     std::optional<int> known = 40)
    {
        // With the default of 40 the popularity is already known, so no hint request is made and a
        // test can route /search alone. Passing nullopt makes the service ask for hints.
        return testkit::await(service->fetchAppStoreRank(appId, keyword, QStringLiteral("us"), known));
    }
    // Gives the exception text, or a fixed marker when check succeeds, so a test can compare
    // strings in both cases.
    QString failureOf(const QString &appId)
    {
        try {
            check(appId);
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
        return QStringLiteral("no failure");
    }
    QStringList reasons() const
    {
        QStringList list;
        for (const auto &record : fake->backend().errors) {
            list << record.reason;
        }
        return list;
    }

private Q_SLOTS:
    void init()
    {
        setUp();
        // Must follow setUp, because it needs both the service and the server. Without it, hint
        // requests would not go to the scripted server.
        service->appStoreSuggest()->baseUrl = server->baseUrl();
    }
    void cleanup() { tearDown(); }

    void rankTable_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("appId");
        QTest::addColumn<int>("rank");
        QTest::addColumn<int>("idCount");
        QTest::addColumn<QString>("firstId");
        QTest::newRow("first") << resultsBody(QList<Json>{Json{{"trackId", 123}}} + others(2)) << "123" << 1 << 3 << "123";
        // The request asks for at most 200 results, so this is the last position a full answer can
        // hold: 199 others, then the app.
        QTest::newRow("200th") << resultsBody(others(199) + QList<Json>{Json{{"trackId", 123}}}) << "123" << 200 << 200
                               << "1000";
        QTest::newRow("absent") << resultsBody(others(3)) << "123" << 0 << 3 << "1000";
        QTest::newRow("nothing found") << resultsBody({}) << "123" << 0 << 0 << "";
        QTest::newRow("no results key") << QByteArray("{}") << "123" << 0 << 0 << "";
        QTest::newRow("results null") << QByteArray("{\"results\":null}") << "123" << 0 << 0 << "";
        // Rank is the position in the answer, not in the collected ids. The two entries without an
        // id are left out of ids but still counted, so 123 ranks 3 while ids has one element.
        QTest::newRow("first result without id")
            << resultsBody({Json{{"trackName", "No id"}}, Json{{"trackId", nullptr}}, Json{{"trackId", 123}}}) << "123"
            << 3 << 1 << "123";
        QTest::newRow("text id equals numeric app id") << resultsBody({Json{{"trackId", "123"}}}) << "123" << 1 << 1
                                                       << "123";
        // The id does not fit in 32 bits, so a narrower integer would change it and the match
        // would fail.
        QTest::newRow("long numeric id keeps its digits")
            << resultsBody({Json{{"trackId", 1234567890123LL}}}) << "1234567890123" << 1 << 1 << "1234567890123";
        QTest::newRow("ids match exactly") << resultsBody({Json{{"trackId", 1230}}, Json{{"trackId", 123}}}) << "123" << 2
                                           << 2 << "1230";
    }
    void rankTable()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, appId);
        QFETCH(int, rank);
        QFETCH(int, idCount);
        QFETCH(QString, firstId);
        server->route("GET", "/search", ScriptedResponse::json(200, body));
        const RankResult result = check(appId);
        QCOMPARE(result.rank, rank);
        QCOMPARE(result.ids.size(), idCount);
        QCOMPARE(result.competitors.size(), idCount);
        // value(0) gives an empty string for an empty list, which is what the rows without results
        // expect; at(0) would assert.
        QCOMPARE(result.ids.value(0), firstId);
        QCOMPARE(result.popularity, 40);
        QCOMPARE(result.difficulty, 36);
        QVERIFY(fake->backend().errors.isEmpty());
    }

    void requestAndCompetitors()
    {
        // The first icon address has the 60x60bb part, which is rewritten to 100x100bb. The second
        // has none and must come through unchanged, and its missing name becomes an empty string.
        server->route("GET", "/search",
                      ScriptedResponse::json(200, resultsBody({Json{{"trackId", 5},
                                                                    {"trackName", "Lumina"},
                                                                    {"artworkUrl60", "https://cdn.example/a/60x60bb.jpg"}},
                                                               Json{{"trackId", 6}, {"artworkUrl60", "https://cdn.example/b.png"}}})));
        const RankResult result = check(QStringLiteral("6"), QStringLiteral("c++ editor"));
        const auto request = server->lastRequest();
        QCOMPARE(request.path, QStringLiteral("/search"));
        QCOMPARE(request.rawQuery, QByteArray("term=c%2B%2B%20editor&entity=software&limit=200&country=us"));
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        QCOMPARE(result.rank, 2);
        QCOMPARE(result.competitors.at(0).appId(), QStringLiteral("5"));
        QCOMPARE(result.competitors.at(0).appName(), QStringLiteral("Lumina"));
        QCOMPARE(result.competitors.at(0).iconUrl(), QStringLiteral("https://cdn.example/a/100x100bb.jpg"));
        QCOMPARE(result.competitors.at(1).appName(), QString());
        QCOMPARE(result.competitors.at(1).iconUrl(), QStringLiteral("https://cdn.example/b.png"));
        QCOMPARE(result.competitors.at(1).platform(), StorePlatform(StorePlatform::ios));
        QVERIFY(!result.competitors.at(0).cachedAt().isUtc());
    }

    void popularityFromHintsWhenNotKnown()
    {
        server->route("GET", "/search", ScriptedResponse::json(200, resultsBody({})));
        server->route("GET", "/WebObjects/MZSearchHints.woa/wa/hints",
                      ScriptedResponse::text(200, "<plist><dict><key>hints</key><array><dict><key>term</key>"
                                                  "<string>photo</string></dict></array></dict></plist>"));
        // The first probe of photo is "ph", and the routed answer has the term at place 0:
        // popularity 100, and nine tenths of that as difficulty.
        const RankResult result = check(QStringLiteral("1"), QStringLiteral("photo"), std::nullopt);
        QCOMPARE(result.popularity, 100);
        QCOMPARE(result.difficulty, 90);
        // A known popularity is the check's and is remembered for the term: no hint request.
        const int before = server->requestCount();
        QCOMPARE(check(QStringLiteral("1"), QStringLiteral("lens"), 40).popularity, 40);
        QCOMPARE(server->requestCount(), before + 1);
        QCOMPARE(server->lastRequest().path, QStringLiteral("/search"));
        // The 40 passed to check was stored for lens, so the hint service answers without a
        // request and the count stays the same.
        QCOMPARE(testkit::await(service->appStoreSuggest()->popularity(QStringLiteral("lens"), QStringLiteral("us"))).value(), 40);
        QCOMPARE(server->requestCount(), before + 1);
    }

    void failedHintsGiveZero()
    {
        server->route("GET", "/search", ScriptedResponse::json(200, resultsBody({})));
        // Missing hints do not fail the rank check: popularity falls back to 0, and so does
        // difficulty.
        server->route("GET", "/WebObjects/MZSearchHints.woa/wa/hints", ScriptedResponse::withStatus(404));
        const RankResult result = check(QStringLiteral("1"), QStringLiteral("photo"), std::nullopt);
        QCOMPARE(result.popularity, 0);
        QCOMPARE(result.difficulty, 0);
    }

    void serverErrorReportedNotFoundNot()
    {
        server->route("GET", "/search", ScriptedResponse::withStatus(503));
        QCOMPARE(failureOf(QStringLiteral("1")), QStringLiteral("iTunes Search HTTP 503"));
        QCOMPARE(reasons(), QStringList({"iTunes answered 503"}));
        QCOMPARE(fake->backend().errors.first().error.text, QStringLiteral("iTunes server error 503: /search"));
        // The key is made of status and path. The limiter refuses it here because the first report
        // has used it up, so the next 503 still throws to the caller but adds no report.
        QVERIFY(!CrashReportingService::instance().limiter().allow(QStringLiteral("nonfatal:itunes:503:/search")));
        QCOMPARE(failureOf(QStringLiteral("1")), QStringLiteral("iTunes Search HTTP 503"));
        QCOMPARE(reasons().size(), 1); // the same key again within the limiter's interval

        // Clears the 503 route before the 404 one is added. A 404 reaches the caller as an
        // exception too, but is not reported, so the count stays at 1.
        server->reset();
        server->route("GET", "/search", ScriptedResponse::withStatus(404));
        QCOMPARE(failureOf(QStringLiteral("1")), QStringLiteral("iTunes Search HTTP 404"));
        QCOMPARE(reasons().size(), 1);
    }

    void unreadableAnswers_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("reported");
        // An answer that is no JSON object at all is reported. An object whose results have the
        // wrong shape also fails the check, but leaves no report.
        QTest::newRow("not JSON") << QByteArray("<html>busy</html>") << true;
        QTest::newRow("top-level list") << QByteArray("[]") << true;
        QTest::newRow("results not a list") << QByteArray("{\"results\":{}}") << false;
        QTest::newRow("result not an object") << QByteArray("{\"results\":[1]}") << false;
    }
    void unreadableAnswers()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, reported);
        server->route("GET", "/search", ScriptedResponse::json(200, body));
        QVERIFY(failureOf(QStringLiteral("1")) != QStringLiteral("no failure"));
        QCOMPARE(reasons(), reported ? QStringList({"Could not read iTunes /search response"}) : QStringList());
    }

    void timeout()
    {
        server->route("GET", "/search", ScriptedResponse::neverAnswer());
        service->itunes().timeout = std::chrono::milliseconds(150);
        try {
            check(QStringLiteral("1"));
            // Leaves the test when check returns normally. An exception of another type is not
            // caught here and fails the test as well.
            QFAIL("expected a time-out");
        } catch (const TimeoutException &) {
        }
        QVERIFY(fake->backend().errors.isEmpty());
    }

    void answerSizeIsCapped()
    {
        // Leading spaces are valid JSON, so these 4098 bytes would parse. The failure can then
        // come from the 1024-byte cap alone, which the text check confirms.
        server->route("GET", "/search", ScriptedResponse::json(200, QByteArray(4096, ' ') + "{}"));
        service->itunes().maxBodyBytes = 1024;
        QVERIFY(failureOf(QStringLiteral("1")).contains(QLatin1String("larger than")));
    }
};

QTEST_GUILESS_MAIN(TestAppStoreRank)
#include "tst_app_store_rank.moc"
