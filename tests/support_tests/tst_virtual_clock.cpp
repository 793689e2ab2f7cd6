/*
 * Checks a clock whose time moves only on request, and the coroutines that sleep on it. The tests
 * start sleepers, move the clock with advance and compare the log that the sleepers write on
 * waking. An advance stops at each deadline on its way, so a sleeper sees its own deadline as the
 * current time and can start another sleep that ends within the same advance. A default clock
 * starts at 1000000 ms, which the helpers subtract to log small numbers.
 */
#include "support/await.h"
#include "support/virtual_clock.h"

#include <QTimer>
#include <QtTest>

using testkit::VirtualClock;
using namespace std::chrono_literals;

namespace {

// Sleeps for `ms` on the clock and then notes "<name>@<monotonic time>".
QCoro::Task<void> sleeper(VirtualClock *clock, QString name, int ms, QStringList *log)
{
    // A QCoro task starts running when it is called, so the sleep is registered before the caller
    // goes on. The name is taken by value because it is used after the suspension; the clock and
    // the log must outlive the coroutine.
    auto t = clock->sleep(std::chrono::milliseconds(ms));
    co_await std::move(t);
    *log << QStringLiteral("%1@%2").arg(name).arg(clock->monotonicMillis() - 1000000);
}

// Three sleeps of `ms` one after the other.
QCoro::Task<void> chain(VirtualClock *clock, int ms, QStringList *log)
{
    for (int i = 1; i <= 3; ++i) {
        // Each sleep counts from the virtual time at which the previous one woke: with 100 ms the
        // steps fall at 100, 200 and 300.
        auto t = clock->sleep(std::chrono::milliseconds(ms));
        co_await std::move(t);
        *log << QStringLiteral("step%1@%2").arg(i).arg(clock->monotonicMillis() - 1000000);
    }
}

} // namespace

class TestVirtualClock : public QObject {
    Q_OBJECT
private slots:
    void timeMovesOnlyWhenAdvanced()
    {
        VirtualClock clock(1'000'000'000, 5000);
        QCOMPARE(clock.wallMicros(), 1'000'000'000);
        QCOMPARE(clock.monotonicMillis(), 5000);
        // Real time passes and events run here, yet the clock must stand still.
        QTest::qWait(20);
        QCOMPARE(clock.monotonicMillis(), 5000);
        clock.advance(1500ms);
        QCOMPARE(clock.monotonicMillis(), 6500);
        // The wall clock counts microseconds and the monotonic one milliseconds, so 1500 ms adds
        // 1'500'000 here and 1500 above.
        QCOMPARE(clock.wallMicros(), 1'000'000'000 + 1'500'000);
        clock.advanceTo(7000);
        QCOMPARE(clock.monotonicMillis(), 7000);
        clock.advanceTo(6000); // never backwards
        QCOMPARE(clock.monotonicMillis(), 7000);
        clock.setWallMicros(0); // the wall clock may step alone
        QCOMPARE(clock.wallMicros(), 0);
        QCOMPARE(clock.monotonicMillis(), 7000);
    }

    void sleepersResumeInDeadlineOrderTiesInCallOrder()
    {
        VirtualClock clock;
        QStringList log;
        sleeper(&clock, QStringLiteral("c"), 300, &log);
        sleeper(&clock, QStringLiteral("a"), 100, &log);
        sleeper(&clock, QStringLiteral("b1"), 200, &log);
        sleeper(&clock, QStringLiteral("b2"), 200, &log);
        QCOMPARE(clock.pendingSleepers(), 4);
        QCOMPARE(clock.nextDeadline(), std::optional<std::int64_t>(1000100));
        clock.advance(99ms);
        QVERIFY(log.isEmpty());
        // 99 + 151 = 250 passes the deadlines 100, 200 and 200 but not 300. The log shows each
        // sleeper's deadline, not 250.
        clock.advance(151ms); // now 250
        QCOMPARE(log, (QStringList{"a@100", "b1@200", "b2@200"}));
        QCOMPARE(clock.monotonicMillis() - 1000000, 250);
        clock.advance(1h);
        QCOMPARE(log.last(), QStringLiteral("c@300"));
        QCOMPARE(clock.pendingSleepers(), 0);
    }

    void chainedSleepsRunWithinOneAdvance()
    {
        VirtualClock clock;
        QStringList log;
        chain(&clock, 100, &log);
        clock.advance(250ms);
        QCOMPARE(log, (QStringList{"step1@100", "step2@200"}));
        // This lands exactly on 300: a deadline equal to the current time counts as reached.
        clock.advance(50ms);
        QCOMPARE(log.last(), QStringLiteral("step3@300"));
    }

    void workPostedByAResumedSleeperRunsBeforeTheNext()
    {
        VirtualClock clock;
        QStringList log;
        // The first sleeper, once resumed, posts work that starts another sleep of 50 ms; that one
        // ends (150) before the second original sleeper (200) and must be resumed first.
        auto first = [](VirtualClock *c, QStringList *l) -> QCoro::Task<void> {
            // The clock and the log come in as parameters because those are copied into the
            // coroutine frame, whereas captures would stay in the lambda object.
            auto t = c->sleep(100ms);
            co_await std::move(t);
            *l << QStringLiteral("first");
            // A zero timer fires only from the event loop, so advance has to process events after
            // resuming a sleeper and before it picks the next deadline.
            QTimer::singleShot(0, [c, l] { sleeper(c, QStringLiteral("posted"), 50, l); });
        };
        first(&clock, &log);
        sleeper(&clock, QStringLiteral("second"), 200, &log);
        clock.advance(1s);
        QCOMPARE(log, (QStringList{"first", "posted@150", "second@200"}));
    }

    void zeroSleepCompletesAtOnceAndAwaitWorks()
    {
        VirtualClock clock;
        auto t = clock.sleep(0ms);
        QVERIFY(t.isReady());
        bool done = false;
        auto waiter = [](VirtualClock *c, bool *d) -> QCoro::Task<int> {
            auto s = c->sleep(10s);
            co_await std::move(s);
            *d = true;
            co_return 7;
        };
        auto task = waiter(&clock, &done);
        // The advance is posted so that it runs while await is already waiting on an unfinished
        // task. The 2 s limit is shorter than the 10 s sleep, so only virtual time can end it.
        QTimer::singleShot(0, [&clock] { clock.advance(10s); });
        QCOMPARE(testkit::await(std::move(task), 2s), 7);
        QVERIFY(done);
    }

    void scopedTimeSourceInstallsAndRestores()
    {
        TimeSource *before = &TimeSource::instance();
        {
            VirtualClock clock;
            // Declared after the clock and therefore destroyed before it, so the earlier source is
            // back in place before the clock goes away.
            testkit::ScopedTimeSource scope(clock);
            QCOMPARE(&TimeSource::instance(), static_cast<TimeSource *>(&clock));
            QCOMPARE(TimeSource::instance().monotonicMillis(), clock.monotonicMillis());
        }
        QCOMPARE(&TimeSource::instance(), before);
    }
};

QTEST_MAIN(TestVirtualClock)
#include "tst_virtual_clock.moc"
