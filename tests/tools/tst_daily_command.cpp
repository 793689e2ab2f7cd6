// tallyfox-engine daily against a stand-in backend and stand-in stores started by the test: the
// JSON lines it prints (worker events, backend requests, host calls, summary) and its refusals.
#include "backend/standin_backend.h"
#include "store_standin_server.h"

#include "support/await.h"
#include "support/backend_fakes.h"
#include "support/closed_port.h"
#include "support/daily_team_seed.h"
#include "support/fake_channel_host.h"
#include "support/fake_id_token.h"
#include "support/refresh_graph.h"
#include "support/scripted_http_server.h"

#include "backend_recorder.h"

#include "services/engine/paced_workers.h"

#include <QDateTime>
#include <QProcess>
#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

#include <ctime>

namespace {

struct Run {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

QString toolPath() { return QStringLiteral(TALLYFOX_BINARY_DIR "/tools/tallyfox-engine/tallyfox-engine"); }

// Runs the tool while this process's event loop keeps serving the stand-ins.
Run runTool(const QStringList &arguments, const QByteArray &token = {})
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("TALLYFOX_ID_TOKEN"));
    if (!token.isEmpty()) environment.insert(QStringLiteral("TALLYFOX_ID_TOKEN"), QString::fromLatin1(token));
    process.setProcessEnvironment(environment);
    QSignalSpy finished(&process, &QProcess::finished);
    process.start(toolPath(), arguments);
    if (!finished.wait(60000)) {
        process.kill();
        process.waitForFinished();
    }
    return Run{process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardOutput(),
               process.readAllStandardError()};
}

QList<Json> lines(const QByteArray &out)
{
    QList<Json> list;
    for (const QByteArray &line : out.split('\n')) {
        if (line.trimmed().isEmpty()) continue;
        list << Json::parse(line.constData(), line.constData() + line.size());
    }
    return list;
}

QString str(const Json &value, const char *key)
{
    const auto it = value.find(key);
    return it != value.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

class TestDailyCommand : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void printsTheRunInOrder()
    {
        standin::StandinBackend backend;
        QVERIFY(backend.listen());
        StoreStandinServer stores;
        QVERIFY(stores.listen());
        testkit::FakeAuthTokenProvider session;
        const QByteArray token = testkit::fakeIdToken(QStringLiteral("user-1"), QStringLiteral("user-1@example.com"));
        session.token = QString::fromLatin1(token);
        testkit::FakeChannelHost host;
        testkit::RefreshGraph seeding({backend.origin() + QStringLiteral("/api/v1"), stores.baseUrl(), &session,
                                       host.messenger()});
        const QDateTime midnight(QDate::currentDate(), QTime(0, 0), Qt::LocalTime);
        const testkit::DailyTeam team =
            testkit::await(testkit::seedDailyTeam(&seeding, &session, midnight.toMSecsSinceEpoch() * 1000));
        backend.clearRequestLog();

        const Run run = runTool({"daily", "--backend", backend.origin(), "--stores", stores.baseUrl().toString(),
                                 "--scheduled", "--virtual-time"});
        QVERIFY2(run.status == 0, run.err.constData());
        QVERIFY(!run.out.contains(token));
        QVERIFY(!run.out.contains("Bearer"));
        const QList<Json> out = lines(run.out);
        QVERIFY(out.size() > 10);

        if (qEnvironmentVariableIsSet("TALLYFOX_SHOW_DAILY")) qInfo().noquote() << run.out;
        // The user's teams, then the team of the run.
        QCOMPARE(str(out[0], "path"), QStringLiteral("/api/v1/teams"));
        QCOMPARE(str(out[1], "event"), QStringLiteral("team"));
        QCOMPARE(str(out[1], "id"), team.teamId);

        // Every backend request appears once. Writes that go out together (a snapshot and the
        // refresh from the same results) can reach the backend in another order than the
        // recorder read them, so the two lists are compared as sets of lines.
        QStringList printed;
        for (const Json &line : out) {
            if (line.contains("request")) {
                const QString path = str(line, "path");
                printed << str(line, "request") + QLatin1Char(' ') + path.left(path.indexOf(QLatin1Char('?')));
            }
        }
        QStringList received;
        for (const auto &entry : backend.requestLog()) {
            received << QString::fromLatin1(entry.method + ' ' + entry.path);
        }
        printed.sort();
        received.sort();
        QCOMPARE(printed, received);

        // The shared App Store search: one result event for both applications, then its snapshots
        // and the refresh from its results with Lumina's id.
        int shared = -1;
        for (int i = 0; i < out.size(); ++i) {
            if (str(out[i], "event") == QLatin1String("result") && str(out[i], "keyword") == QLatin1String("photo editor")
                && str(out[i], "country") == QLatin1String("us") && out[i]["apps"].size() == 2) {
                shared = i;
            }
        }
        QVERIFY(shared > 0);
        QCOMPARE(QString::fromStdString(out[shared]["apps"].dump()),
                 QStringLiteral(R"([{"name":"Lumina Photo Editor","platform":"ios","rank":3},)"
                                R"({"name":"Snapster Collage Maker","platform":"ios","rank":2}])"));
        QStringList after;
        for (int i = shared + 1; i < out.size() && after.size() < 4; ++i) {
            if (!out[i].contains("request")) continue;
            const Json &body = out[i]["body"];
            after << str(out[i], "path") + QLatin1Char(' ') + QString::fromStdString(body.dump());
        }
        QCOMPARE(after.size(), 4);
        QVERIFY2(after[0].startsWith(R"(/api/v1/competitor-apps {"items":4,"app_ids":["1000000003")"), qPrintable(after[0]));
        QVERIFY(after[1].startsWith("/api/v1/keyword-ranks-snapshots {\"application_id\":\"" + team.lumina.id() + "\""));
        QVERIFY(after[2].startsWith("/api/v1/keyword-ranks-snapshots {\"application_id\":\"" + team.snapster.id() + "\""));
        QVERIFY2(after[3].startsWith(R"(/api/v1/keyword-ranks/refresh-from-results {"keyword":"photo editor","country":"us","raw_results":"4 items")"),
                 qPrintable(after[3]));
        QVERIFY(after[3].endsWith("\"application_id\":\"" + team.lumina.id() + "\"}"));

        // One run: six results, and nothing after its end but its notifications and the summary.
        int results = 0;
        int ended = -1;
        for (int i = 0; i < out.size(); ++i) {
            if (str(out[i], "event") == QLatin1String("result")) ++results;
            if (str(out[i], "event") == QLatin1String("run-ended")) ended = i;
        }
        QCOMPARE(results, 6);
        QVERIFY(ended > 0);
        for (int i = ended + 1; i < out.size() - 1; ++i) QVERIFY(out[i].contains("host"));

        // The host calls of a scheduled run, and the summary last.
        QStringList hostCalls;
        for (const Json &line : out) {
            if (line.contains("host")) hostCalls << str(line, "host") + QLatin1Char(' ') + QString::fromStdString(line["arguments"].dump());
        }
        QCOMPARE(hostCalls.first(), QStringLiteral(R"(showNotification {"title":"Daily update finished","body":"3 new in the top 10, 2 improved, 1 declined."})"));
        QCOMPARE(hostCalls.at(1), QStringLiteral(R"(setDockBadge "5")")); // 3 new in the top 10 + 2 improved
        QVERIFY(hostCalls.at(2).startsWith(R"(showNotification {"title":"Rank alert")"));
        const Json summary = out.last().at("summary");
        QCOMPARE(summary["pairs"].get<int>(), 6);
        QCOMPARE(summary["saved"].get<int>(), 6);
        QCOMPARE(summary["failed"].get<int>(), 0);
        QCOMPARE(summary["newTop10"].get<int>(), 3);
        QCOMPARE(summary["requests"].get<int>(), int(received.size()));
        QVERIFY(summary["syncErrors"].empty());
    }

    // Both stores answer every request with 503: the run gives each store up after a row of
    // failures instead of retrying every pair for hours, and ends as what it is, not as a quiet
    // day: every pair counted failed, the notification and the badge say so, and the exit status
    // is not 0.
    void storesDownEndTheRunAsFailed()
    {
        standin::StandinBackend backend;
        QVERIFY(backend.listen());
        StoreStandinServer stores;
        QVERIFY(stores.listen());
        testkit::FakeAuthTokenProvider session;
        session.token = QString::fromLatin1(testkit::fakeIdToken(QStringLiteral("user-1"), QStringLiteral("user-1@example.com")));
        testkit::FakeChannelHost host;
        testkit::RefreshGraph seeding({backend.origin() + QStringLiteral("/api/v1"), stores.baseUrl(), &session,
                                       host.messenger()});
        const QDateTime midnight(QDate::currentDate(), QTime(0, 0), Qt::LocalTime);
        testkit::await(testkit::seedDailyTeam(&seeding, &session, midnight.toMSecsSinceEpoch() * 1000));
        stores.setFailureStatus(503);
        const int before = stores.requestCount();

        const Run run = runTool({"daily", "--backend", backend.origin(), "--stores", stores.baseUrl().toString(),
                                 "--scheduled", "--virtual-time"});
        QVERIFY2(run.status == 3, qPrintable(QStringLiteral("status %1: %2").arg(run.status).arg(QString::fromUtf8(run.err))));
        const QList<Json> out = lines(run.out);
        QVERIFY(!out.isEmpty());
        const Json summary = out.last().at("summary");
        QCOMPARE(summary["pairs"].get<int>(), 6);
        QCOMPARE(summary["saved"].get<int>(), 0);
        QCOMPARE(summary["failed"].get<int>(), 6);
        QStringList hostCalls;
        int unreachableWaits = 0;
        for (const Json &line : out) {
            if (line.contains("host")) hostCalls << str(line, "host") + QLatin1Char(' ') + QString::fromStdString(line["arguments"].dump());
            if (line.value("storeUnreachable", false)) ++unreachableWaits;
        }
        QCOMPARE(hostCalls, QStringList({R"(showNotification {"title":"Daily update failed","body":"6 of 6 keywords not checked."})",
                                         R"(setDockBadge "6")"}));
        // The workers said why they waited; each store was asked a bounded number of times (a
        // row of failures, and the attempts already under way when it came), not six times a pair.
        QVERIFY(unreachableWaits > 0);
        const int asked = stores.requestCount() - before;
        QVERIFY2(asked <= 2 * (paced_workers::StoreBreaker::kTripAfter + 3), qPrintable(QString::number(asked)));
    }

    // The tool's backend front passes a request on; when its client hangs up (the client's own
    // time limit has run out), the request passed on ends too: the front is quiet again, so the
    // tool can end with its run, and its connection to a backend that never answers is closed.
    void frontLetsGoOfARequestItsClientLeft()
    {
        testkit::ScriptedHttpServer backend;
        backend.setDefault(testkit::ScriptedResponse::neverAnswer());
        BackendRecorder front(backend.baseUrl());
        QVERIFY(front.listen());
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, quint16(QUrl(front.baseAddress()).port()));
        QVERIFY(client.waitForConnected(5000));
        client.write("POST /api/v1/keyword-ranks HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\n\r\n{}");
        QVERIFY(backend.waitForRequests(1));
        QCOMPARE(front.inFlight(), 1);
        QCOMPARE(backend.openConnectionCount(), 1);

        client.abort();
        QTRY_COMPARE(front.inFlight(), 0);
        QTRY_COMPARE(backend.openConnectionCount(), 0);
    }

    void refusals_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("message");
        const QString closed = QStringLiteral("http://127.0.0.1:%1").arg(testkit::closedPort());
        QTest::newRow("no stores") << QStringList{"daily", "--backend", closed} << 2 << QByteArray("--stores");
        QTest::newRow("plain http backend off loopback")
            << QStringList{"daily", "--backend", "http://backend.example.com", "--stores", closed} << 2
            << QByteArray("--backend");
        QTest::newRow("no token for a remote backend")
            << QStringList{"daily", "--backend", "https://backend.example.com", "--stores", closed} << 2
            << QByteArray("TALLYFOX_ID_TOKEN");
        QTest::newRow("virtual time with remote stores")
            << QStringList{"daily", "--backend", closed, "--stores", "https://stores.example.com", "--virtual-time"} << 2
            << QByteArray("loopback");
        // The recorder answers for a backend it cannot reach with 502 and the reason.
        QTest::newRow("backend not answering") << QStringList{"daily", "--backend", closed, "--stores", closed} << 1
                                               << QByteArray("502");
    }
    void refusals()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, status);
        QFETCH(QByteArray, message);
        const Run run = runTool(arguments);
        QVERIFY2(run.status == status,
                 qPrintable(QStringLiteral("status %1, expected %2; stderr: %3")
                                .arg(run.status)
                                .arg(status)
                                .arg(QString::fromUtf8(run.err))));
        QVERIFY(!run.err.trimmed().isEmpty());
        QVERIFY2(run.err.contains(message), run.err.constData());
        QVERIFY(!run.out.contains("summary"));
    }
};

QTEST_GUILESS_MAIN(TestDailyCommand)
#include "tst_daily_command.moc"
