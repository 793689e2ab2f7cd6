/*
 * Checks popup menus from three sides: the entry list built for a keyword request, the rectangle
 * computed for a menu, and the open layer driven by mouse, keys, resizing and closing. An
 * interactive test starts a show function, which hands back a task, then fetches the layer from
 * the window's overlay host, acts on it and awaits the task for the chosen value. A menu left
 * without a choice yields nullopt. The tests share one window that is rebuilt around each test
 * function and data row, so no layer carries over.
 */
#include "resources/widgets/shared/kit_environment.h"
#include "resources/widgets/shared/menus/keyword_context_menu.h"
#include "resources/widgets/shared/menus/themed_popup_menu.h"
#include "system/theme/current_theme.h"
#include "support/await.h"

#include <QTest>

namespace {

// Relies on the menu being the topmost layer right after a show call. The cast gives null when the
// top layer is of another class, so a test should verify the result before it uses it.
ThemedMenuLayer *openMenu(QWidget *window)
{
    return qobject_cast<ThemedMenuLayer *>(OverlayHost::of(window)->topLayer());
}

// The entries as "value" per item and "-" per divider; a disabled item as "(value)".
QString shape(const QList<ThemedMenuEntry> &entries)
{
    // For threeItems() this gives "pin - (remove) stats". An empty list gives an empty string,
    // which is how the data rows spell "no menu".
    QStringList parts;
    for (const ThemedMenuEntry &e : entries)
        parts << (e.divider ? QStringLiteral("-") : e.enabled ? e.value : QStringLiteral("(%1)").arg(e.value));
    return parts.join(QLatin1Char(' '));
}

// The order matters, because tests address entries by index: 0 is "pin", 1 the divider, 2 the
// disabled "remove" and 3 "stats". Moving an entry changes what those clicks and key presses hit.
QList<ThemedMenuEntry> threeItems()
{
    return {themedMenuItem(KitIcon::pinOutline, "Pin", "pin"), themedMenuDivider(),
            themedMenuItem(KitIcon::bin, "Remove", "remove", false), themedMenuItem(KitIcon::barChart, "Stats", "stats")};
}

} // namespace

class TestThemedMenus : public QObject {
    Q_OBJECT
private:
    // Owns the window, and through Qt's parent links the anchor widgets that tests create with a
    // bare new. It is null after the "window closed" row, so code running after the action must
    // check it.
    std::unique_ptr<QWidget> m_window;

private slots:
    // Qt needs this explicit call when a resource collection is linked in from a static library;
    // it runs once, before the first window is made.
    void initTestCase() { Q_INIT_RESOURCE(assets); }
    void init()
    {
        m_window = std::make_unique<QWidget>();
        // menuNearTheRightEdgeStaysInside places its anchor by this width: 760 + 36 = 796, four
        // pixels short of the edge.
        m_window->resize(800, 600);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    // Resetting is harmless when the test has already destroyed the window itself.
    void cleanup() { m_window.reset(); }

    void keywordContextMenu_data()
    {
        // The first two columns are the user's rights and go to the entry builder as arguments;
        // the others fill the request. The expected text is in the notation of shape().
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<bool>("canDelete");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("multiRegion");
        QTest::addColumn<bool>("withRegion");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("pinnedInRegion");
        QTest::addColumn<bool>("canRemove");
        QTest::addColumn<bool>("showStats");
        QTest::addColumn<QString>("expected");
        QTest::newRow("owner, one row, one country") << true << true << 1 << false << true << false << false << true << true
                                                     << "pin - stats - remove";
        // With several countries and a region set, a second pin entry appears, here
        // "unpin_country" because pinnedInRegion is true. "remove_all" joins "remove" when
        // multiRegion is set.
        QTest::newRow("owner, one row, several countries, filtered")
            << true << true << 1 << true << true << false << true << true << true
            << "pin unpin_country - stats - remove remove_all";
        QTest::newRow("all countries shown: no per-country pin")
            << true << true << 1 << true << false << true << false << true << true << "unpin - stats - remove remove_all";
        // Without the delete right both remove entries go, and so does the divider before them;
        // the next row gets the same effect from canRemove being false.
        QTest::newRow("member cannot remove") << true << false << 1 << true << true << false << false << true << true
                                              << "pin pin_country - stats";
        QTest::newRow("table without removal") << true << true << 1 << false << false << false << false << false << true
                                               << "pin - stats";
        // Stats needs no right, only showStats. The divider stays in the list even with no pin
        // entry ahead of it, so the text begins with "-".
        QTest::newRow("viewer, one row") << false << false << 1 << true << true << false << false << true << true
                                         << "- stats";
        QTest::newRow("viewer, several rows: no menu") << false << false << 3 << true << true << false << false << true
                                                       << false << "";
        // Compare with the filtered single row above: multiRegion, region and pinnedInRegion are
        // all true here too, yet twelve selected rows get no per-country pin.
        QTest::newRow("owner, several rows") << true << true << 12 << true << true << true << true << true << false
                                             << "unpin - remove remove_all";
        QTest::newRow("owner, several rows, one country") << true << true << 2 << false << false << false << false << true
                                                          << false << "pin - remove";
        QTest::newRow("viewer with delete right only (never happens) still no pin")
            << false << true << 1 << false << false << false << false << true << false << "- remove";
    }
    void keywordContextMenu()
    {
        QFETCH(bool, canEdit);
        QFETCH(bool, canDelete);
        QFETCH(int, count);
        QFETCH(bool, multiRegion);
        QFETCH(bool, withRegion);
        QFETCH(bool, pinned);
        QFETCH(bool, pinnedInRegion);
        QFETCH(bool, canRemove);
        QFETCH(bool, showStats);
        QFETCH(QString, expected);
        KeywordContextMenuRequest request;
        request.multiRegion = multiRegion;
        request.pinned = pinned;
        request.pinnedInRegion = pinnedInRegion;
        // "de" stands for a table filtered to one country; nullopt means that all countries are
        // shown.
        request.region = withRegion ? std::optional<QString>("de") : std::nullopt;
        request.canRemove = canRemove;
        request.showStats = showStats;
        request.selectedCount = count;
        QCOMPARE(shape(keywordContextMenuEntries(request, canEdit, canDelete)), expected);
    }

    void severalRowsWriteTheCount()
    {
        // With twelve rows selected, labels have to carry the number instead of the raw {count}
        // placeholder. The size of 3 corresponds to "pin - remove", so the loop cannot pass merely
        // because the list was empty.
        KeywordContextMenuRequest request;
        request.selectedCount = 12;
        request.canRemove = true;
        const QList<ThemedMenuEntry> entries = keywordContextMenuEntries(request, true, true);
        for (const ThemedMenuEntry &e : entries)
            QVERIFY2(!e.label.contains("{count}"), qPrintable(e.label));
        QCOMPARE(entries.size(), 3);
    }

    void emptyMenuReturnsNothingAtOnce()
    {
        // The override supplies both rights and lasts until the end of the test. canRemove is set
        // below, so it is the missing rights that leave the menu without entries.
        KitEnvironmentOverride env({.canEdit = [] { return false; }, .canDelete = [] { return false; }});
        KeywordContextMenuRequest request;
        request.selectedCount = 4;
        request.canRemove = true;
        auto task = showKeywordContextMenu(m_window.get(), request);
        // The task must be finished before the event loop turns, and no layer may have been
        // pushed, or the window would be covered by an empty menu.
        QVERIFY(task.isReady());
        QVERIFY(OverlayHost::of(m_window.get())->layers().isEmpty());
        QCOMPARE(testkit::await(std::move(task)), std::nullopt);
        // Dividers alone are no menu either.
        auto dividers = showThemedPopupMenuAt(m_window.get(), QPoint(10, 10), {themedMenuDivider()});
        QVERIFY(dividers.isReady());
        QCOMPARE(testkit::await(std::move(dividers)), std::nullopt);
    }

    void rightsAreReadWhenTheMenuOpens()
    {
        // The lambda captures this variable by reference and it turns true only after the override
        // is installed. Rights cached at installation would give "- stats" instead of "pin -
        // stats".
        bool canEdit = false;
        KitEnvironmentOverride env({.canEdit = [&] { return canEdit; }, .canDelete = [] { return false; }});
        KeywordContextMenuRequest request;
        request.position = QPoint(100, 100);
        request.showStats = true;
        canEdit = true;
        auto task = showKeywordContextMenu(m_window.get(), request);
        ThemedMenuLayer *menu = openMenu(m_window.get());
        QVERIFY(menu);
        QCOMPARE(shape(menu->entries()), QStringLiteral("pin - stats"));
        QCOMPARE(menu->menuRect().topLeft(), QPoint(100, 100));
        // Entry 2 is "stats" here, since the entries are pin, divider, stats.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(2).center());
        QCOMPARE(testkit::await(std::move(task)), std::optional<QString>("stats"));
    }

    void placement_data()
    {
        // The anchor is in window coordinates, and a zero-sized one stands for a point. The
        // expected corner is the left one in both directions, also where the menu is aligned by
        // its right edge.
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<bool>("rtl");
        QTest::addColumn<QPoint>("topLeft");
        // Window 800 x 600, menu 200 x 100, margin 8.
        QTest::newRow("at a point") << QRect(100, 100, 0, 0) << false << QPoint(100, 100);
        // Right to left, the menu's right edge meets the point: 300 - 200 = 100.
        QTest::newRow("at a point, right to left") << QRect(300, 100, 0, 0) << true << QPoint(100, 100);
        QTest::newRow("below an anchor") << QRect(50, 36, 120, 38) << false << QPoint(50, 74);
        // The right edges line up: 500 + 120 = 620, and 620 - 200 = 420. The top is the anchor's
        // lower edge, 36 + 38 = 74.
        QTest::newRow("below an anchor, right to left") << QRect(500, 36, 120, 38) << true << QPoint(420, 74);
        // Starting at 760 the menu would reach 960, so it is pushed back to 800 - 8 - 200 = 592.
        QTest::newRow("near the right edge") << QRect(760, 100, 0, 0) << false << QPoint(592, 100);
        // 40 - 200 = -160 lies outside the window, so the left margin of 8 applies.
        QTest::newRow("near the left edge, right to left") << QRect(40, 100, 0, 0) << true << QPoint(8, 100);
        // Below the point the menu would end at 660, past the limit of 592, so it flips upwards:
        // 560 - 100 = 460. In the next row the flip starts from the anchor's top: 520 - 100 = 420.
        QTest::newRow("near the bottom: above the point") << QRect(100, 560, 0, 0) << false << QPoint(100, 460);
        QTest::newRow("near the bottom: above the anchor") << QRect(100, 520, 80, 60) << false << QPoint(100, 420);
        // A height of 900 fits on neither side. Above the anchor there are 40 - 8 = 32 pixels,
        // below it 600 - 8 - 70 = 522, so the menu stays below at 40 + 30 = 70.
        QTest::newRow("taller than both sides: below, shortened") << QRect(100, 40, 80, 30) << false << QPoint(100, 70);
    }
    void placement()
    {
        QFETCH(QRect, anchor);
        QFETCH(bool, rtl);
        QFETCH(QPoint, topLeft);
        // The height is picked by comparing the row's tag, so renaming that row without changing
        // this string would silently test a height of 100.
        const QSize menu(200, QTest::currentDataTag() == QByteArray("taller than both sides: below, shortened") ? 900 : 100);
        const QRect r = themedMenuRect(anchor, menu, QSize(800, 600), rtl ? Qt::RightToLeft : Qt::LeftToRight);
        QCOMPARE(r.topLeft(), topLeft);
        // For the 900-pixel menu this is the check that it was really shortened, as the corner
        // alone would not show it.
        QVERIFY(QRect(0, 0, 800, 600).contains(r));
    }

    void menuNearTheRightEdgeStaysInside()
    {
        auto *anchor = new QWidget(m_window.get());
        anchor->setGeometry(760, 20, 36, 30);
        anchor->show();
        auto task = showThemedPopupMenuBelow(anchor, threeItems());
        ThemedMenuLayer *menu = openMenu(m_window.get());
        QVERIFY(menu);
        QVERIFY(QRect(QPoint(0, 0), m_window->size()).contains(menu->menuRect()));
        // The anchor ends at 20 + 30 = 50, so 54 means a gap of four pixels between a widget and
        // the menu opened below it.
        QCOMPARE(menu->menuRect().top(), 54);
        QTest::keyClick(menu, Qt::Key_Escape);
        QCOMPARE(testkit::await(std::move(task)), std::nullopt);
    }

    void choosing_data()
    {
        // The action is a small script read by choosing(). An empty result stands for a menu that
        // ended without a choice.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("result");
        QTest::newRow("click an item") << "click 0" << "pin";
        QTest::newRow("click beside") << "beside" << "";
        QTest::newRow("escape") << "escape" << "";
        QTest::newRow("keyboard") << "down enter" << "pin";
        // The first Down selects entry 0; the second passes over the divider and the disabled
        // "remove" and lands on entry 3.
        QTest::newRow("keyboard skips dividers and disabled items") << "down down enter" << "stats";
        QTest::newRow("window resized") << "resize" << "";
        QTest::newRow("window closed") << "close" << "";
    }
    void choosing()
    {
        QFETCH(QString, action);
        QFETCH(QString, result);
        bool clickedBelow = false;
        auto *below = new QWidget(m_window.get());
        // Covers x 600 to 699 and y 400 to 499, so the "beside" click at (650, 450) falls right
        // over this widget while the menu lies on top.
        below->setGeometry(600, 400, 100, 100);
        below->show();
        // Records a press that gets through to the widget below. Returning false leaves the event
        // to its normal handling, so the filter observes without changing the outcome.
        struct Catcher : QObject {
            bool *flag;
            explicit Catcher(bool *f) : flag(f) {}
            bool eventFilter(QObject *, QEvent *e) override
            {
                if (e->type() == QEvent::MouseButtonPress)
                    *flag = true;
                return false;
            }
        } catcher(&clickedBelow);
        below->installEventFilter(&catcher);
        auto task = showThemedPopupMenuAt(m_window.get(), QPoint(50, 50), threeItems());
        ThemedMenuLayer *menu = openMenu(m_window.get());
        QVERIFY(menu);
        if (action == "click 0")
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(0).center());
        else if (action == "beside")
            QTest::mouseClick(menu, Qt::LeftButton, {}, QPoint(650, 450));
        else if (action == "escape")
            QTest::keyClick(menu, Qt::Key_Escape);
        else if (action == "resize")
            m_window->resize(700, 500);
        else if (action == "close")
            m_window.reset();
        else
            for (const QString &key : action.split(' '))
                QTest::keyClick(menu, key == "down" ? Qt::Key_Down : Qt::Key_Return);
        // After "close" the menu has been destroyed with its window, so from here on only the task
        // may be used, not the menu pointer. The task must still finish instead of waiting
        // forever.
        const std::optional<QString> chosen = testkit::await(std::move(task));
        // Both nullopt and an empty string compare equal to an empty expected result.
        QCOMPARE(chosen.value_or(QString()), result);
        QVERIFY(!clickedBelow);
        // The window is gone after "close". Otherwise this polls, because the layer may leave the
        // host a little later than the task delivers its result.
        if (m_window)
            QTRY_VERIFY(OverlayHost::of(m_window.get())->layers().isEmpty());
    }

    void menuTallerThanTheWindowScrolls()
    {
        // Two hundred entries cannot fit into a window 600 pixels high, so the menu has to be cut
        // to the window and scrolled.
        QList<ThemedMenuEntry> entries;
        for (int i = 0; i < 200; ++i)
            entries << themedMenuItem(KitIcon::none, QStringLiteral("Country %1").arg(i), QString::number(i));
        auto task = showThemedPopupMenuAt(m_window.get(), QPoint(50, 50), entries);
        ThemedMenuLayer *menu = openMenu(m_window.get());
        QVERIFY(QRect(QPoint(0, 0), m_window->size()).contains(menu->menuRect()));
        QCOMPARE(menu->scrollOffset(), 0);
        // Up from nothing goes to the last entry, which scrolls into view.
        QTest::keyClick(menu, Qt::Key_Up);
        QVERIFY(menu->scrollOffset() > 0);
        QVERIFY(menu->menuRect().contains(menu->entryRect(199)));
        // entryRect() has to take the scroll offset into account, or this click would miss the
        // last entry.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(199).center());
        QCOMPARE(testkit::await(std::move(task)), std::optional<QString>("199"));
    }

    // A capped menu (the language list) opens with its current, emphasised entry in view, not
    // at its top; one without such an entry opens at the top.
    void cappedMenuOpensAtItsCurrentEntry_data()
    {
        // The index of the emphasised entry. -1 matches none of the indices 0 to 33, which gives a
        // menu without a current entry.
        QTest::addColumn<int>("current");
        QTest::addColumn<bool>("scrolled");
        QTest::newRow("last") << 33 << true;
        QTest::newRow("middle") << 20 << true;
        QTest::newRow("first") << 0 << false;
        QTest::newRow("none") << -1 << false;
    }
    void cappedMenuOpensAtItsCurrentEntry()
    {
        QFETCH(int, current);
        QFETCH(bool, scrolled);
        QList<ThemedMenuEntry> entries;
        for (int i = 0; i < 34; ++i) {
            ThemedMenuEntry e = themedMenuItem(KitIcon::none, QStringLiteral("Language %1").arg(i), QString::number(i));
            e.emphasised = i == current;
            entries << e;
        }
        auto *anchor = new QWidget(m_window.get());
        anchor->setGeometry(40, 20, 200, 30);
        anchor->show();
        // The last argument caps the height at 400, which is less than the window has room for, so
        // it is the cap and not the window edge that forces scrolling.
        auto task = showThemedPopupMenuBelow(anchor, entries, 400);
        ThemedMenuLayer *menu = openMenu(m_window.get());
        QVERIFY(menu);
        QVERIFY(menu->menuRect().height() <= 400);
        QCOMPARE(menu->scrollOffset() > 0, scrolled);
        if (current >= 0)
            QVERIFY(menu->menuRect().contains(menu->entryRect(current)));
        // Ends the menu from code; the task then reports no choice, as it does after Escape.
        menu->dismiss();
        QCOMPARE(testkit::await(std::move(task)), std::nullopt);
    }

    void disabledItemCannotBeChosen()
    {
        auto task = showThemedPopupMenuAt(m_window.get(), QPoint(50, 50), threeItems());
        ThemedMenuLayer *menu = openMenu(m_window.get());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(2).center()); // disabled
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(1).center()); // divider
        // Neither click may choose anything or close the menu, although both lie inside it. The
        // click on entry 3 afterwards shows that it still responds.
        QVERIFY(!menu->isFinished());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->entryRect(3).center());
        QCOMPARE(testkit::await(std::move(task)), std::optional<QString>("stats"));
    }
};

// Supplies the QApplication that widgets need. The moc include below is required because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestThemedMenus)
#include "tst_themed_menus.moc"
