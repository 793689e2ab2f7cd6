/*
 * Drives RateLimiter and PauseController through coroutines on a virtual clock, so waits of
 * several seconds are checked to the millisecond without real delay. A test starts a helper
 * coroutine without awaiting it: the helper runs until it has to wait, and appends to the test's
 * list once it is let through. The test then advances the clock, or resumes, disposes or destroys
 * the object, and compares the list with what should have been let through by then.
 */
#include "services/engine/pause_controller.h"
#include "services/stores/rate_limiter.h"

#include "support/virtual_clock.h"

#include <QTest>

using namespace std::chrono_literals;

namespace {

// Takes pointers because the coroutine may outlive the call: whatever they point to must still
// exist when a waiting caller is resumed.
QCoro::Task<void> acquireAndNote(RateLimiter *limiter, testkit::VirtualClock *clock, QList<qint64> *grants, qint64 start)
{
    co_await limiter->acquire();
    grants->append(clock->monotonicMillis() - start);
}

QCoro::Task<void> passGate(PauseController *gate, QList<bool> *answers)
{
    const bool held = co_await gate->waitIfPaused();
    answers->append(held);
}

} // namespace

class TestRateLimiterAndGate : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void grantsAreSpacedInOrder()
    {
        testkit::VirtualClock clock;
        testkit::ScopedTimeSource scope(clock);
        RateLimiter limiter;
        const qint64 start = clock.monotonicMillis();
        QList<qint64> grants;
        acquireAndNote(&limiter, &clock, &grants, start);
        acquireAndNote(&limiter, &clock, &grants, start);
        QCOMPARE(grants, QList<qint64>({0}));
        // One millisecond short of the default 3000 ms interval, the second caller must still be
        // waiting.
        clock.advance(2999ms);
        QCOMPARE(grants.size(), 1);
        clock.advance(1ms);
        QCOMPARE(grants, QList<qint64>({0, 3000}));
        clock.advance(2000ms); // 2 s after the second grant: waits for the end of its interval
        acquireAndNote(&limiter, &clock, &grants, start);
        QCOMPARE(grants.size(), 2);
        clock.advance(1000ms);
        QCOMPARE(grants, QList<qint64>({0, 3000, 6000}));
        clock.advance(4000ms); // 4 s after the last grant: the limiter is idle again
        QVERIFY(!limiter.isBusy());
        // The last interval ran from 6000 to 9000, so this call at 10000 is granted at once.
        acquireAndNote(&limiter, &clock, &grants, start);
        QCOMPARE(grants, QList<qint64>({0, 3000, 6000, 10000}));
        // Idle again one interval later (and nothing is left sleeping on the clock).
        clock.advance(3000ms);
        QVERIFY(!limiter.isBusy());
    }

    void customInterval()
    {
        testkit::VirtualClock clock;
        testkit::ScopedTimeSource scope(clock);
        RateLimiter limiter;
        limiter.interval = 500ms;
        const qint64 start = clock.monotonicMillis();
        QList<qint64> grants;
        for (int i = 0; i < 3; ++i) {
            acquireAndNote(&limiter, &clock, &grants, start);
        }
        // A single jump passes both deadlines, yet the grants must read 500 and 1000, not 5000:
        // sleepers are woken at their own times.
        clock.advance(5000ms);
        QCOMPARE(grants, QList<qint64>({0, 500, 1000}));
    }

    void pauseGate()
    {
        PauseController gate;
        QList<bool> answers;
        passGate(&gate, &answers);
        // An open gate answers false without suspending; true means that the caller was held.
        QCOMPARE(answers, QList<bool>({false}));
        gate.pause();
        gate.pause(); // idempotent
        QVERIFY(gate.isPaused());
        passGate(&gate, &answers);
        passGate(&gate, &answers);
        QCOMPARE(answers.size(), 1);
        gate.resume();
        QCOMPARE(answers, QList<bool>({false, true, true}));
        gate.resume(); // idempotent
        QVERIFY(!gate.isPaused());
        gate.pause();
        passGate(&gate, &answers);
        // Disposal frees the held caller with the same answer as resume().
        gate.dispose();
        QCOMPARE(answers, QList<bool>({false, true, true, true}));
    }

    void destroyingThePausedGateReleasesWaiters()
    {
        // Declared outside the block because the released waiter writes to it while the gate is
        // being destroyed.
        QList<bool> answers;
        {
            PauseController gate;
            gate.pause();
            passGate(&gate, &answers);
        }
        QCOMPARE(answers, QList<bool>({true}));
    }

    // Callers still waiting for their turn go on when the limiter goes, instead of staying
    // suspended for good.
    void destroyingTheLimiterReleasesWaiters()
    {
        testkit::VirtualClock clock;
        testkit::ScopedTimeSource scope(clock);
        QList<qint64> grants;
        const qint64 start = clock.monotonicMillis();
        {
            RateLimiter limiter;
            for (int i = 0; i < 3; ++i) acquireAndNote(&limiter, &clock, &grants, start);
            QCOMPARE(grants, QList<qint64>({0}));
        }
        // The clock never moved, so the two released callers also note 0 instead of 3000 and 6000.
        QCOMPARE(grants, QList<qint64>({0, 0, 0}));
    }
};

QTEST_GUILESS_MAIN(TestRateLimiterAndGate)
#include "tst_rate_limiter_and_gate.moc"
