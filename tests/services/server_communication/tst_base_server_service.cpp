/*
 * Sends requests from the backend client to a scripted local server and checks both directions:
 * the headers, query, path and body that go out, and the values or exceptions AnswerReader makes
 * of what comes back. init() starts a fresh server answering 200 with {}, and client() builds a
 * client bound to it; a test queues any other answer before sending its request. For time-outs and
 * retries a virtual clock is installed and drive() moves it, so long waits take hardly any real
 * time. A failure reporter set up at the start of a test counts what is reported.
 */
#include "services/server_communication/backend_fixture.h"
#include "services/crash/crash_reporting_service.h"
#include "services/server_communication/backend_address.h"
#include "services/server_communication/base_server_service.h"
#include "services/server_communication/wire_errors.h"
#include "support/await.h"
#include "support/backend_fakes.h"
#include "support/closed_port.h"
#include "support/fake_crashlytics_backend.h"
#include "support/in_memory_preference_store.h"
#include "support/scripted_http_server.h"
#include "support/virtual_clock.h"
#include "support/virtual_time_driver.h"

#include <QDeadlineTimer>
#include <QtTest>

using testkit::await;
using testkit::closedPort;
using testkit::FakeAuthTokenProvider;
using testkit::RecordingFailureReporter;
using testkit::ScriptedHttpServer;
using testkit::ScriptedResponse;
using testkit::VirtualClock;

namespace {

Json parse(const QByteArray &text) { return Json::parse(text.toStdString()); }
// Values are compared as dumped text, so the order of members counts, and so does 1.0 against 1.
QByteArray dump(const Json &value) { return QByteArray::fromStdString(value.dump()); }

// Runs a task to its end on a virtual clock: whenever the task sleeps between requests, the clock
// jumps to the sleeper's deadline and the length of that wait is recorded. While a request is out,
// the clock moves to its time limit only once the server has left an answer hanging.
template <typename T>
struct Driven {
    // Stays empty when the task threw; exactly one of value and error is set once the task has
    // ended.
    std::optional<T> value;
    std::exception_ptr error;
    // Milliseconds slept between attempts, in order. Time that passes while a request runs into
    // its limit is not included.
    QList<qint64> waits;
};

// Pumps the event loop until the task ends and decides on each turn whether the virtual clock may
// move. The clock must be the installed time source, and the server the one the task talks to, or
// hanging answers go unnoticed.
template <typename T>
Driven<T> drive(QCoro::Task<T> task, VirtualClock &clock, const ScriptedHttpServer &server)
{
    Driven<T> out;
    bool done = false;
    // Everything is passed as a parameter because parameters are kept in the coroutine's own
    // frame, while captures would belong to the lambda object.
    auto runner = [](QCoro::Task<T> inner, Driven<T> *o, bool *d) -> QCoro::Task<void> {
        try {
            o->value.emplace(co_await std::move(inner));
        } catch (...) {
            // Nothing awaits the runner, so an error has to be handed over through the result.
            o->error = std::current_exception();
        }
        *d = true;
    };
    // The coroutine starts at once and goes on after the returned task object is dropped. It may
    // even be done before the loop below begins.
    runner(std::move(task), &out, &done);
    // Real time, independent of the virtual clock, so a task that hangs ends the test run instead
    // of blocking it.
    QDeadlineTimer deadline(20000);
    int timedOut = 0; // hanging answers whose time limit the clock was moved to
    while (!done && !deadline.hasExpired()) {
        // Tells the two kinds of sleeper apart: with no request out it is the pause before a
        // retry, otherwise it is the time limit of the running attempt.
        const bool requestOut = testkit::workInFlight({});
        if (clock.pendingSleepers() > 0 && !requestOut) {
            const auto next = *clock.nextDeadline();
            // The length is taken before the clock moves. With the clock at 500 and a deadline at
            // 1000 it records 500; after the jump it would be 0.
            out.waits << next - clock.monotonicMillis();
            clock.advanceTo(next);
        } else if (clock.pendingSleepers() > 0 && server.leftHangingCount() > timedOut) {
            // Each hanging answer allows one jump. Without this count the clock could run past the
            // limit of a later attempt that the server is still about to answer.
            ++timedOut;
            clock.advanceTo(*clock.nextDeadline());
        } else {
            // Nothing may be skipped now, so real socket events get their turn, for at most 10 ms
            // before the state is looked at again.
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
        }
    }
    // Returning is not possible here: the unfinished coroutine still holds pointers to the local
    // result and flag.
    if (!done) {
        qFatal("task did not finish");
    }
    return out;
}

// Turns a stored exception back into a typed copy. The pointer must not be null, so callers check
// for an error first. An exception of another standard type ends the run with its text.
template <typename E>
E caught(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const E &e) {
        return e;
    } catch (const std::exception &other) {
        qFatal("unexpected exception: %s", other.what());
    }
    qFatal("no exception");
}

} // namespace

// QtTest calls init() and cleanup() around each data row as well as each test, so no queued answer
// or request count carries over to the next one.
class TestBaseServerService : public QObject, BackendFixture {
    Q_OBJECT

    std::unique_ptr<BaseServerService> client()
    {
        // The client works with a pointer to the fixture's session, which has to outlive it. Tests
        // therefore keep the client local.
        auto c = std::make_unique<BaseServerService>(&auth);
        c->setBaseUrl(server->baseUrl().toString());
        // Answers come at once: the limit only has to outlast a busy machine. The tests of time-outs
        // set their own, long enough for the request to reach the server first.
        c->attemptTimeout = std::chrono::seconds(10);
        return c;
    }

private slots:
    void init()
    {
        setUp(QStringLiteral("tok-123"), QStringLiteral("7"));
        // Tests that look only at the outgoing request need no answer of their own.
        server->setDefault(ScriptedResponse::json(200, "{}"));
    }

    void cleanup() { tearDown(); }

    void headersAreSentInOrderWithTokenAndTeam()
    {
        auto c = client();
        await(c->sendAuthorizedGet(QStringLiteral("keyword-ranks")));
        const auto request = server->lastRequest();
        QCOMPARE(request.method, QByteArray("GET"));
        // Callers pass a path relative to the API root; the client puts /api/v1/ in front.
        QCOMPARE(request.rawPath, QByteArray("/api/v1/keyword-ranks"));
        QCOMPARE(request.rawQuery, QByteArray());
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("Accept"), QByteArray("application/json"));
        QCOMPARE(request.header("X-TLX-Platforms"), QByteArray("ios,android"));
        QCOMPARE(request.header("Authorization"), QByteArray("Bearer tok-123"));
        QCOMPARE(request.header("X-Team-Id"), QByteArray("7"));
        // The network stack adds headers of its own, so only the client's five are picked out. A
        // header sent twice would appear twice in this list and fail the comparison.
        QStringList ours;
        for (const auto &h : request.headers) {
            const QByteArray name = h.first.toLower();
            if (name == "content-type" || name == "accept" || name == "x-tlx-platforms" || name == "authorization"
                || name == "x-team-id") {
                ours << QString::fromLatin1(name);
            }
        }
        QCOMPARE(ours, QStringList({"content-type", "accept", "x-tlx-platforms", "authorization", "x-team-id"}));
    }

    void withoutSessionNoAuthorizationAndNoTeam()
    {
        // A missing session does not stop the request; it goes out without the two headers that
        // depend on it.
        auth.token.reset();
        auth.teamId.reset();
        auto c = client();
        await(c->sendAuthorizedGet(QStringLiteral("teams")));
        QVERIFY(!server->lastRequest().hasHeader("Authorization"));
        QVERIFY(!server->lastRequest().hasHeader("X-Team-Id"));
        QVERIFY(server->lastRequest().hasHeader("X-TLX-Platforms"));
    }

    // Each row gives the body handed to the client and the exact bytes expected at the server.
    // "RAW" stands for the call that sends its bytes as they are.
    void bodiesAreConvertedPerMethod_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QByteArray>("given");
        QTest::addColumn<QByteArray>("sent");
        // projectId is renamed to application_id rather than project_id. Nested maps and maps in
        // lists are converted too, while the number 1.0 keeps its form.
        QTest::newRow("post map") << "POST" << QByteArray(R"({"projectId":"a","topCompetitors":[{"appId":"x","nested":{"iconUrl":1}}],"n":1.0})")
                                  << QByteArray(R"({"application_id":"a","top_competitors":[{"app_id":"x","nested":{"icon_url":1}}],"n":1.0})");
        // Maps directly in the list are converted, but a list inside the list is left alone, so
        // inList keeps its capital.
        QTest::newRow("post list") << "POST" << QByteArray(R"([{"appId":"x"},3,"textKey",[{"inList":1}]])")
                                   << QByteArray(R"([{"app_id":"x"},3,"textKey",[{"inList":1}]])");
        QTest::newRow("post scalar") << "POST" << QByteArray(R"("keepMe")") << QByteArray(R"("keepMe")");
        QTest::newRow("put") << "PUT" << QByteArray(R"({"appName":"A"})") << QByteArray(R"({"app_name":"A"})");
        QTest::newRow("patch") << "PATCH" << QByteArray(R"({"iconUrl":null})") << QByteArray(R"({"icon_url":null})");
        QTest::newRow("delete with body") << "DELETE" << QByteArray(R"({"passWord":"p"})") << QByteArray(R"({"pass_word":"p"})");
        // The odd spacing shows that the text is not parsed and written again.
        QTest::newRow("raw post") << "RAW" << QByteArray(R"({"appVersion":"1", "x_y" : 2})") << QByteArray(R"({"appVersion":"1", "x_y" : 2})");
    }

    void bodiesAreConvertedPerMethod()
    {
        QFETCH(QString, method);
        QFETCH(QByteArray, given);
        QFETCH(QByteArray, sent);
        auto c = client();
        const QString path = QStringLiteral("things");
        if (method == "POST") {
            await(c->sendAuthorizedPost(path, parse(given)));
        } else if (method == "PUT") {
            await(c->sendAuthorizedPut(path, parse(given)));
        } else if (method == "PATCH") {
            await(c->sendAuthorizedPatch(path, parse(given)));
        } else if (method == "DELETE") {
            await(c->sendAuthorizedDelete(path, parse(given)));
        } else {
            await(c->sendAuthorizedPostRaw(path, given));
        }
        const auto request = server->lastRequest();
        // On the wire the raw call is an ordinary POST.
        QCOMPARE(request.method, (method == "RAW" ? QByteArray("POST") : method.toLatin1()));
        QCOMPARE(request.body, sent);
    }

    void deleteWithoutBodySendsNoBody()
    {
        auto c = client();
        await(c->sendAuthorizedDelete(QStringLiteral("folders/3")));
        QCOMPARE(server->lastRequest().method, QByteArray("DELETE"));
        // Leaving the body out must send none at all, not an empty object.
        QVERIFY(server->lastRequest().body.isEmpty());
    }

    void queryValuesAreFullyEncodedInOrder()
    {
        auto c = client();
        await(c->sendAuthorizedGet(QStringLiteral("x"), {{"keyword", "c++ & more=yes/é"}, {"country", "us"}}));
        // Characters with a meaning in a query are escaped: + becomes %2B, the space %20, & %26
        // and = %3D, and é goes out as its two UTF-8 bytes. The pairs keep the order given,
        // keyword before country.
        QCOMPARE(server->lastRequest().rawQuery, QByteArray("keyword=c%2B%2B%20%26%20more%3Dyes%2F%C3%A9&country=us"));
        await(c->sendAuthorizedGet(QStringLiteral("x"), {}));
        QCOMPARE(server->lastRequest().rawQuery, QByteArray());
        // An empty parameter list must not leave a bare question mark behind.
        QVERIFY(!server->lastRequest().rawPath.contains('?'));
    }

    void pathSegmentsAreEncodedAsOneSegment()
    {
        QCOMPARE(BaseServerService::pathSegment(QStringLiteral("a/b c?d#e")), QStringLiteral("a%2Fb%20c%3Fd%23e"));
        QCOMPARE(BaseServerService::pathSegment(QStringLiteral("com.foo_bar~1")), QStringLiteral("com.foo_bar~1"));
        // An empty segment and ".." are refused because encoding cannot help them: one has nothing
        // to encode, the other consists of characters that stay as they are and would change the
        // path.
        QVERIFY_THROWS_EXCEPTION(InvalidPathSegmentException, BaseServerService::pathSegment(QString()));
        QVERIFY_THROWS_EXCEPTION(InvalidPathSegmentException, BaseServerService::pathSegment(QStringLiteral("..")));
        auto c = client();
        // Here the dots are accepted, since the encoded slash makes them part of a longer segment.
        // The question mark is encoded as well, so no query arises.
        await(c->sendAuthorizedGet(QStringLiteral("competitor-apps/") + BaseServerService::pathSegment(QStringLiteral("../teams?x=1"))));
        QCOMPARE(server->lastRequest().rawPath, QByteArray("/api/v1/competitor-apps/..%2Fteams%3Fx%3D1"));
        QCOMPARE(server->lastRequest().rawQuery, QByteArray());
    }

    // Fixes which exception each status gives and where its text comes from. The last column is
    // the number of "server" reports each reading of the answer makes: one for the 500 and 502
    // rows, none for the others.
    void errorStatusesMapToExceptions_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("serverReports");
        // When both texts are present, message is preferred to error.
        QTest::newRow("401 message") << 401 << QByteArray("application/json") << QByteArray(R"({"message":"expired","error":"x"})")
                                     << "UnauthorizedException: expired" << 0;
        // A null message counts as absent, so error is used.
        QTest::newRow("403 error") << 403 << QByteArray("application/json") << QByteArray(R"({"message":null,"error":"not yours"})")
                                   << "ForbiddenException: not yours" << 0;
        QTest::newRow("404 error only") << 404 << QByteArray("application/json") << QByteArray(R"({"error":"gone"})")
                                        << "NotFoundException: gone" << 0;
        QTest::newRow("500 empty") << 500 << QByteArray() << QByteArray() << "ServerException: Unknown error" << 1;
        // Only 500 gives a ServerException; 502 is a general HttpException that carries its
        // status, yet it is reported all the same. A body that is not JSON becomes the text.
        QTest::newRow("502 plain text") << 502 << QByteArray("text/plain") << QByteArray("Bad gateway from proxy")
                                        << "HttpException: Bad gateway from proxy (status: 502)" << 1;
        // The message is no string, so the whole body is shown instead.
        QTest::newRow("422 numeric message") << 422 << QByteArray("application/json") << QByteArray(R"({"message":5})")
                                             << R"(HttpException: {"message":5} (status: 422))" << 0;
        // The server's text holds %1 and %2, which would be filled in if it went through another
        // QString::arg() call.
        QTest::newRow("409 message with markers") << 409 << QByteArray("application/json")
                                                  << QByteArray(R"({"message":"limit %1 of %2"})")
                                                  << "HttpException: limit %1 of %2 (status: 409)" << 0;
        QTest::newRow("409 object without texts") << 409 << QByteArray("application/json") << QByteArray(R"({"code":1})")
                                                  << "HttpException: Unknown error (status: 409)" << 0;
        QTest::newRow("400 array") << 400 << QByteArray("application/json") << QByteArray(R"(["x"])")
                                   << R"(HttpException: ["x"] (status: 400))" << 0;
        QTest::newRow("302 not followed") << 302 << QByteArray("text/html") << QByteArray()
                                          << "HttpException: Unknown error (status: 302)" << 0;
    }

    void errorStatusesMapToExceptions()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QString, text);
        QFETCH(int, serverReports);
        RecordingFailureReporter reports;
        auto response = ScriptedResponse::text(status, body, contentType);
        if (status == 302) {
            // Gives the client somewhere to go, so that the 302 coming back shows the redirect was
            // not followed.
            response.header("Location", "https://elsewhere.invalid/steal");
        }
        server->enqueue(response);
        auto c = client();
        const HttpAnswer answer = await(c->sendAuthorizedGet(QStringLiteral("teams/42/applications"), {{"a", "1"}}));
        QCOMPARE(answer.statusCode, status);
        QCOMPARE(server->requestCount(), 1); // error statuses are never retried
        // The readers for maps, lists and raw values must all throw the same exception for the
        // same answer.
        for (int kind = 0; kind < 3; ++kind) {
            try {
                if (kind == 0) {
                    AnswerReader::handleResponse(answer);
                } else if (kind == 1) {
                    AnswerReader::handleListResponse(answer);
                } else {
                    AnswerReader::handleRawResponse(answer);
                }
                QFAIL("no exception");
            } catch (const BackendException &e) {
                QCOMPARE(e.toString(), text);
                QCOMPARE(QString::fromUtf8(e.what()), text);
                // Each comparison works both ways: 401 must be an UnauthorizedException, and any
                // other status must not be one.
                const bool rightClass = (status == 401) == bool(dynamic_cast<const UnauthorizedException *>(&e))
                                        && (status == 403) == bool(dynamic_cast<const ForbiddenException *>(&e))
                                        && (status == 404) == bool(dynamic_cast<const NotFoundException *>(&e))
                                        && (status == 500) == bool(dynamic_cast<const ServerException *>(&e));
                QVERIFY(rightClass);
                if (auto http = dynamic_cast<const HttpException *>(&e)) {
                    QCOMPARE(http->statusCode(), status);
                }
            }
        }
        // The same answer is read three times and each reading reports, so a 500 counts 3.
        QCOMPARE(reports.count("server"), serverReports * 3);
        if (serverReports) {
            // The request carried the query a=1, but the report names only the status, the method
            // and the path.
            QCOMPARE(reports.entries.first().detail, QStringLiteral("%1 GET /api/v1/teams/42/applications").arg(status));
        }
    }

    void answersAreReadByKind_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("map");  // handleResponse
        QTest::addColumn<QByteArray>("list"); // handleListResponse, "type" for a type error
        QTest::addColumn<QByteArray>("raw");  // handleRawResponse, "none" for nothing
        // An empty body is no error: it reads as an empty map, an empty list or no value,
        // depending on the reader.
        QTest::newRow("204 empty") << 204 << QByteArray() << QByteArray() << QByteArray("{}") << QByteArray("[]") << QByteArray("none");
        // Shows the edges of the conversion: _x becomes X, a__b becomes a_B, v_2 becomes v2, and
        // t_A stays because a capital already follows the underscore. The raw reader leaves the
        // keys alone.
        QTest::newRow("object") << 200 << QByteArray("application/json")
                                << QByteArray(R"({"top_competitors":[{"application_id":"a","_x":1,"a__b":2,"v_2":3,"t_A":4}]})")
                                << QByteArray(R"({"topCompetitors":[{"applicationId":"a","X":1,"a_B":2,"v2":3,"t_A":4}]})")
                                << QByteArray("type")
                                << QByteArray(R"({"top_competitors":[{"application_id":"a","_x":1,"a__b":2,"v_2":3,"t_A":4}]})");
        // The map reader gives an empty map for a list instead of failing, whereas the list reader
        // refuses an object.
        QTest::newRow("array of objects") << 201 << QByteArray("application/json") << QByteArray(R"([{"app_id":"1"},{"nested_list":[[{"a_b":1}]]}])")
                                          << QByteArray("{}") << QByteArray(R"([{"appId":"1"},{"nestedList":[[{"aB":1}]]}])")
                                          << QByteArray(R"([{"app_id":"1"},{"nested_list":[[{"a_b":1}]]}])");
        // A list counts only if all its elements are maps; a single number makes it a type error.
        QTest::newRow("array with a number") << 200 << QByteArray("application/json") << QByteArray("[{},1]") << QByteArray("{}")
                                             << QByteArray("type") << QByteArray("[{},1]");
        QTest::newRow("number") << 200 << QByteArray("application/json") << QByteArray("3") << QByteArray("{}") << QByteArray("type")
                                << QByteArray("3");
        // The raw reader leaves keys unconverted but still applies the charset, so é arrives as
        // UTF-8 there too.
        QTest::newRow("latin-1 charset") << 200 << QByteArray("application/json; charset=ISO-8859-1") << QByteArray("{\"n\":\"caf\xE9\"}")
                                         << QByteArray("{\"n\":\"caf\xC3\xA9\"}") << QByteArray("type") << QByteArray("{\"n\":\"caf\xC3\xA9\"}");
        QTest::newRow("competitor positions keep their app ids") << 200 << QByteArray("application/json")
            << QByteArray(R"({"competitor_positions":{"com.foo_bar":1,"com.x_2":2}})")
            << QByteArray(R"({"competitorPositions":{"com.foo_bar":1,"com.x_2":2}})") << QByteArray("type")
            << QByteArray(R"({"competitor_positions":{"com.foo_bar":1,"com.x_2":2}})");
        // Below an id-keyed map nothing is converted at any depth: x_y and c_d both stay. A list
        // under the same key gets the usual conversion.
        QTest::newRow("positions that are a list are converted") << 200 << QByteArray("application/json")
            << QByteArray(R"({"competitor_positions":[{"a_b":1}],"n":{"competitor_positions":{"x_y":{"c_d":1}}}})")
            << QByteArray(R"({"competitorPositions":[{"aB":1}],"n":{"competitorPositions":{"x_y":{"c_d":1}}}})") << QByteArray("type")
            << QByteArray(R"({"competitor_positions":[{"a_b":1}],"n":{"competitor_positions":{"x_y":{"c_d":1}}}})");
        // The later value wins but takes the place of the first, so aB is 2 and still comes before
        // x.
        QTest::newRow("keys that meet after conversion") << 200 << QByteArray("application/json") << QByteArray(R"([{"a_b":1,"x":0,"aB":2}])")
                                                         << QByteArray("{}") << QByteArray(R"([{"aB":2,"x":0}])")
                                                         << QByteArray(R"([{"a_b":1,"x":0,"aB":2}])");
    }

    void answersAreReadByKind()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, map);
        QFETCH(QByteArray, list);
        QFETCH(QByteArray, raw);
        RecordingFailureReporter reports;
        server->enqueue(ScriptedResponse::text(status, body, contentType));
        auto c = client();
        const HttpAnswer answer = await(c->sendAuthorizedGet(QStringLiteral("x")));
        // Reading does not use the answer up, so one answer serves all three readers.
        QCOMPARE(dump(AnswerReader::handleResponse(answer)), map);
        if (list == "type") {
            QVERIFY_THROWS_EXCEPTION(WireTypeError, AnswerReader::handleListResponse(answer));
        } else {
            QCOMPARE(dump(Json(AnswerReader::handleListResponse(answer))), list);
        }
        const auto rawValue = AnswerReader::handleRawResponse(answer);
        QCOMPARE(rawValue ? dump(*rawValue) : QByteArray("none"), raw);
        // Not even the type error is reported; it reaches the caller as an exception only.
        QCOMPARE(reports.entries.size(), 0);
    }

    void largeAnswersArriveWhole_data()
    {
        QTest::addColumn<QList<int>>("parts"); // sizes of the pieces the server writes, one after the other
        QTest::newRow("a few bytes") << QList<int>{5};
        // 3145745 bytes, an odd size that is no multiple of a usual buffer size.
        QTest::newRow("megabytes in one write") << QList<int>{3 * 1024 * 1024 + 17};
        QTest::newRow("trickled, uneven") << QList<int>{300 * 1024, 1, 128 * 1024, 200 * 1024 + 3};
    }

    void largeAnswersArriveWhole()
    {
        QFETCH(QList<int>, parts);
        std::vector<ScriptedResponse::Chunk> chunks;
        QByteArray whole;
        // A fixed seed gives the same bytes on each run, so a failure can be repeated.
        quint32 seed = 7;
        for (int size : parts) {
            QByteArray bytes(size, Qt::Uninitialized);
            for (char &b : bytes) {
                // Unsigned arithmetic wraps around, which this generator relies on. Seed 7 becomes
                // 1025555898, whose top byte is 61, and 61 % 26 = 9 gives the letter j. The top
                // byte is used because the low bits of such a generator repeat after short
                // periods.
                seed = seed * 1664525u + 1013904223u;
                b = char('a' + (seed >> 24) % 26);
            }
            whole += bytes;
            // Several pieces are spaced 20 ms apart so that they tend to arrive separately instead
            // of being merged into one read.
            chunks.push_back({std::chrono::milliseconds(parts.size() > 1 ? 20 : 0), bytes});
        }
        server->enqueue(ScriptedResponse::text(200, QByteArray()).trickle(std::move(chunks)));
        auto c = client();
        const HttpAnswer answer = await(c->sendAuthorizedGet(QStringLiteral("x")));
        QCOMPARE(answer.statusCode, 200);
        // The size is checked first because a difference in length says more than a failed
        // comparison of megabytes.
        QCOMPARE(answer.body.size(), whole.size());
        QVERIFY(answer.body == whole);
    }

    void unreadableAnswerIsReportedAsParseError_data()
    {
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("malformed json") << QByteArray("application/json") << QByteArray("{\"a\":");
        // C3 announces a second byte, but 28 is a plain parenthesis and cannot continue the
        // sequence.
        QTest::newRow("malformed utf-8") << QByteArray("application/json; charset=utf-8") << QByteArray("{\"a\":\"\xC3\x28\"}");
    }

    void unreadableAnswerIsReportedAsParseError()
    {
        QFETCH(QByteArray, contentType);
        QFETCH(QByteArray, body);
        RecordingFailureReporter reports;
        server->enqueue(ScriptedResponse::text(200, body, contentType));
        auto c = client();
        const HttpAnswer answer = await(c->sendAuthorizedGet(QStringLiteral("keyword-ranks")));
        // The request itself succeeds with status 200; the failure appears only when the answer is
        // read.
        QVERIFY_THROWS_EXCEPTION(WireFormatError, AnswerReader::handleResponse(answer));
        QCOMPARE(reports.count("parse"), 1);
        QVERIFY(reports.entries.first().detail.startsWith(QStringLiteral("GET ")));
        // The report names the request but must not quote the body.
        QVERIFY(!reports.entries.first().detail.contains(QLatin1String(body)));
    }

    // The two directions are not exact opposites. projectId goes out as application_id and comes
    // back as applicationId, and change_24h loses an underscore that the way out does not put
    // back.
    void keyConversionFollowsTheRules_data()
    {
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("converted");
        QTest::newRow("snake simple") << "snake" << "applicationId" << "application_id";
        // Each capital gets its own underscore, so a run of capitals is split into single letters.
        QTest::newRow("snake run of capitals") << "snake" << "appURL" << "app_u_r_l";
        QTest::newRow("snake leading capital") << "snake" << "Name" << "_name";
        QTest::newRow("snake project id") << "snake" << "projectId" << "application_id";
        QTest::newRow("snake digits stay") << "snake" << "change24h" << "change24h";
        QTest::newRow("camel simple") << "camel" << "application_id" << "applicationId";
        QTest::newRow("camel digit") << "camel" << "change_24h" << "change24h";
        QTest::newRow("camel leading") << "camel" << "_private" << "Private";
        // The first underscore is followed by another one and stays; the second is dropped and
        // turns b into B.
        QTest::newRow("camel double underscore") << "camel" << "a__b" << "a_B";
        QTest::newRow("camel before capital") << "camel" << "a_B" << "a_B";
        QTest::newRow("camel trailing") << "camel" << "a_" << "a_";
        QTest::newRow("camel project_id not special") << "camel" << "project_id" << "projectId";
    }

    void keyConversionFollowsTheRules()
    {
        QFETCH(QString, direction);
        QFETCH(QString, key);
        QFETCH(QString, converted);
        Json map = Json::object();
        // A map with a single entry, so the first key of the result is the converted one.
        map[key.toStdString()] = 1;
        const Json out = direction == "snake" ? KeyCase::toSnakeCaseMap(map) : KeyCase::toCamelCaseMap(map);
        QCOMPARE(QString::fromStdString(out.begin().key()), converted);
    }

    void idKeyedMapsKeepTheirKeysOnTheWayOut()
    {
        // com.Foo would turn into com._foo if it were treated as a field name. The name of the map
        // itself is still converted.
        const Json map = parse(R"({"competitorPositions":{"com.Foo":1,"com.foo_bar":2},"otherMap":{"aB":1}})");
        QCOMPARE(dump(KeyCase::toSnakeCaseMap(map)),
                 QByteArray(R"({"competitor_positions":{"com.Foo":1,"com.foo_bar":2},"other_map":{"a_b":1}})"));
    }

    void transportFailuresAreRetriedWithWaits()
    {
        // Two attempts time out, the third answers: waits of 500 and 1000 ms, no report.
        VirtualClock clock;
        // Must be in place before the request starts, so that the time limits and waits are
        // measured on the virtual clock.
        testkit::ScopedTimeSource scoped(clock);
        RecordingFailureReporter reports;
        server->enqueue(ScriptedResponse::neverAnswer());
        server->enqueue(ScriptedResponse::neverAnswer());
        server->enqueue(ScriptedResponse::json(200, R"({"ok":true})"));
        auto c = client();
        // Virtual time: drive() skips to this limit once the server has left the request hanging.
        c->attemptTimeout = std::chrono::milliseconds(500);
        // The clock moves by 500 for the first time-out, 500 for the wait, 500 for the second
        // time-out and 1000 for the longer wait, 2500 ms in all. Only the two waits are recorded.
        auto result = drive(c->sendAuthorizedGet(QStringLiteral("teams")), clock, *server);
        QVERIFY(!result.error);
        QCOMPARE(result.value->statusCode, 200);
        QCOMPARE(result.waits, QList<qint64>({500, 1000}));
        QCOMPARE(server->requestCount(), 3);
        QCOMPARE(auth.tokenRequests, 1);  // one token per request
        QCOMPARE(auth.teamReads, 3);      // the team is read for every attempt
        // Failed attempts that end in an answer leave no trace in the reports.
        QCOMPARE(reports.entries.size(), 0);
    }

    // Whether a request is repeated depends on both the method and the failure. The last column is
    // the total number of attempts, the first one included.
    void finalTransportFailureIsReportedOnce_data()
    {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("failure");
        QTest::addColumn<int>("attempts");
        QTest::newRow("get refused") << "GET" << "refused" << 3;
        QTest::newRow("get time-out") << "GET" << "timeout" << 3;
        QTest::newRow("put time-out") << "PUT" << "timeout" << 3;
        // A refused connection never reached the server, so even a POST can be sent again without
        // being carried out twice.
        QTest::newRow("post refused") << "POST" << "refused" << 3;
        // After a time-out the server may already have acted on the POST. A PUT is repeated in the
        // same case, since doing it twice gives the same result.
        QTest::newRow("post time-out is not sent twice") << "POST" << "timeout" << 1;
        QTest::newRow("raw post time-out is not sent twice") << "RAW" << "timeout" << 1;
    }

    void finalTransportFailureIsReportedOnce()
    {
        QFETCH(QString, method);
        QFETCH(QString, failure);
        QFETCH(int, attempts);
        VirtualClock clock;
        testkit::ScopedTimeSource scoped(clock);
        RecordingFailureReporter reports;
        auto c = client();
        c->attemptTimeout = std::chrono::milliseconds(500);
        if (failure == "refused") {
            // Nothing listens on this port, so each attempt fails at the connection and the
            // scripted server sees none of them.
            c->setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        } else {
            // Set as the default rather than queued, so that later attempts hang as well.
            server->setDefault(ScriptedResponse::neverAnswer());
        }
        // The task begins running as soon as it is created, so the address and the server's
        // behaviour have to be set before this point.
        QCoro::Task<HttpAnswer> task = method == "GET" ? c->sendAuthorizedGet(QStringLiteral("teams"))
                                       : method == "PUT" ? c->sendAuthorizedPut(QStringLiteral("teams/1"), Json::object())
                                       : method == "POST" ? c->sendAuthorizedPost(QStringLiteral("teams"), Json::object())
                                                          : c->sendAuthorizedPostRaw(QStringLiteral("feedback"), "{}");
        auto result = drive(std::move(task), clock, *server);
        QVERIFY(result.error);
        const auto error = caught<NetworkException>(result.error);
        if (failure == "timeout") {
            QVERIFY(error.code() == QNetworkReply::TimeoutError);
            // Counted for time-outs only, because refused attempts do not reach this server.
            QCOMPARE(server->requestCount(), attempts);
        }
        // There is a wait between attempts but none after the last: three attempts give two waits,
        // and a single attempt gives none.
        QCOMPARE(result.waits.size(), attempts - 1);
        // One report for the whole request, however many attempts it took.
        QCOMPARE(reports.count("request"), 1);
        // Both the exception text and the report could end up in a log, so neither may contain the
        // session token.
        QVERIFY(!QString::fromUtf8(error.what()).contains(QLatin1String("tok-123")));
        QVERIFY(!reports.entries.first().detail.contains(QLatin1String("tok-123")));
    }

    void crashReportsCarryRoutesButNeitherBodiesNorTokens()
    {
        testkit::ScopedPreferenceStore prefs;
        testkit::ScopedFakeCrashlytics fake;
        auto c = client();
        // No virtual clock is installed here, so the waits pass in real time and are kept short.
        c->retryWait = std::chrono::milliseconds(1);
        await(CrashReportingService::instance().initialize(QStringLiteral("3"), QStringLiteral("com.morvale.tallyfox"),
                                                           QStringLiteral("1.0.1")));
        QVERIFY(CrashReportingService::instance().isActive());
        // Drops the calls made while starting up, so that the first recorded call below belongs to
        // the first failed request.
        fake->clear();

        // The token is planted in the body on purpose: if any of the answer's text were copied
        // into a report, the search at the end would find it.
        server->enqueue(ScriptedResponse::text(502, "proxy says tok-123", "text/plain"));
        const HttpAnswer failed = await(c->sendAuthorizedGet(QStringLiteral("teams/42/applications"), {{"q", "1"}}));
        QVERIFY_THROWS_EXCEPTION(HttpException, AnswerReader::handleResponse(failed));
        // Cut off after the colon, so reading fails although the status is 200.
        server->enqueue(ScriptedResponse::json(200, R"({"secret":"tok-123", "x":)"));
        const HttpAnswer unreadable = await(c->sendAuthorizedGet(QStringLiteral("keyword-ranks")));
        QVERIFY_THROWS_EXCEPTION(WireFormatError, AnswerReader::handleListResponse(unreadable));
        QCOMPARE(fake->errors.size(), 2);
        QCOMPARE(fake->errors[0].reason, QStringLiteral("Backend answered 502"));
        // The number in the path is replaced by :id, so the report names the route and not the
        // team asked for.
        QVERIFY(QString::fromStdString(Json(fake->calls[0].arguments).dump()).contains(QLatin1String("GET teams/:id/applications")));
        QCOMPARE(fake->errors[1].reason, QStringLiteral("Could not read GET keyword-ranks response"));

        // A final failure without any answer is a breadcrumb, not a record.
        c->setBaseUrl(QStringLiteral("http://127.0.0.1:%1").arg(closedPort()));
        QVERIFY_THROWS_EXCEPTION(NetworkException, await(c->sendAuthorizedGet(QStringLiteral("folders"))));
        // Still two errors: the failed connection has added only a log line.
        QCOMPARE(fake->errors.size(), 2);
        QCOMPARE(fake->logs.size(), 1);
        QVERIFY(fake->logs[0].startsWith(QStringLiteral("Request failed after retries: GET folders (")));

        // Searches all calls since the clearing, arguments included, not just the fields checked
        // above.
        for (const auto &call : fake->calls) {
            QVERIFY2(!QString::fromStdString(call.arguments.dump()).contains(QLatin1String("tok-123")), qPrintable(call.name));
        }
    }

    void baseAddressMustBeHttpsExceptLoopback_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("base"); // empty: refused
        QTest::newRow("https") << "https://api.example.com" << "https://api.example.com/api/v1";
        // An address that already ends in the API prefix does not get it twice, and the trailing
        // slash is dropped.
        QTest::newRow("https with prefix") << "https://api.example.com/api/v1/" << "https://api.example.com/api/v1";
        QTest::newRow("loopback v4") << "http://127.0.0.1:8123" << "http://127.0.0.1:8123/api/v1";
        QTest::newRow("loopback name") << "http://localhost:1" << "http://localhost:1/api/v1";
        QTest::newRow("loopback v6") << "http://[::1]:9" << "http://[::1]:9/api/v1";
        QTest::newRow("plain http elsewhere") << "http://api.example.com" << "";
        // The host merely begins with the loopback address, so comparing only the start of the
        // string would let it through.
        QTest::newRow("look-alike host") << "http://127.0.0.1.example.com" << "";
        // The part before @ is user information; the real host is example.com.
        QTest::newRow("user info trick") << "http://127.0.0.1@example.com" << "";
        // Loopback relaxes the rule for http only, not for other schemes.
        QTest::newRow("other scheme") << "ftp://127.0.0.1" << "";
        QTest::newRow("no address") << "not an address" << "";
    }

    void baseAddressMustBeHttpsExceptLoopback()
    {
        QFETCH(QString, address);
        QFETCH(QString, base);
        if (base.isEmpty()) {
            QVERIFY_THROWS_EXCEPTION(BackendAddressException, BackendAddress::checked(address));
        } else {
            QCOMPARE(BackendAddress::checked(address).toString(), base);
        }
    }

    void environmentOverridesTheAddressAndIsChecked()
    {
        qputenv("TALLYFOX_BACKEND_URL", "http://example.com");
        // Built without client(), because that sets a base address explicitly and the one from the
        // environment would not be tested.
        BaseServerService refused(&auth);
        // The refusal comes out of the awaited request, so callers meet it where they handle other
        // request failures.
        QVERIFY_THROWS_EXCEPTION(BackendAddressException, await(refused.sendAuthorizedGet(QStringLiteral("teams"))));
        QCOMPARE(server->requestCount(), 0);
        // The scripted server listens on loopback, so its plain http address passes the same
        // check.
        qputenv("TALLYFOX_BACKEND_URL", server->baseUrl().toString().toUtf8());
        BaseServerService fromEnv(&auth);
        await(fromEnv.sendAuthorizedGet(QStringLiteral("teams")));
        QCOMPARE(server->lastRequest().rawPath, QByteArray("/api/v1/teams"));
        // The variable belongs to the whole process and would otherwise still be set for clients
        // created later.
        qunsetenv("TALLYFOX_BACKEND_URL");
    }
};

QTEST_GUILESS_MAIN(TestBaseServerService)
#include "tst_base_server_service.moc"
