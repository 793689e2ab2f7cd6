// The refresh progress panel: the time-left arithmetic, when the panel opens and closes, the
// preparing bar, the worker slots on the kit's worker cards, the handle by text direction, and the
// generic panel the keyword discovery shows.

#include "resources/widgets/pieces/worker_card.h"
#include "resources/widgets/progress/refresh_estimate.h"
#include "resources/widgets/progress/worker_panel.h"
#include "resources/widgets/shared/motion.h"
#include "routes/main/main_bloc.h"
#include "routes/main/sidebar/sidebar_pieces.h"
#include "system/extensions/build_context_extension.h"
#include "services/refresh/auto_refresh_service.h"
#include "services/refresh/manual_refresh_service.h"
#include "support/virtual_clock.h"

#include <QGraphicsOpacityEffect>
#include <QTest>

Q_DECLARE_METATYPE(refresh_estimate::Workers)

using namespace std::chrono_literals;

namespace {

std::optional<WorkerState> worker(WorkerPhase phase, int secondsAgo, int seconds, const QString &keyword = QStringLiteral("notes"))
{
    WorkerState state;
    state.keyword = keyword;
    state.country = QStringLiteral("us");
    state.phase = phase;
    state.since = Timestamp::now().plus(std::chrono::seconds(-secondsAgo));
    state.seconds = seconds;
    return state;
}

void notify()
{
    emit AutoRefreshService::instance().changes();
}

} // namespace

class TestWorkerPanel : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Motion::setStill(true);
    }

    void cleanup()
    {
        AutoRefreshService &automatic = AutoRefreshService::instance();
        automatic.isRunning = false;
        automatic.isPreparing = false;
        automatic.workers = QList<std::optional<WorkerState>>(4);
        automatic.completed = automatic.total = automatic.failed = 0;
        ManualRefreshService &manual = ManualRefreshService::instance();
        manual.isRunning = false;
        manual.workers = QList<std::optional<WorkerState>>(5);
        manual.completed = manual.total = manual.failed = 0;
    }

    // The estimates of the automatic or manual bar (W workers, P pause) and of the generic bar.
    void estimates_data()
    {
        QTest::addColumn<bool>("generic");
        QTest::addColumn<int>("completed");
        QTest::addColumn<int>("total");
        QTest::addColumn<refresh_estimate::Workers>("workers");
        QTest::addColumn<int>("seconds");
        const refresh_estimate::Workers busy{worker(WorkerPhase::waiting, 3, 8), worker(WorkerPhase::fetching, 1, 2),
                                             worker(WorkerPhase::fetching, 4, 2), worker(WorkerPhase::fetching, 4, 2)};
        // 10 left, 4 busy: 6 queued in 2 rounds of 4 workers at 8 + 2 s, then the longest rest 5.
        QTest::newRow("automatic, 30 of 40") << false << 30 << 40 << busy << 25;
        QTest::newRow("automatic, all done") << false << 30 << 30 << busy << 0;
        // A paused worker counts as busy but adds no rest; a fetch begun 5 s ago adds none.
        QTest::newRow("paused and a long fetch")
            << false << 8 << 10 << refresh_estimate::Workers{worker(WorkerPhase::paused, 0, 2), worker(WorkerPhase::fetching, 5, 2)}
            << 0;
        QTest::newRow("generic, 12 left, no workers") << true << 0 << 12 << refresh_estimate::Workers{} << 8;
        QTest::newRow("generic, 5 left: the longest rest only")
            << true << 0 << 5 << refresh_estimate::Workers{worker(WorkerPhase::waiting, 1, 4)} << 3;
    }
    void estimates()
    {
        QFETCH(bool, generic);
        QFETCH(int, completed);
        QFETCH(int, total);
        QFETCH(refresh_estimate::Workers, workers);
        QFETCH(int, seconds);
        const std::int64_t now = Timestamp::now().microsSinceEpoch();
        const int estimate = generic ? refresh_estimate::genericSecondsLeft(completed, total, workers, 5, 2, 2, now)
                                     : refresh_estimate::secondsLeft(completed, total, workers, 4, 8, now);
        QCOMPARE(estimate, seconds);
    }

    void durations_data()
    {
        QTest::addColumn<int>("seconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0 << QString();
        QTest::newRow("25") << 25 << "~25s";
        QTest::newRow("59") << 59 << "~59s";
        QTest::newRow("60") << 60 << "~1m 0s";
        QTest::newRow("65") << 65 << "~1m 5s";
        QTest::newRow("3600") << 3600 << "~1h 0m 0s";
        QTest::newRow("3725") << 3725 << "~1h 2m 5s";
    }
    void durations()
    {
        QFETCH(int, seconds);
        QFETCH(QString, text);
        QCOMPARE(refresh_estimate::formatDuration(seconds), text);
    }

    // Open while either refresh runs, closed once both have stopped; a panel made during a run
    // shows at once.
    void opensAndClosesWithTheRefreshes()
    {
        MainBloc bloc;
        WorkerPanel panel(&bloc);
        QVERIFY(!panel.isShown());
        QCOMPARE(panel.width(), 0);
        ManualRefreshService &manual = ManualRefreshService::instance();
        AutoRefreshService &automatic = AutoRefreshService::instance();
        manual.isRunning = true;
        emit manual.changes();
        QVERIFY(panel.isShown());
        QCOMPARE(panel.width(), int(bloc.workerPanelWidth) + 6);
        automatic.isRunning = true;
        notify();
        manual.isRunning = false;
        emit manual.changes();
        QVERIFY(panel.isShown());
        {
            WorkerPanel late(&bloc);
            QCOMPARE(late.animationValue(), 1.0);
        }
        automatic.isRunning = false;
        notify();
        QVERIFY(!panel.isShown());
        QCOMPARE(panel.width(), 0);
        bloc.close();
    }

    // The panel slides in over its time, its content fading in with the frame; open, the
    // content is drawn as it is.
    void slidesOverItsTime()
    {
        MainBloc bloc;
        WorkerPanel panel(&bloc);
        auto *content = panel.findChild<QWidget *>(QStringLiteral("WorkerPanelCard"));
        QVERIFY(content);
        MotionOverride moving({.still = false});
        AutoRefreshService::instance().isRunning = true;
        notify();
        QVERIFY(panel.isShown());
        QTRY_VERIFY(panel.animationValue() > 0.0 && panel.animationValue() < 1.0);
        auto *fade = qobject_cast<QGraphicsOpacityEffect *>(content->graphicsEffect());
        QVERIFY(fade);
        QCOMPARE(fade->opacity(), panel.animationValue());
        QTRY_COMPARE(panel.animationValue(), 1.0);
        QVERIFY(!content->graphicsEffect());
        bloc.close();
    }

    // A stopped run's worker cards go with it: the next run starts with fresh cards that grow in,
    // none of them showing the last run's workers.
    void aStoppedRunsCardsGoWithIt_data()
    {
        QTest::addColumn<bool>("manual");
        QTest::newRow("manual") << true;
        QTest::newRow("automatic") << false;
    }
    void aStoppedRunsCardsGoWithIt()
    {
        QFETCH(bool, manual);
        MainBloc bloc;
        QWidget window;
        auto *panel = new WorkerPanel(&bloc, &window);
        window.show();
        ManualRefreshService &manualService = ManualRefreshService::instance();
        AutoRefreshService &automatic = AutoRefreshService::instance();
        const auto run = [&](bool running, QList<std::optional<WorkerState>> workers) {
            if (manual) {
                manualService.isRunning = running;
                manualService.workers = workers;
                emit manualService.changes();
            } else {
                automatic.isRunning = running;
                automatic.workers = workers;
                notify();
            }
        };
        run(true, {worker(WorkerPhase::fetching, 0, 2, QStringLiteral("old one")),
                   worker(WorkerPhase::waiting, 0, 8, QStringLiteral("old two"))});
        QCOMPARE(panel->slotsOf(manual).size(), 2);
        // Stopped: the slots are emptied and the run ends in one notice.
        run(false, {std::nullopt, std::nullopt});
        QVERIFY(panel->slotsOf(manual).isEmpty());
        QVERIFY(panel->findChildren<WorkerCard *>().isEmpty());

        MotionOverride moving({.still = false});
        run(true, {std::nullopt, worker(WorkerPhase::fetching, 0, 2, QStringLiteral("new"))});
        const QList<AnimatedWorkerCard *> cards = panel->slotsOf(manual);
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards[0]->value(), 0.0); // idle since the run began: no height
        QVERIFY(!cards[0]->lastState());
        QVERIFY(cards[1]->value() < 1.0); // grows in
        QCOMPARE(cards[1]->card()->state()->keyword, QStringLiteral("new"));
        QTRY_COMPARE(cards[1]->value(), 1.0);
        bloc.close();
    }

    // While the run loads the stored ranks: its preparing bar with pages loaded over pages in
    // total, and no worker cards.
    void preparingShowsOnlyItsBar()
    {
        MainBloc bloc;
        QWidget window;
        auto *panel = new WorkerPanel(&bloc, &window);
        window.show();
        AutoRefreshService &automatic = AutoRefreshService::instance();
        automatic.isRunning = true;
        automatic.isPreparing = true;
        automatic.loadPage = 0;
        automatic.loadPageCount = 3;
        automatic.workers = {worker(WorkerPhase::fetching, 0, 2), std::nullopt};
        notify();
        QList<TimedProgressBar *> shown;
        for (TimedProgressBar *bar : panel->findChildren<TimedProgressBar *>()) {
            if (bar->isVisibleTo(&window)) shown << bar;
        }
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first()->values().completed, 0);
        QCOMPARE(shown.first()->values().total, 3);
        for (WorkerCard *card : panel->findChildren<WorkerCard *>()) QVERIFY(!card->isVisibleTo(&window));
        bloc.close();
    }

    // While a run goes on its bar says what went wrong: that a worker waits on a store that does
    // not answer, and how many checks could not be made; checks that failed are not counted as
    // work still to come in the time left.
    void barTellsFailuresWhileTheRunGoesOn()
    {
        MainBloc bloc;
        QWidget window;
        auto *panel = new WorkerPanel(&bloc, &window);
        window.show();
        AutoRefreshService &automatic = AutoRefreshService::instance();
        automatic.isRunning = true;
        automatic.completed = 4;
        automatic.failed = 6;
        automatic.total = 10;
        std::optional<WorkerState> unreachable = worker(WorkerPhase::waiting, 0, 16, QStringLiteral("photo editor"));
        unreachable->storeUnreachable = true;
        automatic.workers = {unreachable, std::nullopt};
        notify();
        TimedProgressBar *bar = nullptr;
        for (TimedProgressBar *shown : panel->findChildren<TimedProgressBar *>()) {
            if (shown->isVisibleTo(&window)) bar = shown;
        }
        QVERIFY(bar);
        QCOMPARE(bar->values().alerts,
                 QStringList({translate(QStringLiteral("progress_stores_unreachable")),
                              translate(QStringLiteral("progress_not_checked")).replace(QStringLiteral("{n}"), QStringLiteral("6"))}));
        QVERIFY(bar->values().secondsLeft <= 16); // only the wait under way is left
        const int height = bar->sizeHint().height();

        // The worker asks the store again: nothing waits on it any more.
        automatic.workers = {worker(WorkerPhase::fetching, 0, 2, QStringLiteral("photo editor")), std::nullopt};
        notify();
        QCOMPARE(bar->values().alerts.size(), 1);
        QVERIFY(bar->sizeHint().height() < height);
        bloc.close();
    }

    // One kit worker card per slot, matched by position; an emptied slot shrinks away still
    // showing its last worker and grows back when refilled.
    void slotsShowTheWorkersOnWorkerCards()
    {
        MainBloc bloc;
        QWidget window;
        auto *panel = new WorkerPanel(&bloc, &window);
        window.show();
        AutoRefreshService &automatic = AutoRefreshService::instance();
        automatic.isRunning = true;
        automatic.workers = {worker(WorkerPhase::waiting, 0, 8, QStringLiteral("photo editor")),
                             worker(WorkerPhase::fetching, 0, 2), worker(WorkerPhase::paused, 0, 2), std::nullopt};
        notify();
        const QList<AnimatedWorkerCard *> cardSlots = panel->slotsOf(false);
        QCOMPARE(cardSlots.size(), 4);
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(cardSlots[i]->value(), 1.0);
            QCOMPARE(cardSlots[i]->card()->state()->phase, automatic.workers[i]->phase);
        }
        QCOMPARE(cardSlots[3]->value(), 0.0); // never held a worker
        QCOMPARE(cardSlots[3]->sizeHint().height(), 0);
        QTRY_VERIFY(cardSlots[0]->card()->isCountingDown());

        MotionOverride moving({.still = false});
        automatic.workers[0] = std::nullopt;
        notify();
        QTRY_VERIFY(cardSlots[0]->value() < 1.0);
        QCOMPARE(cardSlots[0]->card()->state()->keyword, QStringLiteral("photo editor"));
        automatic.workers[0] = worker(WorkerPhase::fetching, 0, 2, QStringLiteral("collage"));
        notify();
        QTRY_COMPARE(cardSlots[0]->value(), 1.0);
        QCOMPARE(cardSlots[0]->card()->state()->keyword, QStringLiteral("collage"));
        automatic.workers[0] = std::nullopt;
        notify();
        QTRY_COMPARE(cardSlots[0]->value(), 0.0);
        QCOMPARE(cardSlots[0]->lastState()->keyword, QStringLiteral("collage"));
        bloc.close();
    }

    void handleWidensTowardsTheContent_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<int>("dx");
        QTest::addColumn<double>("width");
        QTest::newRow("left-to-right, 30 to the left") << Qt::LeftToRight << -30 << 270.0;
        QTest::newRow("right-to-left, 30 to the right") << Qt::RightToLeft << 30 << 270.0;
        QTest::newRow("right-to-left, 30 to the left") << Qt::RightToLeft << -30 << 210.0;
    }
    void handleWidensTowardsTheContent()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(int, dx);
        QFETCH(double, width);
        MainBloc bloc;
        bloc.workerPanelWidth = 240;
        QWidget window;
        window.setLayoutDirection(direction);
        auto *panel = new WorkerPanel(&bloc, &window);
        AutoRefreshService::instance().isRunning = true;
        notify();
        panel->setFixedHeight(400);
        window.show();
        auto *handle = panel->findChild<ResizeHandle *>();
        QVERIFY(handle);
        const QPoint start = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        QTest::mouseMove(handle, start + QPoint(dx, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(dx, 0));
        QTRY_COMPARE(bloc.workerPanelWidth, width);
        bloc.close();
    }

    // The keyword discovery's panel: the generic bar over a row of one card per worker slot.
    void refreshPanelShowsABarAndTheWorkers()
    {
        testkit::VirtualClock clock;
        testkit::ScopedTimeSource scoped(clock);
        RefreshPanel panel;
        const refresh_estimate::Workers workers{worker(WorkerPhase::waiting, 0, 4), std::nullopt,
                                                worker(WorkerPhase::paused, 0, 2)};
        panel.setValues(3, 15, workers, QStringLiteral("Keyword discovery"));
        QCOMPARE(panel.bar()->values().completed, 3);
        QCOMPARE(panel.bar()->values().total, 15);
        // 12 left: 2 rounds of 4 s after the one in progress, plus the 4 s wait.
        QCOMPARE(panel.bar()->values().secondsLeft, 12);
        QCOMPARE(panel.statusBar()->cards().size(), 3);
        QCOMPARE(panel.statusBar()->cards()[2]->state()->phase, WorkerPhase::paused);
        QVERIFY(!panel.statusBar()->cards()[1]->state());
    }

    // A bar's label cut short in a narrow panel shows whole in the bar's tooltip.
    void cutLabelHasItsTooltip_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("cut");
        QTest::newRow("narrow") << 150 << true;
        QTest::newRow("wide") << 600 << false;
    }

    void cutLabelHasItsTooltip()
    {
        QFETCH(int, width);
        QFETCH(bool, cut);
        const QString label = QStringLiteral("Refreshing every keyword of the team");
        TimedProgressBar bar(TimedProgressBar::Style::refresh, [label] { return TimedProgressBar::Values{5, 18, label, 30}; });
        bar.refresh();
        bar.resize(width, bar.sizeHint().height());
        bar.grab();
        QCOMPARE(bar.toolTip(), cut ? label : QString());
    }
};

QTEST_MAIN(TestWorkerPanel)
#include "tst_worker_panel.moc"
