/*
 * Checks what happens to coroutines that are still waiting when the application object is
 * destroyed, and how long work shares the event loop. The tests create and destroy their own
 * QCoreApplication, start work that records its result in locals, and compare those records
 * afterwards. A local server that never answers keeps network requests pending and counts the
 * connections, so a repeated request would show. Work that needs an owner gets an object belonging
 * to the application, so that it goes with it.
 */
#include "support/backend_fakes.h"
#include "support/virtual_clock.h"
#include "channel/method_channel.h"
#include "services/server_communication/base_server_service.h"
#include "services/stores/store_http.h"
#include "utils/app_run.h"
#include "utils/time_source.h"

#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <functional>
#include <memory>

using namespace std::chrono_literals;

namespace {

// How a piece of work started during the run ended.
struct Outcome {
    // Stays false while the work waits; "how" then holds the returned text, or "threw: " and the
    // exception's message.
    bool ended = false;
    QString how;
};

using Starter = std::function<QCoro::Task<QString>(QObject *owner, quint16 port)>;

// Called without awaiting the result: the coroutine starts at once and runs on after the returned
// task is dropped. The outcome therefore has to outlive the work.
QCoro::Task<void> watch(QCoro::Task<QString> work, Outcome *outcome)
{
    try {
        outcome->how = co_await std::move(work);
    } catch (const std::exception &error) {
        outcome->how = QStringLiteral("threw: ") + QString::fromUtf8(error.what());
    }
    outcome->ended = true;
}

// A server that takes connections and never answers.
class SilentServer : public QTcpServer {
public:
    int connections = 0;
    SilentServer()
    {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal can cover several waiting connections, so the loop runs until
            // nextPendingConnection() returns null. The sockets are kept open and nothing is
            // written to them, which leaves the requests unanswered.
            while (QTcpSocket *socket = nextPendingConnection()) {
                ++connections;
                socket->setParent(this);
            }
        });
        // No port is given, so the system picks a free one, which serverPort() then reports.
        listen(QHostAddress::LocalHost);
    }
};

// QCoreApplication keeps a reference to argc and uses argv throughout its life, so both must
// outlive it; globals also serve the several application objects made here.
int g_argc = 1;
char g_name[] = "tst_app_run";
char *g_argv[] = {g_name, nullptr};

} // namespace

class TestAppRun : public QObject {
    Q_OBJECT
private slots:
    // Work still waiting when the application object goes ends through its own failure or
    // "ended early" path, from inside the application's destructor, and sends nothing again.
    void waitsEndWhenTheApplicationCloses_data()
    {
        QTest::addColumn<Starter>("start");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("connections");
        QTest::addColumn<bool>("letLoopRun"); // false: the application closes before the loop turns again

        // sleep() has no result to tell an early end from a full hour, so the work simply goes on
        // to "slept". The next row uses sleepFor(), whose bool makes the difference visible.
        QTest::newRow("system sleep") << Starter([](QObject *, quint16) -> QCoro::Task<QString> {
            auto wait = TimeSource::instance().sleep(1h);
            co_await std::move(wait);
            co_return QStringLiteral("slept");
        }) << "slept" << 0 << true;
        QTest::newRow("system sleep bound to an owner") << Starter([](QObject *owner, quint16) -> QCoro::Task<QString> {
            auto wait = TimeSource::instance().sleepFor(1h, owner);
            const bool whole = co_await std::move(wait);
            co_return whole ? QStringLiteral("whole") : QStringLiteral("cut short");
        }) << "cut short" << 0 << true;
        QTest::newRow("backend request, no retry") << Starter([](QObject *, quint16 port) -> QCoro::Task<QString> {
            // The token provider and the client live in the coroutine's frame, so they exist for
            // as long as the request is pending.
            testkit::FakeAuthTokenProvider auth;
            auth.token = QStringLiteral("token");
            BaseServerService client(&auth);
            client.setBaseUrl(QStringLiteral("http://127.0.0.1:%1/api/v1").arg(port));
            // With a wait of 1 ms a retry would follow almost at once and could show up as a
            // second connection.
            client.retryWait = 1ms;
            auto request = client.sendAuthorizedGet(QStringLiteral("apps"));
            co_await std::move(request);
            co_return QStringLiteral("answered");
        }) << "threw: The application is closing" << 1 << true;
        QTest::newRow("store request") << Starter([](QObject *, quint16 port) -> QCoro::Task<QString> {
            auto request = store_http::get(QUrl(QStringLiteral("http://127.0.0.1:%1/lookup").arg(port)), {}, 1h, 1 << 20,
                                           nullptr);
            co_await std::move(request);
            co_return QStringLiteral("answered");
        }) << "threw: Request to /lookup cancelled" << 1 << true;
        QTest::newRow("host call whose messenger goes") << Starter([](QObject *owner, quint16) -> QCoro::Task<QString> {
            // The messenger is a child of the owner and so disappears with the application. The
            // call is still undelivered then, so the handler is not reached and the reply is
            // NotImplemented.
            auto *messenger = new channel::Messenger(owner);
            messenger->setHandler(channel::Side::Host, QStringLiteral("c"), [](channel::MethodCall) -> QCoro::Task<channel::Reply> {
                co_return channel::Reply::success(channel::Value("reached"));
            });
            auto call = messenger->send(channel::Side::App, QStringLiteral("c"), channel::MethodCall{QStringLiteral("m"), nullptr});
            const channel::Reply reply = co_await std::move(call);
            co_return reply.kind == channel::Reply::Kind::NotImplemented ? QStringLiteral("not delivered")
                                                                          : QStringLiteral("delivered");
        }) << "not delivered" << 0 << false;
        // One turn of the loop would resume this work before the application closes, hence the
        // false in the last column.
        QTest::newRow("long work giving way") << Starter([](QObject *, quint16) -> QCoro::Task<QString> {
            co_await app_run::nextTurn();
            co_return QStringLiteral("resumed");
        }) << "resumed" << 0 << false;
    }
    void waitsEndWhenTheApplicationCloses()
    {
        QFETCH(Starter, start);
        QFETCH(QString, expected);
        QFETCH(int, connections);
        QFETCH(bool, letLoopRun);

        auto app = std::make_unique<QCoreApplication>(g_argc, g_argv);
        auto owner = std::make_unique<QObject>(app.get());
        SilentServer server;
        QVERIFY(server.isListening());
        Outcome outcome;
        // The application is the owner's parent and will delete it, so the unique_ptr gives it up
        // here.
        watch(start(owner.release(), server.serverPort()), &outcome);
        if (letLoopRun) {
            // Rows expecting no connection would pass the next check at once; the wait makes sure
            // that the loop has really run for them too.
            QTest::qWait(50);
            QTRY_COMPARE(server.connections, connections); // the request is out
        }
        QVERIFY(!outcome.ended);
        QVERIFY(!app_run::closing());

        // No event loop runs after this line, so an outcome that has ended must have done so
        // inside the destructor.
        app.reset();
        QVERIFY(outcome.ended);
        // Compares the beginning only, leaving room for further detail at the end of an error
        // message.
        QVERIFY2(outcome.how.startsWith(expected), qPrintable(outcome.how));
        QCOMPARE(server.connections, connections);
    }

    // Several loops giving way at once take one slice per turn of the event loop, in the order they
    // gave way, so what was posted meanwhile (input, drawing) runs between any two slices.
    void workGivingWayTakesOneSlicePerTurn()
    {
        auto app = std::make_unique<QCoreApplication>(g_argc, g_argv);
        QStringList log;
        int ended = 0;
        // The name is taken by value and so is copied into the coroutine's frame, as the loop
        // variable it comes from is gone when the work resumes. The log and the counter are passed
        // as pointers to locals of the test.
        auto loop = [](QString name, QStringList *log, int *ended) -> QCoro::Task<void> {
            for (int slice = 1; slice <= 2; ++slice) {
                auto turn = app_run::nextTurn();
                co_await std::move(turn);
                *log << name + QString::number(slice);
                // Queued right after a slice, this entry must appear before the next slice, even
                // one of another loop.
                QMetaObject::invokeMethod(QCoreApplication::instance(), [log] { *log << QStringLiteral("posted"); },
                                          Qt::QueuedConnection);
            }
            ++*ended;
        };
        for (const QString &name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) loop(name, &log, &ended);
        QTRY_COMPARE(ended, 3);
        // When the third loop ends, the entry it has just posted is still in the queue; this call
        // delivers it.
        QCoreApplication::processEvents();
        const QStringList slices = {QStringLiteral("a1"), QStringLiteral("b1"), QStringLiteral("c1"),
                                    QStringLiteral("a2"), QStringLiteral("b2"), QStringLiteral("c2")};
        QStringList expected;
        // Gives twelve entries: a1, posted, b1, posted, c1, posted, then the same for the second
        // slices.
        for (const QString &slice : slices) expected << slice << QStringLiteral("posted");
        QCOMPARE(log, expected);
    }

    // The tests' clock keeps the same promise; actions queued for the close run after the waits
    // ended, and a new application object starts a new run.
    void virtualClockAndCloseActions()
    {
        auto app = std::make_unique<QCoreApplication>(g_argc, g_argv);
        testkit::VirtualClock clock;
        testkit::ScopedTimeSource installed(clock);
        QStringList log;
        Outcome outcome;
        // The log is a parameter, not a capture: the lambda object is a temporary that dies with
        // this statement, while parameters are copied into the coroutine's frame. The virtual
        // clock is not advanced, so the hour cannot pass.
        watch([](QStringList *log) -> QCoro::Task<QString> {
            auto wait = TimeSource::instance().sleepFor(1h, QCoreApplication::instance());
            const bool whole = co_await std::move(wait);
            *log << QStringLiteral("wait ended");
            co_return whole ? QStringLiteral("whole") : QStringLiteral("cut short");
        }(&log), &outcome);
        // Registered while the wait is pending, yet it has to run after the code behind that wait.
        app_run::atClose([&log] { log << QStringLiteral("close action"); });
        QCOMPARE(clock.pendingSleepers(), 1);

        app.reset();
        QCOMPARE(outcome.how, QStringLiteral("cut short"));
        QCOMPARE(clock.pendingSleepers(), 0);
        QCOMPARE(log, (QStringList{QStringLiteral("wait ended"), QStringLiteral("close action")}));
        // The closing state outlasts the application object and is cleared when the next one is
        // created.
        QVERIFY(app_run::closing());

        app = std::make_unique<QCoreApplication>(g_argc, g_argv);
        QVERIFY(!app_run::closing());
        QVERIFY(app_run::scope() != nullptr);
    }
};

// Creates no application object, because only one may exist at a time and the tests make their
// own.
QTEST_APPLESS_MAIN(TestAppRun)
#include "tst_app_run.moc"
