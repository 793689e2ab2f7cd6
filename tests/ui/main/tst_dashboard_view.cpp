// The dashboard in the real main window against the stand-in backend: the view by the dashboard
// machine's last state, the figures on the kit's metric cards, the movers on the compact keyword
// table, the reload after a refresh that keeps the figures on screen, and the checklist's steps
// (the AI step through the connect-AI dialog's opener).
#include "main_test_env.h"

#include "resources/widgets/pieces/metric_pieces.h"
#include "resources/widgets/progress/worker_panel.h"
#include "resources/widgets/shared/motion.h"
#include "resources/widgets/tables/mini_keyword_table.h"
#include "routes/home/dashboard_bloc.h"
#include "routes/home/dashboard_route.h"
#include "routes/home/onboarding_checklist_card.h"
#include "routes/main/main_bloc.h"
#include "routes/main/main_route.h"
#include "services/portfolio/application_service.h"
#include "services/portfolio/live_service.h"
#include "services/refresh/auto_refresh_service.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"

#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

using maintest::Env;
using maintest::settle;

Q_DECLARE_METATYPE(OnboardingStep)

class DashboardViewTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Env> env;
    std::unique_ptr<QWidget> window;
    MainBloc *bloc = nullptr;
    MainRoute *route = nullptr;

    void open()
    {
        window = std::make_unique<QWidget>();
        window->resize(1100, 760);
        bloc = new MainBloc();
        bloc->inviteDelay = std::chrono::milliseconds(0);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        route = new MainRoute(bloc, window.get());
        layout->addWidget(route);
        bloc->add(InitialMainEvent{});
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    DashboardRoute *dashboard() const { return qobject_cast<DashboardRoute *>(route->contentArea()->page()); }
    DashboardBloc *figures() const { return bloc->dashboardBloc(); }

    void seedApplication(const QString &name)
    {
        Application::Fields f;
        f.appId = QStringLiteral("7001");
        f.appName = name;
        f.countries = {QStringLiteral("us")};
        f.createdAt = Timestamp::now();
        testkit::await(AllServices::instance().applicationService->addToTeam(Application(f)));
        testkit::await(AllServices::instance().liveService->loadApplications());
    }

private slots:
    void initTestCase() { Motion::setStill(true); }

    void init()
    {
        env = std::make_unique<Env>();
        env->signIn();
        MainWindowSeams::current() = MainWindowSeams::defaults();
    }

    void cleanup()
    {
        window.reset();
        if (bloc) {
            bloc->close();
            delete bloc;
            bloc = nullptr;
        }
        AutoRefreshService::instance().isRunning = false;
        env.reset();
    }

    // Placeholders while the first load runs, then the figures on the kit's metric cards.
    void placeholdersThenFigures()
    {
        env->delays[QStringLiteral("GET /dashboard-stats/overview")] = 400;
        open();
        QVERIFY(settle([&] { return dashboard() && dashboard()->currentView() == DashboardRoute::View::loading; }));
        QVERIFY(!dashboard()->findChildren<SkeletonDashboardTable *>().isEmpty());
        QVERIFY(settle([&] { return figures()->changesLoaded && dashboard()->currentView() == DashboardRoute::View::body; }));
        auto *team = dashboard()->findChild<DashboardMetricRow *>(QStringLiteral("DashboardTeam"));
        QVERIFY(team);
        QCOMPARE(team->metricCards().size(), 4);
        QCOMPARE(team->cards().first().value, QStringLiteral("0"));
        // The buckets: #1-5 sums r1 to r5, a missing key counts 0.
        const QList<DashboardMetricRow::Card> buckets =
            rankDistributionCards({{QStringLiteral("r1"), 2}, {QStringLiteral("r3"), 1}, {QStringLiteral("r6_10"), 4}});
        QStringList values;
        for (const DashboardMetricRow::Card &card : buckets) values << card.value;
        QCOMPARE(values, (QStringList{"3", "4", "0", "0", "0", "0"}));
    }

    // Movers on the compact table: the flag and the application's name under the keyword; a
    // single table takes the whole row.
    void moversShowOnTheCompactTable()
    {
        open();
        QVERIFY(settle([&] { return figures()->changesLoaded; }));
        Json changes = Json::object();
        for (const char *period : {"24h", "7d", "28d"}) {
            changes[std::string("changes_") + period] = Json{{"improved", 1}, {"declined", 0}, {"new_entries", 0}, {"dropped", 0}};
            changes[std::string("top_movers_") + period] = Json::array();
            changes[std::string("biggest_drops_") + period] = Json::array();
        }
        changes["biggest_drops_24h"] = Json::array({Json{{"keyword", "bus times"}, {"country", "de"}, {"app_name", "Cityline"},
                                                         {"icon_url", ""}, {"rank", 17}, {"change", -6}, {"platform", "ios"}}});
        figures()->stats = figures()->stats->withChanges(changes);
        figures()->add(ChangePeriodDashboardEvent{std::chrono::hours(24)});
        auto *drops = dashboard()->findChild<MiniKeywordTable *>(QStringLiteral("DashboardBiggestDrops"));
        auto *top = dashboard()->findChild<MiniKeywordTable *>(QStringLiteral("DashboardTopMovers"));
        QVERIFY(settle([&] { return drops->isVisible(); }));
        QVERIFY(!top->isVisible());
        QCOMPARE(drops->rows().size(), 1);
        QCOMPARE(drops->rows().first().keyword(), QStringLiteral("bus times"));
        QCOMPARE(drops->rows().first().change(), -6);
        QCOMPARE(drops->subtitleOf(0), countryFlag(QStringLiteral("de")) + QStringLiteral(" Cityline"));
        QCOMPARE(drops->rowHeight(0), 42);
        QCOMPARE(drops->bottomSpace(), 0);
        QVERIFY(drops->width() > dashboard()->width() / 2);
    }

    // One row is transparent with no room below; with two the second is tinted and gets 12 below;
    // a row whose subtitle is none stays 38 high.
    void compactTableRows()
    {
        MiniKeywordTable table;
        const QList<KeywordRankDisplayRow> two(2);
        table.setData(QStringLiteral("Movers"), two.mid(0, 1));
        QCOMPARE(table.bottomSpace(), 0);
        table.setData(QStringLiteral("Movers"), two,
                      [](const KeywordRankDisplayRow &, int i) { return i == 0 ? std::optional<QString>(QStringLiteral("x")) : std::nullopt; });
        QCOMPARE(table.bottomSpace(), 12);
        QCOMPARE(table.rowHeight(0), 42);
        QCOMPARE(table.rowHeight(1), 38);
    }

    // The status badges of the compact table explain themselves where the pointer rests on them.
    void compactTableBadgesShowTheirTooltips()
    {
        MiniKeywordTable table;
        KeywordRankDisplayRow::Fields fresh;
        fresh.keyword = QStringLiteral("bus times");
        fresh.isNewEntry = true;
        KeywordRankDisplayRow::Fields gone;
        gone.keyword = QStringLiteral("tram");
        gone.isDropped = true;
        table.setData(QStringLiteral("Movers"), {KeywordRankDisplayRow(fresh), KeywordRankDisplayRow(gone)});
        table.resize(600, table.sizeHint().height());
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QWidget *rows = table.rowsWidget();
        // The status cell: 50 wide, 8 before the 72-wide rank cell, which keeps 20 from the
        // 2 px border; the rows start under the 36 px header.
        const int statusCentre = rows->width() - 2 - 20 - 72 - 8 - 25;
        const QPoint first(statusCentre, 2 + 36 + 19);
        const QPoint second(statusCentre, 2 + 36 + 38 + 19);
        QCOMPARE(table.tooltipAt(first), translate(QStringLiteral("tooltip_new_entry")));
        QCOMPARE(table.tooltipAt(second), translate(QStringLiteral("tooltip_dropped_out")));
        QCOMPARE(table.tooltipAt(QPoint(40, first.y())), QString()); // the keyword
        QHelpEvent help(QEvent::ToolTip, second, rows->mapToGlobal(second));
        QCoreApplication::sendEvent(rows, &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), translate(QStringLiteral("tooltip_dropped_out")));
        QToolTip::hideText();
    }

    // The checklist's hide button hides on a click or a key, not when a press slides off it.
    void checklistHidesOnAClickOrAKeyOnly()
    {
        int hidden = 0;
        OnboardingChecklistCard card({}, [&hidden] { ++hidden; });
        card.resize(700, card.sizeHint().height());
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        auto *hide = card.findChild<QWidget *>(QStringLiteral("OnboardingHide"));
        QVERIFY(hide);
        QTest::mousePress(hide, Qt::LeftButton, {}, QPoint(4, 4));
        QTest::mouseRelease(hide, Qt::LeftButton, {}, QPoint(hide->width() + 30, 4));
        QCOMPARE(hidden, 0);
        QTest::mouseClick(hide, Qt::LeftButton);
        QCOMPARE(hidden, 1);
        QCOMPARE(hide->focusPolicy(), Qt::StrongFocus);
        QTest::keyClick(hide, Qt::Key_Space);
        QCOMPARE(hidden, 2);
    }

    // When a refresh ends the figures are loaded again while they stay on screen.
    void reloadAfterARefreshKeepsTheFigures()
    {
        open();
        QVERIFY(settle([&] { return figures()->changesLoaded && dashboard()->currentView() == DashboardRoute::View::body; }));
        QList<DashboardRoute::View> views;
        int finished = 0;
        connect(figures(), &BlocBase::stateChanged, dashboard(), [&] {
            views << dashboard()->currentView();
            finished += figures()->state().kind == DashboardState::finishLoading;
        });
        AutoRefreshService &refresh = AutoRefreshService::instance();
        refresh.isRunning = true;
        emit refresh.changes();
        refresh.isRunning = false;
        emit refresh.changes();
        QVERIFY(settle([&] { return finished > 0; }));
        QVERIFY(!views.contains(DashboardRoute::View::loading));
        QCOMPARE(dashboard()->currentView(), DashboardRoute::View::body);
    }

    // Every open step's button acts: the AI step opens the connect-AI dialog and a connection
    // marks the step done; a dialog closed without one leaves it open.
    void aiStepOpensTheConnectDialog_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::newRow("connected") << true;
        QTest::newRow("closed") << false;
    }
    void aiStepOpensTheConnectDialog()
    {
        QFETCH(bool, connected);
        QList<double> offsets;
        MainWindowSeams::current().connectAi = [&offsets, connected](QWidget *, double offset) -> QCoro::Task<bool> {
            offsets << offset;
            co_return connected;
        };
        open();
        QVERIFY(settle([&] { return figures()->showChecklist() && dashboard()->currentView() == DashboardRoute::View::body; }));
        QWidget *button = dashboard()->checklistCard()->actionOf(OnboardingStep::ai);
        QVERIFY(button);
        QVERIFY(settle([&] { return button->isVisible(); }));
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QVERIFY(settle([&] { return offsets.size() == 1; }));
        QCOMPARE(offsets.first(), bloc->sidebarWidth);
        maintest::drain(std::chrono::milliseconds(150));
        QCOMPARE(figures()->checklist.isDone(OnboardingStep::ai), connected);
    }

    // The first steps the dashboard machine chooses: without applications the add dialog.
    void stepsChooseTheirPlace()
    {
        QCOMPARE(DashboardBloc::checklistAction(OnboardingStep::keywords).kind, ChecklistAction::openAddApplication);
        QCOMPARE(DashboardBloc::checklistAction(OnboardingStep::reports).kind, ChecklistAction::openReports);
        seedApplication(QStringLiteral("Alpha"));
        const ChecklistAction keywords = DashboardBloc::checklistAction(OnboardingStep::keywords);
        QCOMPARE(keywords.kind, ChecklistAction::selectApplication);
        QVERIFY(!keywords.startRefresh);
        // No application tracks keywords: ranks opens the first one without a refresh.
        const ChecklistAction ranks = DashboardBloc::checklistAction(OnboardingStep::ranks);
        QCOMPARE(ranks.applicationId, keywords.applicationId);
        QVERIFY(!ranks.startRefresh);
    }
};

QTEST_MAIN(DashboardViewTest)
#include "tst_dashboard_view.moc"
