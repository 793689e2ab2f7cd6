// The exchange rules of the Google Play transport against a scripted server on 127.0.0.1: the queue
// and spacing (virtual clock), rate limiting, redirects, cookies, decoding, time-outs and limits.

#include "play_test_helpers.h"
#include "services/stores/play_store/play_transport.h"
#include "support/scripted_http_server.h"
#include "support/virtual_clock.h"

#include <QTest>

using namespace std::chrono_literals;
using playtest::pumpUntil;
using playtest::start;
using testkit::ScriptedHttpServer;
using testkit::ScriptedResponse;
using testkit::VirtualClock;

namespace {

// The location is sent as given, so a test can use a relative path or a full address.
ScriptedResponse redirect(int status, const QByteArray &location)
{
    return ScriptedResponse::withStatus(status).header("Location", location);
}

// Gives -1 for any exception that is not an HTTP failure, so that a comparison fails instead of
// the test aborting. The pointer must not be null, because rethrowing a null one is undefined; the
// caller checks failedWith first.
int statusOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const PlayHttpException &failure) {
        return failure.statusCode();
    } catch (...) {
        return -1;
    }
}

} // namespace

// Two kinds of time meet here. Spacing and rate-limit waits run on the virtual clock and end only
// when a test advances it, while sockets and the head and body limits run in real time, which is
// why the tests pump events until a condition holds.
class PlayTransportTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void queueRunsOneAtATimeWithSpacing();
    void spacingStartsFromTheEndOfTheLastAnswer();
    void rateLimitedAnswersAreWaitedOut();
    void fourthRateLimitFailsAndHoldsTheQueue();
    void retryAfterDoesNotChangeTheWait_data();
    void retryAfterDoesNotChangeTheWait();
    void sorryCountsAsRateLimited_data();
    void sorryCountsAsRateLimited();
    void fiveRedirectsAreFollowedSixAreNot();
    void redirectMethodRules_data();
    void redirectMethodRules();
    void redirectsOffTheStoreAreRefused_data();
    void redirectsOffTheStoreAreRefused();
    void cookiesKeepOrderAndAreReplacedInPlace();
    void cookieFromARedirectGoesWithTheNextHop();
    void storeCookiesSplitting();
    void statusOutside2xxFails();
    void everyErrorStatusIsAnAnswer_data();
    void everyErrorStatusIsAnAnswer();
    void invalidUtf8IsReplaced();
    void failuresOfTheExchange_data();
    void failuresOfTheExchange();
    void formBodyHeaders();

private:
    // The service holds a pointer to the clock and the server's address, so it has to be released
    // before both.
    std::unique_ptr<ScriptedHttpServer> server;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<PlayTransport> service;
};

void PlayTransportTest::init()
{
    server = std::make_unique<ScriptedHttpServer>();
    clock = std::make_unique<VirtualClock>();
    service = std::make_unique<PlayTransport>(server->baseUrl());
    // A raw pointer is handed over; the clock stays with the test and must outlive the service.
    service->setTimeSource(clock.get());
}

void PlayTransportTest::cleanup()
{
    // The service goes first, while the server and the clock it uses still exist.
    service.reset();
    server.reset();
    clock.reset();
}

void PlayTransportTest::queueRunsOneAtATimeWithSpacing()
{
    server->route("GET", "/a", ScriptedResponse::ok("A"));
    server->route("GET", "/b", ScriptedResponse::ok("B"));
    server->route("GET", "/c", ScriptedResponse::ok("C"));
    // All three are started before any event is pumped, so they compete for the queue, and the
    // order of these lines is the order expected at the server.
    auto a = start(service->send("GET", server->url("/a")));
    auto b = start(service->send("GET", server->url("/b")));
    auto c = start(service->send("GET", server->url("/c")));

    QVERIFY(pumpUntil([&] { return a->done; }));
    QCOMPARE(*a->value, QStringLiteral("A"));
    // Nothing has advanced the clock yet, so the end of the first exchange and the present are the
    // same virtual instant.
    QCOMPARE(service->lastRequestAt(), std::optional<qint64>(clock->monotonicMillis()));
    // b waits for its slot; c waits behind b.
    QVERIFY(pumpUntil([&] { return clock->pendingSleepers() == 1; }));
    // One sleeper and not two: c is still waiting for b to finish and has not begun to count its
    // own spacing.
    QCOMPARE(*clock->nextDeadline(), clock->monotonicMillis() + 1000);
    QCOMPARE(server->requestCount(), 1);

    // One millisecond short of the spacing nothing may wake; the next step completes exactly 1000
    // ms.
    clock->advance(999ms);
    QCOMPARE(clock->pendingSleepers(), 1);
    clock->advance(1ms);
    QVERIFY(pumpUntil([&] { return b->done; }));
    QCOMPARE(*b->value, QStringLiteral("B"));
    // c must wait another full second, counted from the end of b and not from the end of a.
    QCOMPARE(c->done, false);
    QVERIFY(pumpUntil([&] { return clock->pendingSleepers() == 1; }));
    clock->advance(1000ms);
    QVERIFY(pumpUntil([&] { return c->done; }));

    QCOMPARE(server->requestCount(), 3);
    QCOMPARE(server->requests().at(0).path, QStringLiteral("/a"));
    QCOMPARE(server->requests().at(1).path, QStringLiteral("/b"));
    QCOMPARE(server->requests().at(2).path, QStringLiteral("/c"));
}

void PlayTransportTest::spacingStartsFromTheEndOfTheLastAnswer()
{
    server->setDefault(ScriptedResponse::ok("x"));
    auto first = start(service->send("GET", server->url("/one")));
    QVERIFY(pumpUntil([&] { return first->done; }));

    // More than the spacing later: at once.
    clock->advance(1500ms);
    auto second = start(service->send("GET", server->url("/two")));
    // 1500 ms have passed since the last answer, more than the 1000 ms spacing, so the request
    // goes out without sleeping.
    QCOMPARE(clock->pendingSleepers(), 0);
    QVERIFY(pumpUntil([&] { return second->done; }));

    // A failed task does not hold the queue; part of the spacing has already passed.
    server->route("GET", "/fail", ScriptedResponse::withStatus(500));
    // Exactly the spacing, so the failing request does not have to wait either.
    clock->advance(1000ms);
    auto failing = start(service->send("GET", server->url("/fail")));
    QVERIFY(pumpUntil([&] { return failing->done; }));
    QVERIFY(failing->failedWith<PlayHttpException>());
    clock->advance(400ms);
    auto after = start(service->send("GET", server->url("/after")));
    QVERIFY(pumpUntil([&] { return clock->pendingSleepers() == 1; }));
    // The 500 was an answer and restarted the spacing. 400 ms of it are over, so 1000 - 400 = 600
    // ms remain.
    QCOMPARE(*clock->nextDeadline(), clock->monotonicMillis() + 600);
    clock->advance(600ms);
    QVERIFY(pumpUntil([&] { return after->done; }));
    QVERIFY(after->value);
}

void PlayTransportTest::rateLimitedAnswersAreWaitedOut()
{
    // Routes for the same path are used up in order: three refusals, then the good answer.
    server->route("GET", "/r", ScriptedResponse::withStatus(429));
    server->route("GET", "/r", ScriptedResponse::withStatus(429));
    server->route("GET", "/r", ScriptedResponse::withStatus(429));
    server->route("GET", "/r", ScriptedResponse::ok("finally"));
    auto r = start(service->send("GET", server->url("/r")));
    for (int wait = 1; wait <= 3; ++wait) {
        QVERIFY(pumpUntil([&] { return clock->pendingSleepers() == 1; }));
        // The number of requests grows by one per wait, so nothing is sent while the request
        // sleeps.
        QCOMPARE(server->requestCount(), wait);
        // Every wait lasts the full 60 s, counted from the refusal just received; it neither grows
        // nor shrinks from one attempt to the next.
        QCOMPARE(*clock->nextDeadline(), clock->monotonicMillis() + 60000);
        clock->advance(60000ms);
    }
    QVERIFY(pumpUntil([&] { return r->done; }));
    // Checked before the value is read, so a failure shows its text instead of an empty optional
    // being dereferenced.
    QCOMPARE(r->message(), QString());
    QCOMPARE(*r->value, QStringLiteral("finally"));
    QCOMPARE(server->requestCount(), 4);
}

void PlayTransportTest::fourthRateLimitFailsAndHoldsTheQueue()
{
    // A single route is enough for all four refusals, because the last route of a path keeps
    // answering.
    server->route("GET", "/r", ScriptedResponse::withStatus(429));
    server->route("GET", "/other", ScriptedResponse::ok("other"));
    auto limited = start(service->send("GET", server->url("/r")));
    auto other = start(service->send("GET", server->url("/other")));
    // Three waits of 60 s are all a request gets. The refusal after them ends it, so there are 1 +
    // 3 = 4 requests in total.
    for (int wait = 1; wait <= 3; ++wait) {
        QVERIFY(pumpUntil([&] { return clock->pendingSleepers() == 1; }));
        clock->advance(60000ms);
    }
    QVERIFY(pumpUntil([&] { return limited->done; }));
    QVERIFY(limited->failedWith<PlayRateLimitedException>());
    QCOMPARE(limited->message(),
             QStringLiteral("Google Play is limiting requests from this network. Wait a few minutes and try again."));
    QCOMPARE(server->requestCount(), 4);
    // The second request has stood behind all the retries. A request that is waiting out a limit
    // keeps its place in the queue, so others cannot slip past it.
    QCOMPARE(other->done, false);

    // Even after the final refusal only the normal 1000 ms spacing applies to the next request,
    // not another 60 s.
    QVERIFY(pumpUntil([&] { return clock->pendingSleepers() == 1; }));
    clock->advance(1000ms);
    QVERIFY(pumpUntil([&] { return other->done; }));
    QCOMPARE(server->requests().at(4).path, QStringLiteral("/other"));
}

void PlayTransportTest::retryAfterDoesNotChangeTheWait_data()
{
    QTest::addColumn<QByteArray>("retryAfter");
    QTest::newRow("longer than the usual wait") << QByteArray("90");
    QTest::newRow("shorter") << QByteArray("5");
    // Retry-After may hold a date instead of a number of seconds, and that form must not disturb
    // the wait either.
    QTest::newRow("not seconds") << QByteArray("Wed, 21 Oct 2026 07:28:00 GMT");
    QTest::newRow("an hour") << QByteArray("3600");
}

// A rate-limited answer is waited out for the usual 60 s whatever its Retry-After asks, so the
// queue is never held longer than the three usual waits, and a long ask does not end the request.
void PlayTransportTest::retryAfterDoesNotChangeTheWait()
{
    QFETCH(QByteArray, retryAfter);
    server->route("GET", "/r", ScriptedResponse::withStatus(429).header("Retry-After", retryAfter));
    server->route("GET", "/r", ScriptedResponse::ok("finally"));
    auto r = start(service->send("GET", server->url("/r")));
    QVERIFY(pumpUntil([&] { return clock->pendingSleepers() == 1; }));
    QCOMPARE(server->requestCount(), 1);
    // The same deadline for all rows, whether the header asks for 5 s or for 3600 s.
    QCOMPARE(*clock->nextDeadline(), clock->monotonicMillis() + 60000);
    clock->advance(60000ms);
    QVERIFY(pumpUntil([&] { return r->done; }));
    QCOMPARE(*r->value, QStringLiteral("finally"));
}

void PlayTransportTest::sorryCountsAsRateLimited_data()
{
    QTest::addColumn<QString>("path");
    // The number of requests shows at which point the limit was noticed: at the redirect, before
    // following it, or only when an address had answered.
    QTest::addColumn<int>("requests");
    QTest::newRow("redirect to the sorry page elsewhere") << "/to-google-sorry" << 1;
    QTest::newRow("redirect to a local sorry page") << "/to-local-sorry" << 1;
    QTest::newRow("answer from a sorry address") << "/sorry/index" << 1;
    // Three requests: the start, the hop, and the address that finally answers.
    QTest::newRow("redirect, then the sorry address answers") << "/to-sorry-after-hop" << 3;
}

void PlayTransportTest::sorryCountsAsRateLimited()
{
    QFETCH(QString, path);
    QFETCH(int, requests);
    // Without retries the first sign of a limit ends the request, so the test need not advance the
    // clock through any waits.
    service->setMaxRateLimitRetries(0);
    server->route("GET", "/to-google-sorry", redirect(302, "https://www.google.com/sorry/index?continue=x"));
    server->route("GET", "/to-local-sorry", redirect(302, "/sorry/index"));
    server->route("GET", "/sorry/index", ScriptedResponse::ok("captcha"));
    server->route("GET", "/to-sorry-after-hop", redirect(301, "/hop"));
    // "%73" is an encoded "s", so this redirect does not look like a sorry page and is followed.
    // The address is recognized only once it has answered, which is the case the last row is
    // about.
    server->route("GET", "/hop", redirect(307, server->url("/x/sorry/y").toString().toUtf8().replace("/sorry/", "/%73orry/")));
    // Answers with status 200, so it is the address and not the status that marks the request as
    // limited.
    server->route("GET", "/x/sorry/y", ScriptedResponse::ok("captcha"));
    auto r = start(service->send("GET", server->url(path)));
    QVERIFY(pumpUntil([&] { return r->done; }));
    QVERIFY(r->failedWith<PlayRateLimitedException>());
    QCOMPARE(server->requestCount(), requests);
    // A rate-limited answer still counts as an exchange that ended.
    QCOMPARE(service->lastRequestAt(), std::optional<qint64>(clock->monotonicMillis()));
}

void PlayTransportTest::fiveRedirectsAreFollowedSixAreNot()
{
    server->setHandler([](const testkit::RecordedRequest &request) -> std::optional<ScriptedResponse> {
        if (!request.path.startsWith(u"/hop/")) {
            return std::nullopt;
        }
        // Skips the five characters of "/hop/". The number left is the number of redirects still
        // to come, and /hop/0 is the goal.
        const int left = request.path.mid(5).toInt();
        if (left == 0) {
            return ScriptedResponse::ok("arrived");
        }
        return redirect(302, "/hop/" + QByteArray::number(left - 1));
    });
    auto five = start(service->send("GET", server->url("/hop/5")));
    QVERIFY(pumpUntil([&] { return five->done; }));
    QCOMPARE(five->message(), QString());
    QCOMPARE(*five->value, QStringLiteral("arrived"));
    // /hop/5 down to /hop/0 are six requests, joined by five redirects. The clock is not advanced
    // in between, so the hops of one request are not spaced like separate requests.
    QCOMPARE(server->requestCount(), 6);

    server->reset();
    // The reset has dropped the handler and the count, so both start anew for the second half.
    server->setHandler([](const testkit::RecordedRequest &request) -> std::optional<ScriptedResponse> {
        const int left = request.path.mid(5).toInt();
        return left == 0 ? ScriptedResponse::ok("arrived") : redirect(302, "/hop/" + QByteArray::number(left - 1));
    });
    // Moves past the spacing, so that the second request is sent without having to wait.
    clock->advance(5000ms);
    auto six = start(service->send("GET", server->url("/hop/6")));
    QVERIFY(pumpUntil([&] { return six->done; }));
    QCOMPARE(six->message(), QStringLiteral("Google Play redirected too many times."));
    QVERIFY(!six->failedWith<PlayHttpException>());
    // /hop/6 down to /hop/1 have answered. The sixth redirect is not followed, so /hop/0 is not
    // requested, and the failure has no HTTP status.
    QCOMPARE(server->requestCount(), 6);
}

void PlayTransportTest::redirectMethodRules_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("followMethod");
    QTest::addColumn<bool>("keepsBody");

    // After 301, 302 and 303 a POST goes on as a GET without its body, while 307 and 308 repeat
    // the method and the body unchanged.
    QTest::newRow("POST 301") << "POST" << 301 << "GET" << false;
    QTest::newRow("POST 302") << "POST" << 302 << "GET" << false;
    QTest::newRow("POST 303") << "POST" << 303 << "GET" << false;
    QTest::newRow("POST 307") << "POST" << 307 << "POST" << true;
    QTest::newRow("POST 308") << "POST" << 308 << "POST" << true;
    QTest::newRow("GET 303") << "GET" << 303 << "GET" << false;
}

void PlayTransportTest::redirectMethodRules()
{
    QFETCH(QString, method);
    QFETCH(int, status);
    QFETCH(QString, followMethod);
    QFETCH(bool, keepsBody);
    server->setHandler([status](const testkit::RecordedRequest &request) -> std::optional<ScriptedResponse> {
        if (request.path == u"/start") {
            // A relative location with a query, which must be resolved against the address of the
            // request and keep its "x=1".
            return redirect(status, "/next?x=1");
        }
        return ScriptedResponse::ok("done");
    });
    const QByteArray body = "f.req=%5B1%5D";
    // The flag for a form body is set for the GET row too, although that one has no body to send.
    auto r = start(service->send(method, server->url("/start"), method == u"POST" ? std::optional(body) : std::nullopt,
                                  true));
    QVERIFY(pumpUntil([&] { return r->done; }));
    QCOMPARE(r->message(), QString());
    QCOMPARE(server->requestCount(), 2);
    const auto follow = server->requests().at(1);
    QCOMPARE(QString::fromLatin1(follow.method), followMethod);
    QCOMPARE(follow.rawQuery, QByteArray("x=1"));
    QCOMPARE(follow.body, keepsBody ? body : QByteArray());
    // The content type goes along with the body: a follow-up that has lost its body must not
    // announce a form any more.
    QCOMPARE(follow.hasHeader("Content-Type"), keepsBody);
}

void PlayTransportTest::redirectsOffTheStoreAreRefused_data()
{
    QTest::addColumn<QString>("location");
    QTest::newRow("another host") << "https://elsewhere.example/x";
    // The host is the test server's own, so this row shows that the port is compared as well.
    QTest::newRow("another port") << "http://127.0.0.1:1/x";
    // Plain http is accepted for the local test server, as every other test shows, but not for a
    // host with a name.
    QTest::newRow("plain http to a named host") << "http://play.google.com/x";
    QTest::newRow("another scheme") << "ftp://127.0.0.1/x";
}

void PlayTransportTest::redirectsOffTheStoreAreRefused()
{
    QFETCH(QString, location);
    // Puts a cookie into the jar first, so there is something that must not travel to the foreign
    // address.
    server->route("GET", "/cookie", ScriptedResponse::ok("x").header("Set-Cookie", "NID=secret"));
    server->route("GET", "/away", redirect(302, location.toUtf8()));
    auto first = start(service->send("GET", server->url("/cookie")));
    QVERIFY(pumpUntil([&] { return first->done; }));
    clock->advance(2000ms);
    auto away = start(service->send("GET", server->url("/away")));
    QVERIFY(pumpUntil([&] { return away->done; }));
    QVERIFY(away->error);
    // The redirect is refused as such and is not passed off as an HTTP failure with status 302.
    QVERIFY(!away->failedWith<PlayHttpException>());
    QCOMPARE(away->message(), QStringLiteral("Google Play redirected to an address outside the store."));
    // Only the cookie request and the redirecting one were counted at this server.
    QCOMPARE(server->requestCount(), 2);
}

void PlayTransportTest::cookiesKeepOrderAndAreReplacedInPlace()
{
    // The first answer uses one header per cookie, the second puts two cookies into one header.
    // Both forms have to be read, and the comma within the Expires date must not be taken for the
    // start of another cookie.
    server->enqueue(ScriptedResponse::ok("1")
                        .header("Set-Cookie", "A=1; Path=/; Expires=Wed, 21 Oct 2026 07:28:00 GMT")
                        .header("Set-Cookie", "B=2"));
    server->enqueue(ScriptedResponse::ok("2").header("Set-Cookie", "A=3; Max-Age=60, C=4; Path=/"));
    server->enqueue(ScriptedResponse::ok("3"));
    for (int i = 0; i < 3; ++i) {
        auto r = start(service->send("GET", server->url("/page")));
        QVERIFY(pumpUntil([&] { return r->done; }));
        QCOMPARE(r->message(), QString());
        // Lets the spacing pass, so that the next round's request does not have to sleep.
        clock->advance(1000ms);
    }
    QVERIFY(!server->requests().at(0).hasHeader("Cookie"));
    QCOMPARE(server->requests().at(1).header("Cookie"), QByteArray("A=1; B=2"));
    // A has its new value but keeps the first place, B is kept although the second answer did not
    // mention it, and C is added at the end. Attributes such as Path and Max-Age are not sent
    // back.
    QCOMPARE(server->requests().at(2).header("Cookie"), QByteArray("A=3; B=2; C=4"));
}

void PlayTransportTest::cookieFromARedirectGoesWithTheNextHop()
{
    server->route("GET", "/set", redirect(302, "/next").header("Set-Cookie", "X=9; HttpOnly"));
    server->route("GET", "/next", ScriptedResponse::ok("ok"));
    auto r = start(service->send("GET", server->url("/set")));
    QVERIFY(pumpUntil([&] { return r->done; }));
    // The cookie is stored while the redirect is being handled, so the next hop of the same
    // request already sends it.
    QCOMPARE(server->requests().at(1).header("Cookie"), QByteArray("X=9"));
}

void PlayTransportTest::storeCookiesSplitting()
{
    // Each answer's Set-Cookie as the store sends it: none, then cookies in one header.
    server->enqueue(ScriptedResponse::ok("1"));
    // "noequals" has no "=" and is dropped. The comma after "B=2" is followed by no name and "=",
    // so it belongs to the value, whereas the comma before "C=" starts a new cookie. Leading
    // spaces of a value stay and trailing ones go, which gives "2, more" and " 3".
    server->enqueue(ScriptedResponse::ok("2").header(
        "Set-Cookie", "noequals; path=/, A=1; expires=Wed, 21 Oct 2026 07:28:00 GMT; path=/,B=2, more ,C= 3 "));
    // A cookie with an empty name is dropped, and only the first "=" separates name and value, so
    // D becomes "a=b".
    server->enqueue(ScriptedResponse::ok("3").header("Set-Cookie", "=x; path=/, D=a=b"));
    for (int i = 0; i < 3; ++i) {
        auto r = start(service->send("GET", server->url("/page")));
        QVERIFY(pumpUntil([&] { return r->done; }));
        QCOMPARE(r->message(), QString());
        clock->advance(1000ms);
    }
    // A comma that does not start another cookie stays in the value.
    const QList<QPair<QString, QString>> expected = {{"A", "1"}, {"B", "2, more"}, {"C", " 3"}, {"D", "a=b"}};
    // Compares the order too: cookies stand in the order in which they were first seen, across all
    // answers.
    QCOMPARE(service->cookies(), expected);
}

void PlayTransportTest::statusOutside2xxFails()
{
    // The body of the error answer does not appear in the message, which names only the status.
    server->route("GET", "/missing", ScriptedResponse::text(404, "nope"));
    server->route("GET", "/moved", ScriptedResponse::withStatus(302));
    auto missing = start(service->send("GET", server->url("/missing")));
    QVERIFY(pumpUntil([&] { return missing->done; }));
    QVERIFY(missing->failedWith<PlayHttpException>());
    QCOMPARE(missing->message(), QStringLiteral("Google Play answered HTTP 404."));
    clock->advance(1000ms);
    // A redirect without a location is the final answer.
    auto moved = start(service->send("GET", server->url("/moved")));
    QVERIFY(pumpUntil([&] { return moved->done; }));
    QCOMPARE(moved->message(), QStringLiteral("Google Play answered HTTP 302."));
}

void PlayTransportTest::everyErrorStatusIsAnAnswer_data()
{
    QTest::addColumn<int>("status");
    // 429 is missing on purpose, since it is waited out and retried instead of failing at once.
    // The list also holds codes with special meaning to HTTP clients, such as 401 and 407, which
    // must arrive as plain answers all the same.
    for (int status : {400, 401, 403, 404, 405, 407, 408, 409, 410, 418, 422, 451, 499, 500, 501, 502, 503, 504, 599}) {
        QTest::newRow(QByteArray::number(status).constData()) << status;
    }
}

void PlayTransportTest::everyErrorStatusIsAnAnswer()
{
    QFETCH(int, status);
    server->route("GET", "/status", ScriptedResponse::text(status, "refused"));
    server->route("GET", "/next", ScriptedResponse::ok("next"));
    auto answered = start(service->send("GET", server->url("/status")));
    QVERIFY(pumpUntil([&] { return answered->done; }));
    QVERIFY2(answered->failedWith<PlayHttpException>(), qPrintable(answered->message()));
    // Checks the exact number, so that a status may not be folded into a general one for its
    // class.
    QCOMPARE(statusOf(answered->error), status);
    // An answer ends an exchange: the next request keeps its distance from it.
    QCOMPARE(service->lastRequestAt(), std::optional<qint64>(clock->monotonicMillis()));
    auto next = start(service->send("GET", server->url("/next")));
    QVERIFY(pumpUntil([&] { return clock->pendingSleepers() == 1; }));
    // The full spacing applies after a refusal, just as it does after a good answer.
    QCOMPARE(*clock->nextDeadline(), clock->monotonicMillis() + 1000);
    clock->advance(1000ms);
    QVERIFY(pumpUntil([&] { return next->done; }));
    QCOMPARE(next->message(), QString());
}

void PlayTransportTest::invalidUtf8IsReplaced()
{
    // The two bytes after "caf" are a valid "é" and must survive. 0xFF and 0xFE cannot occur in
    // UTF-8, and each becomes one replacement character without failing the request. The space
    // after \xFE also keeps the "e" of "end" out of the hex escape.
    server->route("GET", "/bytes", ScriptedResponse::ok(QByteArray("caf\xC3\xA9 \xFF\xFE end")));
    auto r = start(service->send("GET", server->url("/bytes")));
    QVERIFY(pumpUntil([&] { return r->done; }));
    QCOMPARE(*r->value, QStringLiteral("café \uFFFD\uFFFD end"));
}

void PlayTransportTest::failuresOfTheExchange_data()
{
    // The number selects the scripted answer in the switch of the test.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("head never comes") << 0 << "Google Play did not answer in time.";
    QTest::newRow("body trickles too long") << 1 << "Google Play did not answer in time.";
    QTest::newRow("body stops") << 2 << "Google Play did not answer in time.";
    // Only the start of the message is fixed; what follows is the network layer's own text, so the
    // test compares the beginning.
    QTest::newRow("connection dropped") << 3 << "Could not reach Google Play: ";
    QTest::newRow("answer too large") << 4 << "Google Play sent an answer that is too large.";
}

void PlayTransportTest::failuresOfTheExchange()
{
    QFETCH(int, kind);
    QFETCH(QString, message);
    // The limits are what the first three rows are about; the good requests around the bad one
    // must still come in under them on a busy machine. A dropped connection or a large answer
    // fails without any limit, so there they are far away.
    const bool timed = kind <= 2;
    service->setHeadTimeout(timed ? 500ms : 10000ms);
    service->setBodyTimeout(timed ? 500ms : 10000ms);
    // Small enough that the 5000 bytes of the last row exceed it, while all the other bodies stay
    // below.
    service->setMaxBodyBytes(4096);
    ScriptedResponse response;
    switch (kind) {
    case 0: response = ScriptedResponse::neverAnswer(); break;
    case 1:
        // The pieces take 3 x 300 = 900 ms in all, though no gap exceeds 300 ms. With a 500 ms
        // limit this fails only if the limit covers the whole body and does not start again with
        // each piece.
        response = ScriptedResponse::ok().trickle({{0ms, "part one "}, {300ms, "two "}, {300ms, "three "}, {300ms, "four"}});
        break;
    // Announces 1000 bytes but falls silent after 10, so the head arrives in time and it is the
    // body limit that has to end the wait.
    case 2: response = ScriptedResponse::ok(QByteArray(1000, 'x')).stopBodyAfter(10); break;
    case 3: response = ScriptedResponse::dropConnection(); break;
    case 4: response = ScriptedResponse::ok(QByteArray(5000, 'x')); break;
    }
    server->route("GET", "/bad", response);
    server->route("GET", "/good", ScriptedResponse::ok("good"));

    auto good = start(service->send("GET", server->url("/good")));
    QVERIFY(pumpUntil([&] { return good->done; }));
    // Remembered because a failed exchange must leave this time as it is, unlike an error status,
    // which counts as an answer.
    const auto endOfGood = service->lastRequestAt();
    // Lets the spacing after the good answer pass. The bad request leaves the last time unchanged,
    // so the request behind it needs no further advance of the clock.
    clock->advance(1000ms);

    auto bad = start(service->send("GET", server->url("/bad")));
    auto next = start(service->send("GET", server->url("/good")));
    QVERIFY(pumpUntil([&] { return bad->done; }));
    QVERIFY(!bad->failedWith<PlayHttpException>());
    QVERIFY2(bad->message().startsWith(message), qPrintable(bad->message()));
    QCOMPARE(service->lastRequestAt(), endOfGood);
    // The queue moves on.
    QVERIFY(pumpUntil([&] { return next->done; }));
    QCOMPARE(next->message(), QString());
}

void PlayTransportTest::formBodyHeaders()
{
    server->setDefault(ScriptedResponse::ok("ok"));
    // The body is passed already encoded and must reach the server byte for byte, without being
    // encoded a second time.
    auto form = start(service->send("POST", server->url("/form"), QByteArray("a=%22b%22"), true));
    QVERIFY(pumpUntil([&] { return form->done; }));
    const auto request = server->lastRequest();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded;charset=UTF-8"));
    QCOMPARE(request.body, QByteArray("a=%22b%22"));

    clock->advance(1000ms);
    auto get = start(service->send("GET", server->url("/plain")));
    QVERIFY(pumpUntil([&] { return get->done; }));
    // A request without a body does not carry the content type, even right after a form was sent
    // through the same transport.
    QVERIFY(!server->lastRequest().hasHeader("Content-Type"));
}

// The transport needs an event loop but no windows, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(PlayTransportTest)
#include "tst_play_transport.moc"
