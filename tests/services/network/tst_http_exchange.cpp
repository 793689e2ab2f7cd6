// The one request loop against a scripted server on 127.0.0.1: which answers come back as answers
// and which end as which failure, the time limits on a virtual clock, and a cancel that ends the
// exchange only after cancel() has returned.
#include "services/network/http_exchange.h"
#include "support/await.h"
#include "support/scripted_http_server.h"
#include "support/virtual_clock.h"

#include <QTest>

using namespace std::chrono_literals;
using testkit::ScriptedHttpServer;
using testkit::ScriptedResponse;

namespace {

using Kind = HttpExchange::Failure::Kind;

struct Outcome {
    bool done = false;
    std::optional<HttpExchange::Answer> answer;
    std::optional<Kind> failure;
};

std::shared_ptr<Outcome> start(HttpExchange::Request request)
{
    auto outcome = std::make_shared<Outcome>();
    [](HttpExchange::Request r, std::shared_ptr<Outcome> out) -> QCoro::Task<void> {
        try {
            out->answer = co_await HttpExchange::send(std::move(r));
        } catch (const HttpExchange::Failure &failure) {
            out->failure = failure.kind();
        }
        out->done = true;
    }(std::move(request), outcome);
    return outcome;
}

} // namespace

Q_DECLARE_METATYPE(ScriptedResponse)

class TestHttpExchange : public QObject {
    Q_OBJECT

    std::unique_ptr<ScriptedHttpServer> server;
    std::unique_ptr<testkit::VirtualClock> clock;

    HttpExchange::Request request(const QString &path)
    {
        HttpExchange::Request r;
        r.url = server->url(path);
        r.timeout = 1000ms;
        r.maxBodyBytes = 1000;
        r.timeSource = clock.get();
        return r;
    }

private slots:
    void init()
    {
        server = std::make_unique<ScriptedHttpServer>();
        clock = std::make_unique<testkit::VirtualClock>();
    }
    void cleanup()
    {
        server.reset();
        clock.reset();
    }

    // Every status is an answer, whatever the transport makes of it; only an exchange without
    // the whole answer fails.
    void outcomes_data()
    {
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<int>("redirects"); // HttpExchange::Redirects
        QTest::addColumn<int>("status");    // the answer's, or -1 for a failure
        QTest::addColumn<int>("failure");   // the failure's Kind
        const int none = -1;
        const int manual = int(HttpExchange::Redirects::Manual);
        const int checked = int(HttpExchange::Redirects::Checked);
        QTest::newRow("200") << ScriptedResponse::ok("x") << manual << 200 << none;
        for (int status : {400, 401, 403, 407, 418, 422, 500, 503}) {
            QTest::newRow(QByteArray::number(status).constData()) << ScriptedResponse::text(status, "no") << manual << status << none;
        }
        QTest::newRow("redirect kept") << ScriptedResponse::withStatus(302).header("Location", "/next") << manual << 302 << none;
        QTest::newRow("redirect followed") << ScriptedResponse::withStatus(302).header("Location", "/next") << checked << 200 << none;
        QTest::newRow("redirect refused") << ScriptedResponse::withStatus(302).header("Location", "/refused") << checked << none
                                          << int(Kind::Transport);
        QTest::newRow("dropped before the head") << ScriptedResponse::dropConnection() << manual << none << int(Kind::Transport);
        QTest::newRow("dropped in the body") << ScriptedResponse::ok(QByteArray(100, 'x')).stopBodyAfter(10, ScriptedResponse::BodyStop::Drop)
                                            << manual << none << int(Kind::Transport);
        QTest::newRow("announced too large") << ScriptedResponse::ok(QByteArray(1001, 'x')) << manual << none << int(Kind::TooLarge);
    }
    void outcomes()
    {
        QFETCH(ScriptedResponse, response);
        QFETCH(int, redirects);
        QFETCH(int, status);
        QFETCH(int, failure);
        server->route("GET", "/start", response);
        server->route("GET", "/next", ScriptedResponse::ok("arrived"));
        server->route("GET", "/refused", ScriptedResponse::ok("never"));
        HttpExchange::Request r = request("/start");
        r.redirects = HttpExchange::Redirects(redirects);
        r.allowRedirect = [](const QUrl &target) { return target.path() == QLatin1String("/next"); };
        auto outcome = start(std::move(r));
        QVERIFY(QTest::qWaitFor([&] { return outcome->done; }, 5000));
        if (status < 0) {
            QVERIFY(outcome->failure);
            QCOMPARE(int(*outcome->failure), failure);
            return;
        }
        QVERIFY(outcome->answer);
        QCOMPARE(outcome->answer->status, status);
        QCOMPARE(outcome->answer->body, status == 200 && redirects != int(HttpExchange::Redirects::Manual)
                                            ? QByteArray("arrived")
                                            : response.fullBody());
        for (const auto &request : server->requests()) QVERIFY(request.path != QLatin1String("/refused"));
    }

    // The limits run on the request's time source: nothing ends before the clock gets there. With a
    // body limit, the head has its own limit and the body a fresh one from the head on. An exchange
    // that meets its limit is cut off: its connection is closed, so nothing more of it is read.
    void timeLimitsFollowTheClock_data()
    {
        QTest::addColumn<ScriptedResponse>("response");
        QTest::addColumn<bool>("bodyLimit");
        QTest::newRow("head never comes") << ScriptedResponse::neverAnswer() << false;
        QTest::newRow("body never ends") << ScriptedResponse::ok(QByteArray(100, 'x')).stopBodyAfter(10) << false;
        QTest::newRow("body never ends, own limit") << ScriptedResponse::ok(QByteArray(100, 'x')).stopBodyAfter(10) << true;
    }
    void timeLimitsFollowTheClock()
    {
        QFETCH(ScriptedResponse, response);
        QFETCH(bool, bodyLimit);
        server->route("GET", "/slow", response);
        HttpExchange::Request r = request("/slow");
        if (bodyLimit) r.bodyTimeout = 3000ms;
        const qint64 begun = clock->monotonicMillis();
        const std::chrono::milliseconds limit = bodyLimit ? 3000ms : 1000ms;
        auto outcome = start(std::move(r));
        QTRY_COMPARE(server->leftHangingCount(), 1);
        // The body's limit starts once the head is in.
        QTRY_COMPARE(clock->nextDeadline().value_or(0), begun + limit.count());
        QCOMPARE(clock->pendingSleepers(), 1);
        clock->advance(limit - 1ms);
        QTest::qWait(20);
        QVERIFY(!outcome->done);
        clock->advance(1ms);
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->failure, std::optional<Kind>(Kind::TimedOut));
        QCOMPARE(clock->pendingSleepers(), 0);
        QTRY_COMPARE(server->openConnectionCount(), 0);
    }

    // The owner's code after a cancel runs on a later turn of the event loop, not inside cancel();
    // a request started after the cancel is not sent.
    void cancelEndsTheExchangeAfterwards()
    {
        server->route("GET", "/hang", ScriptedResponse::neverAnswer());
        auto cancel = std::make_shared<HttpExchange::Cancel>();
        HttpExchange::Request r = request("/hang");
        r.cancel = cancel;
        auto outcome = start(r);
        QVERIFY(server->waitForRequests(1));
        cancel->cancel();
        QVERIFY(!outcome->done);
        QTRY_VERIFY(outcome->done);
        QCOMPARE(outcome->failure, std::optional<Kind>(Kind::Cancelled));
        QCOMPARE(clock->pendingSleepers(), 0);

        auto late = start(r);
        QVERIFY(late->done);
        QCOMPARE(late->failure, std::optional<Kind>(Kind::Cancelled));
        QTest::qWait(20);
        QCOMPARE(server->requestCount(), 1);
    }
};

QTEST_GUILESS_MAIN(TestHttpExchange)
#include "tst_http_exchange.moc"
