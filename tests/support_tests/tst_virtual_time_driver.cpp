// The virtual-time driver as the engine tool runs it (keeping up with real time): an exchange
// whose answer hangs or trickles still ends at its time limit, while pauses pass at once.
#include "services/network/http_exchange.h"
#include "support/await.h"
#include "support/scripted_http_server.h"
#include "support/virtual_clock.h"
#include "support/virtual_time_driver.h"
#include "utils/time_source.h"

#include <QElapsedTimer>
#include <QtTest>

using namespace std::chrono_literals;

// Both tests bound two times: the virtual time that the code under test sees, and the real time
// measured by a QElapsedTimer.
class TestVirtualTimeDriver : public QObject {
    Q_OBJECT

private slots:
    void anAnswerThatHangsOrTricklesMeetsItsTimeLimit_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("head never comes") << "head";
        QTest::newRow("body stops and hangs") << "body";
        QTest::newRow("body trickles") << "trickle";
    }

    void anAnswerThatHangsOrTricklesMeetsItsTimeLimit()
    {
        QFETCH(QString, kind);
        testkit::ScriptedHttpServer server;
        if (kind == QLatin1String("head")) {
            server.setDefault(testkit::ScriptedResponse::neverAnswer());
        } else if (kind == QLatin1String("body")) {
            server.setDefault(testkit::ScriptedResponse::ok("0123456789").stopBodyAfter(3));
        } else {
            std::vector<testkit::ScriptedResponse::Chunk> drops;
            // 200 bytes at 50 ms apiece would take 10 s. Data keeps arriving all along, so the 400
            // ms limit has to cover the whole exchange and not just the silence between bytes.
            for (int i = 0; i < 200; ++i) drops.push_back({50ms, QByteArray(1, 'x')});
            server.setDefault(testkit::ScriptedResponse::ok().trickle(std::move(drops)));
        }
        // The order of these three matters: they are destroyed in reverse, so the driver goes
        // first, then the time source is restored, and the clock goes last.
        testkit::VirtualClock clock;
        testkit::ScopedTimeSource scope(clock);
        testkit::VirtualTimeDriver driver(clock);
        driver.keepUpWithRealTime = true;
        driver.start();

        HttpExchange::Request request;
        request.url = server.url(QStringLiteral("/teams"));
        request.timeout = 400ms;
        const std::int64_t startedAt = clock.monotonicMillis();
        QElapsedTimer real;
        real.start();
        // Stays empty when the exchange succeeds, so the comparison below fails for a success as
        // well as for another kind of failure.
        std::optional<HttpExchange::Failure::Kind> failed;
        try {
            testkit::await(HttpExchange::send(std::move(request)), 8s);
        } catch (const HttpExchange::Failure &failure) {
            failed = failure.kind();
        }
        QCOMPARE(failed, std::optional(HttpExchange::Failure::Kind::TimedOut));
        // The lower bound is in virtual time, since the limit is counted on the clock; the upper
        // bound is in real time.
        QVERIFY2(clock.monotonicMillis() - startedAt >= 400, "ended before its time limit");
        QVERIFY2(real.elapsed() < 5000, "the time limit ran out late");
    }

    // A pause with nothing in flight still passes at once.
    void aPauseWithNothingInFlightPassesAtOnce()
    {
        testkit::VirtualClock clock;
        testkit::ScopedTimeSource scope(clock);
        testkit::VirtualTimeDriver driver(clock);
        driver.keepUpWithRealTime = true;
        QElapsedTimer real;
        real.start();
        bool slept = false;
        // The flag is held by reference across the suspension, so it must outlive the coroutine.
        auto sleeper = [](bool &done) -> QCoro::Task<void> {
            auto pause = TimeSource::instance().sleep(std::chrono::minutes(10));
            co_await std::move(pause);
            done = true;
        };
        // Runs up to its first suspension, so the ten-minute sleep is already pending when
        // runUntil looks for something to advance to.
        sleeper(slept);
        // The one-hour limit lies well above the ten-minute pause, so a true result means that the
        // pause ended.
        QVERIFY(driver.runUntil([&] { return slept; }, std::chrono::hours(1)));
        QVERIFY(real.elapsed() < 5000);
    }
};

QTEST_MAIN(TestVirtualTimeDriver)
#include "tst_virtual_time_driver.moc"
