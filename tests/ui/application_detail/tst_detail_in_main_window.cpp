// The detail screen inside the real main window: at 800 x 600 every control of its header can be
// reached, and a relevance slider open over its table closes when a menu command takes the page
// away (the slider never reports into a freed table).
#include "resources/widgets/shared/motion.h"
#include "ui/main/main_test_env.h"

#include "resources/widgets/dialogs/platform_store_label.h"
#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/shared/country_and_more_pill.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_pill_selector.h"
#include "resources/widgets/shared/liquid_glass_search_bar.h"
#include "resources/widgets/shared/overlay_host.h"
#include "resources/widgets/shared/popups/glass_slider.h"
#include "resources/widgets/shared/popups/relevance_slider_popup.h"
#include "routes/application_detail/application_detail_bloc.h"
#include "routes/application_detail/application_detail_header.h"
#include "routes/application_detail/application_detail_keywords_view.h"
#include "routes/application_detail/application_detail_route.h"
#include "routes/application_detail/application_detail_view.h"
#include "resources/widgets/tables/keyword_table/keyword_table.h"
#include "routes/main/main_bloc.h"
#include "routes/main/main_route.h"
#include "routes/main/sidebar/sidebar_list_view.h"
#include "services/portfolio/application_service.h"
#include "services/portfolio/keyword_service.h"
#include "services/portfolio/live_service.h"
#include "services/portfolio/team_tracked_keyword_service.h"
#include "services/auth/auth_service.h"

#include <QListView>
#include <QTest>
#include <QVBoxLayout>

using maintest::Env;
using maintest::settle;

// Drives the real main window against a test backend by mouse, keyboard and menu command, and
// judges the detail screen by widget geometry and object lifetime. For each test, init makes a
// fresh signed-in Env. The test then calls seed to store and load an application, and openDetail
// to click that application's sidebar row and wait until its keyword table shows. The order
// matters, since the row can be clicked only once the application is loaded. The fixture's members
// share the window, state machine and route between these steps, and cleanup takes them down after
// the test, whether it passed or failed.
class TestDetailInMainWindow : public QObject {
    Q_OBJECT

    std::unique_ptr<Env> env;
    // Parent of the route and so its owner: resetting the window deletes the whole widget tree.
    std::unique_ptr<QWidget> window;
    // Created without a parent by openDetail and deleted in cleanup; it stays null in a test that
    // fails before openDetail.
    MainBloc *bloc = nullptr;
    // Not owned here; valid only from openDetail until cleanup resets the window.
    MainRoute *route = nullptr;

    // One application with two keywords in the US.
    Application seed()
    {
        // Relies on the sign-in done in init: the active team id is dereferenced below without a
        // check.
        AllServices &all = AllServices::instance();
        Application::Fields f;
        f.appId = QStringLiteral("7001");
        f.appName = QStringLiteral("Lumen Photo Editor — Filters, Collage & Retouch Studio");
        f.countries = {QStringLiteral("us"), QStringLiteral("de")};
        f.category = QStringLiteral("myApps");
        f.createdAt = Timestamp::now();
        // Use the returned application from here on: the fields carry no id, and the id ties
        // together the keywords, the ranks and the sidebar row.
        const Application app = testkit::await(all.applicationService->addToTeam(Application(f)));
        // Straight into the backend, then loaded as after a start.
        const QString teamId = *all.authService->activeTeamId();
        Json tracked = Json::array();
        Json ranks = Json::array();
        // Counts up per keyword, so "photo editor" gets rank 3 and "collage" rank 4.
        int place = 3;
        for (const char *keyword : {"photo editor", "collage"}) {
            tracked.push_back(Json{{"application_id", app.id().toStdString()}, {"keyword", keyword}, {"country", "us"}});
            ranks.push_back(Json{{"application_id", app.id().toStdString()},
                                 {"keyword", keyword},
                                 {"country", "us"},
                                 {"rank", place++},
                                 {"relevance", 40},
                                 {"checked_at", Timestamp::now().toIso8601().toStdString()}});
        }
        const QString uid = QString::fromLatin1(Env::kUid);
        const QString email = QString::fromLatin1(Env::kEmail);
        env->call("POST", QStringLiteral("/teams/%1/tracked-keywords/bulk").arg(teamId), Json{{"keywords", tracked}}, uid,
                  email, teamId);
        // The ranks go as a bare array, while the tracked keywords above are wrapped in an object
        // under "keywords".
        env->call("POST", QStringLiteral("/keyword-ranks"), ranks, uid, email, teamId);
        testkit::await(all.teamTrackedKeywordService->loadAll());
        testkit::await(all.keywordService->loadRanksForApplication(app.id()));
        testkit::await(all.liveService->loadApplications());
        return app;
    }

    // The main window at the given size, with the application's detail screen shown.
    ApplicationDetailView *openDetail(const Application &app, QSize size)
    {
        window = std::make_unique<QWidget>();
        window->resize(size);
        bloc = new MainBloc();
        // Set before the first event is added, so that the state machine never starts with another
        // delay.
        bloc->inviteDelay = std::chrono::milliseconds(0);
        auto *layout = new QVBoxLayout(window.get());
        // Without margins the route fills the window, so the size passed in is the size the page
        // has to cope with.
        layout->setContentsMargins(0, 0, 0, 0);
        route = new MainRoute(bloc, window.get());
        layout->addWidget(route);
        bloc->add(InitialMainEvent{});
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) return nullptr;
        maintest::drain(std::chrono::milliseconds(100));
        // The row's rectangle is used in viewport coordinates, so the click goes to the viewport
        // and not to the list itself.
        QTest::mouseClick(route->sidebarList()->viewport(), Qt::LeftButton, {},
                          route->sidebarList()->rowRect(QStringLiteral("a:") + app.id()).center());
        if (!settle([&] { return route->contentArea()->pageKey() == QStringLiteral("detail:") + app.id(); })) {
            qWarning() << "the detail page did not show";
            return nullptr;
        }
        auto *detail = qobject_cast<ApplicationDetailRoute *>(route->contentArea()->page());
        if (!detail) return nullptr;
        // The page can be in place before its rows are, and callers use the table at once, so its
        // content is awaited separately.
        if (!settle([&] { return detail->view()->keywordsView()->content() == ApplicationDetailKeywordsView::Content::table; })) {
            qWarning() << "the table did not show";
            return nullptr;
        }
        maintest::drain();
        return detail->view();
    }

private slots:
    void initTestCase() { Motion::setStill(true); }

    void init()
    {
        env = std::make_unique<Env>();
        env->signIn();
        // The seams outlive a single test, so each one starts again from the defaults.
        MainWindowSeams::current() = MainWindowSeams::defaults();
    }

    void cleanup()
    {
        // The window goes first, so the widgets are destroyed while their state machine still
        // exists; the backend goes last, after everything that may call it.
        window.reset();
        if (bloc) {
            bloc->close();
            delete bloc;
            bloc = nullptr;
        }
        env.reset();
    }

    // Every control of the header lies inside the window, none covers another, and the tabs
    // answer clicks.
    void headerAt800x600()
    {
        const Application app = seed();
        ApplicationDetailView *view = openDetail(app, QSize(800, 600));
        QVERIFY(view);
        ApplicationDetailHeader *header = view->header();
        QList<QWidget *> controls{header->refreshButton(), header->addButton(), header->searchField()};
        CountryAndMorePill *pill = header->countryAndMorePill();
        // The casts give the braced list one element type, which the range loop needs to deduce
        // it.
        for (QWidget *segment : {static_cast<QWidget *>(pill->periodButton()), static_cast<QWidget *>(pill->countryButton()),
                                 static_cast<QWidget *>(pill->filterButton()), static_cast<QWidget *>(pill->moreButton())})
            controls << segment;
        for (QWidget *tab : header->tabSelector()->tabs()) controls << tab;
        // Starts at 0,0, and each box below is mapped to the window, so boxes from different
        // parents can be compared.
        const QRect inside = window->rect();
        QList<QRect> boxes;
        for (QWidget *control : controls) {
            QVERIFY(control->isVisible());
            const QRect box(control->mapTo(window.get(), QPoint(0, 0)), control->size());
            QVERIFY2(inside.contains(box), qPrintable(control->objectName() + QStringLiteral(" outside the window")));
            boxes << box;
        }
        // Each pair is checked once. Controls sharing a parent are compared only if that parent is
        // the control row, so neighbours inside a compound control may touch or overlap.
        for (int i = 0; i < boxes.size(); ++i)
            for (int j = i + 1; j < boxes.size(); ++j)
                if (controls[i]->parentWidget() != controls[j]->parentWidget() || controls[i]->parentWidget() == header->controlRow())
                    QVERIFY2(!boxes[i].intersects(boxes[j]), qPrintable(QStringLiteral("%1 %3 covers %2 %4 (%5)")
                                                                            .arg(controls[i]->objectName(), controls[j]->objectName())
                                                                            .arg(i).arg(j).arg(QString::fromLatin1(controls[j]->metaObject()->className()))));
        // The name gives way, the store label stays whole.
        QVERIFY(header->storeLabel()->width() >= header->storeLabel()->sizeHint().width());
        // Tabs count from 0, so this is the second one; the check goes through to the state
        // machine's view mode, not just the tab's look.
        QTest::mouseClick(header->tabSelector()->tabs().at(1), Qt::LeftButton);
        QVERIFY(settle([&] { return view->bloc()->viewMode() == ApplicationDetailViewMode::statistics; }));
    }

    // The slider over the table is open when the settings page (Ctrl+, in the menu) or the
    // dashboard replaces the detail screen: it goes with its table, and nothing reaches the gone
    // table or its state machine.
    void relevanceSliderGoesWithItsTable_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("settings") << "openSettings";
        QTest::newRow("dashboard") << "dashboard";
    }
    void relevanceSliderGoesWithItsTable()
    {
        QFETCH(QString, command);
        // Must come before the page opens: the column has to be among the table's spans for the
        // click below to have a target.
        testkit::await(FilterPreferencesService::instance().setShowRelevanceColumn(true));
        const Application app = seed();
        ApplicationDetailView *view = openDetail(app, QSize(1200, 800));
        QVERIFY(view);
        KeywordTable *table = view->keywordsView()->table();
        QListView *rows = table->rowsView();
        // Kept in a local because the span found in it is used through a pointer further down.
        const QList<KeywordColumnSpan> spans = table->columnSpans();
        const KeywordColumnSpan *relevance = KeywordColumns::find(spans, KeywordColumn::relevance);
        QVERIFY(relevance);
        const QRect first = rows->visualRect(table->model()->index(0, 0));
        // Column gives x, row gives y: a span at left 500 with width 80 would be clicked at x 540.
        QTest::mouseClick(rows->viewport(), Qt::LeftButton, {},
                          QPoint(int(relevance->left + relevance->width / 2), first.center().y()));
        // The cast yields null if another kind of layer is on top; the guarded pointer turns null
        // by itself when the slider is destroyed.
        QPointer<RelevanceSliderLayer> slider = qobject_cast<RelevanceSliderLayer *>(OverlayHost::of(window.get())->topLayer());
        QVERIFY(slider);
        QTest::keyClick(slider->slider(), Qt::Key_Right);

        // Taken before the command, since the plain table pointer must not be used after it.
        QPointer<KeywordTable> gone(table);
        testkit::await(env->host.sendCommand(command));
        QVERIFY(settle([&] { return !route->contentArea()->pageKey().startsWith(QLatin1String("detail:")); }));
        // The page key can change before the old page is deleted, so the table's end is awaited on
        // its own.
        QVERIFY(settle([&] { return !gone; }));
        // Had the slider stayed, this would report into the freed table.
        if (slider && slider->isVisible()) QTest::keyClick(slider->slider(), Qt::Key_Right);
        QVERIFY(settle([&] { return !slider; }));
        // Lets remaining events run while the test is still active, so a late report would surface
        // here.
        maintest::drain();
    }
};

// Supplies main with the application object that widgets need; the class sits in a .cpp file, so
// its moc output is included below.
QTEST_MAIN(TestDetailInMainWindow)
#include "tst_detail_in_main_window.moc"
