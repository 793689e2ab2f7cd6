// The main window driven with real mouse and key events against the stand-in backend: the
// content area follows the selection, drags reorder and move applications, the search filters
// the rows, the busy veil takes clicks on the content only, the handles mirror in right-to-left
// layouts, the folder-name dialog, the row menus, the store links, and an application added
// through the add-application dialog as the backend receives it.
#include "resources/widgets/shared/liquid_glass_dropdown.h"
#include "main_test_env.h"

#include "resources/widgets/dialogs/add_application_dialog.h"
#include "resources/widgets/dialogs/add_application_form.h"
#include "resources/widgets/dialogs/app_picker_dialog.h"
#include "resources/widgets/dialogs/app_picker_search.h"
#include "resources/widgets/dialogs/confirmation_dialog.h"
#include "resources/widgets/dialogs/move_application_dialog.h"
#include "data/application_categories.h"
#include "resources/widgets/dialogs/dialog_services.h"
#include "resources/widgets/dialogs/pending_invites_dialog.h"
#include "resources/widgets/dialogs/team_management_dialog.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "resources/widgets/shared/motion.h"
#include "resources/widgets/team/team_switcher.h"
#include "services/portfolio/team_service.h"
#include "resources/widgets/progress/worker_panel.h"
#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/shared/focus_ring.h"
#include "resources/widgets/pieces/row_pieces.h"
#include "resources/widgets/shared/liquid_glass_search_bar.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "resources/widgets/shared/overlay_host.h"
#include "resources/widgets/shared/settings/ellipsis_text.h"
#include "resources/widgets/tiles/region_tab.h"
#include "resources/widgets/tiles/version_tile.h"
#include "resources/widgets/tiles/version_tile_header.h"
#include "routes/account/account_route.h"
#include "routes/home/dashboard_bloc.h"
#include "routes/home/dashboard_route.h"
#include "routes/main/main_bloc.h"
#include "routes/main/main_route.h"
#include "system/extensions/build_context_extension.h"
#include "routes/main/sidebar/folder_name_dialog.h"
#include "routes/main/sidebar/sidebar_list_view.h"
#include "routes/main/sidebar/sidebar_pieces.h"
#include "services/auth/auth_service.h"
#include "services/portfolio/application_service.h"
#include "services/portfolio/team_tracked_keyword_service.h"
#include "services/portfolio/live_service.h"
#include "services/refresh/auto_refresh_service.h"
#include "services/refresh/manual_refresh_service.h"
#include "utils/toast_service.h"
#include "system/language/language_bloc.h"
#include "system/language/language_option.h"
#include "tallyfox_desk_app.h"

#include <QApplication>
#include <QClipboard>
#include <QScopeGuard>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QContextMenuEvent>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QHelpEvent>
#include <QScreen>
#include <QTextCursor>
#include <QToolTip>
#include <QTimer>

#include <QCoro/QCoroSignal>

using maintest::Env;
using maintest::settle;

namespace {

// A menu that answers from a script and records what it offered.
struct ScriptedMenus {
    // Gets one entry per menu opened, in order, so a test can tell "no menu" (an empty list) from
    // "a menu with no items" (a list holding one empty entry).
    QList<QStringList> offered;
    // Taken from the front, one per menu. Fill it before the event that opens the menu, since the
    // answer is taken as soon as the menu is asked for.
    QList<std::optional<QString>> answers;
    // The returned function points back at this object, so no menu may open through it after the
    // object has gone out of scope.
    SidebarMenuPresenter presenter()
    {
        // The body never suspends: the items are recorded and the answer given in one go, so a
        // test need not wait for the menu itself, just for what the list does with the choice.
        return [this](QWidget *, QPoint, QList<SidebarMenuItem> items) -> QCoro::Task<std::optional<QString>> {
            QStringList values;
            for (const SidebarMenuItem &item : items) {
                // A disabled item is recorded with a suffix, "delete" as "delete(off)". Comparing
                // with the bare values therefore also proves that the items are enabled. Dividers
                // are left out.
                if (!item.divider) values << item.value + (item.enabled ? QString() : QStringLiteral("(off)"));
            }
            offered << values;
            // A script that has run out answers with nothing, as a menu dismissed without a choice
            // does. Tests that just look at what is offered leave the answers empty.
            std::optional<QString> answer = answers.isEmpty() ? std::nullopt : answers.takeFirst();
            co_return answer;
        };
    }
};

// Gives null both when no dialog is on top and when the top one is of another type, so the same
// call serves to wait for a dialog to open and to wait for it to be gone. It looks at the topmost
// layer alone: a dialog covered by another is not found.
template <typename D>
D *topDialog(QWidget *window)
{
    auto *layer = qobject_cast<BlurDialogLayer *>(OverlayHost::of(window)->topLayer());
    return layer ? qobject_cast<D *>(layer->content()) : nullptr;
}

// Clicks a widget once it is really on the screen. The QVERIFY macros return from the function
// they stand in, so a missing widget marks the test as failed and ends this helper, while the
// caller runs on to its own next check.
void clickCentre(QWidget *widget)
{
    QVERIFY(widget);
    // Keeps the event loop turning while it waits, which a dialog that has just been created may
    // need before its children are shown.
    QTRY_VERIFY(widget->isVisible());
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace

// Each case runs the same course: init() makes a fresh backend and signs in, the case calls seed()
// for the applications it wants and then open() for the window, acts through real events or bloc
// events, and waits with settle() for the state it expects, because events pass through the bloc
// and the backend before they show. cleanup() takes it all down in reverse. Where a case proves
// that something does not happen, there is nothing to wait for, so it lets the event loop run for
// a while with maintest::drain() and then compares.
class MainWindowTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Env> env;
    // Holds the case's write queue on disk, so it has to outlive the sync queue; cleanup() removes
    // it last.
    std::unique_ptr<QTemporaryDir> queueFolder;
    std::unique_ptr<QWidget> window;
    // Owned by the test and not by the window: cleanup() closes and deletes it once the widgets
    // that use it are gone. Null in cases that never call open().
    MainBloc *bloc = nullptr;
    // Owned by the window as its child, so it can be used from open() until the window is reset in
    // cleanup().
    MainRoute *route = nullptr;

    // Adds applications in the order of the names, with sort orders 1, 2, 3 and store ids 7001,
    // 7002, 7003. Both start again with each call, so a case that seeds several categories has the
    // same store ids in each of them; tell such applications apart by name through keyOf(), not by
    // store id.
    void seed(const QStringList &names, const QString &category = QStringLiteral("myApps"))
    {
        ApplicationService &apps = *AllServices::instance().applicationService;
        int order = 1;
        for (const QString &name : names) {
            Application::Fields f;
            f.appId = QString::number(7000 + order);
            f.appName = name;
            // The order matters: "de" comes first, and the store link takes the first country,
            // which applicationMenu() checks.
            f.countries = {QStringLiteral("de"), QStringLiteral("us")};
            f.category = category;
            f.sortOrder = order++;
            f.createdAt = Timestamp::now();
            // Awaited one at a time, so an application is stored before the next is sent.
            testkit::await(apps.addToTeam(Application(f)));
        }
        // One load after the last add, so a window opened afterwards starts with the finished set.
        testkit::await(AllServices::instance().liveService->loadApplications());
    }

    // Builds and shows the window and returns once it has started. Call it after seed() and after
    // replacing any services the start should already use.
    void open(Qt::LayoutDirection direction = Qt::LeftToRight)
    {
        window = std::make_unique<QWidget>();
        // Child widgets inherit the layout direction, so setting it on the window mirrors the
        // whole route.
        window->setLayoutDirection(direction);
        window->resize(1100, 720);
        bloc = new MainBloc();
        // Set before the first event is added, so the start does not hold back its load of the
        // invitations and the cases that count or await them need no extra waiting.
        bloc->inviteDelay = std::chrono::milliseconds(0);
        auto *layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        // The window as parent takes ownership of the route; the bloc is merely used by it.
        route = new MainRoute(bloc, window.get());
        layout->addWidget(route);
        bloc->add(InitialMainEvent{});
        window->show();
        // Mouse positions, focus and the screen picture depend on a window that is really shown,
        // so nothing goes on before it is exposed.
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        maintest::drain(std::chrono::milliseconds(100));
    }

    SidebarListView *list() const { return route->sidebarList(); }

    // Turns a name into the key the list uses for an application's row: "a:" and the id. Folders
    // have "f:", headers "h:" and end zones "e:" in front, so mid(2) gives back the bare id. An
    // unknown name gives an empty string, and of two equal names the first one counts.
    QString keyOf(const QString &name) const
    {
        for (const Application &a : bloc->allApplications) {
            if (a.appName() == name) return QStringLiteral("a:") + a.id();
        }
        return QString();
    }

    // A point in the viewport's coordinates, centred across the row and `fraction` of its height
    // below its top. In a row 25 high, 0.1 is 2 px down, 0.25 is 6 and 0.75 is 18. It reads the
    // row as it stands now, so a point taken before a row folds or a drop line opens is out of
    // date afterwards.
    QPoint rowPoint(const QString &key, double fraction = 0.5) const
    {
        const QRect r = list()->rowRect(key);
        return QPoint(r.center().x(), r.top() + int(r.height() * fraction));
    }

    // `grab` is where the dragged row is taken, as a share of its height: the dragged image keeps
    // that offset, and its top-left corner decides before or after on the target.
    void drag(const QString &fromKey, const QString &toKey, double fraction, double grab = 0.1)
    {
        // The list is a scrolling view, so its mouse events arrive at the viewport and not at the
        // list itself.
        QWidget *viewport = list()->viewport();
        // Lines open at once, so the rows stand still between reading a target and moving there.
        list()->lineAnimationMs = 0;
        const QPoint from = rowPoint(fromKey, grab);
        QTest::mousePress(viewport, Qt::LeftButton, {}, from);
        // Held past the drag delay; the press timer may be served late on a loaded machine.
        QTest::qWait(list()->dragDelayMs);
        QTRY_VERIFY(list()->isDragging());
        // The dragged row folds away: find the target again, then move onto it.
        QTest::mouseMove(viewport, from + QPoint(0, 3));
        // With rows 25 high and a grab of 0.1 the row is held 2 px below its top. A fraction of
        // 0.75 puts the pointer 18 px down the target and the image's top at 16, past the middle
        // at 12.5, so the row lands after the target; a fraction of 0.25 gives 6 - 2 = 4 and it
        // lands before.
        const QPoint to = rowPoint(toKey, fraction);
        QTest::mouseMove(viewport, to);
        // The release only hands the move over; the new order reaches the bloc later, so callers
        // wait for it with settle().
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
    }

    // The names that stand directly in a category, in the bloc's order. Applications inside a
    // folder are left out, which is how a test sees that one has moved into a folder.
    QStringList order(const QString &category) const
    {
        QStringList names;
        for (const Application &a : bloc->allApplications) {
            // A null or absent folder id means that the application lies directly in its category.
            if (a.category() == category && !a.folderId()) names << a.appName();
        }
        return names;
    }

private slots:
    void initTestCase()
    {
        // Holds for the whole run, so pictures and positions settle at once. The list's drop lines
        // keep a duration of their own, lineAnimationMs, which drag() sets to 0 and
        // dropLinesMakeRoom() leaves as it is.
        Motion::setStill(true);
    }

    void init()
    {
        // Each case's writes queue up in a file of its own, sent to that case's stand-in: a
        // queue kept from an earlier case would send them to that case's stand-in, long gone.
        queueFolder = std::make_unique<QTemporaryDir>();
        // Set before the backend is made and the user signed in, so the first write of the case
        // already finds its own folder.
        AllServices::instance().syncQueueFolder = queueFolder->path();
        env = std::make_unique<Env>();
        env->signIn();
        // Seams are shared by the whole process; a replacement made by one case would otherwise
        // stay in place for the next.
        MainWindowSeams::current() = MainWindowSeams::defaults();
    }

    // The order counts: the widgets go before the bloc they listen to, the bloc before the
    // services and the backend it calls, and the sync queue before the folder that holds its file.
    void cleanup()
    {
        window.reset();
        // Cases such as storeLinks() open no window and have no bloc to close.
        if (bloc) {
            bloc->close();
            delete bloc;
            bloc = nullptr;
        }
        // Drops the store answers that pickApplication() puts in place, so they do not reach the
        // next case.
        DialogServices::reset();
        env.reset();
        // Let go while the folder still exists, since the queue keeps its file in there. The next
        // case then starts a queue in its own folder.
        AllServices::instance().syncQueue.reset();
        AllServices::instance().syncQueueFolder.clear();
        queueFolder.reset();
    }

    void selectingChangesTheContentArea()
    {
        seed({"Alpha", "Beta"});
        open();
        QCOMPARE(route->contentArea()->pageKey(), QStringLiteral("dashboard"));
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(keyOf("Alpha")));
        // The click is turned into a bloc event, so the page changes a little later and has to be
        // awaited.
        QVERIFY(settle([&] { return route->contentArea()->pageKey().startsWith(QLatin1String("detail:")); }));
        // The counter and the widget pointer together prove that a page was kept: the pointer
        // alone could match by chance if a new page were made at the same address.
        const int made = route->contentArea()->pagesMade();
        QWidget *page = route->contentArea()->page();
        // A repaint with the same application keeps its page.
        bloc->add(RefreshMainEvent{});
        maintest::drain();
        QCOMPARE(route->contentArea()->pagesMade(), made);
        QCOMPARE(route->contentArea()->page(), page);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(keyOf("Beta")));
        // Exactly one more page: picking another application must build one page, not pass through
        // a page in between.
        QVERIFY(settle([&] { return route->contentArea()->pagesMade() == made + 1; }));
        // The page key carries the bare id, so the "a:" in front of the row key is cut off.
        QCOMPARE(route->contentArea()->pageKey(), QStringLiteral("detail:") + keyOf("Beta").mid(2));
        // The home tile goes back to the dashboard.
        QTest::mouseClick(route->navigationTile(0), Qt::LeftButton);
        QVERIFY(settle([&] { return route->contentArea()->pageKey() == QLatin1String("dashboard"); }));
        // The key is just text; this makes sure that the widget behind it is the dashboard.
        QVERIFY(qobject_cast<DashboardRoute *>(route->contentArea()->page()));
    }

    // Press, hold, move and release: the drop line's place decides the index sent.
    void dragReorders_data()
    {
        QTest::addColumn<QString>("dragged");
        QTest::addColumn<QString>("target");
        QTest::addColumn<double>("fraction");
        QTest::addColumn<QStringList>("result");
        QTest::addColumn<double>("grab");
        // The image's top ends 4 px down C, in its upper half, so A goes before C. B moves up to
        // first place because A has left it.
        QTest::newRow("A onto the upper half of C") << "A" << "C" << 0.25 << QStringList{"B", "A", "C"} << 0.1;
        // The image's top ends 16 px down C, below its middle, so A goes after C and is last.
        QTest::newRow("A onto the lower half of C") << "A" << "C" << 0.75 << QStringList{"B", "C", "A"} << 0.1;
        // An upward move: here the dragged row comes from below the target, so taking it out does
        // not shift the target's index, unlike in the rows above.
        QTest::newRow("C onto the upper half of A") << "C" << "A" << 0.25 << QStringList{"C", "A", "B"} << 0.1;
        // Taken by its lower edge, the image's top is still in C's upper half.
        QTest::newRow("A held low, pointer on C's lower half") << "A" << "C" << 0.75 << QStringList{"B", "A", "C"} << 0.9;
    }

    void dragReorders()
    {
        QFETCH(QString, dragged);
        QFETCH(QString, target);
        QFETCH(double, fraction);
        QFETCH(QStringList, result);
        QFETCH(double, grab);
        // The rows differ in nothing but the drag, so each starts from the same order A, B, C.
        seed({"A", "B", "C"});
        open();
        drag(keyOf(dragged), keyOf(target), fraction, grab);
        QVERIFY(settle([&] { return order(QStringLiteral("myApps")) == result; }));
        // The order alone would not show a drag that was carried out but never ended.
        QVERIFY(!list()->isDragging());
    }

    void dragMovesIntoAFolderAndBetweenCategories()
    {
        // Four applications in three categories: A and B to move, Rival as a neighbour in the
        // target category, and Idea as the one that has to stay where it is.
        seed({"A", "B"});
        seed({"Rival"}, QStringLiteral("competitors"));
        seed({"Idea"}, QStringLiteral("research"));
        open();
        bloc->add(CreateFolderMainEvent{QStringLiteral("Box"), QStringLiteral("myApps")});
        // Waits for the folder twice: first in the bloc, whose id makes the row key, then as a row
        // with a valid place in the list. Without the second wait the drag could aim at an empty
        // rectangle.
        QVERIFY(settle([&] { return bloc->folders.size() == 1; }));
        const QString folderKey = QStringLiteral("f:") + bloc->folders.first().id();
        QVERIFY(settle([&] { return list()->rowRect(folderKey).isValid(); }));
        // The middle of a folder's row means "into the folder", in contrast to the edges used for
        // reordering.
        drag(keyOf("B"), folderKey, 0.5);
        // The count of 4 shows that B still exists. The order leaves out what lies in folders, so
        // without the count a deleted B would look the same as one that moved in.
        QVERIFY(settle([&] { return bloc->allApplications.size() == 4 && order(QStringLiteral("myApps")) == QStringList{"A"}; }));
        // Onto the competitors' end zone: it moves category.
        drag(keyOf("A"), QStringLiteral("e:competitors"), 0.5);
        // Dropped on the end zone, A comes after the application that was already there.
        QVERIFY(settle([&] { return order(QStringLiteral("competitors")) == QStringList({"Rival", "A"}); }));
        // A research entry refuses to leave its category.
        drag(keyOf("Idea"), keyOf("Rival"), 0.25);
        // A refused drop leaves nothing to wait for, so a wrong move is given 200 ms to show up
        // before the orders are compared.
        maintest::drain(std::chrono::milliseconds(200));
        QCOMPARE(order(QStringLiteral("research")), QStringList{"Idea"});
        // Checked as well as the research category, so that a copy turning up in the target would
        // be noticed too.
        QCOMPARE(order(QStringLiteral("competitors")), QStringList({"Rival", "A"}));
    }

    // A drop line opens 6 + 2 + 6 high above or below the row's tile, which keeps its height; the
    // end zone is 8 high at rest and 14 while an accepted drop hovers it. Both open over 100 ms.
    void dropLinesMakeRoom()
    {
        seed({"A", "B", "C"});
        open();
        // Proves that the default is still in force. drag() cannot be used here, because it sets
        // this to 0 and lets go of the row at once, while this case looks at the list in the
        // middle of a drag.
        QCOMPARE(list()->lineAnimationMs, 100);
        const QString c = keyOf("C");
        const QString end = QStringLiteral("e:myApps");
        // The height at rest, read before any drag begins, is what the end zone has to come back
        // to later.
        QCOMPARE(list()->rowRect(end).height(), 8);
        QWidget *viewport = list()->viewport();
        // Taken near its top, 2 px down, so the image's top stays close to the pointer and the
        // pointer's place decides which side the line opens on.
        QTest::mousePress(viewport, Qt::LeftButton, {}, rowPoint(keyOf("A"), 0.1));
        QTest::qWait(list()->dragDelayMs);
        QTRY_VERIFY(list()->isDragging());
        // The space between the row's top and its tile's top: 14 when the line is above the tile,
        // 0 when it is below or there is none. The row's height alone cannot tell the two sides
        // apart.
        auto lineAbove = [&] { return list()->tileRect(c).top() - list()->rowRect(c).top(); };
        QTest::mouseMove(viewport, rowPoint(c, 0.8));
        // The tile's 25 and the line's 6 + 2 + 6 = 14 make 39. Awaited, since the line opens over
        // its animation.
        QTRY_COMPARE(list()->rowRect(c).height(), 25 + 14);
        // At 0.8 the pointer is 20 px down a row of 25, and the image's top 2 px higher at 18, in
        // the lower half, so the room opens below and not above.
        QCOMPARE(lineAbove(), 0);
        QCOMPARE(list()->tileRect(c).height(), 25);
        // The row is 39 high by now, so 0.05 is 1 px below its top. The point is read anew for
        // that reason; one kept from before the line opened would belong to another height.
        QTest::mouseMove(viewport, rowPoint(c, 0.05));
        QTRY_COMPARE(lineAbove(), 14);
        // Still 39: the line has changed sides, and there are never two of them open around the
        // row here.
        QCOMPARE(list()->rowRect(c).height(), 25 + 14);
        QTest::mouseMove(viewport, rowPoint(end));
        // Over the end zone the drop would be accepted, so the zone grows from 8 to 14 and the
        // line at C closes again.
        QTRY_COMPARE(list()->rowRect(end).height(), 14);
        QTRY_COMPARE(list()->rowRect(c).height(), 25);
        // Escape gives up the drag while the button is still held.
        QTest::keyClick(list(), Qt::Key_Escape);
        // Awaited before the button is let go, so the release below happens after the drag is over
        // and must not drop anything.
        QTRY_COMPARE(list()->rowRect(end).height(), 8);
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowPoint(end));
        // The unchanged order shows that neither Escape nor the later release carried out a move.
        QCOMPARE(order(QStringLiteral("myApps")), (QStringList{"A", "B", "C"}));
    }

    // The category header's ellipsis button shows under the pointer for editors only; for a
    // viewer a click where it would be opens nothing.
    void categoryButtonForEditorsOnly_data()
    {
        QTest::addColumn<bool>("canEdit");
        QTest::newRow("editor") << true;
        QTest::newRow("viewer") << false;
    }

    void categoryButtonForEditorsOnly()
    {
        QFETCH(bool, canEdit);
        seed({"A"});
        open();
        ScriptedMenus menus;
        list()->setMenuPresenter(menus.presenter());
        // Starts from the real services and replaces just the one right under test, so everything
        // else the list asks for behaves as in the program.
        SidebarListView::Environment environment = SidebarListView::Environment::fromServices();
        environment.canEdit = [canEdit] { return canEdit; };
        list()->setEnvironment(environment);
        // No application was put into this category; its header is there all the same.
        const QString header = QStringLiteral("h:clients");
        const QRect box = list()->rowRect(header);
        // A point 18 px in from the header's right end, where the ellipsis button is. It is worked
        // out from the row and not from the button, because for a viewer there is no button to
        // ask.
        const QPoint button(box.right() - 18, box.center().y());
        // Moves onto the header first and to the button second, as a hand would: the button
        // appears while the pointer is over its header.
        QTest::mouseMove(list()->viewport(), box.center());
        QTest::mouseMove(list()->viewport(), button);
        QTRY_COMPARE(list()->hoveredKey(), header);
        QCOMPARE(list()->showsCategoryButton(header), canEdit);
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, button);
        // For the viewer the expected result is that nothing opens, so a wrong menu is given time
        // to appear before the comparison.
        maintest::drain();
        // The viewer's expected value is no menu at all, not a menu without items. For the editor
        // it is one menu with both items enabled; no answer is scripted, so the menu closes
        // without a choice and nothing is added.
        const QList<QStringList> offered = canEdit ? QList<QStringList>{{"add_app", "add_folder"}} : QList<QStringList>{};
        QCOMPARE(menus.offered, offered);
    }

    // A row that leaves the list while its menu is open (here: a search hides it) takes no choice.
    void applicationMenuOfARowGoneDoesNothing_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::newRow("open") << QStringLiteral("open");
        QTest::newRow("move") << QStringLiteral("move");
        QTest::newRow("delete") << QStringLiteral("delete");
    }

    void applicationMenuOfARowGoneDoesNothing()
    {
        QFETCH(QString, choice);
        seed({"Lumina", "Other"});
        open();
        // A folder gives "move" a place to go, so taking that choice would have an effect the
        // checks below could see.
        bloc->add(CreateFolderMainEvent{QStringLiteral("Box"), QStringLiteral("myApps")});
        QVERIFY(settle([&] { return bloc->folders.size() == 1; }));
        const QString key = keyOf("Lumina");
        int menusOpened = 0;
        // ScriptedMenus answers at once and cannot be used here: the choice must arrive after the
        // row is gone. The counter and the key are captured by reference, so the menu must have
        // ended before this function returns; the waits below see to that.
        list()->setMenuPresenter([&](QWidget *, QPoint, QList<SidebarMenuItem>) -> QCoro::Task<std::optional<QString>> {
            ++menusOpened;
            bloc->add(SearchApplicationsMainEvent{QStringLiteral("Other")});
            // Waits on the list's own model, since the row leaves it some time after the search
            // event was added.
            while (list()->listModel()->rowOfKey(key) >= 0) {
                QTimer wait;
                wait.setSingleShot(true);
                wait.start(5);
                // Suspends the coroutine for 5 ms at a time instead of blocking, so the event loop
                // can go on to apply the search. A blocking loop would wait for a change that
                // could never come.
                co_await qCoro(&wait, &QTimer::timeout);
            }
            co_return choice;
        });
        const QPoint at = rowPoint(key);
        // Carries the point both in the viewport's and in the screen's coordinates, as a real
        // context menu event does.
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list()->viewport(), &event);
        // The row is gone first; the 200 ms that follow are for the menu to answer and for
        // whatever the list would wrongly start with that answer.
        QVERIFY(settle([&] { return list()->listModel()->rowOfKey(key) < 0; }));
        maintest::drain(std::chrono::milliseconds(200));
        // Without this the checks below would also pass if no menu had opened.
        QCOMPARE(menusOpened, 1);
        // From here each choice has its own check: a selected application would come from "open",
        // a missing one from "delete", and a folder id from "move".
        QVERIFY(!bloc->selectedApplicationId);
        QCOMPARE(bloc->allApplications.size(), qsizetype(2));
        for (const Application &application : bloc->allApplications) QVERIFY(!application.folderId());
        // Also looks at what was sent, because a delete on its way to the backend might not yet
        // show in the bloc. mid(2) gives the bare id as it stands in the path.
        for (const auto &request : env->backend.requestLog()) QVERIFY(!request.path.contains(key.mid(2).toUtf8()) || request.method != "DELETE");
    }

    // A name cut short shows whole in its tooltip, a name that fits has none; the store mark at
    // the row's end names its store. Directional controls in a name are not drawn, in the row or
    // its tooltip (they would show "Evil<U+202E>gnp.exe" as "Evilexe.png"), and the tooltip of a
    // very long name wraps within the screen.
    void rowTooltips()
    {
        const QString longName = QStringLiteral("An application whose name runs far past the sidebar");
        // U+202E turns the reading direction round and U+202C ends it; U+001B is the escape
        // character. The name also runs past the sidebar, because a name that fits has no tooltip
        // to check.
        const QString evil = QString::fromUtf16(u"Evil\u202Egnp.exe\u202C, a name that runs past the sidebar\u001B[31m");
        // 4 + 296 = 300 characters without a single space, so the tooltip finds no word boundary
        // to break at.
        const QString huge = QStringLiteral("Huge") + QString(296, u'x');
        seed({longName, "Short", evil, huge});
        open();
        const SidebarListModel *model = list()->listModel();
        // A copy of the row and not a pointer into the model, so it stays usable when the list is
        // rebuilt.
        const SidebarRow longRow = *model->rowAt(model->rowOfKey(keyOf(longName)));
        const SidebarRow shortRow = *model->rowAt(model->rowOfKey(keyOf("Short")));
        QCOMPARE(list()->toolTipAt(longRow, rowPoint(keyOf(longName))), longName);
        // An empty string is how the list says that there is no tooltip.
        QCOMPARE(list()->toolTipAt(shortRow, rowPoint(keyOf("Short"))), QString());
        const int evilRow = model->rowOfKey(keyOf(evil));
        // The direction marks and the escape character are gone, while "[31m" stays: without the
        // escape character in front it is ordinary text.
        const QString shown = QStringLiteral("Evilgnp.exe, a name that runs past the sidebar[31m");
        // The text for drawing and the text of the tooltip must be cleaned alike, so both are
        // compared with the same string.
        QCOMPARE(model->data(model->index(evilRow), Qt::DisplayRole).toString(), shown);
        QCOMPARE(list()->toolTipAt(*model->rowAt(evilRow), rowPoint(keyOf(evil))), shown);
        // The tooltip as the list shows it on a hover.
        QHelpEvent hover(QEvent::ToolTip, rowPoint(keyOf(huge)), list()->viewport()->mapToGlobal(rowPoint(keyOf(huge))));
        QApplication::sendEvent(list()->viewport(), &hover);
        QWidget *tip = nullptr;
        // Qt shows tooltips in a window of a private class, so it is found by its class name among
        // the top-level widgets. The assignment inside the condition keeps the last widget found
        // for the checks below.
        QTRY_VERIFY((tip = [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (w->inherits("QTipLabel") && w->isVisible()) return w;
            return static_cast<QWidget *>(nullptr);
        }()));
        // On one line, 300 characters would need far more room than a tooltip should take; the
        // measured width is printed if this fails.
        QVERIFY2(tip->width() < tip->screen()->geometry().width(), QByteArray::number(tip->width()));
        // More than three lines high, which shows that the text was wrapped and not merely cut at
        // the screen's edge.
        QVERIFY(tip->height() > 3 * tip->fontMetrics().height());
        // Taken away so that it does not lie over the window during the checks that follow.
        QToolTip::hideText();
        const QRect tile = list()->tileRect(keyOf("Short"));
        // 10 + 12 = 22 px in from the tile's right end lies on the store mark. "Short" has no
        // tooltip for its name, so this text can come from nothing but the mark.
        QCOMPARE(list()->toolTipAt(shortRow, QPoint(tile.right() - 10 - 12, tile.center().y())),
                 pieces::platformTooltip(StorePlatform::ios));
        // A research entry (no store id) shows its store mark too.
        Application::Fields f;
        // No store id and no platform are set; the mark expected below is that of the default
        // platform.
        f.appName = QStringLiteral("Idea");
        f.category = QStringLiteral("research");
        f.createdAt = Timestamp::now();
        // Added while the window is already open, so the row arrives through the running list and
        // has to be awaited.
        testkit::await(AllServices::instance().applicationService->addToTeam(Application(f)));
        testkit::await(AllServices::instance().liveService->loadApplications());
        QVERIFY(settle([&] { return model->rowOfKey(keyOf("Idea")) >= 0; }));
        const SidebarRow idea = *model->rowAt(model->rowOfKey(keyOf("Idea")));
        const QRect ideaTile = list()->tileRect(keyOf("Idea"));
        QCOMPARE(list()->toolTipAt(idea, QPoint(ideaTile.right() - 10 - 12, ideaTile.center().y())),
                 pieces::platformTooltip(StorePlatform::ios));
    }

    // The sidebar's headers, the add-application dialog's category chips and the move dialog's
    // rows list the categories in one order.
    void categoriesInOneOrder()
    {
        // Without any applications: the headers are there for empty categories too.
        open();
        QStringList headers;
        for (const SidebarRow &row : list()->listModel()->rows()) {
            if (row.kind == SidebarRow::header) headers << row.category;
        }
        // The one place where the order is spelled out; the two dialogs are then compared with
        // what the sidebar shows.
        QCOMPARE(headers, (QStringList{"myApps", "clients", "competitors", "research"}));
        // Reads the order from where the widgets are on the screen, not from the order they were
        // created in. They are found by object name, which is the prefix followed by the category.
        auto shownOrder = [](QWidget *root, const QString &prefix) {
            QList<QWidget *> found;
            for (const QString &category : applicationCategories()) {
                // A category without a widget is skipped, which makes the result shorter, so the
                // comparison fails instead of crashing.
                if (auto *w = root->findChild<QWidget *>(prefix + category)) found << w;
            }
            std::sort(found.begin(), found.end(), [](QWidget *a, QWidget *b) {
                // Mapped to the window, because the widgets may have different parents and their
                // own positions could not be compared.
                const QPoint pa = a->mapTo(a->window(), QPoint()), pb = b->mapTo(b->window(), QPoint());
                // Top to bottom, and from left to right within one line, so it works for a column
                // as well as for rows that wrap.
                return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
            });
            QStringList names;
            for (QWidget *w : found) names << w->objectName().mid(prefix.size());
            return names;
        };
        clickCentre(route->findChild<AddApplicationButton *>());
        AddApplicationDialog *add = nullptr;
        QVERIFY(settle([&] { return (add = topDialog<AddApplicationDialog>(window.get())) != nullptr; }));
        QStringList offered; // the add dialog's category drop-down, in its menu's order
        for (const GlassOption &option : add->form()->findChild<LiquidGlassDropdown *>(QStringLiteral("category"))->items())
            offered << option.first.toString();
        QCOMPARE(offered, headers);
        // Closes the first dialog, and the next line waits until it is gone; topDialog() sees the
        // topmost layer alone, so the second dialog is to open on a clear window.
        QTest::keyClick(add->form(), Qt::Key_Escape);
        QVERIFY(settle([&] { return !topDialog<AddApplicationDialog>(window.get()); }));
        // The running call is kept, since its result arrives when the dialog closes and is checked
        // at the end.
        auto moving = MoveApplicationDialog::show(window.get(), QStringLiteral("myApps"));
        MoveApplicationDialog *move = nullptr;
        QVERIFY(settle([&] { return (move = topDialog<MoveApplicationDialog>(window.get())) != nullptr; }));
        // Lets the layout place the rows; before that their positions would say nothing about the
        // order.
        maintest::drain();
        // The prefix is empty: in this dialog the rows carry the bare category as their object
        // name.
        QCOMPARE(shownOrder(move, QString()), headers);
        clickCentre(move->findChild<QWidget *>(QStringLiteral("cancel")));
        // Cancelling gives no category, which is different from choosing the one it is already in.
        QCOMPARE(testkit::await(std::move(moving)), std::optional<QString>());
    }

    // A click in the margin beside a navigation row's box does not tap it.
    void navigationTileTapsInsideItsBox()
    {
        open();
        // Opens the settings first, so that a tap on the home tile has something to change: it
        // closes them. From the dashboard a tap would leave no trace to check.
        bloc->add(ShowGlobalSettingsMainEvent{true, std::nullopt});
        QVERIFY(settle([&] { return bloc->showGlobalSettings; }));
        QWidget *home = route->navigationTile(0);
        // 4 px from the edge is still within the widget but beside the box it draws; 20 px further
        // down is inside it.
        QTest::mouseClick(home, Qt::LeftButton, {}, QPoint(4, home->height() / 2));
        maintest::drain();
        // The drain above gives a wrong tap time to act, so the settings still being open means
        // that the click was ignored.
        QVERIFY(bloc->showGlobalSettings);
        QTest::mouseClick(home, Qt::LeftButton, {}, QPoint(20, home->height() / 2));
        QVERIFY(settle([&] { return !bloc->showGlobalSettings; }));
    }

    // The navigation rows and the add button are reached with the keyboard, show the focus ring
    // there and act on Return or Space.
    void navigationRowsAndAddButtonByKeyboard()
    {
        open();
        // The settings are opened to give Return on the home tile an effect that can be seen.
        bloc->add(ShowGlobalSettingsMainEvent{true, std::nullopt});
        QVERIFY(settle([&] { return bloc->showGlobalSettings; }));
        QWidget *home = route->navigationTile(0);
        // Tests the one bit, so a wider policy that also takes clicks is accepted.
        QVERIFY(home->focusPolicy() & Qt::TabFocus);
        home->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(home->hasFocus());
        QTest::keyClick(home, Qt::Key_Shift); // a key, as after Tab: keyboard work shows the ring
        QVERIFY(settle([&] { return focus_ring::isShown(home); }));
        // The navigation row is tried with Return and the add button below with Space, so each key
        // is covered once.
        QTest::keyClick(home, Qt::Key_Return);
        QVERIFY(settle([&] { return !bloc->showGlobalSettings; }));
        auto *add = route->findChild<AddApplicationButton *>();
        add->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(add->hasFocus());
        QTest::keyClick(add, Qt::Key_Shift);
        QVERIFY(settle([&] { return focus_ring::isShown(add); }));
        QTest::keyClick(add, Qt::Key_Space);
        QVERIFY(settle([&] { return topDialog<AddApplicationDialog>(window.get()) != nullptr; }));
    }

    // The application list is worked with the keyboard: the ring on the row the keyboard is on,
    // Down moves it, Return opens the application, Return on a folder closes it.
    void listByKeyboard()
    {
        seed({"Alpha", "Beta"});
        open();
        bloc->add(CreateFolderMainEvent{QStringLiteral("Box"), QStringLiteral("myApps")});
        QVERIFY(settle([&] { return bloc->folders.size() == 1; }));
        const QString folderKey = QStringLiteral("f:") + bloc->folders.first().id();
        list()->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(list()->hasFocus());
        QTest::keyClick(list(), Qt::Key_Shift);
        // The keyboard starts on the folder: the category's header above it is no stop, and the
        // folder stands before the applications.
        QCOMPARE(list()->keyboardKey(), folderKey);
        QVERIFY(settle([&] { return focus_ring::isShown(list()); }));
        QTest::keyClick(list(), Qt::Key_Down);
        QCOMPARE(list()->keyboardKey(), keyOf("Alpha"));
        // The second step down, from Alpha to Beta. The rows are the folder, Alpha and Beta, in
        // this order.
        QTest::keyClick(list(), Qt::Key_Down);
        QTest::keyClick(list(), Qt::Key_Return);
        // The bloc keeps the bare id, so the prefix of the row key is cut off before comparing.
        QVERIFY(settle([&] { return bloc->selectedApplicationId == keyOf("Beta").mid(2); }));
        QTest::keyClick(list(), Qt::Key_Up);
        QTest::keyClick(list(), Qt::Key_Up);
        QTest::keyClick(list(), Qt::Key_Up); // stays on the first row
        QCOMPARE(list()->keyboardKey(), folderKey);
        QTest::keyClick(list(), Qt::Key_Return);
        // A new folder starts out open, so Return on it closes it.
        QVERIFY(settle([&] { return !bloc->folders.first().isExpanded(); }));
    }

    void searchFiltersRows()
    {
        seed({"Photo Lab", "Notes", "photon"});
        open();
        // Typed in capitals while the names hold "Photo" and "photo", so the search has to ignore
        // case.
        QTest::keyClicks(route->searchField(), QStringLiteral("PHOTO"));
        // The bloc keeps the text as typed; folding the case is left to the comparison with the
        // names.
        QVERIFY(settle([&] { return bloc->searchQuery == QLatin1String("PHOTO"); }));
        maintest::drain();
        QStringList shown;
        for (const SidebarRow &row : list()->listModel()->rows()) {
            if (row.kind == SidebarRow::application) shown << row.applicationValue.appName();
        }
        // "photon" shows that a part of a name is enough, and the hits keep the order they had in
        // the list. "Notes" is gone.
        QCOMPARE(shown, (QStringList{"Photo Lab", "photon"}));
        // Headers and end zones stay.
        int headers = 0;
        for (const SidebarRow &row : list()->listModel()->rows()) headers += row.kind == SidebarRow::header;
        // One header for each of the four categories, although the hits are all in the first.
        QCOMPARE(headers, 4);
    }

    // In the search field Enter opens the one application found (nothing while several or none
    // match) and Escape clears the search.
    void searchFieldKeys()
    {
        seed({"Photo Lab", "Notes", "photon"});
        open();
        QLineEdit *field = route->searchField();
        field->setFocus();
        QTest::keyClicks(field, QStringLiteral("photo"));
        QTest::keyClick(field, Qt::Key_Return); // two match: nothing opens
        // Nothing is expected to happen, so a wrong opening is given time to show.
        maintest::drain();
        QVERIFY(!bloc->selectedApplication());
        // Makes the text "photon". Return follows without a wait in between, so it has to work
        // with the text just typed.
        QTest::keyClick(field, Qt::Key_N);
        QTest::keyClick(field, Qt::Key_Return); // "photon" alone
        QVERIFY(settle([&] { return bloc->selectedApplication().has_value(); }));
        QCOMPARE(bloc->selectedApplication()->appName(), QStringLiteral("photon"));
        QTest::keyClick(field, Qt::Key_Escape);
        // The field is empty at once, whereas the bloc's query follows a little later and is
        // awaited.
        QCOMPARE(field->text(), QString());
        QVERIFY(settle([&] { return bloc->searchQuery.isEmpty(); }));
        // With the search cleared, the three applications are listed again.
        QCOMPARE(bloc->applications().size(), 3);
    }

    // A language picked while the window is shown reaches the sidebar's caption and the
    // search field's placeholder in place.
    void sidebarTextsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("German") << QStringLiteral("de");
        QTest::newRow("Arabic") << QStringLiteral("ar");
    }

    void sidebarTextsFollowTheLanguage()
    {
        QFETCH(QString, language);
        open();
        auto *caption = route->findChild<EllipsisText *>(QStringLiteral("SidebarCaption"));
        QVERIFY(caption);
        // Kept to be compared at the end: the texts have to change, not merely equal the
        // translation.
        const QString englishCaption = caption->text();
        const QString englishPlaceholder = route->searchField()->placeholderText();
        // Makes sure that the caption comes from this text key before the language changes.
        QCOMPARE(englishCaption, translate(QStringLiteral("general_title")));

        AppLocalizations::setActive(AppLocalizationsDelegate::load(language));
        // Compared without a wait: the texts have to be new by the time setActive() returns.
        QCOMPARE(caption->text(), translate(QStringLiteral("general_title")));
        QCOMPARE(route->searchField()->placeholderText(), translate(QStringLiteral("search")));
        // If a language had no translation and fell back to English, the comparisons above would
        // pass without anything having changed; these two would not.
        QVERIFY(caption->text() != englishCaption);
        QVERIFY(route->searchField()->placeholderText() != englishPlaceholder);
    }

    // A language chosen at the root is drawn at once by what the sidebar paints itself, also
    // from a language the toolkit has no catalogue for (Serbian) back to English.
    void sidebarRedrawnAfterALanguageSwitch_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("Serbian to English") << QStringLiteral("sr");
        QTest::newRow("German to English") << QStringLiteral("de");
    }

    void sidebarRedrawnAfterALanguageSwitch()
    {
        QFETCH(QString, from);
        open();
        // The root holds the language; it also applies its theme, which the picture below already shows.
        TallyfoxDeskApp root(nullptr);
        // The active language belongs to the whole process. A guard puts it back however the
        // function ends, since a failed check returns early.
        const auto restore = qScopeGuard([] { AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("en"))); });
        // Lets the root's theme settle first, so that a late repaint does not count as a
        // difference between the pictures.
        maintest::drain(std::chrono::milliseconds(300));
        // value(0) gives null instead of crashing when there is no such tile.
        SidebarNavigationTile *home = route->findChildren<SidebarNavigationTile *>().value(0);
        QVERIFY(home);
        // What the screen shows of the tile.
        const auto onScreen = [&] {
            const QPoint at = home->mapTo(window.get(), QPoint(0, 0));
            // Taken from the screen and not with the widget's own grab(), which would paint the
            // tile afresh and so hide a repaint that was never asked for.
            return window->screen()->grabWindow(window->winId(), at.x(), at.y(), home->width(), home->height()).toImage();
        };
        // The reference picture, which the tile has to match again at the end.
        const QImage english = onScreen();

        // Goes through the root's language bloc, the way a user's choice does, and not through
        // setActive() as in the case above.
        root.languageBloc()->add(LanguageChanged{language_option::fromLanguageCode(from)});
        QVERIFY(settle([&] { return AppLocalizations::of().languageCode() == from; }));
        // First the language is in force, then the picture changes. The picture is the real check:
        // the tile paints its text itself and has no label that would update on its own.
        QVERIFY(settle([&] { return onScreen() != english; }));

        root.languageBloc()->add(LanguageChanged{LanguageOption::english});
        QVERIFY(settle([&] { return AppLocalizations::of().languageCode() == QLatin1String("en"); }));
        // Compared with the first picture pixel by pixel, so a leftover of the other language
        // would show. It has up to two seconds for the repaint to reach the screen.
        QVERIFY(settle([&] { return onScreen() == english; }, std::chrono::seconds(2)));
    }

    // While a team switch runs the content area takes no clicks; the sidebar does.
    void teamChangedInItsDialogShowsInTheSwitcher_data()
    {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("close mark") << false;
        QTest::newRow("Escape") << true;
    }

    void teamChangedInItsDialogShowsInTheSwitcher()
    {
        // Renamed and given a picture in the manage dialog opened from the switcher: the switcher
        // shows both as soon as the dialog closes (by its close mark or by Escape), without
        // leaving the page.
        QFETCH(bool, byEscape);
        open();
        TeamSwitcher *switcher = route->teamSwitcher();
        // The team arrives after the start, and the lines below read it without asking again
        // whether it is there.
        QVERIFY(settle([&] { return switcher->config().activeTeam.has_value(); }));
        QCOMPARE(switcher->config().activeTeam->role(), QStringLiteral("owner"));
        // Calls what the switcher would call for its manage entry, so the dialog opens along the
        // program's own path without going through the menu.
        switcher->config().onManage();
        TeamManagementDialog *dialog = nullptr;
        // Waits for the dialog's own load too, so the edits are made on a form that is filled.
        QVERIFY(settle([&] { return (dialog = topDialog<TeamManagementDialog>(window.get())) && !dialog->isLoading(); }));
        dialog->nameField()->editor()->setText(QStringLiteral("Renamed Team"));
        dialog->saveTeamName();
        // The saved name changes when the save has gone through; the text in the field would
        // already match before that.
        QVERIFY(settle([&] { return dialog->savedName() == QLatin1String("Renamed Team"); }));
        const QString picture = QStringLiteral("https://example.com/avatars/avatar_3.png");
        dialog->updateAvatar(picture);
        // Both have to be true before closing: the dialog knows that something changed, and the
        // service holds the new picture for the switcher to read.
        QVERIFY(settle([&] { return dialog->changed() && AllServices::instance().teamService->getActiveTeam()->avatar() == picture; }));
        if (byEscape)
            QTest::keyClick(dialog->nameField()->editor(), Qt::Key_Escape);
        else
            dialog->closeWithChanged();
        QVERIFY(settle([&] { return switcher->config().activeTeam->name() == QLatin1String("Renamed Team"); }));
        QCOMPARE(switcher->config().activeTeam->avatar(), std::optional<QString>(picture));
        // The accessible name is kept apart from the drawn text, so it is checked on its own.
        QCOMPARE(switcher->accessibleName(), QStringLiteral("Renamed Team"));
    }

    void acceptedInvitationLeavesTheSwitcher()
    {
        // Accepted in the invitations dialog opened from the switcher: the team joins the list and
        // the switcher no longer counts the invitation.
        const QString uid = QStringLiteral("inviter");
        const QString mail = QStringLiteral("inviter@example.com");
        // Makes a second user on the backend, in whose name the calls below are made; the
        // signed-in user is not involved.
        env->call("POST", QStringLiteral("/auth/sync"), Json(), uid, mail);
        const Json team = env->call("POST", QStringLiteral("/teams"), Json{{"name", "Second Team X"}}, uid, mail);
        const QString teamId = QString::fromStdString(team["id"].get<std::string>());
        // Invites the signed-in user by e-mail address, as the inviter and within the inviter's
        // team.
        env->call("POST", QStringLiteral("/teams/%1/invite").arg(teamId), Json{{"email", Env::kEmail}}, uid, mail, teamId);
        // Opened after the invitation was sent, so the load at the start already finds it.
        open();
        TeamSwitcher *switcher = route->teamSwitcher();
        QVERIFY(settle([&] { return switcher->config().pendingInviteCount == 1; }));
        // Counted beforehand, so the check does not depend on how many teams the user starts with.
        const qsizetype teams = switcher->config().teams.size();
        switcher->config().onInvites();
        PendingInvitesDialog *dialog = nullptr;
        QVERIFY(settle([&] { return (dialog = topDialog<PendingInvitesDialog>(window.get())) != nullptr; }));
        dialog->accept(dialog->invites().first().id());
        // Both are awaited together, because the invitation's going and the team's coming need not
        // show at the same moment.
        QVERIFY(settle([&] { return switcher->config().pendingInviteCount == 0 && switcher->config().teams.size() == teams + 1; }));
        QVERIFY(bloc->pendingInvites.isEmpty());
    }

    // An invitation sent while the window runs is on the account page as soon as the page opens.
    void accountPageLoadsTheInvitationsWhenItOpens()
    {
        open();
        // Counts the requests for invitations that the backend has seen, so the case can tell a
        // fresh load from a list that was already there.
        const auto inviteLoads = [this] {
            qsizetype loads = 0;
            for (const Env::Seen &request : env->seen)
                if (request.route == QLatin1String("GET /auth/invites")) ++loads;
            return loads;
        };
        QVERIFY(settle([&] { return inviteLoads() == 1; })); // the start's load found none
        maintest::drain();
        // Together with the count of 1 this fixes the starting point: the load has run, and the
        // invitation sent below can reach the page only through another one.
        QVERIFY(bloc->pendingInvites.isEmpty());
        const QString uid = QStringLiteral("inviter");
        const QString mail = QStringLiteral("inviter@example.com");
        env->call("POST", QStringLiteral("/auth/sync"), Json(), uid, mail);
        const Json team = env->call("POST", QStringLiteral("/teams"), Json{{"name", "Late Team"}}, uid, mail);
        const QString teamId = QString::fromStdString(team["id"].get<std::string>());
        env->call("POST", QStringLiteral("/teams/%1/invite").arg(teamId), Json{{"email", Env::kEmail}}, uid, mail, teamId);

        bloc->add(ShowAccountPageMainEvent{true});
        AccountRoute *account = nullptr;
        QVERIFY(settle([&] { return (account = qobject_cast<AccountRoute *>(route->contentArea()->page())) != nullptr; }));
        // The page is made first and its rows follow when the load has answered, so they are
        // awaited separately.
        QVERIFY(settle([&] { return account->inviteRows().size() == 1; }));
        QCOMPARE(account->inviteRows().first()->invite().teamName(), QStringLiteral("Late Team"));
        // One load from the start and one from opening the page: 1 + 1 = 2. A third would mean
        // that the page asks twice.
        QCOMPARE(inviteLoads(), 2);
    }

    void busyVeilTakesContentClicksOnly()
    {
        seed({"Alpha", "Beta"});
        open();
        // Holds back the folders for 1.5 s, so the switch stays busy long enough for the clicks
        // below to fall within it.
        env->delays[QStringLiteral("GET /folders")] = 1500;
        // Switches to the team that is already active. That runs the same switch and stays busy
        // just as long, without needing a second team.
        bloc->add(SwitchTeamMainEvent{*AllServices::instance().authService->activeTeamId()});
        QVERIFY(settle([&] { return bloc->isBusy; }));
        maintest::drain();
        QVERIFY(route->busyOverlay()->isVisible());
        QWidget *content = route->contentArea();
        const QPoint middle = content->mapTo(route->window(), content->rect().center());
        // Asks the window which widget lies on top at the middle of the content, because that is
        // the one a real click would reach. Sending the click straight to the content would go
        // past the veil.
        QWidget *hit = route->window()->childAt(middle);
        QCOMPARE(hit, route->busyOverlay());
        // The point is turned into the coordinates of the widget that was hit, as mouseClick()
        // expects.
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(route->window(), middle));
        QCOMPARE(route->busyOverlay()->swallowedClicks(), 1);
        // Made while the switch is still running, so the selection below shows that the sidebar
        // takes clicks during that time.
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowPoint(keyOf("Beta")));
        QVERIFY(settle([&] { return bloc->selectedApplicationId.has_value(); }));
        // Allows ten seconds, as the delayed answer alone takes 1.5.
        QVERIFY(settle([&] { return !bloc->isBusy; }, std::chrono::seconds(10)));
        maintest::drain();
        QVERIFY(!route->busyOverlay()->isVisible());
    }

    void handlesFollowTheTextDirection_data()
    {
        QTest::addColumn<Qt::LayoutDirection>("direction");
        QTest::addColumn<int>("dx");
        QTest::addColumn<double>("width");
        // The sidebar starts at 200, so 30 px outwards give 230.
        QTest::newRow("left-to-right, 30 to the right") << Qt::LeftToRight << 30 << 230.0;
        // Mirrored, the sidebar is on the right and grows to the left, so -30 counts as outwards:
        // 200 + 30 = 230.
        QTest::newRow("right-to-left, 30 to the left") << Qt::RightToLeft << -30 << 230.0;
        // The counterpart to the row above: moving right now narrows the sidebar, 200 - 30 = 170.
        QTest::newRow("right-to-left, 30 to the right") << Qt::RightToLeft << 30 << 170.0;
    }

    void handlesFollowTheTextDirection()
    {
        QFETCH(Qt::LayoutDirection, direction);
        QFETCH(int, dx);
        QFETCH(double, width);
        open(direction);
        QWidget *handle = route->sidebarHandle();
        const QPoint start = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, start);
        QTest::mouseMove(handle, start + QPoint(dx, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(dx, 0));
        QVERIFY(settle([&] { return bloc->sidebarWidth == width; }));
        // In right-to-left layouts the sidebar sits on the right.
        const QRect sidebar = route->sidebar()->geometry();
        // One comparison for both directions: the sidebar's centre is right of the middle exactly
        // when the layout runs from right to left.
        QCOMPARE(sidebar.center().x() > route->width() / 2, direction == Qt::RightToLeft);
    }

    void folderNameDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("name");
        QTest::newRow("trimmed by Enter") << "  Clients A  " << "enter" << true << "Clients A";
        // A name of nothing but spaces is empty once trimmed and is not accepted; the dialog waits
        // for another.
        QTest::newRow("blank stays open") << "   " << "enter" << false << QString();
        QTest::newRow("Escape gives nothing") << "Kept" << "escape" << true << QString();
        QTest::newRow("a click beside keeps it") << "Kept" << "click beside" << false << QString();
    }

    void folderNameDialog()
    {
        QFETCH(QString, typed);
        QFETCH(QString, key);
        QFETCH(bool, closes);
        QFETCH(QString, name);
        open();
        // Needed beside the result: an empty result means both "closed without a name" and "still
        // open", and this tells them apart.
        bool done = false;
        std::optional<QString> result;
        // Takes what it needs as parameters and captures nothing. The references are kept in the
        // coroutine's frame, so `done` and `result` have to live until it has finished.
        auto run = [](QWidget *context, bool &d, std::optional<QString> &r) -> QCoro::Task<void> {
            r = co_await FolderNameDialog::show(context, 200, FolderNameDialog::Mode::create);
            d = true;
        };
        // Runs up to the point where the dialog is open and then comes back here; the task is kept
        // so that the call goes on in the background.
        auto task = run(route, done, result);
        QLineEdit *field = nullptr;
        QVERIFY(settle([&] { return (field = window->findChild<QLineEdit *>(QStringLiteral("FolderNameField"))) != nullptr; }));
        QTest::keyClicks(field, typed);
        if (key == QLatin1String("click beside")) {
            auto *dialog = window->findChild<FolderNameDialog *>();
            QVERIFY(dialog);
            // 5 px from the lower right corner is well away from the name box but still on the
            // dialog's widget, which covers the area around the box.
            QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(dialog->width() - 5, dialog->height() - 5));
            // The click must not take away what was typed, in addition to leaving the dialog open.
            QCOMPARE(field->text(), typed);
        } else {
            QTest::keyClick(field, key == QLatin1String("enter") ? Qt::Key_Return : Qt::Key_Escape);
        }
        maintest::drain();
        QCOMPARE(done, closes);
        if (closes) {
            // Escape gives no value at all, which the table writes as an empty string.
            QCOMPARE(result.value_or(QString()), name);
        } else {
            // A dialog still open is closed here, so the coroutine ends before the variables it
            // refers to go out of scope.
            QTest::keyClick(field, Qt::Key_Escape);
            QVERIFY(settle([&] { return done; }));
        }
    }

    // The application menu offers what the rights allow; "copy" puts the store link on the
    // clipboard.
    void applicationMenu()
    {
        seed({"Lumina"});
        open();
        ScriptedMenus menus;
        list()->setMenuPresenter(menus.presenter());
        SidebarListView::Environment environment = SidebarListView::Environment::fromServices();
        QStringList toasts;
        // The one replaced entry: it collects the messages, so the case can wait for the moment
        // the copying is done.
        environment.showSuccess = [&](const QString &text) { toasts << text; };
        list()->setEnvironment(environment);
        // Queued before the menu opens, because the answer is taken as soon as the items are
        // offered.
        menus.answers << QStringLiteral("copy");
        const QPoint at = rowPoint(keyOf("Lumina"));
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list()->viewport(), &event);
        // The message is the sign that the choice has been carried out; the clipboard is read only
        // after it.
        QVERIFY(settle([&] { return !toasts.isEmpty(); }));
        // No value ends in "(off)", so the five items are enabled.
        QCOMPARE(menus.offered.first(), (QStringList{"open", "refresh", "store", "copy", "delete"}));
        // "de" is the first of the seeded countries and 7001 the first seeded store id.
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("https://apps.apple.com/de/app/id7001"));
    }

    // "Delete app" in the sidebar's menu asks the question the application's page asks; once
    // confirmed, the application goes with every keyword the team tracks for it (also when its
    // ranks were never loaded), on the backend as here. Cancelled, nothing changes.
    void sidebarDeleteAsksAndTakesTheKeywords_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void sidebarDeleteAsksAndTakesTheKeywords()
    {
        QFETCH(bool, confirm);
        seed({"Lumina", "Plant care"});
        AllServices &all = AllServices::instance();
        const QString teamId = *all.authService->activeTeamId();
        const QString uid = QString::fromLatin1(Env::kUid);
        const QString email = QString::fromLatin1(Env::kEmail);
        QString doomed, kept;
        // Sorts the two ids by name: the one to be deleted and the one that has to come through
        // untouched.
        for (const Application &a : all.applicationService->getAll())
            (a.appName() == QLatin1String("Plant care") ? doomed : kept) = a.id();
        // Two applications with two keywords in two countries each: 2 * 2 * 2 = 8 tracked entries,
        // and as many ranks.
        Json tracked = Json::array();
        Json ranks = Json::array();
        for (const QString &id : {doomed, kept}) {
            for (const char *keyword : {"plants", "watering"}) {
                for (const char *country : {"us", "de"}) {
                    tracked.push_back(Json{{"application_id", id.toStdString()}, {"keyword", keyword}, {"country", country}});
                    ranks.push_back(Json{{"application_id", id.toStdString()}, {"keyword", keyword}, {"country", country},
                                         {"rank", 4}, {"checked_at", Timestamp::now().toIso8601().toStdString()}});
                }
            }
        }
        // Written straight to the backend, so the program knows nothing of the keywords until the
        // load below.
        env->call("POST", QStringLiteral("/teams/%1/tracked-keywords/bulk").arg(teamId), Json{{"keywords", tracked}}, uid,
                  email, teamId);
        env->call("POST", QStringLiteral("/keyword-ranks"), ranks, uid, email, teamId);
        // Loads the tracked keywords but not their ranks, which is the case in which a deletion
        // that went by loaded ranks would miss them.
        testkit::await(all.teamTrackedKeywordService->loadAll());
        open();
        QCOMPARE(all.teamTrackedKeywordService->trackedCount(), std::size_t(8));
        // Both numbers as the home page shows them. Before the statistics are loaded it gives -1
        // and -1, which matches none of the expected pairs.
        const auto homeCounts = [this] {
            const std::optional<DashboardStats> &stats = bloc->dashboardBloc()->stats;
            return stats ? std::pair{stats->team().appCount(), stats->team().keywordCount()} : std::pair{-1, -1};
        };
        QVERIFY(settle([&] { return homeCounts() == std::pair{2, 8}; }));
        ScriptedMenus menus;
        list()->setMenuPresenter(menus.presenter());
        menus.answers << QStringLiteral("delete");
        const QPoint at = rowPoint(keyOf("Plant care"));
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list()->viewport(), &event);
        ConfirmationDialog *question = nullptr;
        QVERIFY(settle([&] { return (question = topDialog<ConfirmationDialog>(window.get())) != nullptr; }));
        // Collects the text of each label, because the question is one of several and its label
        // has no name to find it by.
        QStringList texts;
        for (QLabel *label : question->findChildren<QLabel *>()) texts << label->text();
        QVERIFY2(texts.contains(QStringLiteral("Delete \"Plant care\" with all its keywords and history? This cannot be undone.")),
                 qPrintable(texts.join(" | ")));
        // Nothing is gone while the question stands.
        maintest::drain();
        // The dialog is open and the menu's choice already made; the application must nevertheless
        // still be there.
        QVERIFY(all.applicationService->getById(doomed).has_value());
        // The two buttons may be of different types, so one is cast to give both branches a common
        // one.
        clickCentre(confirm ? static_cast<QWidget *>(question->confirmButton()) : question->cancelButton());

        // Asks the backend itself which applications still have tracked keywords, so the check
        // does not rest on what the program believes.
        const auto backendTracked = [&] {
            QSet<QString> applications;
            for (const Json &row : env->call("GET", QStringLiteral("/teams/%1/tracked-keywords").arg(teamId), Json(), uid, email, teamId))
                applications << QString::fromStdString(row.value("application_id", std::string()));
            return applications;
        };
        if (!confirm) {
            // Cancelling has no effect to wait for, so a deletion started by mistake gets 200 ms
            // to show.
            maintest::drain(std::chrono::milliseconds(200));
            QVERIFY(all.applicationService->getById(doomed).has_value());
            QCOMPARE(all.teamTrackedKeywordService->trackedCount(), std::size_t(8));
            QCOMPARE(backendTracked(), (QSet<QString>{doomed, kept}));
            return;
        }
        QVERIFY(settle([&] { return !all.applicationService->getById(doomed).has_value(); }));
        // Compared without a wait: by the time the application is gone here, its four keywords
        // have to be gone as well, leaving 8 - 4 = 4.
        QCOMPARE(all.teamTrackedKeywordService->trackedCount(), std::size_t(4));
        // The backend hears of it later than the program's own state changes, so this one is
        // awaited.
        QVERIFY(settle([&] { return backendTracked() == QSet<QString>{kept}; }));
        // Home counts what is left, from the load that follows the deletion.
        QVERIFY(settle([&] { return homeCounts() == std::pair{1, 4}; }));
        // Makes sure that the application itself was deleted on the backend and not just its
        // keywords.
        QVERIFY(settle([&] {
            for (const Env::Seen &request : env->seen)
                if (request.route == QStringLiteral("DELETE /teams/%1/applications/%2").arg(teamId, doomed)) return true;
            return false;
        }));
    }

    // The sidebar's add button opens the real dialog; the application the user picked there is
    // sent to the backend with its store, and the main window's new application is of that store.
    void addedApplicationKeepsItsStore_data()
    {
        QTest::addColumn<QString>("platformText");
        QTest::addColumn<QString>("appId");
        QTest::newRow("app store") << "ios" << "1000000003";
        QTest::newRow("google play") << "android" << "com.example.paidnotes";
    }
    // Opens the real add-application dialog from the sidebar's add button and picks the app the
    // stores answer with; the form waits with the app's store data fetched.
    AddApplicationForm *pickApplication(StorePlatform platform, const QString &appId, QStringList *lookedUpOn,
                                        const QString &locale = QStringLiteral("US"))
    {
        // The stores answer from here; everything after the dialog is the program's own path.
        AppSearchResult hit;
        // The id also serves as the bundle id, so one argument is enough for both stores.
        hit.trackId = appId;
        hit.trackName = QStringLiteral("Notes & Lists");
        hit.bundleId = appId;
        hit.artistName = QStringLiteral("Paid Notes Ltd");
        hit.platform = platform;
        DialogServices services = DialogServices::defaults();
        // Answers any query with the one hit, so the text typed further down merely starts the
        // search.
        services.searchApps = [hit](QString) -> QCoro::Task<QList<AppSearchResult>> { co_return QList{hit}; };
        services.searchPlayApps = [hit](QString, QString) -> QCoro::Task<QList<AppSearchResult>> {
            co_return QList{hit};
        };
        // Writes down which store was asked. The list belongs to the caller and has to outlive the
        // form, because a lookup may still run after this function has returned.
        services.lookupRegion = [lookedUpOn](QString, QString, StorePlatform on) -> QCoro::Task<RegionLookup> {
            lookedUpOn->append(on.value());
            Json metadata = Json::object();
            metadata["appName"] = "Notes & Lists";
            metadata["appVersion"] = "4.2.0";
            metadata["appDeveloper"] = "Paid Notes Ltd";
            co_return RegionLookup{RegionAvailability::available, metadata};
        };
        // Decides which region the form adds for the user's country; with "DE" the version tile
        // has a "us" and a "de" tab.
        services.localeCountry = [locale] { return locale; };
        // Put in place before the window and the dialog are made, so no real store is asked.
        // cleanup() takes it back.
        DialogServices::setCurrent(services);
        open();
        // Forgets the requests of the start, so sent() finds nothing but what the dialog causes.
        env->backend.clearRequestLog();

        clickCentre(route->findChild<AddApplicationButton *>());
        auto *dialog = topDialog<AddApplicationDialog>(window.get());
        // A null result is the failure here; callers check it first and stop.
        if (!dialog) return nullptr;
        AddApplicationForm *form = dialog->form();
        // The form starts with the other store chosen, so just this one needs a click.
        if (platform == StorePlatform::android) {
            clickCentre(form->findChild<QWidget *>(QStringLiteral("store_android")));
        }
        clickCentre(form->findChild<QWidget *>(QStringLiteral("pickApp")));
        auto *picker = topDialog<AppPickerDialog>(window.get());
        if (!picker) return nullptr;
        auto *field = picker->findChild<LiquidGlassSearchBar *>(QStringLiteral("search"));
        field->editor()->setFocus();
        QTest::keyClicks(field->editor(), QStringLiteral("notes"));
        // The hit becomes the selected one without being clicked, so waiting for a selection also
        // waits for the search to finish.
        if (!settle([&] { return picker->search()->selected().has_value(); })) return nullptr;
        clickCentre(picker->findChild<QWidget *>(QStringLiteral("done")));
        // Picking the app starts the lookup of its store data. Adding it before that ends would
        // send a version without them.
        if (!settle([&] { return form->selectedApp() && !form->isSyncing(); })) return nullptr;
        return form;
    }

    // The body of the first successful request of the method to a path ending so.
    std::optional<Json> sent(const char *method, const char *pathEnd) const
    {
        for (const auto &request : env->backend.requestLog()) {
            // A path such as "/teams/1/applications" matches "/applications", while one with an id
            // after it does not. Failed attempts are passed over, so a request that was repeated
            // counts once it has succeeded.
            if (request.method == method && request.path.endsWith(pathEnd) && request.status < 300) {
                return Json::parse(request.body.toStdString());
            }
        }
        // Nothing sent yet, which lets callers use this as the condition they wait for.
        return std::nullopt;
    }

    void addedApplicationKeepsItsStore()
    {
        QFETCH(QString, platformText);
        QFETCH(QString, appId);
        const StorePlatform platform = StorePlatform::fromValue(platformText);
        QStringList lookedUpOn;
        AddApplicationForm *form = pickApplication(platform, appId, &lookedUpOn);
        QVERIFY(form);
        clickCentre(form->findChild<QWidget *>(QStringLiteral("add")));

        // Reads the log anew with each call, so the same expression serves for waiting and for the
        // comparisons.
        auto added = [this] { return sent("POST", "/applications"); };
        QVERIFY(settle([&] { return added().has_value(); }));
        // value(0) gives an empty string when no lookup was made, and the comparison then fails
        // instead of crashing.
        QCOMPARE(lookedUpOn.value(0), platformText);
        QCOMPARE(jsonString((*added())["platform"]), platformText);
        QCOMPARE(jsonString((*added())["app_id"]), appId);
        // The new application is selected once it has been added, which is how the case gets hold
        // of it.
        QVERIFY(settle([&] { return bloc->selectedApplication().has_value(); }));
        QCOMPARE(bloc->selectedApplication()->platform(), platform);
    }

    // What the user types into the dialog's version tile (the description and the store's own
    // texts) is what the new application's first version carries to the backend.
    void textsTypedIntoTheVersionTileReachTheSavedVersion_data()
    {
        QTest::addColumn<QString>("platformText");
        QTest::addColumn<QString>("appId");
        QTest::addColumn<QString>("shortField");
        QTest::addColumn<QString>("longField");
        QTest::addColumn<QString>("shortWire"); // the backend's names of the two texts
        QTest::addColumn<QString>("longWire");
        QTest::newRow("app store") << "ios" << "1000000003" << "asoSubtitle" << "asoPromotionalText"
                                   << "aso_subtitle" << "aso_promotional_text";
        QTest::newRow("google play") << "android" << "com.example.paidnotes" << "playTitle" << "playFullDescription"
                                     << "play_title" << "play_full_description";
    }
    void textsTypedIntoTheVersionTileReachTheSavedVersion()
    {
        QFETCH(QString, platformText);
        QFETCH(QString, appId);
        QFETCH(QString, shortField);
        QFETCH(QString, longField);
        QFETCH(QString, shortWire);
        QFETCH(QString, longWire);
        QStringList lookedUpOn;
        AddApplicationForm *form = pickApplication(StorePlatform::fromValue(platformText), appId, &lookedUpOn);
        QVERIFY(form);
        VersionTile *tile = form->versionTile();
        // The fields have to be on the screen to take keys, so a folded tile would make the rest
        // pointless.
        QVERIFY(tile && tile->isVisible() && tile->isExpanded());

        // The name ends with the region; pickApplication() was called with its default country, so
        // "us" is the one shown.
        auto *description = tile->findChild<LiquidGlassTextField *>(QStringLiteral("description-us"));
        // Checked before multiLineEditor() is used below; the short text is checked the other way
        // round before its editor() is used.
        QVERIFY(description && description->isMultiLine());
        description->multiLineEditor()->setFocus();
        QTest::keyClicks(description->multiLineEditor(), QStringLiteral("Lists that keep up."));
        auto *shortText = tile->findChild<LiquidGlassTextField *>(QStringLiteral("aso-") + shortField);
        QVERIFY(shortText && !shortText->isMultiLine());
        shortText->editor()->setFocus();
        QTest::keyClicks(shortText->editor(), QStringLiteral("Notes fast"));
        auto *longText = tile->findChild<LiquidGlassTextField *>(QStringLiteral("aso-") + longField);
        QVERIFY(longText && longText->isMultiLine());
        longText->multiLineEditor()->setFocus();
        QTest::keyClicks(longText->multiLineEditor(), QStringLiteral("First line"));
        // Return has to start a new line in the long text and neither leave the field nor confirm
        // the dialog; the "\n" in the body below shows it.
        QTest::keyClick(longText->multiLineEditor(), Qt::Key_Return);
        QTest::keyClicks(longText->multiLineEditor(), QStringLiteral("second line"));
        clickCentre(form->findChild<QWidget *>(QStringLiteral("add")));

        auto version = [this] { return sent("POST", "/app-versions"); };
        QVERIFY(settle([&] { return version().has_value(); }));
        const Json body = *version();
        // Each step falls back to an empty object, so a missing part ends as an empty text and a
        // failed comparison, not as an exception.
        const Json aso = body.value("region_aso_fields", Json::object()).value("us", Json::object());
        // Looked up by the backend's name and not by the field's: "asoSubtitle" on the form is
        // "aso_subtitle" in the request.
        QCOMPARE(jsonString(aso.value(shortWire.toStdString(), Json())), QStringLiteral("Notes fast"));
        QCOMPARE(jsonString(aso.value(longWire.toStdString(), Json())), QStringLiteral("First line\nsecond line"));
        const Json us = body.value("region_metadata", Json::object()).value("us", Json::object());
        // The description travels with the region's store data and not among the store texts
        // above.
        QCOMPARE(jsonString(us.value("app_description", Json())), QStringLiteral("Lists that keep up."));
    }

    // What is typed into the version tile stays when the user looks at another region or folds
    // the tile and comes back; the next keystroke adds to it, and the first version the backend
    // receives carries every region's texts.
    void textsTypedIntoTheVersionTileSurviveTabsAndFolds()
    {
        QStringList lookedUpOn;
        AddApplicationForm *form = pickApplication(StorePlatform::ios, QStringLiteral("1000000003"), &lookedUpOn,
                                                   QStringLiteral("DE"));
        QVERIFY(form);
        VersionTile *tile = form->versionTile();
        QVERIFY(tile && tile->isVisible() && tile->isExpanded());
        // Two regions are needed to switch between; the country "DE" given above brings in the
        // second.
        QCOMPARE(tile->regionCodes(), (QStringList{"us", "de"}));
        // Fields of several regions may exist at the same time under one name, so the visible one
        // is taken. It is looked up for each use, since the tile may make new fields when the
        // region changes or the tile unfolds.
        const auto field = [tile](const QString &name) -> LiquidGlassTextField * {
            for (LiquidGlassTextField *f : tile->findChildren<LiquidGlassTextField *>(name))
                if (f->isVisible()) return f;
            return nullptr;
        };
        // Adds to what is there: the cursor is put at the end before typing, so the text kept by
        // the field becomes part of the result.
        const auto typeInto = [](LiquidGlassTextField *f, const QString &text) {
            // The two kinds of editor have no common type in the expression without the cast.
            QWidget *editor = f->isMultiLine() ? static_cast<QWidget *>(f->multiLineEditor()) : f->editor();
            editor->setFocus();
            if (f->editor()) f->editor()->end(false);
            else f->multiLineEditor()->moveCursor(QTextCursor::End);
            QTest::keyClicks(editor, text);
        };
        const auto showRegion = [tile](const QString &code) {
            // Tabs made while the tile was shown appear on the next turn of the event loop.
            RegionTab *target = nullptr;
            // If the tab never appears, no click is made and the caller's check of the selected
            // region fails.
            settle([&] {
                for (RegionTab *tab : tile->findChildren<RegionTab *>())
                    if (tab->isVisible() && tab->regionCode() == code) target = tab;
                return target != nullptr;
            });
            if (target) QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(8, target->height() / 2));
        };
        QVERIFY(settle([&] { return field("description-us") && field("aso-asoSubtitle"); }));
        typeInto(field("description-us"), QStringLiteral("Lists that keep up."));
        typeInto(field("aso-asoSubtitle"), QStringLiteral("Notes fast"));

        showRegion(QStringLiteral("de"));
        QCOMPARE(tile->selectedRegion(), QStringLiteral("de"));
        QVERIFY(settle([&] { return field("aso-asoSubtitle") != nullptr; }));
        // The text typed for "us" must not show up here: each region has its own.
        QVERIFY(field("aso-asoSubtitle")->text().isEmpty());
        typeInto(field("aso-asoSubtitle"), QStringLiteral("Notizen"));
        showRegion(QStringLiteral("us"));
        QCOMPARE(tile->selectedRegion(), QStringLiteral("us"));
        QVERIFY(settle([&] { return field("description-us") && field("aso-asoSubtitle"); }));
        QCOMPARE(field("description-us")->text(), QStringLiteral("Lists that keep up."));
        // Read before anything more is typed, so it shows what the tile kept while the other
        // region was in front.
        QCOMPARE(field("aso-asoSubtitle")->text(), QStringLiteral("Notes fast"));
        // The leading space is part of the text: "Notes fast" and " today" make "Notes fast
        // today". A field that showed the old text but had lost it inside would send " today"
        // alone.
        typeInto(field("aso-asoSubtitle"), QStringLiteral(" today"));

        QWidget *header = tile->header();
        // The first click folds the tile and the second unfolds it; both take effect before the
        // click returns, so no wait is needed.
        QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(100, header->height() / 2));
        QVERIFY(!tile->isExpanded());
        QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(100, header->height() / 2));
        QVERIFY(tile->isExpanded());
        // The fields are awaited after unfolding, as they need not be visible in the same moment.
        QVERIFY(settle([&] { return field("aso-asoSubtitle") != nullptr; }));
        QCOMPARE(field("aso-asoSubtitle")->text(), QStringLiteral("Notes fast today"));
        clickCentre(form->findChild<QWidget *>(QStringLiteral("add")));

        auto version = [this] { return sent("POST", "/app-versions"); };
        QVERIFY(settle([&] { return version().has_value(); }));
        const Json body = *version();
        const Json aso = body.value("region_aso_fields", Json::object());
        QCOMPARE(jsonString(aso.value("us", Json::object()).value("aso_subtitle", Json())), QStringLiteral("Notes fast today"));
        // Typed in the region that is not shown when the application is added, so it proves that
        // the hidden region's texts are sent too.
        QCOMPARE(jsonString(aso.value("de", Json::object()).value("aso_subtitle", Json())), QStringLiteral("Notizen"));
        const Json us = body.value("region_metadata", Json::object()).value("us", Json::object());
        QCOMPARE(jsonString(us.value("app_description", Json())), QStringLiteral("Lists that keep up."));
    }

    void storeLinks_data()
    {
        QTest::addColumn<QString>("appId");
        QTest::addColumn<QStringList>("countries");
        QTest::addColumn<QString>("link");
        // The order of the countries decides, not the alphabet or a preference for "us".
        QTest::newRow("app store, first country") << "389801252" << QStringList{"gb", "us"} << "https://apps.apple.com/gb/app/id389801252";
        QTest::newRow("no country gives us") << "389801252" << QStringList{} << "https://apps.apple.com/us/app/id389801252";
        QTest::newRow("google play") << "com.example.notes" << QStringList{"de"} << "https://play.google.com/store/apps/details?id=com.example.notes&gl=de";
        // Each slash is written as %2F, so the id stays one segment of the path and cannot lead to
        // another page.
        QTest::newRow("id that is no path segment") << "12/../../evil" << QStringList{"us"} << "https://apps.apple.com/us/app/id12%2F..%2F..%2Fevil";
        // Without a store id there is no page to link to, and an empty URL gives an empty text.
        QTest::newRow("research entry") << "" << QStringList{"us"} << "";
    }

    void storeLinks()
    {
        QFETCH(QString, appId);
        QFETCH(QStringList, countries);
        QFETCH(QString, link);
        Application::Fields f;
        f.appId = appId;
        f.appName = QStringLiteral("X");
        f.countries = countries;
        // The table has no column for the store; an id that starts with "com." stands for the one,
        // any other for the other, the empty one included.
        f.platform = appId.startsWith(QLatin1String("com.")) ? StorePlatform::android : StorePlatform::ios;
        const QUrl url = SidebarListView::storeLink(Application(f));
        // Compared fully encoded, since a friendlier form of the URL could show the escaped
        // slashes differently.
        QCOMPARE(url.toString(QUrl::FullyEncoded), link);
    }

    // A refresh that ends with checks it could not make says so once more as the panel goes: a
    // warning with how many of how many, from either refresh; a whole run ends quietly.
    void refreshEndTellsChecksThatFailed()
    {
        // Takes the place of the real messages and keeps their kind and text in order, so the case
        // can compare the whole sequence.
        struct Recording : ToastPresenter {
            QList<QPair<ToastColorType, QString>> shown;
            void showToast(ToastColorType type, QObject *, const QString &message) override { shown.append({type, message}); }
        } toasts;
        // Points at a local object, so it has to be taken back before this function ends.
        ToastPresenter::setInstance(&toasts);
        open();
        // The signals are sent by hand with the failed checks first and the total second, so no
        // refresh has to run. Two of the four have no failures and must stay silent.
        emit ManualRefreshService::instance().runFinished(0, 8);
        emit AutoRefreshService::instance().runFinished(0, 60);
        emit ManualRefreshService::instance().runFinished(2, 8);
        emit AutoRefreshService::instance().runFinished(60, 60);
        maintest::drain();
        // Taken back before the comparison, because a failed QCOMPARE returns at once and would
        // leave a pointer to an object that is gone.
        ToastPresenter::setInstance(nullptr);
        // Still holds its two placeholders; they are filled in below in the way the message is
        // expected, 2 of 8 and 60 of 60, with a full stop added.
        const QString text = translate(QStringLiteral("notify_not_checked"));
        QCOMPARE(toasts.shown,
                 (QList<QPair<ToastColorType, QString>>{
                     {ToastColorType::warning, QString(text).replace("{failed}", "2").replace("{total}", "8") + '.'},
                     {ToastColorType::warning, QString(text).replace("{failed}", "60").replace("{total}", "60") + '.'}}));
    }
};

// Makes the application object and runs the private slots; a slot named with "_data" feeds the
// test of the same name, row by row, with init() and cleanup() around each row.
QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
