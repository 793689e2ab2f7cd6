#include "services/crash/error_rate_limiter.h"
#include "support/virtual_clock.h"

#include <QtTest>

using namespace std::chrono_literals;
using testkit::VirtualClock;

class TestErrorRateLimiter : public QObject {
    Q_OBJECT
private slots:
    void sameKeyWaitsTenMinutes()
    {
        VirtualClock clock;
        testkit::ScopedTimeSource scope(clock);
        ErrorRateLimiter limiter;
        QVERIFY(limiter.allow(QStringLiteral("k")));
        clock.advance(599s);
        QVERIFY(!limiter.allow(QStringLiteral("k")));
        QVERIFY(limiter.allow(QStringLiteral("other")));
        clock.advance(1s); // 600 s after the first record; the refusal at 599 s did not move it
        QVERIFY(limiter.allow(QStringLiteral("k")));
        QVERIFY(!limiter.allow(QStringLiteral("k")));
    }

    void twentyPerRollingHour()
    {
        VirtualClock clock;
        testkit::ScopedTimeSource scope(clock);
        ErrorRateLimiter limiter;
        for (int i = 0; i < 20; ++i) {
            QVERIFY(limiter.allow(QStringLiteral("k%1").arg(i)));
            clock.advance(60s); // records at 0, 60, ..., 1140 s
        }
        QVERIFY(!limiter.allow(QStringLiteral("k20")));
        clock.advanceTo(clock.monotonicMillis() + (3599 - 1200) * 1000); // 3599 s: the oldest is not an hour old
        QVERIFY(!limiter.allow(QStringLiteral("k21")));
        clock.advance(1s); // 3600 s: the first record has left the window
        QVERIFY(limiter.allow(QStringLiteral("k22")));
        QVERIFY(!limiter.allow(QStringLiteral("k23")));
        // Refusals did not use up the keys they named.
        clock.advance(60s);
        QVERIFY(limiter.allow(QStringLiteral("k20")));
    }

    void steppingTheWallClockBackDoesNotStallIt()
    {
        VirtualClock clock;
        testkit::ScopedTimeSource scope(clock);
        ErrorRateLimiter limiter;
        QVERIFY(limiter.allow(QStringLiteral("k")));
        clock.setWallMicros(clock.wallMicros() - 3600LL * 1000000);
        clock.advance(600s);
        QVERIFY(limiter.allow(QStringLiteral("k")));
    }

    void keyMapIsPrunedAboveTwoHundred()
    {
        std::int64_t now = 0;
        ErrorRateLimiter limiter([&now] { return now; });
        limiter.maxPerWindow = 1000;
        for (int i = 0; i < 150; ++i) QVERIFY(limiter.allow(QStringLiteral("old%1").arg(i)));
        now = 600'000;
        for (int i = 0; i < 50; ++i) QVERIFY(limiter.allow(QStringLiteral("new%1").arg(i)));
        QCOMPARE(limiter.rememberedKeys(), 200);
        QVERIFY(limiter.allow(QStringLiteral("one more")));
        // The 150 keys that were 600 s old are gone; the young ones still count.
        QCOMPARE(limiter.rememberedKeys(), 51);
        QVERIFY(!limiter.allow(QStringLiteral("new0")));
        QVERIFY(limiter.allow(QStringLiteral("old0")));
    }
};

QTEST_MAIN(TestErrorRateLimiter)
#include "tst_error_rate_limiter.moc"
