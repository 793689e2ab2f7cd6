// The motion switch: what each kind of wait lasts while moving and while still, a widget's
// animation jumping to its end while still, and overrides putting back only what they changed.
#include "resources/widgets/shared/liquid_glass_toggle.h"
#include "resources/widgets/shared/motion.h"

#include <QTest>

class TestMotion : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Motion::setStill(false); }

    void lengthsWhileMovingAndStill_data()
    {
        QTest::addColumn<bool>("still");
        QTest::addColumn<int>("animation");
        QTest::addColumn<int>("toast");
        QTest::addColumn<int>("search");
        QTest::addColumn<int>("tooltip");
        QTest::newRow("moving: the design lengths") << false << 150 << 4000 << 500 << 400;
        QTest::newRow("still") << true << 0 << 60 * 60 * 1000 << 20 << 0;
    }
    void lengthsWhileMovingAndStill()
    {
        QFETCH(bool, still);
        QFETCH(int, animation);
        QFETCH(int, toast);
        QFETCH(int, search);
        QFETCH(int, tooltip);
        Motion::setStill(still);
        QCOMPARE(Motion::ms(150), animation);
        QCOMPARE(Motion::toastLifetime(4000), toast);
        QCOMPARE(Motion::searchDebounce(500), search);
        QCOMPARE(Motion::tooltipDelay(400), tooltip);
    }

    // A toggle shown on screen slides while moving and is at its end at once while still.
    void widgetsJumpToTheEndWhileStill()
    {
        LiquidGlassToggle moving(false, {});
        moving.show();
        QVERIFY(QTest::qWaitForWindowExposed(&moving));
        moving.setValue(true);
        QVERIFY(moving.knobPosition() < 1.0);

        Motion::setStill(true);
        LiquidGlassToggle still(false, {});
        still.show();
        QVERIFY(QTest::qWaitForWindowExposed(&still));
        still.setValue(true);
        QCOMPARE(still.knobPosition(), 1.0);
    }

    // An override sets what it names for its life, wins over the switch, and puts back only
    // that: a switch thrown while it lives stays thrown.
    void overridesPutBackWhatTheyChanged()
    {
        {
            MotionOverride quickSearch({.searchDebounceMs = 40});
            QCOMPARE(Motion::searchDebounce(500), 40);
            Motion::setStill(true);
            QCOMPARE(Motion::searchDebounce(500), 40);
            QCOMPARE(Motion::toastLifetime(4000), 60 * 60 * 1000);
            {
                MotionOverride slow({.everyAnimationMs = 1500});
                QCOMPARE(Motion::ms(150), 1500);
            }
            QCOMPARE(Motion::ms(150), 0);
            {
                MotionOverride moving({.still = false});
                QCOMPARE(Motion::ms(150), 150);
                MotionOverride shortToasts({.toastLifetimeMs = 30});
                QCOMPARE(Motion::toastLifetime(4000), 30);
            }
            QCOMPARE(Motion::ms(150), 0);
            QCOMPARE(Motion::toastLifetime(4000), 60 * 60 * 1000);
        }
        QVERIFY(Motion::isStill());
        QCOMPARE(Motion::searchDebounce(500), 20);
    }
};

QTEST_MAIN(TestMotion)
#include "tst_motion.moc"
