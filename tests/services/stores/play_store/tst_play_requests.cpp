// The requests of the Google Play client against a scripted store on 127.0.0.1: exact addresses
// and bodies, search paging, the suggestion and popularity caches, details, and what is reported.

#include "services/crash/crash_reporting_service.h"
#include "services/stores/play_store/play_store_service.h"
#include "support/await.h"
#include "support/fake_crashlytics_backend.h"
#include "support/in_memory_preference_store.h"
#include "support/play_fixtures.h"
#include "support/scripted_http_server.h"
#include "support/virtual_clock.h"

#include <QTest>
#include <QUrl>
#include <QUrlQuery>

using namespace std::chrono_literals;
using namespace testkit::play;
using testkit::await;
using testkit::RecordedRequest;
using testkit::ScriptedHttpServer;
using testkit::ScriptedResponse;

namespace {

// Next search pages and suggestions are posted to this same path; only the rpc id in query and
// body tells them apart.
constexpr const char *kBatchPath = "/_/PlayStoreUi/data/batchexecute";

// Numbers the apps so that a hit's index in the joined result equals the number in its id.
// apps(20, 20) gives com.app20 to com.app39, so a page has to start where the one before it ended.
std::vector<App> apps(int from, int count)
{
    std::vector<App> list;
    for (int i = from; i < from + count; ++i) {
        list.push_back({QStringLiteral("com.app%1").arg(i), QStringLiteral("App %1").arg(i), QStringLiteral("Dev %1").arg(i),
                        QStringLiteral("https://i/%1").arg(i)});
    }
    return list;
}

ScriptedResponse html(const QString &page) { return ScriptedResponse::text(200, page.toUtf8(), "text/html; charset=utf-8"); }
// Without a payload the answer is an envelope that carries no result, which is how the tests play
// a store that has nothing to say.
ScriptedResponse batch(const QString &rpc, const std::optional<Json> &payload)
{
    return ScriptedResponse::text(200, batchAnswer(rpc, payload).toUtf8(), "application/json; charset=utf-8");
}

// A missing token marks the last page; with a token the client may ask for one more.
ScriptedResponse nextPage(int from, int count, std::optional<QString> token)
{
    std::vector<Json> hits;
    for (const App &app : apps(from, count)) {
        hits.push_back(nextPageHit(app));
    }
    return batch(QStringLiteral("qnKhOb"), nextPagePayload(hits, std::move(token)));
}

// The form value "f.req" of a batch request, decoded.
Json formRequest(const QByteArray &body)
{
    // Six characters are the length of the prefix. Another body gives a null value, and malformed
    // JSON gives a discarded value instead of an exception, which callers can test with
    // is_discarded(). A raw "+" would stay a plus here, because percent-decoding does not turn it
    // into a space.
    if (!body.startsWith("f.req=")) {
        return nullptr;
    }
    return Json::parse(QByteArray::fromPercentEncoding(body.mid(6)).toStdString(), nullptr, false);
}

// The term a suggestion request asks for.
QString suggestTermOf(const QByteArray &body)
{
    // The request is JSON within JSON: outer[0][0][1] is a string that has to be parsed again. For
    // [[["IJ4APc","[[null,[\"photo\"],...]]"]]] the inner [0][1][0] is then photo.
    const Json outer = formRequest(body);
    const Json inner = Json::parse(outer[0][0][1].get<std::string>());
    return QString::fromStdString(inner[0][1][0].get<std::string>());
}

// Runs the task and turns its outcome into a string, so one QCOMPARE checks both the exception
// type and its text. The E handler comes first; behind the std::exception handler it would not be
// reached for types derived from that. A wrong type shows up with a prefix, and a task that
// succeeds gives "<no error>".
template <typename E, typename T>
QString failure(QCoro::Task<T> task)
{
    try {
        await(std::move(task));
    } catch (const E &error) {
        return error.message();
    } catch (const std::exception &error) {
        return QStringLiteral("other error: ") + QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no error>");
}

} // namespace

class PlayRequestsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void searchSendsTheExactRequests();
    void searchPaging_data();
    void searchPaging();
    void blankSearchSendsNothing();
    void searchFailuresAndReports();
    void suggestionRequestAndCache();
    void suggestionBodyKeepsQuotesInsideTheString();
    void popularityFromSuggestions();
    void rememberedPopularity();
    void detailsAndLookup();
    void languageForCountry_data();
    void languageForCountry();

private:
    // Declared in the order init() builds them. The clock scope refers to the clock, and the
    // service talks to the server's address, so in both pairs the second has to go first.
    std::unique_ptr<testkit::VirtualClock> clock;
    std::unique_ptr<testkit::ScopedTimeSource> clockScope;
    std::unique_ptr<testkit::ScopedPreferenceStore> prefs;
    std::unique_ptr<testkit::ScopedFakeCrashlytics> crash;
    std::unique_ptr<ScriptedHttpServer> server;
    std::unique_ptr<PlayStoreService> service;
};

void PlayRequestsTest::initTestCase() {}

void PlayRequestsTest::init()
{
    // Each test gets new fakes, a new server and a new service, so cached suggestions, request
    // counts and recorded reports do not leak from one test into the next.
    clock = std::make_unique<testkit::VirtualClock>();
    clockScope = std::make_unique<testkit::ScopedTimeSource>(*clock);
    prefs = std::make_unique<testkit::ScopedPreferenceStore>();
    crash = std::make_unique<testkit::ScopedFakeCrashlytics>();
    // The crash service is reached through instance() and is not owned by the test, so it is
    // initialized again for each test, once the scoped clock, preferences and backend are in
    // place.
    await(CrashReportingService::instance().initialize(QStringLiteral("3"), QString::fromLatin1(CrashReportingService::kReleaseBundleId),
                                                       QStringLiteral("1.0.1")));
    // The server has to exist before the service, which takes its base address in the constructor.
    server = std::make_unique<ScriptedHttpServer>();
    service = std::make_unique<PlayStoreService>(server->baseUrl());
    // The spacing is the transport's business; here requests follow each other at once.
    service->transport().setMinInterval(0ms);
}

void PlayRequestsTest::cleanup()
{
    // Reverse order of init(): the service goes before the server it talks to, and the clock goes
    // last because the scoped time source was built on it.
    service.reset();
    server.reset();
    crash.reset();
    prefs.reset();
    clockScope.reset();
    clock.reset();
}

void PlayRequestsTest::searchSendsTheExactRequests()
{
    // The two pages offer 20 + 20 = 40 hits, but a search returns at most 30. Indexes 25 and 29
    // therefore prove that hits of the second page were read and appended in order.
    server->route("GET", "/store/search", html(searchPage(apps(0, 20), QStringLiteral("TOKEN_1-x"))));
    server->route("POST", kBatchPath, nextPage(20, 20, QStringLiteral("TOKEN_2")));
    const auto hits = await(service->search(QStringLiteral("  photo editor "), QStringLiteral("DE")));
    QCOMPARE(hits.size(), 30);
    QCOMPARE(hits.at(29).appId, QStringLiteral("com.app29"));
    QCOMPARE(hits.at(25).developer, QStringLiteral("Dev 25"));
    QCOMPARE(server->requestCount(), 2);

    const RecordedRequest first = server->requests().at(0);
    QCOMPARE(first.method, QByteArray("GET"));
    QCOMPARE(first.rawPath, QByteArray("/store/search"));
    // The term has lost its outer spaces, the inner one is %20 and not "+", and the country is
    // lower case in both places although the caller passed DE.
    QCOMPARE(first.rawQuery, QByteArray("c=apps&q=photo%20editor&hl=de&gl=de&price=0"));
    QVERIFY(!first.hasHeader("Content-Type"));

    const RecordedRequest next = server->requests().at(1);
    QCOMPARE(next.method, QByteArray("POST"));
    QCOMPARE(next.rawPath, QByteArray(kBatchPath));
    // Compared as raw bytes, so the order of the parameters and the bare "authuser" without "="
    // are part of the check. The suggestion request uses the same query apart from the rpc id and
    // the locale.
    QCOMPARE(next.rawQuery, QByteArray("rpcids=qnKhOb&f.sid=-271828182845904523&bl=boq_playuiserver_20190903.08_p0"
                                       "&hl=de&gl=de&authuser&soc-app=121&soc-platform=1&soc-device=1&_reqid=1065213"));
    QCOMPARE(next.header("Content-Type"), QByteArray("application/x-www-form-urlencoded;charset=UTF-8"));
    // The token sits in a string inside another JSON string, so its quotes arrive as an escaped
    // quote, %5C%22, while the outer quotes are a plain %22. It is the token the first page handed
    // out.
    QCOMPARE(next.body,
             QByteArray("f.req=%5B%5B%5B%22qnKhOb%22%2C%22%5B%5Bnull%2C%5B%5B10%2C%5B10%2C") + "100" +
                 "%5D%5D%2Ctrue%2Cnull%2C%5B96%2C27%2C4%2C8%2C57%2C30%2C110%2C79%2C11%2C16%2C49%2C1%2C3%2C9%2C12%2C104"
                 "%2C55%2C56%2C51%2C10%2C34%2C77%5D%5D%2Cnull%2C%5C%22" +
                 "TOKEN_1-x" + "%5C%22%5D%5D%22%2Cnull%2C%22generic%22%5D%5D%5D");
}

void PlayRequestsTest::searchPaging_data()
{
    QTest::addColumn<int>("firstHits");
    QTest::addColumn<QString>("firstToken"); // "-" for none
    QTest::addColumn<QList<int>>("nextPages"); // hits per next page; -1 = empty envelope
    QTest::addColumn<int>("expectedHits");
    QTest::addColumn<int>("expectedRequests");

    // Of the 40 hits offered the last ten are dropped, and the limit is applied after the second
    // page has been read.
    QTest::newRow("20 then 20, cut to 30") << 20 << "T" << QList<int>{20} << 30 << 2;
    QTest::newRow("30 on the first page") << 30 << "T" << QList<int>{} << 30 << 1;
    // One page can already exceed the limit: 35 hits are cut to 30, and the token is left unused
    // because nothing more is needed.
    QTest::newRow("35 on the first page") << 35 << "T" << QList<int>{} << 30 << 1;
    // Without a token there is nothing to ask the next page with, so a short result stays short
    // and no POST is sent.
    QTest::newRow("no token") << 5 << "-" << QList<int>{} << 5 << 1;
    QTest::newRow("empty token") << 5 << "" << QList<int>{} << 5 << 1;
    // A next page that brings nothing ends the search without an error and keeps the five hits
    // already found. The row after it expects the same of an envelope without a payload.
    QTest::newRow("next page without hits") << 5 << "T" << QList<int>{0} << 5 << 2;
    QTest::newRow("empty envelope") << 5 << "T" << QList<int>{-1} << 5 << 2;
    QTest::newRow("three pages, last without token") << 5 << "T" << QList<int>{5, 5} << 15 << 3;
    // The second POST brings the total to 10 + 10 + 10 = 30. Its answer still carries a token, yet
    // the third scripted page is not fetched: one GET and two POSTs make three requests.
    QTest::newRow("exactly 30 after two pages") << 10 << "T" << QList<int>{10, 10, 10} << 30 << 3;
}

void PlayRequestsTest::searchPaging()
{
    QFETCH(int, firstHits);
    QFETCH(QString, firstToken);
    QFETCH(QList<int>, nextPages);
    QFETCH(int, expectedHits);
    QFETCH(int, expectedRequests);

    server->route("GET", "/store/search",
                  html(searchPage(apps(0, firstHits), firstToken == u"-" ? std::nullopt : std::optional(firstToken))));
    // Runs on across the pages, so the ids stay gapless and the check of every hit below would
    // notice a lost, repeated or misplaced one.
    int from = firstHits;
    for (qsizetype i = 0; i < nextPages.size(); ++i) {
        const int count = nextPages.at(i);
        const bool last = i + 1 == nextPages.size();
        // Routes added for the same path answer one after another, so the loop scripts the pages
        // in the order in which they will be asked for.
        if (count < 0) {
            server->route("POST", kBatchPath, batch(QStringLiteral("qnKhOb"), std::nullopt));
        } else {
            // Page i hands out the token "T" plus i, and the last page hands out none. The
            // different tokens let the loop at the end tell which page a request follows.
            server->route("POST", kBatchPath, nextPage(from, count, last ? std::nullopt : std::optional(QStringLiteral("T%1").arg(i))));
            from += count;
        }
    }
    const auto hits = await(service->search(QStringLiteral("term"), QStringLiteral("us")));
    QCOMPARE(hits.size(), expectedHits);
    QCOMPARE(server->requestCount(), expectedRequests);
    // The loop runs over what came back, so the size check before it is what catches missing hits
    // at the end.
    for (int i = 0; i < hits.size(); ++i) {
        QCOMPARE(hits.at(i).appId, QStringLiteral("com.app%1").arg(i));
    }
    // Each next page carries the token of the page before.
    for (int r = 2; r < server->requestCount(); ++r) {
        // Starts at request 2 because request 0 is the GET and request 1 carries the first page's
        // token. Request 2 must then carry T0, which the first POST answer handed out. The token
        // is the fourth element of the inner request.
        const Json inner = Json::parse(formRequest(server->requests().at(r).body)[0][0][1].get<std::string>());
        QCOMPARE(QString::fromStdString(inner[0][3].get<std::string>()), QStringLiteral("T%1").arg(r - 2));
    }
}

void PlayRequestsTest::blankSearchSendsNothing()
{
    // Spaces and tabs alone count as no term: the result is an empty list, not an error, and the
    // store is not contacted.
    QVERIFY(await(service->search(QStringLiteral("  \t "), QStringLiteral("us"))).isEmpty());
    QCOMPARE(server->requestCount(), 0);
}

void PlayRequestsTest::searchFailuresAndReports()
{
    auto &backend = crash->backend();
    server->enqueue(ScriptedResponse::withStatus(503));
    QCOMPARE(failure<PlayHttpException>(service->search(QStringLiteral("a"), QStringLiteral("us"))),
             QStringLiteral("Google Play answered HTTP 503."));
    QCOMPARE(backend.errors.size(), 1);
    QCOMPARE(backend.errors.last().reason, QStringLiteral("Google Play search answered 503"));
    // The limiter refusing this key shows that the report has already used it up, so the kind of
    // failure and the status are both part of the key.
    QVERIFY(!CrashReportingService::instance().limiter().allow(QStringLiteral("nonfatal:play:search:503")));

    server->enqueue(ScriptedResponse::withStatus(404));
    QCOMPARE(failure<PlayHttpException>(service->search(QStringLiteral("b"), QStringLiteral("us"))),
             QStringLiteral("Google Play answered HTTP 404."));
    // A 404 reaches the caller just like the 503 did, but it leaves the number of reports at one.
    QCOMPARE(backend.errors.size(), 1);

    // A page that arrives with status 200 but lacks the expected block is a parse failure, and
    // that one is reported, under a key of its own.
    server->enqueue(html(page({})));
    QCOMPARE(failure<PlayParseException>(service->search(QStringLiteral("c"), QStringLiteral("us"))),
             QStringLiteral("Could not read the Google Play response (search page has no ds:4 block)."));
    QCOMPARE(backend.errors.size(), 2);
    QCOMPARE(backend.errors.last().reason, QStringLiteral("Google Play search answer could not be read"));
    QVERIFY(!CrashReportingService::instance().limiter().allow(QStringLiteral("nonfatal:play:search:parse")));

    // A transport failure is not reported.
    server->enqueue(ScriptedResponse::dropConnection());
    // Two drops are scripted, so that a second attempt to connect would fail in the same way as
    // the first.
    server->enqueue(ScriptedResponse::dropConnection());
    QVERIFY(failure<PlayStoreException>(service->search(QStringLiteral("d"), QStringLiteral("us")))
                .startsWith(QStringLiteral("Could not reach Google Play: ")));
    // Still two reports, the 503 and the unreadable page.
    QCOMPARE(backend.errors.size(), 2);
}

void PlayRequestsTest::suggestionRequestAndCache()
{
    server->route("POST", kBatchPath, batch(QStringLiteral("IJ4APc"), suggestPayload({"photo editor", "photo editor free"})));
    const QStringList first = await(service->suggest(QStringLiteral("photo editor"), QStringLiteral("FR")));
    QCOMPARE(first, (QStringList{"photo editor", "photo editor free"}));
    const RecordedRequest request = server->lastRequest();
    QCOMPARE(request.rawQuery, QByteArray("rpcids=IJ4APc&f.sid=-271828182845904523&bl=boq_playuiserver_20190903.08_p0"
                                          "&hl=fr&gl=fr&authuser&soc-app=121&soc-platform=1&soc-device=1&_reqid=1065213"));
    QCOMPARE(request.body, QByteArray("f.req=%5B%5B%5B%22IJ4APc%22%2C%22%5B%5Bnull%2C%5B%5C%22") + "photo%20editor" +
                               "%5C%22%5D%2C%5B10%5D%2C%5B2%5D%2C4%5D%5D%22%5D%5D%5D");

    // Cached under country, language and the term as given.
    QCOMPARE(await(service->suggest(QStringLiteral("photo editor"), QStringLiteral("fr"))), first);
    // The second call passed "fr" where the first passed "FR". The count staying at one shows that
    // the country's case does not matter to the cache.
    QCOMPARE(server->requestCount(), 1);
    // The trailing space makes this another cache entry, so the store is asked again. Popularity
    // behaves differently and ignores outer spaces.
    await(service->suggest(QStringLiteral("photo editor "), QStringLiteral("fr")));
    QCOMPARE(server->requestCount(), 2);

    // An empty list is cached; a failure is not.
    server->reset();
    // The reset also set the request count back, so the counts below start from zero.
    server->enqueue(batch(QStringLiteral("IJ4APc"), std::nullopt));
    QVERIFY(await(service->suggest(QStringLiteral("zzqx"), QStringLiteral("us"))).isEmpty());
    QVERIFY(await(service->suggest(QStringLiteral("zzqx"), QStringLiteral("us"))).isEmpty());
    QCOMPARE(server->requestCount(), 1);

    server->enqueue(ScriptedResponse::withStatus(500));
    server->enqueue(batch(QStringLiteral("IJ4APc"), suggestPayload({"later"})));
    QCOMPARE(failure<PlayHttpException>(service->suggest(QStringLiteral("later"), QStringLiteral("us"))),
             QStringLiteral("Google Play answered HTTP 500."));
    QCOMPARE(crash->backend().errors.last().reason, QStringLiteral("Google Play suggest answered 500"));
    QCOMPARE(await(service->suggest(QStringLiteral("later"), QStringLiteral("us"))), QStringList{"later"});
    // One request for the empty list, one for the failed attempt and one for the repeat that
    // succeeded. Had the failure been cached, the count would have stopped at two.
    QCOMPARE(server->requestCount(), 3);
}

void PlayRequestsTest::suggestionBodyKeepsQuotesInsideTheString()
{
    // Quotes, backslashes, "&" and "+" stay inside the term; the request keeps its shape.
    const QString term = QStringLiteral("a\"],[1]\\ & c++ café");
    // The answer itself does not matter here; only the body that the client sent is examined.
    server->route("POST", kBatchPath, batch(QStringLiteral("IJ4APc"), suggestPayload({"a"})));
    await(service->suggest(term, QStringLiteral("us")));
    const QByteArray body = server->lastRequest().body;
    const Json outer = formRequest(body);
    QVERIFY(!outer.is_discarded());
    // The term contains "],[1], which would close its string and add elements if it were pasted in
    // without escaping. A single outer element and an unchanged term rule that out.
    QCOMPARE(outer.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(outer[0][0][0].get<std::string>()), QStringLiteral("IJ4APc"));
    QCOMPARE(suggestTermOf(body), term);
    // A raw "&" would end the form value early, and form decoders read a raw "+" as a space, so
    // both have to be percent-encoded. The first six characters are the prefix and are skipped.
    QVERIFY(!body.mid(6).contains('&'));
    QVERIFY(!body.mid(6).contains('+'));

    // The token of the next search page likewise.
    server->route("GET", "/store/search", html(searchPage(apps(0, 20), QStringLiteral("t\"&x=1"))));
    // 20 + 10 hits fill the limit, so the search stops here and the last recorded request is the
    // POST that carries the token.
    server->route("POST", kBatchPath, nextPage(20, 10, std::nullopt));
    await(service->search(QStringLiteral("photo"), QStringLiteral("us")));
    const Json page = formRequest(server->lastRequest().body);
    QVERIFY(!page.is_discarded());
    const Json inner = Json::parse(page[0][0][1].get<std::string>());
    QCOMPARE(QString::fromStdString(inner[0][3].get<std::string>()), QStringLiteral("t\"&x=1"));
}

void PlayRequestsTest::popularityFromSuggestions()
{
    // The store suggests "photo editor" third for "phot" and nothing for "ph".
    server->setHandler([](const RecordedRequest &request) -> std::optional<ScriptedResponse> {
        // Every request is read as a suggestion request, so this handler suits only tests that
        // make no searches or detail requests.
        const QString term = suggestTermOf(request.body);
        if (term == u"ph") {
            return batch(QStringLiteral("IJ4APc"), suggestPayload({"phone", "photos"}));
        }
        if (term == u"phot") {
            // The third suggestion differs from the asked term in case and outer spaces and must
            // still count as a match.
            return batch(QStringLiteral("IJ4APc"), suggestPayload({"photos", "photo collage", " Photo Editor "}));
        }
        return ScriptedResponse::withStatus(500);
    });
    // Two probes are sent, for the first two and the first four characters of the lower-cased
    // term. A match in third place for the longer one gives 80.
    QCOMPARE(await(service->popularity(QStringLiteral("Photo Editor"), QStringLiteral("US"))), std::optional<int>(80));
    QCOMPARE(server->requestCount(), 2);
    // Reading and writing use the same normalized key: " photo editor" with "us" finds what "Photo
    // Editor" with "US" stored. The next call relies on it too and sends nothing.
    QCOMPARE(service->cachedPopularity(QStringLiteral(" photo editor"), QStringLiteral("us")), std::optional<int>(80));
    QCOMPARE(await(service->popularity(QStringLiteral("photo editor "), QStringLiteral("us"))), std::optional<int>(80));
    QCOMPARE(server->requestCount(), 2);

    // A probe that fails makes the popularity none, and nothing is cached.
    QCOMPARE(await(service->popularity(QStringLiteral("phones"), QStringLiteral("us"))), std::nullopt);
    QCOMPARE(service->cachedPopularity(QStringLiteral("phones"), QStringLiteral("us")), std::nullopt);
    const int asked = server->requestCount();
    QCOMPARE(await(service->popularity(QStringLiteral("phones"), QStringLiteral("us"))), std::nullopt);
    // Only checks that the store was asked again, not how often, since probes that were answered
    // before may come from the suggestion cache.
    QVERIFY(server->requestCount() > asked);
}

void PlayRequestsTest::rememberedPopularity()
{
    // A value of 0 is not kept, so the lookup still finds nothing and a later call would be free
    // to ask the store.
    service->rememberPopularity(QStringLiteral("todo list"), QStringLiteral("GB"), 0);
    QCOMPARE(service->cachedPopularity(QStringLiteral("todo list"), QStringLiteral("gb")), std::nullopt);
    service->rememberPopularity(QStringLiteral("todo list"), QStringLiteral("GB"), 37);
    // The remembered 37 is returned as it is, whatever the case and outer spaces of the term, and
    // without a request. The next line shows that it holds for one country only.
    QCOMPARE(await(service->popularity(QStringLiteral("  TODO List "), QStringLiteral("gb"))), std::optional<int>(37));
    QCOMPARE(service->cachedPopularity(QStringLiteral("todo list"), QStringLiteral("us")), std::nullopt);
    QCOMPARE(server->requestCount(), 0);
}

void PlayRequestsTest::detailsAndLookup()
{
    Details fixture;
    fixture.title = QStringLiteral("Found App");
    // The fixture is captured by reference, so it must stay alive while this handler can be
    // called.
    server->setHandler([&](const RecordedRequest &request) -> std::optional<ScriptedResponse> {
        // The trailing "&" makes the id match as a whole; without it a longer id that starts with
        // com.found would match as well.
        if (request.rawQuery.startsWith("id=com.found&")) {
            return html(detailsPage(fixture));
        }
        return ScriptedResponse::text(404, "not here");
    });
    const PlayAppDetails details = await(service->app(QStringLiteral("com.found"), QStringLiteral("JP")));
    QCOMPARE(details.appId, QStringLiteral("com.found"));
    QCOMPARE(details.appName, QStringLiteral("Found App"));
    QCOMPARE(server->lastRequest().rawPath, QByteArray("/store/apps/details"));
    QCOMPARE(server->lastRequest().rawQuery, QByteArray("id=com.found&hl=ja&gl=jp"));
    QCOMPARE(await(service->lookup(QStringLiteral("com.found"), QStringLiteral("jp")))->appName, QStringLiteral("Found App"));

    // Remembers the number of reports, because a missing app must not add one in either of the two
    // calls below.
    const int reports = int(crash->backend().errors.size());
    QCOMPARE(failure<PlayNotFoundException>(service->app(QStringLiteral("com.gone"), QStringLiteral("us"))),
             QStringLiteral("App com.gone was not found on Google Play."));
    // The same 404 that makes app() throw becomes an empty result in lookup(), so callers can ask
    // whether an app exists without catching anything.
    QVERIFY(!await(service->lookup(QStringLiteral("com.gone"), QStringLiteral("us"))));
    QCOMPARE(int(crash->backend().errors.size()), reports);

    // Other failures pass through lookup.
    server->setHandler([](const RecordedRequest &) { return std::optional(ScriptedResponse::withStatus(502)); });
    // Only "not found" is turned into an empty result. A 502 says nothing about the app, so
    // lookup() throws it on, and it is reported.
    QCOMPARE(failure<PlayHttpException>(service->lookup(QStringLiteral("com.found"), QStringLiteral("us"))),
             QStringLiteral("Google Play answered HTTP 502."));
    QCOMPARE(crash->backend().errors.last().reason, QStringLiteral("Google Play app details answered 502"));
}

void PlayRequestsTest::languageForCountry_data()
{
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("language");
    // Upper case on purpose: the country has to be matched whatever its case.
    QTest::newRow("DE") << "DE" << "de";
    QTest::newRow("at") << "at" << "de";
    QTest::newRow("jp") << "jp" << "ja";
    QTest::newRow("kr") << "kr" << "ko";
    QTest::newRow("br") << "br" << "pt";
    QTest::newRow("gr") << "gr" << "el";
    QTest::newRow("no") << "no" << "nb";
    QTest::newRow("ua") << "ua" << "uk";
    QTest::newRow("hk") << "hk" << "zh";
    QTest::newRow("il") << "il" << "he";
    QTest::newRow("us") << "us" << "en";
    // A country without an entry falls back to English for "hl", while "gl" still names the
    // country that was given.
    QTest::newRow("unknown") << "xx" << "en";
    QTest::newRow("empty") << "" << "en";
}

void PlayRequestsTest::languageForCountry()
{
    // The page language every request names ("hl"), here of a search page.
    QFETCH(QString, country);
    QFETCH(QString, language);
    server->route("GET", "/store/search", html(searchPage(apps(0, 1))));
    QCOMPARE(await(service->search(QStringLiteral("photo"), country)).size(), 1);
    const QUrlQuery query(QString::fromLatin1(server->lastRequest().rawQuery));
    QCOMPARE(query.queryItemValue(QStringLiteral("hl")), language);
    // The country itself is passed on in lower case and is not replaced, even where the language
    // had to fall back.
    QCOMPARE(query.queryItemValue(QStringLiteral("gl")), country.toLower());
}

// Runs with a QCoreApplication, which gives the network code its event loop without needing a
// display. The moc include after it is required because the Q_OBJECT class is declared in this
// source file.
QTEST_GUILESS_MAIN(PlayRequestsTest)
#include "tst_play_requests.moc"
