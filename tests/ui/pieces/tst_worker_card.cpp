/*
 * Checks the worker card: the colours and countdown of its badge, when its timers run, how its
 * height follows the applications, and how a status bar lays out several cards. The badge
 * functions take the state and the time as arguments, so most cases need no widget and no waiting.
 * The timer tests watch the card's countdown and the shared frame ticker, which must both be at
 * rest whenever a card has nothing to animate or is not shown.
 */
#include "resources/widgets/pieces/frame_ticker.h"
#include "resources/widgets/pieces/worker_card.h"
#include "resources/widgets/shared/motion.h"
#include "support/virtual_clock.h"
#include "system/theme/current_theme.h"

#include <QTest>

#include <memory>

// Needed to pass the badge kind through a data column.
Q_DECLARE_METATYPE(worker_card::BadgeKind)

using namespace std::chrono_literals;

namespace {

// A worker that starts to wait now. The start time is read from the current clock, so a test that
// installs a virtual clock must do so before calling this.
WorkerState waiting(int seconds, const QString &keyword = QStringLiteral("habit tracker"))
{
    WorkerState state;
    state.keyword = keyword;
    state.country = QStringLiteral("de");
    state.phase = WorkerPhase::waiting;
    state.since = Timestamp::now();
    state.seconds = seconds;
    return state;
}

// Reuses a waiting state and changes only the phase; the start time and seconds stay filled in, so
// the other phases must ignore them.
WorkerState withPhase(WorkerPhase phase)
{
    WorkerState state = waiting(2);
    state.phase = phase;
    return state;
}

} // namespace

class TestWorkerCard : public QObject {
    Q_OBJECT
private slots:
    // Height changes take effect at once in this suite, except in the test that turns motion back
    // on.
    void initTestCase() { Motion::setStill(true); }

    // The rows sit on both sides of each limit. The upper bounds are 2, 4, 8, 16 and 32 seconds,
    // each belonging to the lower band, and everything above 32 shares the last colour.
    void waitBands_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QColor>("color");
        QTest::newRow("0") << 0 << QColor(0xFFFFD60A);
        QTest::newRow("2") << 2 << QColor(0xFFFFD60A);
        QTest::newRow("3") << 3 << QColor(0xFFFF9F0A);
        QTest::newRow("4") << 4 << QColor(0xFFFF9F0A);
        QTest::newRow("5") << 5 << QColor(0xFFFF453A);
        QTest::newRow("8") << 8 << QColor(0xFFFF453A);
        QTest::newRow("9") << 9 << QColor(0xFFE91E63);
        QTest::newRow("16") << 16 << QColor(0xFFE91E63);
        QTest::newRow("17") << 17 << QColor(0xFF9C27B0);
        QTest::newRow("32") << 32 << QColor(0xFF9C27B0);
        QTest::newRow("33") << 33 << QColor(0xFFAF52DE);
    }
    void waitBands()
    {
        QFETCH(int, seconds);
        QFETCH(QColor, color);
        QCOMPARE(worker_card::waitBandColor(seconds), color);
    }

    void countdown_data()
    {
        QTest::addColumn<int>("elapsedMs");
        QTest::addColumn<worker_card::BadgeKind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("color");
        using K = worker_card::BadgeKind;
        QTest::newRow("start") << 0 << K::countdown << "8s" << QColor(0xFFFF453A);
        // Seconds are rounded up: 7.1 s left still reads "8s", and at 7.9 s elapsed the last 0.1 s
        // reads "1s", so "0s" is not shown.
        QTest::newRow("0.9 s") << 900 << K::countdown << "8s" << QColor(0xFFFF453A);
        // The badge takes the colour of the time left, not of the whole wait: 4 s left falls in
        // the band of 3 to 4.
        QTest::newRow("4 s") << 4000 << K::countdown << "4s" << QColor(0xFFFF9F0A);
        QTest::newRow("6 s") << 6000 << K::countdown << "2s" << QColor(0xFFFFD60A);
        QTest::newRow("7.9 s") << 7900 << K::countdown << "1s" << QColor(0xFFFFD60A);
        // Once the wait has run out the badge turns into a spinner, and it stays one however late
        // the next state comes.
        QTest::newRow("8 s") << 8000 << K::spinner << "" << QColor();
        QTest::newRow("long after") << 60000 << K::spinner << "" << QColor();
        // A start 3 s ahead of now would give 11 s left; the countdown is held at the full 8.
        QTest::newRow("since in the future") << -3000 << K::countdown << "8s" << QColor(0xFFFF453A);
    }
    void countdown()
    {
        QFETCH(int, elapsedMs);
        QFETCH(worker_card::BadgeKind, kind);
        QFETCH(QString, text);
        QFETCH(QColor, color);
        const CustomThemes &colors = CurrentTheme::instance().colors();
        const WorkerState state = waiting(8);
        // Time is passed in as the start plus an offset, so no row depends on how fast the test
        // runs.
        const Timestamp now = state.since.plus(std::chrono::milliseconds(elapsedMs));
        const worker_card::Badge badge = worker_card::badgeFor(state, now, colors);
        QCOMPARE(badge.kind, kind);
        QCOMPARE(badge.text, text);
        // Spinner rows leave their colour column unset, and the theme's green is expected instead.
        QCOMPARE(badge.color, kind == worker_card::BadgeKind::spinner ? colors.green : color);
        // The dot keeps the band of the whole wait.
        QCOMPARE(worker_card::dotColor(state, colors), QColor(0xFFFF453A));
    }

    void otherPhases()
    {
        const CustomThemes &colors = CurrentTheme::instance().colors();
        const Timestamp now = Timestamp::now();
        // No worker at all gives no badge, and below its dot takes the border colour.
        QCOMPARE(worker_card::badgeFor(std::nullopt, now, colors).kind, worker_card::BadgeKind::none);
        QCOMPARE(worker_card::badgeFor(withPhase(WorkerPhase::fetching), now, colors).kind, worker_card::BadgeKind::spinner);
        QCOMPARE(worker_card::badgeFor(withPhase(WorkerPhase::paused), now, colors).kind, worker_card::BadgeKind::pause);
        QCOMPARE(worker_card::dotColor(std::nullopt, colors), colors.borderStrong);
        QCOMPARE(worker_card::dotColor(withPhase(WorkerPhase::fetching), colors), colors.green);
        QCOMPARE(worker_card::dotColor(withPhase(WorkerPhase::paused), colors), colors.textTertiary);
    }

    void theCountdownMovesOnTheClock()
    {
        testkit::VirtualClock clock;
        // Replaces the source behind Timestamp::now(), so the state below and the later readings
        // share the virtual clock.
        testkit::ScopedTimeSource scoped(clock);
        const CustomThemes &colors = CurrentTheme::instance().colors();
        const WorkerState state = waiting(8);
        clock.advance(4s);
        QCOMPARE(worker_card::badgeFor(state, Timestamp::now(), colors).text, QStringLiteral("4s"));
        clock.advance(2s);
        QCOMPARE(worker_card::badgeFor(state, Timestamp::now(), colors).text, QStringLiteral("2s"));
    }

    void timerRunsOnlyWhileWaiting()
    {
        QWidget host;
        auto *card = new WorkerCard(std::nullopt, &host);
        host.show();
        QVERIFY(!card->isCountingDown());
        // A wait starts the countdown on a visible card.
        card->setState(waiting(8));
        QVERIFY(card->isCountingDown());
        // A new wait for the same item keeps the running timer.
        card->setState(waiting(16));
        QVERIFY(card->isCountingDown());
        card->setState(withPhase(WorkerPhase::fetching));
        QVERIFY(!card->isCountingDown());
        card->setState(withPhase(WorkerPhase::paused));
        QVERIFY(!card->isCountingDown());
        card->setState(waiting(4, QStringLiteral("focus timer")));
        QVERIFY(card->isCountingDown());
        // Hiding stops the timer while the state stays waiting, so showing the card again resumes
        // it without a new setState.
        card->hide();
        QVERIFY(!card->isCountingDown());
        card->show();
        QVERIFY(card->isCountingDown());
        card->setState(std::nullopt);
        QVERIFY(!card->isCountingDown());
        card->setState(waiting(8));
        QVERIFY(card->isCountingDown());
        // The card goes away while waiting: no timer is left running.
        delete card;
        // Looks through the host for timers that outlived the card, in case one was parented
        // there.
        for (QTimer *timer : host.findChildren<QTimer *>())
            QVERIFY(!timer->isActive());
        QVERIFY(!FrameTicker::instance().isRunning());
    }

    void aFetchingBadgeSpinsOnlyWhileShown()
    {
        auto card = std::make_unique<WorkerCard>(withPhase(WorkerPhase::fetching));
        // Fetching alone does not start the ticker; the card also has to be visible.
        QVERIFY(!FrameTicker::instance().isRunning());
        card->show();
        QVERIFY(FrameTicker::instance().isRunning());
        card->setState(waiting(8));
        // A countdown does not use the frame ticker, so leaving the spinner releases it.
        QVERIFY(!FrameTicker::instance().isRunning());
        card->setState(withPhase(WorkerPhase::fetching));
        // Destroyed while its spinner turns, the card must let go of the ticker.
        card.reset();
        QVERIFY(!FrameTicker::instance().isRunning());
    }

    void heightFollowsTheApplications()
    {
        WorkerCard card(waiting(8));
        QVERIFY(card.height() >= 42);
        const int plain = card.height();
        WorkerState served = waiting(8);
        // The unnamed application in the middle still takes up a row.
        for (const char *name : {"Tallyfox", "", "Habit Hero"})
            served.apps.append({QString::fromUtf8(name), QString(), std::nullopt});
        card.setState(served);
        // Three rows of 16 with two gaps of 4 add at least 56 pixels to the card without
        // applications.
        QVERIFY(card.height() >= plain + 3 * 16 + 2 * 4);
        WorkerCard idle;
        // A card without a worker has exactly the minimum height of 42.
        QCOMPARE(idle.height(), 42);
    }

    void heightAnimates()
    {
        // Turns motion on for this test, as the suite otherwise keeps it still.
        MotionOverride moving({.still = false});
        WorkerCard card(waiting(8));
        card.show();
        const int start = card.height();
        WorkerState served = waiting(8);
        served.apps = {{QStringLiteral("A"), QString(), std::nullopt}, {QStringLiteral("B"), QString(), std::nullopt}};
        card.setState(served);
        const int target = card.contentHeight();
        QVERIFY(target > start);
        // Right after setState the height must still be on its way; a jump to the target would
        // fail here.
        QVERIFY(card.height() < target);
        QTRY_COMPARE_WITH_TIMEOUT(card.height(), target, 1000);
    }

    void anApplicationWithoutIconShowsALetterTile()
    {
        WorkerState served = waiting(8);
        served.apps = {{QStringLiteral("tallyfox"), QString(), std::nullopt}};
        WorkerCard card(served);
        // The width is fixed so that the row has room; the height stays the one the card chose.
        card.resize(240, card.height());
        const QImage image = card.grab().toImage();
        // The tile sits at the start of the first application row, in the accent colour.
        const int rowTop = card.height() - 6 - 16;
        // x 18 is the middle of a 16 pixel tile that starts at 10, and 2 pixels below its top
        // keeps the sample near the edge, away from the middle where a letter would sit.
        QCOMPARE(image.pixelColor(10 + 8, rowTop + 2).rgb(), CurrentTheme::instance().colors().accent.rgb());
    }

    void statusBarSharesTheWidth()
    {
        QWidget host;
        auto *bar = new WorkerStatusBar({waiting(8), std::nullopt, withPhase(WorkerPhase::fetching), waiting(3), std::nullopt}, &host);
        host.resize(1016, 120);
        bar->resize(1016, 80);
        host.show();
        QCOMPARE(bar->cards().size(), 5);
        // Four gaps of 8 leave 984 pixels for five cards, 196.8 each, so widths may differ by one
        // pixel from rounding.
        const int w = bar->cards().first()->width();
        for (WorkerCard *card : bar->cards())
            QVERIFY(std::abs(card->width() - w) <= 1);
        // QRect::right() is the last column inside the card, hence the extra 1 before the gap of 8
        // is compared.
        QVERIFY(std::abs(bar->cards()[1]->x() - bar->cards()[0]->geometry().right() - 1 - 8) <= 1);
        // An empty list hides the bar, while a list with one idle worker shows it again with a
        // single card.
        bar->setWorkers({});
        QVERIFY(!bar->isVisible());
        bar->setWorkers({std::nullopt});
        QVERIFY(bar->isVisible());
        QCOMPARE(bar->cards().size(), 1);
    }
};

QTEST_MAIN(TestWorkerCard)
#include "tst_worker_card.moc"
