/*
 * Exercises a scripted HTTP server over real loopback connections: how it picks an answer, what it
 * records about a request, and how it delays, trickles, cuts off or drops a response. Each test
 * builds its own server, scripts the answers, sends requests and compares both what the client got
 * and what the server noted. The clients are QNetworkAccessManager objects, except in the last
 * test, which writes raw bytes to a socket. Waiting goes through the event loop, so signals and
 * timers keep running while a reply is pending.
 */
#include "support/scripted_http_server.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include <memory>

using testkit::ScriptedHttpServer;
using testkit::ScriptedResponse;
using namespace std::chrono_literals;

namespace {

// Waits for the reply to finish and returns it (owned by the caller).
std::unique_ptr<QNetworkReply> finish(QNetworkReply *reply, int limitMs = 5000)
{
    // Ownership is taken before the wait, so the reply is deleted on whichever path the caller
    // leaves.
    std::unique_ptr<QNetworkReply> owned(reply);
    // The finished signal comes once; for a reply that has already ended, the spy would sit out
    // the whole limit.
    if (!reply->isFinished()) {
        QSignalSpy spy(reply, &QNetworkReply::finished);
        // When the limit passes first, the reply goes back unfinished, and the caller's checks on
        // status, error or body are what notice it.
        spy.wait(limitMs);
    }
    return owned;
}

// Without a response head the attribute is an invalid QVariant and toInt() gives 0, so 0 means
// that no status line arrived. The hang and drop tests rely on this.
int statusOf(QNetworkReply *reply) { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); }

} // namespace

class TestScriptedHttpServer : public QObject {
    Q_OBJECT
private slots:
    void recordsRequestsAndAnswersQueueThenRoutesThenDefault()
    {
        ScriptedHttpServer server;
        QNetworkAccessManager nam;
        server.route("GET", QStringLiteral("/api/v1/teams"), ScriptedResponse::json(200, R"({"a":1})"));
        server.route("", QStringLiteral("/seq"), ScriptedResponse::text(201, "first"));
        // Registering the same path again adds an answer instead of replacing the first; the three
        // /seq requests below depend on it.
        server.route("", QStringLiteral("/seq"), ScriptedResponse::text(202, "second"));
        server.enqueue(ScriptedResponse::text(500, "queued").header("X-Extra", "yes"));

        // The query holds both an escaped plus (%2B) and a bare one. The server has to keep the
        // bytes as sent, since decoding would make them impossible to compare with rawQuery below.
        QNetworkRequest post(server.url(QStringLiteral("/api/v1/teams?name=a%2Bb&x=c+d")));
        post.setRawHeader("Authorization", "Bearer t");
        post.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // In UTF-8 the é takes two bytes, so this body is 10 bytes for 9 characters. Reading it by
        // character count would cut off the closing brace.
        auto r1 = finish(nam.post(post, QByteArray(R"({"n":"é"})")));
        QCOMPARE(statusOf(r1.get()), 500);
        QCOMPARE(r1->rawHeader("X-Extra"), QByteArray("yes"));
        QCOMPARE(r1->readAll(), QByteArray("queued"));

        auto r2 = finish(nam.get(QNetworkRequest(server.url(QStringLiteral("/api/v1/teams")))));
        QCOMPARE(statusOf(r2.get()), 200);
        QCOMPARE(r2->readAll(), QByteArray(R"({"a":1})"));
        QCOMPARE(r2->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("application/json; charset=utf-8"));

        // A route given several answers uses them in order, then keeps the last.
        QList<int> seq;
        // The temporary returned by finish lives until the end of the full expression, so the raw
        // pointer is still valid inside statusOf.
        for (int i = 0; i < 3; ++i) seq << statusOf(finish(nam.get(QNetworkRequest(server.url(QStringLiteral("/seq"))))).get());
        QCOMPARE(seq, (QList<int>{201, 202, 202}));

        // The method matters for a route with a method; unmatched requests get the default.
        auto r3 = finish(nam.deleteResource(QNetworkRequest(server.url(QStringLiteral("/api/v1/teams")))));
        QCOMPARE(statusOf(r3.get()), 404);
        // Until this call an unmatched request got 404; the new default applies to requests that
        // come after it.
        server.setDefault(ScriptedResponse::withStatus(204));
        QCOMPARE(statusOf(finish(nam.get(QNetworkRequest(server.url(QStringLiteral("/other"))))).get()), 204);

        const auto requests = server.requests();
        // One POST, one GET for the teams, three for /seq, one DELETE and one for /other make 7,
        // which puts the DELETE at index 5.
        QCOMPARE(requests.size(), 7);
        const auto &first = requests.first();
        QCOMPARE(first.method, QByteArray("POST"));
        QCOMPARE(first.path, QStringLiteral("/api/v1/teams"));
        QCOMPARE(first.rawQuery, QByteArray("name=a%2Bb&x=c+d"));
        // Header names are looked up without regard to case: this was sent as "Authorization".
        QCOMPARE(first.header("authorization"), QByteArray("Bearer t"));
        QCOMPARE(first.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(first.body, QByteArray(R"({"n":"é"})"));
        QVERIFY(!first.hasHeader("X-Missing"));
        QCOMPARE(requests.at(5).method, QByteArray("DELETE"));
        // Keep-alive: one manager reuses its one connection for sequential requests.
        QCOMPARE(server.connectionCount(), 1);
    }

    void handlerAnswersWhatRoutesDoNot()
    {
        ScriptedHttpServer server;
        QNetworkAccessManager nam;
        // Returning nullopt declines the request, which then falls through to the 404 default, as
        // /nope shows.
        server.setHandler([](const testkit::RecordedRequest &r) -> std::optional<ScriptedResponse> {
            if (r.path.startsWith(QStringLiteral("/echo"))) return ScriptedResponse::ok(r.rawQuery);
            return std::nullopt;
        });
        auto r = finish(nam.get(QNetworkRequest(server.url(QStringLiteral("/echo?q=1")))));
        QCOMPARE(r->readAll(), QByteArray("q=1"));
        QCOMPARE(statusOf(finish(nam.get(QNetworkRequest(server.url(QStringLiteral("/nope"))))).get()), 404);
    }

    void delayedHeadArrivesAfterAnImmediateAnswer()
    {
        ScriptedHttpServer server;
        server.route("GET", QStringLiteral("/slow"), ScriptedResponse::ok("slow").delayed(400ms));
        server.route("GET", QStringLiteral("/fast"), ScriptedResponse::ok("fast"));
        // Two managers share no connections, so the fast request cannot end up queued behind the
        // slow one on the same socket.
        QNetworkAccessManager a, b;
        QList<QByteArray> order;
        QNetworkReply *slow = a.get(QNetworkRequest(server.url(QStringLiteral("/slow"))));
        // Waiting here makes sure that the server has the slow request first, so the order of
        // completion comes from the 400 ms delay and not from the order of arrival.
        QVERIFY(server.waitForRequests(1));
        QNetworkReply *fast = b.get(QNetworkRequest(server.url(QStringLiteral("/fast"))));
        connect(slow, &QNetworkReply::finished, this, [&] { order << slow->readAll(); });
        connect(fast, &QNetworkReply::finished, this, [&] { order << fast->readAll(); });
        QTRY_COMPARE_WITH_TIMEOUT(order.size(), 2, 5000);
        QCOMPARE(order, (QList<QByteArray>{"fast", "slow"}));
        delete slow;
        delete fast;
    }

    void headThatNeverComesLeavesTheRequestOpen()
    {
        ScriptedHttpServer server;
        server.enqueue(ScriptedResponse::neverAnswer());
        QNetworkAccessManager nam;
        QNetworkRequest req(server.url(QStringLiteral("/hang")));
        // This timeout is what ends the reply. Without it, finish would wait its full 5 seconds
        // and return a reply that is still running, with no error set.
        req.setTransferTimeout(200);
        auto r = finish(nam.get(req));
        QCOMPARE(r->error(), QNetworkReply::OperationCanceledError);
        QCOMPARE(statusOf(r.get()), 0);
        // A request is recorded when it arrives, whether or not it is ever answered.
        QCOMPARE(server.requestCount(), 1);
    }

    void trickledBodyArrivesInPieces()
    {
        ScriptedHttpServer server;
        server.enqueue(ScriptedResponse::ok().trickle({{0ms, "ab"}, {80ms, "cd"}, {80ms, "ef"}}));
        QNetworkAccessManager nam;
        QNetworkReply *reply = nam.get(QNetworkRequest(server.url(QStringLiteral("/t"))));
        QList<QByteArray> pieces;
        connect(reply, &QNetworkReply::readyRead, this, [&] { pieces << reply->readAll(); });
        auto r = finish(reply);
        QCOMPARE(r->error(), QNetworkReply::NoError);
        // The length is the sum of the three pieces, 2 + 2 + 2, and is known to the client
        // although the body comes in parts.
        QCOMPARE(r->header(QNetworkRequest::ContentLengthHeader).toInt(), 6);
        pieces << r->readAll();
        QCOMPARE(pieces.join(), QByteArray("abcdef"));
        // The read after the end can yield an empty array, which must not count as a piece.
        pieces.removeAll(QByteArray());
        // Two is the lower bound and not three, because neighbouring pieces may reach the client
        // in a single read.
        QVERIFY2(pieces.size() >= 2, "the body should arrive in more than one piece");
    }

    // In both rows the client gets the head and 4 of 10 bytes. With "hang" the connection stays
    // open until the client's own timeout cancels the transfer; with "drop" the server closes it
    // early.
    void bodyStoppingMidway_data()
    {
        QTest::addColumn<bool>("drop");
        QTest::addColumn<int>("expectedError");
        QTest::newRow("hang") << false << int(QNetworkReply::OperationCanceledError);
        QTest::newRow("drop") << true << int(QNetworkReply::RemoteHostClosedError);
    }
    void bodyStoppingMidway()
    {
        QFETCH(bool, drop);
        QFETCH(int, expectedError);
        ScriptedHttpServer server;
        server.enqueue(ScriptedResponse::ok("0123456789").stopBodyAfter(
            4, drop ? ScriptedResponse::BodyStop::Drop : ScriptedResponse::BodyStop::Hang));
        QNetworkAccessManager nam;
        QNetworkRequest req(server.url(QStringLiteral("/partial")));
        req.setTransferTimeout(300);
        QNetworkReply *reply = nam.get(req);
        QByteArray received;
        connect(reply, &QNetworkReply::readyRead, this, [&] { received += reply->readAll(); });
        auto r = finish(reply);
        // A cancelled reply may already be closed, and reading from a closed device only produces
        // a warning.
        if (r->isOpen()) received += r->readAll();
        QCOMPARE(int(r->error()), expectedError);
        QCOMPARE(statusOf(r.get()), 200);
        QCOMPARE(received, QByteArray("0123"));
    }

    void droppedConnectionIsATransportError()
    {
        ScriptedHttpServer server;
        // Set as the default and not queued, because the client may send a request again after
        // losing its connection, and each attempt has to be dropped. For the same reason the count
        // below is only checked to be at least 1.
        server.setDefault(ScriptedResponse::dropConnection(10ms));
        QNetworkAccessManager nam;
        auto r = finish(nam.get(QNetworkRequest(server.url(QStringLiteral("/drop")))));
        QVERIFY(r->error() != QNetworkReply::NoError);
        QCOMPARE(statusOf(r.get()), 0);
        QVERIFY(server.requestCount() >= 1);
    }

    void connectionCloseStartsANewConnection()
    {
        ScriptedHttpServer server;
        server.enqueue(ScriptedResponse::ok("one").closeConnection());
        server.setDefault(ScriptedResponse::ok("later"));
        QNetworkAccessManager nam;
        QCOMPARE(finish(nam.get(QNetworkRequest(server.url(QStringLiteral("/1")))))->readAll(), QByteArray("one"));
        QCOMPARE(finish(nam.get(QNetworkRequest(server.url(QStringLiteral("/2")))))->readAll(), QByteArray("later"));
        QCOMPARE(finish(nam.get(QNetworkRequest(server.url(QStringLiteral("/3")))))->readAll(), QByteArray("later"));
        // The first answer closes connection 1; the second request opens connection 2 and the
        // third reuses it.
        QCOMPARE(server.connectionCount(), 2);
        QCOMPARE(server.requests().at(1).connectionId, 2);
        QCOMPARE(server.requests().at(2).connectionId, 2);
    }

    void requestsSentTogetherOnOneConnectionAreAnsweredInOrder()
    {
        ScriptedHttpServer server;
        // The first answer is held back for 50 ms while the second is ready at once, so the server
        // must keep "BB" waiting until "A" has gone out.
        server.enqueue(ScriptedResponse::ok("A").delayed(50ms));
        server.enqueue(ScriptedResponse::ok("BB"));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(5000));
        // Both requests leave in one write, so the server has to find where the first ends by its
        // blank line and take exactly 3 bytes as the body of the second.
        socket.write("GET /a HTTP/1.1\r\nHost: x\r\n\r\n"
                     "POST /b HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nxyz");
        QByteArray all;
        // The macro evaluates this expression repeatedly, and each pass appends what has arrived
        // since the last one.
        QTRY_VERIFY_WITH_TIMEOUT((all += socket.readAll()).endsWith("BB"), 5000);
        QVERIFY(all.indexOf("\r\n\r\nA") < all.indexOf("\r\n\r\nBB"));
        QVERIFY(all.contains("Content-Length: 2\r\n"));
        QCOMPARE(server.requests().at(1).body, QByteArray("xyz"));
    }
};

QTEST_MAIN(TestScriptedHttpServer)
#include "tst_scripted_http_server.moc"
