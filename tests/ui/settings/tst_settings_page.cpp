// The settings page: what it shows from an empty store, which key each row stores, the
// refresh-now buttons by role and run kind, worker tuning and its reset, and the time picker.

#include "resources/widgets/dialogs/time_picker_dialog.h"
#include "routes/settings/global_settings_route.h"
#include "routes/settings/widgets/refresh_now_group.h"
#include "services/preferences/filter_preferences_service.h"
#include "services/refresh/auto_refresh_preferences_service.h"
#include "settings_test_kit.h"
#include "support/await.h"
#include "support/in_memory_preference_store.h"

#include <QLineEdit>
#include <QTest>

using namespace settings_ui;

class TestSettingsPage : public QObject {
    Q_OBJECT
    std::unique_ptr<testkit::ScopedPreferenceStore> m_store;

    std::unique_ptr<GlobalSettingsRoute> page()
    {
        MainWindowLink link;
        link.themeCubit = [] { return nullptr; };
        link.languageBloc = [] { return nullptr; };
        auto route = std::make_unique<GlobalSettingsRoute>(link);
        route->resize(900, 700);
        route->show();
        return route;
    }
    static SwitchButton *switchOf(GlobalSettingsRoute &route, const QString &key)
    {
        return qobject_cast<SwitchButton *>(route.row(key)->trailing());
    }

private slots:
    void initTestCase() { settings_test::loadEnglish(); }
    void init()
    {
        m_store = std::make_unique<testkit::ScopedPreferenceStore>();
        testkit::await(AutoRefreshPreferencesService::instance().initialize());
        testkit::await(FilterPreferencesService::instance().initialize());
    }
    void cleanup() { m_store.reset(); }

    void emptyStoreShowsTheDefaults()
    {
        auto route = page();
        QVERIFY(switchOf(*route, "settings_auto_refresh_title")->isChecked());
        QVERIFY(route->row("settings_scheduled_time")->isVisible());
        QCOMPARE(route->row("settings_scheduled_time")->findChild<TextButton *>()->label().left(5), QString("11:00"));
        QCOMPARE(qobject_cast<ChoiceButton *>(route->row("settings_auto_refresh_scope")->trailing())->label(), QString("All applications"));
        QVERIFY(switchOf(*route, "settings_notify_after_update")->isChecked());
        QVERIFY(switchOf(*route, "settings_rank_alerts")->isChecked());
        QCOMPARE(qobject_cast<ChoiceButton *>(route->row("settings_rank_alerts_threshold")->trailing())->label(), QString("Top 10"));
        QCOMPARE(qobject_cast<ChoiceButton *>(route->row("settings_rank_alerts_keywords")->trailing())->label(), QString("All keywords"));
        QVERIFY(switchOf(*route, "settings_menu_bar")->isChecked());
        QVERIFY(!switchOf(*route, "settings_show_relevance")->isChecked());
        QVERIFY(!route->row("settings_open_at_login")->isVisible()); // no host answer
        QCOMPARE(route->row("settings_rank_alerts")->subtitleLabel()->text(),
                 QString("Tell me when a keyword enters or leaves the top 10."));
    }

    void eachSwitchStoresItsKey_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("stored");
        QTest::newRow("daily update") << "settings_auto_refresh_title" << "auto_refresh_enabled" << false;
        QTest::newRow("notify") << "settings_notify_after_update" << "auto_refresh_notify" << false;
        QTest::newRow("rank alerts") << "settings_rank_alerts" << "rank_alerts_enabled" << false;
        QTest::newRow("menu bar") << "settings_menu_bar" << "show_in_menu_bar" << false;
        QTest::newRow("relevance") << "settings_show_relevance" << "show_relevance_column" << true;
    }
    void eachSwitchStoresItsKey()
    {
        QFETCH(QString, row);
        QFETCH(QString, key);
        QFETCH(bool, stored);
        auto route = page();
        SwitchButton *control = switchOf(*route, row);
        control->click();
        QVERIFY(settings_test::settle([&] { return PreferenceStore::instance()->getBool(key) == stored; }));
        QVERIFY(settings_test::settle([&] { return control->isChecked() == stored; })); // shows the stored value
    }

    void dailyUpdateOffHidesItsRows()
    {
        auto route = page();
        switchOf(*route, "settings_auto_refresh_title")->click();
        QVERIFY(settings_test::settle([&] { return !route->row("settings_scheduled_time")->isVisible(); }));
        QVERIFY(!route->row("settings_auto_refresh_scope")->isVisible());
        QVERIFY(!route->row("settings_notify_after_update")->isVisible());
    }

    void choicesStoreTheirValue_data()
    {
        QTest::addColumn<QString>("row");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("label");
        QTest::newRow("threshold") << "settings_rank_alerts_threshold" << QVariant(20) << "Top 20";
        QTest::newRow("pinned") << "settings_rank_alerts_keywords" << QVariant(true) << "Pinned keywords";
        QTest::newRow("scope") << "settings_auto_refresh_scope" << QVariant(true) << "My apps only";
    }
    void choicesStoreTheirValue()
    {
        QFETCH(QString, row);
        QFETCH(QVariant, value);
        QFETCH(QString, label);
        auto route = page();
        auto *choice = qobject_cast<ChoiceButton *>(route->row(row)->trailing());
        choice->choose(value);
        QVERIFY(settings_test::settle([&] { return choice->label() == label; }));
    }

    void thresholdOutsideTheChoicesIsShownUnmarked()
    {
        testkit::await(AutoRefreshPreferencesService::instance().setRankAlertThreshold(7));
        auto route = page();
        auto *choice = qobject_cast<ChoiceButton *>(route->row("settings_rank_alerts_threshold")->trailing());
        QCOMPARE(choice->label(), QString("Top 7"));
        const auto items = choice->items();
        QVERIFY(std::none_of(items.cbegin(), items.cend(), [&](const auto &i) { return i.first == choice->current() && i.first.toInt() != 7; }));
    }

    void refreshButtons_data()
    {
        QTest::addColumn<bool>("running");
        QTest::addColumn<bool>("runAll");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<bool>("mayEdit");
        QTest::addColumn<int>("outdated"); // 0 disabled, 1 run, 2 stop
        QTest::addColumn<int>("all");
        QTest::newRow("idle editor") << false << false << false << true << 1 << 1;
        QTest::newRow("viewer idle") << false << false << false << false << 0 << 0;
        QTest::newRow("viewer during a run") << true << false << false << false << 0 << 0;
        QTest::newRow("outdated run") << true << false << false << true << 2 << 0;
        QTest::newRow("run-all run") << true << true << false << true << 0 << 2;
        QTest::newRow("manual refresh") << false << false << true << true << 0 << 0;
    }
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
        auto code = [](RefreshButtonState s) { return !s.enabled ? 0 : s.showsStop ? 2 : 1; };
        QCOMPARE(code(refreshButtonState(RefreshKind::outdated, in)), outdated);
        QCOMPARE(code(refreshButtonState(RefreshKind::all, in)), all);
    }

    void runningScopeWinsOverTheChoice()
    {
        RefreshNowInputs in;
        in.chosenMyApps = false;
        in.running = true;
        in.runAll = true;
        in.runningMyApps = true;
        QVERIFY(refreshScopeShown(in));
        in.running = false;
        QVERIFY(!refreshScopeShown(in));
    }

    void tuningLabelsAndReset()
    {
        testkit::await(AutoRefreshPreferencesService::instance().setWorkerCount(1));
        testkit::await(AutoRefreshPreferencesService::instance().setKeywordPause(32));
        AdvancedGroup group;
        QCOMPARE(group.tuningButton(0)->label(), QString("1 worker"));
        QCOMPARE(group.tuningButton(1)->label(), QString("32s"));
        group.tuningButton(2)->choose(2);
        QVERIFY(settings_test::settle([&] { return group.tuningButton(2)->label() == "2"; }));
        group.reset();
        QVERIFY(settings_test::settle([&] { return group.tuningButton(0)->label() == "4 workers"; }));
        QCOMPARE(group.tuningButton(1)->label(), QString("8s"));
        QCOMPARE(group.tuningButton(2)->label(), QString("5"));
        QCOMPARE(group.tuningButton(3)->label(), QString("3s"));
        QCOMPARE(AutoRefreshPreferencesService::instance().getWorkerCount(), 4);
    }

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
        QTest::newRow("7 then focus out") << "7" << false << 7 << "07";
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
        auto *other = new QLineEdit(&window);
        TimePickerDialog dialog(TimeOfDay{9, 5}, DialogScope(), &window);
        dialog.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(dialog.hourField()->editor()->text(), QString("09"));
        QLineEdit *edit = dialog.minuteField()->editor();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, typed);
        if (enter)
            QTest::keyClick(edit, Qt::Key_Return);
        other->setFocus();
        QVERIFY(settings_test::settle([&] { return !edit->hasFocus(); }));
        QCOMPARE(dialog.time().minute, minute);
        QCOMPARE(edit->text(), shown);
    }

    void stepperTakesNoLettersNorAThirdDigit()
    {
        TimePickerDialog dialog(TimeOfDay{1, 2}, DialogScope());
        QLineEdit *edit = dialog.minuteField()->editor();
        edit->clear();
        QTest::keyClicks(edit, "a1b234");
        QCOMPARE(edit->text(), QString("12"));
    }
};

QTEST_MAIN(TestSettingsPage)
#include "tst_settings_page.moc"
