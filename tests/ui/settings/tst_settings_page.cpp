// The settings page: what it shows from an empty store, which key each row stores, the
// refresh-now buttons by role and run kind, worker tuning and its reset, the advanced group's
// chevron, the update row, and the time picker.

#include "resources/widgets/dialogs/time_picker_dialog.h"
#include "resources/widgets/shared/liquid_glass_dropdown.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_toggle.h"
#include "resources/widgets/shared/motion.h"
#include "resources/widgets/shared/settings/help_link.h"
#include "resources/widgets/shared/settings/settings_row.h"
#include "routes/settings/global_settings_route.h"
#include "routes/settings/widgets/reports/reports_settings_section.h"
#include "routes/settings/widgets/app_update_row.h"
#include "routes/settings/widgets/refresh_now_group.h"
#include "services/preferences/filter_preferences_service.h"
#include "services/refresh/auto_refresh_preferences_service.h"
#include "settings_test_kit.h"
#include "support/await.h"
#include "support/in_memory_preference_store.h"
#include "system/theme/current_theme.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

namespace {

// The box of the pixels drawn close to `ink`.
QRect inkBox(const QImage &image, const QColor &ink)
{
    // Starts as a null rectangle, which |= replaces by the first matching pixel. If nothing
    // matches, it stays empty with width 0, and callers can test for that.
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts when it is more than half opaque and its three channel differences
            // add up to less than 90. For an ink of 100,100,100 a pixel of 120,120,120 counts with
            // 60, while 135,135,135 does not with 105. Faint edge pixels are left out this way.
            if (c.alpha() > 128 && qAbs(c.red() - ink.red()) + qAbs(c.green() - ink.green()) + qAbs(c.blue() - ink.blue()) < 90)
                box |= QRect(x, y, 1, 1);
        }
    return box;
}

// The widget's picture laid on mid grey, so that a translucent fill shows the way it tints.
QImage onGrey(QWidget *w)
{
    QImage image(w->size(), QImage::Format_ARGB32);
    // Mid grey leaves room in both directions: on white a light fill would not show, and on black
    // a dark one would not.
    image.fill(QColor(128, 128, 128));
    QPainter p(&image);
    p.drawImage(0, 0, w->grab().toImage());
    return image;
}

// Sends the event straight to the widget, so the real pointer does not matter. sendEvent()
// delivers before it returns and does not take the event over, so the event can live on the stack
// and the caller can grab the new look at once.
void hover(QWidget *w, bool in)
{
    if (in) {
        QEnterEvent event(QPointF(1, 1), w->mapToGlobal(QPointF(1, 1)), w->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(w, &event);
    } else {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(w, &event);
    }
}

} // namespace

// Tests of the whole page build it with page(), on the fresh preference store that init() makes.
// The sources there record instead of act: m_started takes the refreshes asked for and m_planned
// counts the plannings. Clicks and menu choices go through the page's own controls, and settle()
// waits for what follows from them. Other tests drive refreshButtonState, the chevron and the time
// picker without a page.
class TestSettingsPage : public QObject {
    Q_OBJECT
    std::unique_ptr<testkit::ScopedPreferenceStore> m_store;
    QList<std::pair<bool, bool>> m_started; // forceAll, onlyMyApps
    // How often the page asked for the daily update to be planned again.
    int m_planned = 0;

    // Fills in the sources that a test left empty, so a test passes just those it wants to watch
    // or change. The page is shown before it is returned, because the isVisible() checks need a
    // shown window.
    std::unique_ptr<GlobalSettingsRoute> page(GlobalSettingsBloc::Sources sources = {}, MainWindowLink link = {})
    {
        // These two are replaced even in a link given by the test: the page runs here without a
        // theme cubit and without a language bloc.
        link.themeCubit = [] { return nullptr; };
        link.languageBloc = [] { return nullptr; };
        // The two flags are stored in the order in which they arrive, forceAll first, so a test
        // can compare them as a pair.
        if (!sources.startRefresh)
            sources.startRefresh = [this](bool all, bool mine) { m_started.append({all, mine}); };
        if (!sources.scheduleNext)
            sources.scheduleNext = [this] { ++m_planned; };
        if (!sources.getUpdateInfo)
            sources.getUpdateInfo = []() -> QCoro::Task<AppUpdateInfo> { co_return AppUpdateInfo::unsupported(); };
        // A default status makes the page hide its open-at-login row, which
        // emptyStoreShowsTheDefaults relies on.
        if (!sources.getLoginItem)
            sources.getLoginItem = []() -> QCoro::Task<LoginItemStatus> { co_return LoginItemStatus{}; };
        if (!sources.applications)
            sources.applications = [] { return QList<Application>(); };
        auto route = std::make_unique<GlobalSettingsRoute>(link, sources);
        route->resize(900, 700);
        route->show();
        return route;
    }

private slots:
    void initTestCase()
    {
        settings_test::loadEnglish();
        // With motion still, rows and the chevron stand at their end position at once.
        // chevronTurnsOverTime overrides this for itself.
        Motion::setStill(true);
    }
    void init()
    {
        // The order matters: the services are single shared instances, so they are initialized
        // again after the new store is in place. Otherwise they could go on with the values of the
        // previous test.
        m_store = std::make_unique<testkit::ScopedPreferenceStore>();
        testkit::await(AutoRefreshPreferencesService::instance().initialize());
        testkit::await(FilterPreferencesService::instance().initialize());
        m_started.clear();
        m_planned = 0;
    }
    // The page is a local of the test and is already destroyed when its store goes away here.
    void cleanup() { m_store.reset(); }

    void emptyStoreShowsTheDefaults()
    {
        auto route = page();
        QVERIFY(route->toggle("settings_auto_refresh_title")->value());
        QVERIFY(route->row("settings_scheduled_time")->isVisible());
        QCOMPARE(route->timeButton()->text(), QString("11:00"));
        QCOMPARE(route->dropdown("settings_auto_refresh_scope")->label(), QString("All applications"));
        QVERIFY(route->toggle("settings_notify_after_update")->value());
        QVERIFY(route->toggle("settings_rank_alerts")->value());
        QCOMPARE(route->dropdown("settings_rank_alerts_threshold")->label(), QString("Top 10"));
        QCOMPARE(route->dropdown("settings_rank_alerts_keywords")->label(), QString("All keywords"));
        QVERIFY(route->toggle("settings_menu_bar")->value());
        // Of the switches checked here this is the one that starts off, which is why
        // eachSwitchStoresItsKey expects true for it and false for the others.
        QVERIFY(!route->toggle("settings_show_relevance")->value());
        QVERIFY(!route->row("settings_open_at_login")->isVisible()); // the host said it has none
        // The sentence carries the threshold, so its 10 has to agree with the "Top 10" shown
        // above.
        QCOMPARE(route->row("settings_rank_alerts")->subtitle(), QString("Tell me when a keyword enters or leaves the top 10."));
        // The header shows the help link, drawn in the accent colour.
        QVERIFY(route->helpLink()->isVisible());
        // More than 30 pixels of accent colour in width means that a text was drawn, not just a
        // dot or an icon's edge.
        QVERIFY(inkBox(route->helpLink()->grab().toImage(), CurrentTheme::instance().colors().accent).width() > 30);
    }

    // Asked for the reports section, the page scrolls the reports card up under its top after
    // the first frame and clears the request once; asked for nothing, it stays at the top.
    void scrollsToTheReportsWhenAsked_data()
    {
        QTest::addColumn<bool>("asked");
        QTest::newRow("reports asked for") << true;
        QTest::newRow("nothing asked for") << false;
    }
    void scrollsToTheReportsWhenAsked()
    {
        QFETCH(bool, asked);
        int consumed = 0;
        MainWindowLink link;
        // An empty optional tells the page that no section was asked for.
        link.settingsSectionToOpen = [asked] { return asked ? std::optional(SettingsSection::reports) : std::nullopt; };
        link.consumeSettingsSection = [&consumed] { ++consumed; };
        auto route = page({}, link);
        // At this height the page has something to scroll. In a window as tall as its content the
        // bar would stay at 0 and the test could show nothing.
        route->resize(900, 360); // shorter than the page: the reports are out of sight
        QVERIFY(QTest::qWaitForWindowExposed(route.get()));
        QScrollBar *bar = route->scrollArea()->verticalScrollBar();
        if (!asked) {
            // That something does not happen cannot be waited for as a condition, so the page gets
            // 50 ms in which a wrong scroll would show.
            QTest::qWait(50);
            QCOMPARE(bar->value(), 0);
            QCOMPARE(consumed, 0);
            return;
        }
        QVERIFY(settings_test::settle([&] { return consumed == 1; }));
        QVERIFY(route->scrolledToReports());
        QVERIFY(bar->value() > 0);
        // The card's caption stands near the top of the visible part, unless the page ends first.
        QWidget *viewport = route->scrollArea()->viewport();
        // Mapped to the viewport, the card's top is measured from the visible edge: 0 means
        // exactly at the top, and a negative value means scrolled past it.
        const int top = route->reportsSection()->mapTo(viewport, QPoint(0, 0)).y();
        QVERIFY2((top >= 0 && top <= 40) || bar->value() == bar->maximum(), qPrintable(QString::number(top)));
        // Leaves time for a second, unwanted call before the count is checked again.
        QTest::qWait(50);
        QCOMPARE(consumed, 1);
    }

    // `stored` is the value after a single click, the opposite of the default. Just the daily
    // update has to be planned again when it is switched; the other rows expect 0.
    void eachSwitchStoresItsKey_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("planned"); // times the daily update was planned again
        QTest::newRow("daily update") << "settings_auto_refresh_title" << "auto_refresh_enabled" << false << 1;
        QTest::newRow("notify") << "settings_notify_after_update" << "auto_refresh_notify" << false << 0;
        QTest::newRow("rank alerts") << "settings_rank_alerts" << "rank_alerts_enabled" << false << 0;
        QTest::newRow("menu bar") << "settings_menu_bar" << "show_in_menu_bar" << false << 0;
        QTest::newRow("relevance") << "settings_show_relevance" << "show_relevance_column" << true << 0;
    }
    void eachSwitchStoresItsKey()
    {
        QFETCH(QString, row);
        QFETCH(QString, key);
        QFETCH(bool, stored);
        QFETCH(int, planned);
        auto route = page();
        LiquidGlassToggle *control = route->toggle(row);
        QTest::mouseClick(control, Qt::LeftButton);
        QVERIFY(settings_test::settle([&] { return PreferenceStore::instance()->getBool(key) == stored; }));
        // The control is checked after the store, because it shows what was read back and can
        // follow a little later than the write.
        QVERIFY(settings_test::settle([&] { return control->value() == stored; })); // shows the stored value
        QCOMPARE(m_planned, planned);
    }

    void dailyUpdateOffHidesItsRows()
    {
        auto route = page();
        QTest::mouseClick(route->toggle("settings_auto_refresh_title"), Qt::LeftButton);
        // The three rows belong to the same switch, so the first is waited for and the other two
        // must have gone with it.
        QVERIFY(settings_test::settle([&] { return !route->row("settings_scheduled_time")->isVisible(); }));
        QVERIFY(!route->row("settings_auto_refresh_scope")->isVisible());
        QVERIFY(!route->row("settings_notify_after_update")->isVisible());
    }

    // The index counts the menu's entries from 0, so the threshold's entry 3 is the fourth one,
    // "Top 20". None of the rows picks the value that is already shown.
    void choicesStoreTheirValue_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("label");
        QTest::newRow("threshold") << "settings_rank_alerts_threshold" << 3 << "Top 20";
        QTest::newRow("pinned") << "settings_rank_alerts_keywords" << 1 << "Pinned keywords";
        QTest::newRow("scope") << "settings_auto_refresh_scope" << 1 << "My apps only";
    }
    void choicesStoreTheirValue()
    {
        QFETCH(QString, row);
        QFETCH(int, index);
        QFETCH(QString, label);
        auto route = page();
        LiquidGlassDropdown *choice = route->dropdown(row);
        QVERIFY(settings_test::chooseInMenu(choice, index));
        QVERIFY(settings_test::settle([&] { return choice->label() == label; }));
    }

    void thresholdOutsideTheChoicesIsShownUnmarked()
    {
        // Stored through the service before the page is built, since the menu offers no way to
        // pick 7.
        testkit::await(AutoRefreshPreferencesService::instance().setRankAlertThreshold(7));
        auto route = page();
        LiquidGlassDropdown *choice = route->dropdown("settings_rank_alerts_threshold");
        QCOMPARE(choice->label(), QString("Top 7"));
        const QList<ThemedMenuEntry> entries = settings_test::menuOf(choice);
        // The button names the stored 7 as it is, while the menu keeps its five entries. None
        // carries the check mark, because the value matches none of them.
        QCOMPARE(entries.size(), 5);
        QVERIFY(std::none_of(entries.cbegin(), entries.cend(), [](const ThemedMenuEntry &e) { return e.icon == KitIcon::check; }));
    }

    void refreshButtons_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("runAll");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<bool>("mayEdit");
        QTest::addColumn<int>("outdated"); // 0 disabled, 1 run, 2 stop
        QTest::addColumn<int>("all");
        // Read the rows as inputs and the code expected for each button. During an outdated run
        // that button turns into stop (2) and the other is disabled (0); a run-all run is the
        // mirror image. A viewer gets 0 for both, even during a run, so a viewer cannot stop one
        // either. A manual refresh disables both although `running` is false.
        QTest::newRow("idle editor") << false << false << false << true << 1 << 1;
        QTest::newRow("viewer idle") << false << false << false << false << 0 << 0;
        QTest::newRow("viewer during a run") << true << false << false << false << 0 << 0;
        QTest::newRow("outdated run") << true << false << false << true << 2 << 0;
        QTest::newRow("run-all run") << true << true << false << true << 0 << 2;
        QTest::newRow("manual refresh") << false << false << true << true << 0 << 0;
    }
    // The rules live in a plain function of its inputs, so no page or event loop is needed.
    void refreshButtons()
    {
        QFETCH(bool, running);
        QFETCH(bool, runAll);
        QFETCH(bool, manual);
        QFETCH(bool, mayEdit);
        QFETCH(int, outdated);
        QFETCH(int, all);
        RefreshNowInputs in;
        in.running = running;
        in.runAll = runAll;
        in.manualRunning = manual;
        in.mayEdit = mayEdit;
        // Enabled is asked first, so a disabled button gives 0 even if it would show stop.
        auto code = [](RefreshButtonState s) { return !s.enabled ? 0 : s.showsStop ? 2 : 1; };
        QCOMPARE(code(refreshButtonState(RefreshKind::outdated, in)), outdated);
        QCOMPARE(code(refreshButtonState(RefreshKind::all, in)), all);
    }

    void runningScopeWinsOverTheChoice()
    {
        // While a run-all refresh of "myApps" runs the scope shows it, dimmed and inert; the
        // page's own choice comes back when it ends.
        RefreshNowInputs running;
        running.running = true;
        running.runAll = true;
        running.runningMyApps = true;
        GlobalSettingsBloc::Sources sources;
        // Captures the local by reference, so assigning to `running` further down changes what the
        // page gets the next time it asks.
        sources.refreshInputs = [&running] { return running; };
        auto route = page(sources);
        RefreshNowGroup *group = route->refreshNowGroup();
        // The store holds no scope yet, so the page's own choice is all applications; the label
        // comes from the run.
        QCOMPARE(group->scopeButton()->label(), QString("My apps only"));
        QVERIFY(!group->scopeButton()->isEnabled());
        QCOMPARE(group->allButton()->label(), QString("Stop"));
        QVERIFY(!group->outdatedButton()->isEnabledButton());
        // Default inputs mean that nothing runs. The page is not told about the change, so the
        // read event below makes it ask again.
        running = RefreshNowInputs{};
        route->bloc()->add(ReadGlobalSettingsEvent{});
        QVERIFY(settings_test::settle([&] { return group->scopeButton()->label() == "All applications"; }));
        QVERIFY(group->scopeButton()->isEnabled());
        // A run started from the page takes the page's scope.
        QVERIFY(settings_test::chooseInMenu(group->scopeButton(), 1));
        QVERIFY(settings_test::settle([&] { return group->scopeButton()->label() == "My apps only"; }));
        QTest::mouseClick(group->allButton(), Qt::LeftButton);
        QVERIFY(settings_test::settle([&] { return !m_started.isEmpty(); }));
        // The first flag comes from the button that runs everything, the second from the scope
        // picked just before.
        QCOMPARE(m_started.first(), std::make_pair(true, true));
    }

    void tuningLabelsChevronAndReset()
    {
        // Both values differ from the defaults of 4 workers and 8 seconds, so the reset has
        // something to undo. One worker also tries the singular wording.
        testkit::await(AutoRefreshPreferencesService::instance().setWorkerCount(1));
        testkit::await(AutoRefreshPreferencesService::instance().setKeywordPause(32));
        auto route = page();
        AdvancedGroup *group = route->advancedGroup();
        // The group starts closed, with its buttons hidden and the chevron at 0.
        QVERIFY(!group->tuningButton(0)->isVisible());
        QCOMPARE(group->chevron()->angle(), 0.0);
        QTest::mouseClick(group->header(), Qt::LeftButton);
        QVERIFY(settings_test::settle([&] { return group->tuningButton(0)->isVisible(); }));
        QCOMPARE(group->chevron()->angle(), 90.0); // a quarter turn clockwise while open
        QCOMPARE(group->tuningButton(0)->label(), QString("1 worker"));
        QCOMPARE(group->tuningButton(1)->label(), QString("32s"));
        QVERIFY(settings_test::chooseInMenu(group->tuningButton(2), 0));
        QVERIFY(settings_test::settle([&] { return group->tuningButton(2)->label() == "2"; }));
        QTest::mouseClick(group->resetButton(), Qt::LeftButton);
        // One click resets the four values together, so the first label is waited for and the rest
        // are compared directly. The fourth was not changed before and must still show its
        // default.
        QVERIFY(settings_test::settle([&] { return group->tuningButton(0)->label() == "4 workers"; }));
        QCOMPARE(group->tuningButton(1)->label(), QString("8s"));
        QCOMPARE(group->tuningButton(2)->label(), QString("5"));
        QCOMPARE(group->tuningButton(3)->label(), QString("3s"));
        // The labels could be right on their own, so the stored count is read from the service
        // too.
        QCOMPARE(AutoRefreshPreferencesService::instance().getWorkerCount(), 4);
    }

    // Closed, the chevron is drawn pointing to the side (taller than wide); it turns through
    // pictures between the two, and ends pointing down (wider than tall).
    void chevronTurnsOverTime()
    {
        // Lifts the still mode set in initTestCase and makes the turn last 1500 ms, long enough to
        // catch a picture halfway.
        MotionOverride slow({.everyAnimationMs = 1500});
        TurningChevron chevron;
        chevron.show();
        const QColor ink = CurrentTheme::instance().colors().textSecondary;
        const QImage closed = chevron.grab().toImage();
        // The pictures are judged by the shape of the ink alone, so the test does not depend on
        // the exact drawing.
        const QRect side = inkBox(closed, ink);
        QVERIFY(side.height() > side.width());
        chevron.setOpen(true);
        QImage between;
        // Picture and angle are taken in the same pass, so the picture kept at the end belongs to
        // the accepted angle. The bounds of 5 and 85 keep out both resting positions.
        QVERIFY(QTest::qWaitFor([&] {
            between = chevron.grab().toImage();
            return chevron.angle() > 5 && chevron.angle() < 85;
        }));
        QVERIFY(between != closed);
        QTRY_COMPARE(chevron.angle(), 90.0);
        const QImage open = chevron.grab().toImage();
        // Differing from the closed picture is not enough; the halfway picture must differ from
        // the open one too, which rules out a plain jump.
        QVERIFY(open != between);
        const QRect down = inkBox(open, ink);
        QVERIFY(down.width() > down.height());
    }

    void updateRowFollowsTheHost()
    {
        // The button acts only for a host that can check now; after a check the row asks again.
        int asked = 0;
        int checks = 0;
        GlobalSettingsBloc::Sources sources;
        // Counts how often the row asks for its information, and describes a host that supports
        // updates and can check now.
        sources.getUpdateInfo = [&asked]() -> QCoro::Task<AppUpdateInfo> {
            ++asked;
            AppUpdateInfo::Fields f;
            f.version = "2.3.0";
            f.build = "41";
            f.supported = true;
            f.canCheck = true;
            co_return AppUpdateInfo(f);
        };
        sources.checkForUpdates = [&checks]() -> QCoro::Task<bool> {
            ++checks;
            co_return true;
        };
        auto route = page(sources);
        AppUpdateRow *row = route->appUpdateRow();
        // The title joins the version and the build, here 2.3.0 and 41.
        QVERIFY(settings_test::settle([&] { return row->title().contains("2.3.0 (41)"); }));
        QVERIFY(row->checkButton()->isEnabledButton());
        QTest::mouseClick(row->checkButton(), Qt::LeftButton);
        // Two questions are expected: one when the page loads and one after the check has
        // finished.
        QVERIFY(settings_test::settle([&] { return checks == 1 && asked == 2; }));
    }

    void timeChosenInThePickerIsStoredAndPlanned()
    {
        auto route = page();
        QTest::mouseClick(route->timeButton(), Qt::LeftButton);
        TimePickerDialog *picker = nullptr;
        // The picker is looked up under the page's window and `picker` is filled by the condition
        // itself, as it opens after the click.
        QVERIFY(settings_test::settle([&] { return (picker = route->window()->findChild<TimePickerDialog *>()) != nullptr; }));
        picker->hourField()->editor()->setText("07");
        // setText() does not count as finished typing in a line edit, so the field is told to
        // commit what it holds.
        picker->hourField()->commit();
        picker->minuteField()->editor()->setText("05");
        picker->minuteField()->commit();
        picker->done();
        // Both parts keep two digits, so 7 and 5 are shown and stored as 07:05.
        QVERIFY(settings_test::settle([&] { return route->timeButton()->text() == "07:05"; }));
        QCOMPARE(PreferenceStore::instance()->getString("auto_refresh_time"), std::optional<QString>("07:05"));
        // One confirmed time plans the daily update once, although two fields were committed.
        QCOMPARE(m_planned, 1);
    }

    // The maximum is itself a valid value: a step up from 23 gives 0 and a step down from 0 gives
    // 23. The minutes do the same at 59.
    void stepperWrap_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("maximum");
        QTest::addColumn<int>("up");
        QTest::addColumn<int>("down");
        QTest::newRow("hour top") << 23 << 23 << 0 << 22;
        QTest::newRow("hour bottom") << 0 << 23 << 1 << 23;
        QTest::newRow("minute top") << 59 << 59 << 0 << 58;
        QTest::newRow("minute bottom") << 0 << 59 << 1 << 59;
    }
    void stepperWrap()
    {
        QFETCH(int, value);
        QFETCH(int, maximum);
        QFETCH(int, up);
        QFETCH(int, down);
        QCOMPARE(StepperField::wrapUp(value, maximum), up);
        QCOMPARE(StepperField::wrapDown(value, maximum), down);
    }

    void stepperCommit_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enter"); // Enter first, then the focus leaves
        QTest::addColumn<int>("minute");
        QTest::addColumn<QString>("shown");
        // The field starts at minute 5. A valid entry replaces it and is padded to two digits, so
        // 7 becomes 07; the refused ones, 75 above the limit of 59 and an empty text, bring 05
        // back.
        QTest::newRow("7 then focus out") << "7" << false << 7 << "07";
        // Here the entry is committed by Enter and the focus leaves afterwards; the second step
        // must not change the result.
        QTest::newRow("7 with Enter, then focus out") << "7" << true << 7 << "07";
        QTest::newRow("42 with Enter") << "42" << true << 42 << "42";
        QTest::newRow("75 is refused") << "75" << false << 5 << "05";
        QTest::newRow("cleared is refused") << "" << true << 5 << "05";
    }
    void stepperCommit()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enter);
        QFETCH(int, minute);
        QFETCH(QString, shown);
        QWidget window;
        window.resize(400, 300);
        // A second field to move the focus to, so that the minute field loses it as it would for a
        // user.
        auto *other = new QLineEdit(&window);
        TimePickerDialog dialog(TimeOfDay{9, 5}, DialogScope(), &window);
        dialog.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(dialog.hourField()->editor()->text(), QString("09"));
        QLineEdit *edit = dialog.minuteField()->editor();
        edit->setFocus();
        // Selecting first lets one Backspace clear the old "05"; the field takes two digits at
        // most, so the typed ones would find no room otherwise.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, typed);
        if (enter)
            QTest::keyClick(edit, Qt::Key_Return);
        other->setFocus();
        // In the rows without Enter, losing the focus is what commits the text, so the checks wait
        // for it.
        QVERIFY(settings_test::settle([&] { return !edit->hasFocus(); }));
        QCOMPARE(dialog.time().minute, minute);
        QCOMPARE(edit->text(), shown);
    }

    // Each arrow draws its whole chevron in its middle, and a faint fill while hovered.
    void stepperArrowsAreCentredAndFilledOnHover_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<QString>("arrow");
        QTest::newRow("light up") << false << "stepUp";
        QTest::newRow("dark down") << true << "stepDown";
    }
    void stepperArrowsAreCentredAndFilledOnHover()
    {
        QFETCH(bool, dark);
        QFETCH(QString, arrow);
        CurrentTheme::instance().set(
            ThemeData::build(dark ? ThemeData::Brightness::dark : ThemeData::Brightness::light, QColor(0x7B, 0x6F, 0xEE)));
        // The theme is shared by the whole program. The guard puts the light one back even when a
        // failing check returns from the test early.
        auto restore = qScopeGuard([] {
            CurrentTheme::instance().set(ThemeData::build(ThemeData::Brightness::light, QColor(0x7B, 0x6F, 0xEE)));
        });
        TimePickerDialog dialog(TimeOfDay{9, 5}, DialogScope());
        dialog.resize(400, 300);
        // The qualified call runs QWidget's own show(), whatever the dialog class may declare
        // under that name.
        dialog.QWidget::show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The arrows are found by object name, "stepUp" or "stepDown", given by the data row.
        QWidget *button = dialog.hourField()->findChild<QWidget *>(arrow);
        // The numbers below follow from this size: the middle is at 10, 8, and the inner box
        // leaves one pixel free on each side.
        QCOMPARE(button->size(), QSize(20, 16));
        const QColor ink = CurrentTheme::instance().colors().textSecondary;
        const QRect chevron = inkBox(button->grab().toImage(), ink);
        QVERIFY(!chevron.isEmpty());
        QVERIFY2(QRect(1, 1, 18, 14).contains(chevron), "the chevron is cut at the button's edge");
        // QRectF gives the true middle, while QRect rounds: ink from x 6 with a width of 8 has its
        // centre at 10, where QRect would say 9. The 1.5 pixels leave room for soft edges.
        QVERIFY(qAbs(QRectF(chevron).center().x() - 10) <= 1.5);
        QVERIFY(qAbs(QRectF(chevron).center().y() - 8) <= 1.5);
        const QImage rest = onGrey(button);
        hover(button, true);
        const QImage hovered = onGrey(button);
        // A corner of the box beside the chevron shows the fill over what was there before.
        const QColor before = rest.pixelColor(3, 8);
        // The same point in both pictures, left of the chevron and halfway down, so the fill is
        // the one thing that can change it.
        const QColor after = hovered.pixelColor(3, 8);
        QVERIFY(before != after);
        // The fill works against the theme: it lightens a dark one and darkens a light one.
        QVERIFY(dark ? after.lightness() > before.lightness() : after.lightness() < before.lightness());
        hover(button, false);
        // The whole picture must equal the first one, so nothing of the fill may stay behind.
        QCOMPARE(onGrey(button), rest);
    }

    void stepperTakesNoLettersNorAThirdDigit()
    {
        TimePickerDialog dialog(TimeOfDay{1, 2}, DialogScope());
        QLineEdit *edit = dialog.minuteField()->editor();
        edit->clear();
        // The letters a and b are dropped, 1 and 2 are taken, and 3 and 4 find the two places
        // filled, which leaves "12".
        QTest::keyClicks(edit, "a1b234");
        QCOMPARE(edit->text(), QString("12"));
    }
};

QTEST_MAIN(TestSettingsPage)
#include "tst_settings_page.moc"
