// The main window's state machine against the stand-in backend: pages, widths, invitations, the
// team switch (its order, and the busy state cleared on every failure), sign-out, the menu
// commands by rights and the status summary.
#include "main_test_env.h"

#include "routes/home/dashboard_bloc.h"
#include "routes/main/main_bloc.h"
#include "services/platform/mac_platform_service.h"
#include "services/portfolio/application_service.h"
#include "services/portfolio/keyword_service.h"
#include "services/portfolio/live_service.h"
#include "services/portfolio/team_service.h"
#include "services/portfolio/team_tracked_keyword_service.h"
#include "services/refresh/auto_refresh_service.h"
#include "services/server_communication/auth_server_service.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

#include <cmath>

using maintest::Env;
using maintest::settle;

namespace {

// Fills one country, the given sort order and the current time. No id is set here, so a test that
// needs one reads it from bloc->allApplications after loading.
Application newApp(const QString &name, const QString &appId, const QString &category = QStringLiteral("myApps"),
                   int sortOrder = 0)
{
    Application::Fields f;
    f.appId = appId;
    f.appName = name;
    f.countries = {QStringLiteral("us")};
    f.category = category;
    f.sortOrder = sortOrder;
    f.createdAt = Timestamp::now();
    return Application(f);
}

// Records every state kind the machine emits.
struct Kinds {
    // One entry per stateChanged signal, oldest first, repeats kept. The tests rely on this when
    // they check order with first(), last() and mid() and repeats with count().
    QList<MainState::Kind> list;
    explicit Kinds(MainBloc *bloc)
    {
        // The kind is read while the signal is delivered, so a later state change does not alter
        // an entry already recorded. States emitted before this object exists are missed, so it
        // has to be made before the event under test is added.
        QObject::connect(bloc, &BlocBase::stateChanged, bloc, [this, bloc] { list.append(bloc->state().kind); });
    }
};

} // namespace

// Qt Test runs init() and cleanup() around each slot and around each data row, so a row starts
// with its own environment and without the bloc of the row before.
class MainBlocTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Env> env;
    // Owned by the fixture and deleted in cleanup(). It stays null in a test that makes its own
    // machine, which is why cleanup() checks it first.
    MainBloc *bloc = nullptr;

    // Applications and teams a test needs at the start have to be stored before this call. The
    // wait ends as soon as applications are listed; a test without applications never meets that
    // condition and goes on when the 300 ms are over, so the result of settle() is deliberately
    // not checked.
    MainBloc *startBloc(std::chrono::milliseconds inviteDelay = std::chrono::milliseconds(0))
    {
        bloc = new MainBloc();
        // Set before InitialMainEvent is added, so that the start already works with this delay.
        bloc->inviteDelay = inviteDelay;
        bloc->add(InitialMainEvent{});
        settle([&] { return bloc->state().kind == MainState::initial && !bloc->allApplications.isEmpty(); },
               std::chrono::milliseconds(300));
        return bloc;
    }

    // Stores the names in one category with sort orders 1..n and store ids from 101 on. Numbering
    // starts again with each call: after eight "myApps" names, a first "clients" name again gets
    // sort order 1 and id 101.
    void addApps(const QStringList &names, const QString &category = QStringLiteral("myApps"))
    {
        ApplicationService &apps = *AllServices::instance().applicationService;
        int order = 1;
        for (const QString &name : names) {
            // Each add is awaited before the next begins, so the backend receives the applications
            // in the order of the names.
            testkit::await(apps.addToTeam(newApp(name, QString::number(100 + order), category, order)));
            ++order;
        }
        // Loads the stored applications back through the live service, so that they are in place
        // before the test makes its MainBloc.
        testkit::await(AllServices::instance().liveService->loadApplications());
    }

    QStringList shownNames() const
    {
        QStringList list;
        for (const Application &a : bloc->applications()) list << a.appName();
        return list;
    }

private slots:
    void init()
    {
        // Signing in comes before any test body because the tests dereference activeTeamId() and
        // call team services without checking for a signed-in user.
        env = std::make_unique<Env>();
        env->signIn();
    }

    void cleanup()
    {
        // Qt Test also calls this after a failed check has left the test early, so the bloc is
        // released on that path too. It goes before the environment it was working with, and the
        // pointer is cleared so that a following test without a bloc does not delete it again.
        // Some tests close the bloc themselves, so close() can run a second time here.
        if (bloc) {
            bloc->close();
            delete bloc;
            bloc = nullptr;
        }
        env.reset();
    }

    // Which page fills the content area after a sequence of events.
    void pageFlags_data()
    {
        // The steps are words that pageFlags() turns into events, a host command or a direct flag
        // change. The page is "account", "settings", "dashboard", or "detail " followed by the
        // application's name.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QString>("page");
        // With both flags true the account page has to win. The flag is set by hand because the
        // ordinary account event clears the settings flag, as the row "account clears settings"
        // shows.
        QTest::newRow("account over settings") << QStringList{"settings", "account-flag-only"} << "account";
        QTest::newRow("select closes settings") << QStringList{"settings", "select A"} << "detail A";
        QTest::newRow("hiding settings keeps the selection") << QStringList{"select A", "hide-settings"} << "detail A";
        // Selecting A and then opening the settings must drop the selection. The reverse is not
        // symmetrical: hiding the settings, as in the row above, leaves A selected.
        QTest::newRow("settings clears the selection") << QStringList{"select A", "settings"} << "settings";
        QTest::newRow("account clears settings") << QStringList{"settings", "account"} << "account";
        // An id that matches no application gives no selectedApplication(), so the content falls
        // through to the dashboard instead of an empty detail page.
        QTest::newRow("stale id gives the dashboard") << QStringList{"select gone"} << "dashboard";
        QTest::newRow("dashboard command") << QStringList{"select A", "settings", "dashboard"} << "dashboard";
    }

    void pageFlags()
    {
        QFETCH(QStringList, steps);
        QFETCH(QString, page);
        addApps({QStringLiteral("A")});
        startBloc();
        // first() needs a non-empty list, so the application is added before the machine starts.
        const QString idA = bloc->allApplications.first().id();
        for (const QString &step : steps) {
            // The words are compared whole, so "settings" does not also match "hide-settings" or
            // "account" match "account-flag-only". An unknown word changes nothing and the step
            // merely drains.
            if (step == QLatin1String("settings")) bloc->add(ShowGlobalSettingsMainEvent{true, std::nullopt});
            if (step == QLatin1String("hide-settings")) bloc->add(ShowGlobalSettingsMainEvent{false, std::nullopt});
            if (step == QLatin1String("account")) bloc->add(ShowAccountPageMainEvent{true});
            if (step == QLatin1String("select A")) bloc->add(SelectApplicationMainEvent{idA, false});
            if (step == QLatin1String("select gone")) bloc->add(SelectApplicationMainEvent{QStringLiteral("gone"), false});
            // This step goes through the host's command channel rather than straight to the bloc,
            // so the way from a menu command to the page is covered as well.
            if (step == QLatin1String("dashboard")) testkit::await(env->host.sendCommand(QStringLiteral("dashboard")));
            if (step == QLatin1String("account-flag-only")) {
                // Events still queued from earlier steps are handled first; otherwise one of them
                // could overwrite the flag set on the next line.
                maintest::drain();
                bloc->showAccountPage = true; // both flags set, as a late event could leave them
            }
            // Lets the machine handle one step before the next is sent, because the rows are about
            // the effect of the order.
            maintest::drain(std::chrono::milliseconds(20));
        }
        maintest::drain();
        QString shown = QStringLiteral("dashboard");
        // The order of these tests is the rule being checked: account before settings, settings
        // before the detail page, and the dashboard when none of them applies.
        if (bloc->showAccountPage) shown = QStringLiteral("account");
        else if (bloc->showGlobalSettings) shown = QStringLiteral("settings");
        else if (bloc->selectedApplication()) shown = QStringLiteral("detail ") + bloc->selectedApplication()->appName();
        QCOMPARE(shown, page);
    }

    void widthsAreClamped_data()
    {
        QTest::addColumn<bool>("sidebar");
        QTest::addColumn<double>("asked");
        QTest::addColumn<double>("width");
        // The sidebar accepts 150 to 350 and the worker panel 200 to 350. So 90 becomes 150, 400
        // becomes 350, 230 passes unchanged, and 120 for the panel becomes 200, not the sidebar's
        // 150.
        QTest::newRow("sidebar 90") << true << 90.0 << 150.0;
        QTest::newRow("sidebar 400") << true << 400.0 << 350.0;
        QTest::newRow("sidebar 230") << true << 230.0 << 230.0;
        QTest::newRow("panel 120") << false << 120.0 << 200.0;
        QTest::newRow("panel 999") << false << 999.0 << 350.0;
    }

    void widthsAreClamped()
    {
        QFETCH(bool, sidebar);
        QFETCH(double, asked);
        QFETCH(double, width);
        startBloc();
        if (sidebar) {
            bloc->add(ResizeSidebarMainEvent{asked});
            // Comparing doubles exactly works here because the expected widths are whole numbers
            // that a double holds without rounding.
            QVERIFY(settle([&] { return bloc->sidebarWidth == width; }));
        } else {
            bloc->add(ResizeWorkerPanelMainEvent{asked});
            QVERIFY(settle([&] { return bloc->workerPanelWidth == width; }));
            // The width after clamping is what gets stored: 120 asked for the panel leaves 200 in
            // the preference, not 120.
            QVERIFY(settle([&] { return env->prefs->getDouble(QStringLiteral("worker_panel_width")) == width; }));
        }
    }

    // The stored worker-panel width is used as stored, unless it is no usable width at all.
    void workerPanelWidthFromPreference_data()
    {
        // The stored value is a string so that one column can also express "nothing stored" and
        // "nan". The fallback width is 210.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<double>("width");
        QTest::newRow("missing") << QString() << 210.0;
        // 180 and 400 lie outside the 200 to 350 that a resize allows, yet both are taken over
        // unchanged: the limits apply to resizing, not to reading the preference.
        QTest::newRow("180 as stored") << "180" << 180.0;
        QTest::newRow("400 as stored") << "400" << 400.0;
        QTest::newRow("nan") << "nan" << 210.0;
        QTest::newRow("negative") << "-40" << 210.0;
    }

    void workerPanelWidthFromPreference()
    {
        QFETCH(QString, stored);
        QFETCH(double, width);
        if (!stored.isEmpty()) {
            env->prefs->setDouble(QStringLiteral("worker_panel_width"), stored == QLatin1String("nan") ? std::nan("") : stored.toDouble());
        }
        // No event is added and nothing is drained, so the width must already be right when the
        // constructor returns. The preference therefore has to be written before this line.
        MainBloc fresh;
        QCOMPARE(fresh.workerPanelWidth, width);
        fresh.close();
    }

    void pendingInvitesAfterTheDelay_data()
    {
        QTest::addColumn<int>("invites");
        QTest::addColumn<bool>("failing");
        QTest::newRow("three") << 3 << false;
        QTest::newRow("none") << 0 << false;
        // Two invitations do exist in this row, so an empty list at the end comes from the failed
        // request and not from a lack of data.
        QTest::newRow("server error") << 2 << true;
    }

    void pendingInvitesAfterTheDelay()
    {
        QFETCH(int, invites);
        QFETCH(bool, failing);
        // Each round acts as a different user, who creates a team and invites the signed-in test
        // user to it. The invitations thus come from separate teams.
        for (int i = 0; i < invites; ++i) {
            const QString uid = QStringLiteral("owner-%1").arg(i);
            const QString mail = uid + QStringLiteral("@example.com");
            env->call("POST", QStringLiteral("/auth/sync"), Json(), uid, mail);
            const Json team = env->call("POST", QStringLiteral("/teams"), Json{{"name", "Team " + std::to_string(i)}}, uid, mail);
            // The team id is accepted as a JSON string or as a number, since the routes below need
            // it as text in either case.
            const QString teamId = QString::fromStdString(team["id"].is_string() ? team["id"].get<std::string>()
                                                                                   : std::to_string(team["id"].get<long long>()));
            env->call("POST", QStringLiteral("/teams/%1/invite").arg(teamId),
                      Json{{"email", Env::kEmail}, {"role", "viewer"}}, uid, mail, teamId);
        }
        // Set after the invitations have been created and before the machine starts, so it affects
        // the bloc's own request.
        if (failing) env->failing << QStringLiteral("GET /auth/invites");
        // startBloc() is not used here: it adds the first event before a recorder could be
        // connected, and this test needs the states from the very beginning.
        bloc = new MainBloc();
        bloc->inviteDelay = std::chrono::milliseconds(300);
        Kinds kinds(bloc);
        QElapsedTimer clock;
        clock.start();
        bloc->add(InitialMainEvent{});
        // In the rows that expect no notice this wait runs its full 1500 ms. That is well past the
        // 300 ms delay, so an unwanted notice would have had time to appear.
        settle([&] { return kinds.list.contains(MainState::pendingInvites); }, std::chrono::milliseconds(1500));
        const qint64 after = clock.elapsed();
        // Leaves room for a second notice, which the count of exactly one below would catch.
        maintest::drain(std::chrono::milliseconds(100));
        const bool expected = invites > 0 && !failing;
        QCOMPARE(kinds.list.count(MainState::pendingInvites), expected ? 1 : 0);
        QCOMPARE(bloc->pendingInvites.size(), expected ? qsizetype(invites) : 0);
        // The clock starts just before the first event, so a shorter time means the delay was not
        // kept. The check makes sense only where a notice came, since otherwise the time is simply
        // that of the wait.
        if (expected) QVERIFY2(after >= 300, "invitations asked before the delay");
        QCOMPARE(kinds.list.last(), expected ? MainState::pendingInvites : MainState::initial);
    }

    // An invitation answered elsewhere (the account page, the invitations dialog) leaves the one
    // list every view shows when it is loaded again; no second notice is raised.
    void answeredInvitationsLeaveTheList()
    {
        QStringList ids;
        for (int i = 0; i < 2; ++i) {
            const QString uid = QStringLiteral("inviter-%1").arg(i);
            const QString mail = uid + QStringLiteral("@example.com");
            env->call("POST", QStringLiteral("/auth/sync"), Json(), uid, mail);
            const Json team = env->call("POST", QStringLiteral("/teams"), Json{{"name", "Team " + std::to_string(i)}}, uid, mail);
            const QString teamId = QString::fromStdString(team["id"].get<std::string>());
            env->call("POST", QStringLiteral("/teams/%1/invite").arg(teamId), Json{{"email", Env::kEmail}}, uid, mail, teamId);
        }
        bloc = new MainBloc();
        bloc->inviteDelay = std::chrono::milliseconds(0);
        Kinds kinds(bloc);
        bloc->add(InitialMainEvent{});
        settle([&] { return bloc->pendingInvites.size() == 2; }, std::chrono::milliseconds(1500));
        QCOMPARE(bloc->pendingInvites.size(), qsizetype(2));
        // Accepted directly at the backend as the signed-in user, past the bloc. Its list
        // therefore still holds two entries until it is told to load again.
        env->call("POST", QStringLiteral("/auth/invites/%1/accept").arg(bloc->pendingInvites.first().id()), Json::object(),
                  QString::fromLatin1(Env::kUid), QString::fromLatin1(Env::kEmail));
        // Drops the states of the start, including the first notice, so the comparison below sees
        // only what the reload emits.
        kinds.list.clear();
        bloc->add(LoadPendingInvitesMainEvent{});
        settle([&] { return bloc->pendingInvites.size() == 1; }, std::chrono::milliseconds(1500));
        QCOMPARE(bloc->pendingInvites.size(), qsizetype(1));
        // Exactly one plain initial state: the views get a signal to redraw with the shorter list,
        // but no pendingInvites state that would announce the remaining invitation again.
        QCOMPARE(kinds.list, QList<MainState::Kind>{MainState::initial});
    }

    // The switch reloads the new team's data in its order, under the new team's header, and ends
    // with the busy state cleared.
    void teamSwitchReloadsInOrder()
    {
        // Kept so that the last check can show that the switch really led to a different team.
        const QString first = *AllServices::instance().authService->activeTeamId();
        const Team beta = testkit::await(AllServices::instance().teamService->createTeam(QStringLiteral("Beta")));
        startBloc();
        bloc->add(ShowAccountPageMainEvent{true});
        // The id matches no application, which is enough here because the test looks at
        // selectedApplicationId itself. The account page is shown again afterwards, so the switch
        // starts with both an id and the flag to deal with: it must drop the id and keep the page.
        bloc->add(SelectApplicationMainEvent{QStringLiteral("x"), false});
        bloc->add(ShowAccountPageMainEvent{true});
        maintest::drain();
        Kinds kinds(bloc);
        // Requests made by the start would otherwise be mixed into the order that is checked
        // below.
        env->seen.clear();
        bloc->add(SwitchTeamMainEvent{beta.id()});
        QVERIFY(settle([&] { return kinds.list.contains(MainState::finishLoading); }));
        QCOMPARE(kinds.list.first(), MainState::loading);
        // The two kinds must follow each other directly: finishLoading ends the busy phase and
        // initial is the resting state after it.
        QCOMPARE(kinds.list.mid(kinds.list.indexOf(MainState::finishLoading), 2),
                 (QList<MainState::Kind>{MainState::finishLoading, MainState::initial}));
        QVERIFY(!bloc->isBusy);
        QCOMPARE(bloc->activeTeam()->id(), beta.id());
        QVERIFY(bloc->showAccountPage);
        QVERIFY(!bloc->selectedApplicationId);

        // Collects each wanted piece of a route at its first appearance and ignores repeats. For
        // example, "GET /teams" followed by a route ending in "/applications" gives the list "GET
        // /teams", "/applications", however often either is requested later.
        QStringList order;
        for (const Env::Seen &s : env->seen) {
            for (const char *wanted : {"GET /teams", "/applications", "GET /team-tracked", "/tracked-keywords", "GET /folders",
                                       "GET /app-versions"}) {
                if (s.route.contains(QLatin1String(wanted)) && !order.contains(QLatin1String(wanted))) {
                    order << QLatin1String(wanted);
                }
            }
            if (s.route.startsWith(QLatin1String("GET /folders"))) {
                // The folder request must already carry the new team's id. With the old id it
                // would fetch the previous team's folders into the new team.
                QCOMPARE(s.teamId, beta.id());
            }
        }
        QCOMPARE(order.first(), QStringLiteral("GET /teams"));
        // Applications come before folders and folders before versions. Only this relative order
        // is fixed; other requests may lie between them.
        QVERIFY(order.indexOf(QStringLiteral("/applications")) < order.indexOf(QStringLiteral("GET /folders")));
        QVERIFY(order.indexOf(QStringLiteral("GET /folders")) < order.indexOf(QStringLiteral("GET /app-versions")));
        QVERIFY(first != beta.id());
    }

    // A failing step never leaves the window busy, and a partial switch does not mix the
    // previous team's data with the new team: it returns to the previous team and says so.
    void teamSwitchFailures_data()
    {
        // Several failing routes are joined with "|". The second column tells whether the switch
        // is undone.
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("staysOnPrevious");
        // A failing team list alone does not stop the switch: it ends on Beta without an error.
        // Failing folders or versions lead back to the first team.
        QTest::newRow("teams list") << "GET /teams" << false;
        QTest::newRow("folders") << "GET /folders" << true;
        QTest::newRow("versions") << "GET /app-versions" << true;
        QTest::newRow("folders and versions") << "GET /folders|GET /app-versions" << true;
    }

    void teamSwitchFailures()
    {
        QFETCH(QString, failing);
        QFETCH(bool, staysOnPrevious);
        // Belongs to the first team, while Beta has no applications. The size of allApplications
        // at the end thus tells whose data is held: 1 for the previous team, 0 for Beta.
        addApps({QStringLiteral("Alpha app")});
        const QString first = *AllServices::instance().authService->activeTeamId();
        const Team beta = testkit::await(AllServices::instance().teamService->createTeam(QStringLiteral("Beta")));
        startBloc();
        Kinds kinds(bloc);
        QSignalSpy errors(bloc, &MainBloc::errorRaised);
        // Failures begin after the start, so the machine first holds a complete set of the first
        // team's data to return to.
        for (const QString &route : failing.split(QLatin1Char('|'))) env->failing << route;
        bloc->add(SwitchTeamMainEvent{beta.id()});
        QVERIFY(settle([&] { return kinds.list.contains(MainState::finishLoading); }));
        QCOMPARE(kinds.list.last(), MainState::initial);
        QVERIFY(!bloc->isBusy);
        QCOMPARE(*AllServices::instance().authService->activeTeamId(), staysOnPrevious ? first : beta.id());
        // One message per failed switch: the row in which folders and versions both fail still
        // expects a single error.
        QCOMPARE(errors.count(), staysOnPrevious ? 1 : 0);
        QCOMPARE(bloc->allApplications.size(), staysOnPrevious ? 1 : 0);
    }

    void teamSwitchToAnUnsavableTeamEndsBusy()
    {
        startBloc();
        Kinds kinds(bloc);
        QSignalSpy errors(bloc, &MainBloc::errorRaised);
        // From here on writing a preference fails, so the switch meets an error on the local side
        // instead of one from the backend. The busy state has to end all the same.
        env->prefs->failWrites = true;
        bloc->add(SwitchTeamMainEvent{QStringLiteral("t-other")});
        QVERIFY(settle([&] { return kinds.list.contains(MainState::finishLoading); }));
        // Writing is allowed again before the checks, so that a failed check cannot leave the
        // switch on for cleanup().
        env->prefs->failWrites = false;
        QVERIFY(!bloc->isBusy);
        QCOMPARE(kinds.list.last(), MainState::initial);
    }

    void logout_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("signs out") << false;
        QTest::newRow("sign-out fails") << true;
    }

    void logout()
    {
        QFETCH(bool, fails);
        startBloc();
        Kinds kinds(bloc);
        QSignalSpy errors(bloc, &MainBloc::errorRaised);
        // Makes the next signOut call fail, which has to be arranged before the event is added.
        if (fails) env->firebase.failNext(QStringLiteral("signOut"), std::make_exception_ptr(std::runtime_error("offline")));
        bloc->add(LogoutMainEvent{});
        // Success shows up as a state and failure as an error signal, so the wait accepts
        // whichever comes first. The drain that follows gives the other one time to appear, and
        // the checks then demand that a failed sign-out does not lead to the login page.
        QVERIFY(settle([&] { return !kinds.list.isEmpty() || errors.count() > 0; }));
        maintest::drain();
        QCOMPARE(kinds.list.contains(MainState::navigateToLogin), !fails);
        QCOMPARE(errors.count(), fails ? 1 : 0);
    }

    void accountDeletedGoesToLoginEvenWhenTheLocalPartFails()
    {
        startBloc();
        Kinds kinds(bloc);
        // With an account already deleted there is nothing to go back to, so unlike a failed
        // sign-out this failure must not keep the user in the window.
        env->prefs->failWrites = true;
        bloc->add(AccountDeletedMainEvent{});
        QVERIFY(settle([&] { return kinds.list.contains(MainState::navigateToLogin); }));
        env->prefs->failWrites = false;
        QCOMPARE(kinds.list.first(), MainState::loading);
    }

    // Seven commands for a viewer, eleven with the editing right; the set follows a switch.
    void commandsFollowTheRights()
    {
        // A second user owns the team and invites the test user as a viewer. The test user thus
        // has two teams with different rights to switch between.
        const QString uid = QStringLiteral("owner-x");
        const QString mail = QStringLiteral("owner-x@example.com");
        env->call("POST", QStringLiteral("/auth/sync"), Json(), uid, mail);
        const Json team = env->call("POST", QStringLiteral("/teams"), Json{{"name", "Viewed"}}, uid, mail);
        const QString viewed = QString::fromStdString(team["id"].is_string() ? team["id"].get<std::string>()
                                                                             : std::to_string(team["id"].get<long long>()));
        env->call("POST", QStringLiteral("/teams/%1/invite").arg(viewed), Json{{"email", Env::kEmail}, {"role", "viewer"}},
                  uid, mail, viewed);
        const QList<PendingInvite> invites = testkit::await(AllServices::instance().authServerService->getPendingInvites());
        QCOMPARE(invites.size(), 1);
        const QString inviteId = invites.front().id();
        testkit::await(AllServices::instance().authServerService->acceptInvite(inviteId));
        // Read after the acceptance and just before the start, so it is the team the machine
        // begins with and later returns to.
        const QString own = *AllServices::instance().authService->activeTeamId();
        startBloc();
        MacPlatformService &platform = *AllServices::instance().macPlatformService;
        QCOMPARE(platform.enabledCommands().size(), 11);

        bloc->add(SwitchTeamMainEvent{viewed});
        // Both conditions are needed: isBusy is also false before the switch begins, and the team
        // can already be the new one while the switch is still loading.
        QVERIFY(settle([&] { return bloc->activeTeam() && bloc->activeTeam()->id() == viewed && !bloc->isBusy; }));
        // Compares the commands themselves and not just their number, so seven wrong ones would
        // not pass.
        QCOMPARE(platform.enabledCommands(), MainBloc::commandSet(false));
        QCOMPARE(platform.enabledCommands().size(), 7);

        bloc->add(SwitchTeamMainEvent{own});
        QVERIFY(settle([&] { return bloc->activeTeam()->id() == own && !bloc->isBusy; }));
        QCOMPARE(platform.enabledCommands().size(), 11);

        bloc->close();
        // Once the machine is closed nothing would answer the menu, so its commands have to be
        // withdrawn.
        QVERIFY(settle([&] { return platform.enabledCommands().isEmpty(); }));
    }

    // "refresh" belongs to the detail screen while an application is shown; "refreshOutdated"
    // always starts the automatic refresh.
    void refreshCommands_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("starts");
        QTest::newRow("refresh, nothing selected") << "refresh" << false << true;
        // With an application shown, the main window leaves "refresh" alone, so no rank request
        // may follow. The next row sends "refreshOutdated" in the same situation and does expect
        // one.
        QTest::newRow("refresh, application selected") << "refresh" << true << false;
        QTest::newRow("refreshOutdated, application selected") << "refreshOutdated" << true << true;
    }

    void refreshCommands()
    {
        QFETCH(QString, command);
        QFETCH(bool, selected);
        QFETCH(bool, starts);
        addApps({QStringLiteral("A")});
        startBloc();
        const QString id = bloc->allApplications.first().id();
        if (selected) bloc->add(SelectApplicationMainEvent{id, false});
        maintest::drain();
        // The status summary loads the application's ranks once the dashboard's figures are in:
        // only the requests the command sends are counted.
        QVERIFY(settle([&] {
            // Both halves are needed: no request is out before the rank load begins either, and
            // the ranks can be in while other requests are still running.
            return AllServices::instance().keywordService->isApplicationLoaded(id) && maintest::Env::requestsOut() == 0;
        }));
        env->seen.clear();
        testkit::await(env->host.sendCommand(command));
        // A fixed wait, because the row that expects no refresh has no event to wait for.
        maintest::drain(std::chrono::milliseconds(300));
        // The automatic refresh starts by loading the stored ranks page by page.
        const bool loadedRanks = env->routesSeen().filter(QStringLiteral("GET /keyword-ranks")).size() > 0;
        QCOMPARE(loadedRanks, starts);
        // The service is a single shared instance, so a refresh left running would go on into the
        // next row.
        AutoRefreshService::instance().stopAutoRefresh();
    }

    void statusLines_data()
    {
        QTest::addColumn<QList<int>>("ranks");
        QTest::addColumn<QString>("line");
        // Ranks of 0 or below mean "not ranked". From 3, 12 and 0 the line counts one in the top
        // 10 and gives #3 as the best; the 0 is neither counted nor taken as the smallest.
        QTest::newRow("ranked") << QList<int>{3, 12, 0} << "App: 1 in top 10, best #3";
        QTest::newRow("outside top 10") << QList<int>{42} << "App: 0 in top 10, best #42";
        QTest::newRow("not ranked") << QList<int>{0, -1} << "App: not ranked yet";
        QTest::newRow("no ranks") << QList<int>{} << "App: not ranked yet";
    }

    void statusLines()
    {
        QFETCH(QList<int>, ranks);
        QFETCH(QString, line);
        QCOMPARE(MainBloc::statusLine(QStringLiteral("App"), ranks), line);
    }

    void statusTime()
    {
        // Day and month are written without leading zeros, hour and minute with two digits: 5
        // March, 9:07 gives "5.3. 09:07".
        QCOMPARE(MainBloc::statusTime(QDateTime(QDate(2026, 12, 1), QTime(14, 5))), QStringLiteral("1.12. 14:05"));
        QCOMPARE(MainBloc::statusTime(QDateTime(QDate(2026, 3, 5), QTime(9, 7))), QStringLiteral("5.3. 09:07"));
    }

    // Eight "myApps" applications: six lines by sort order, each first waiting for its ranks,
    // which are asked for once, after the dashboard's figures (its requests do not queue behind
    // the six rank loads).
    void statusSummaryOfTheOwnApplications()
    {
        addApps({"A1", "A2", "A3", "A4", "A5", "A6", "A7", "A8"});
        // A client's application in the same team, which must not take one of the lines.
        addApps({"Client"}, QStringLiteral("clients"));
        env->host.clearCalls();
        env->seen.clear();
        startBloc();
        QVERIFY(settle([&] {
            const auto calls = env->host.callsOf(QStringLiteral("setStatusSummary"));
            if (calls.isEmpty()) return false;
            // The summary is sent repeatedly while ranks arrive. A line ending in an ellipsis is
            // still waiting, so the wait ends when the latest summary has no such line left.
            for (const auto &line : calls.last().arguments["lines"]) {
                if (QString::fromStdString(line.get<std::string>()).endsWith(QChar(0x2026))) return false;
            }
            return true;
        }));
        const auto calls = env->host.callsOf(QStringLiteral("setStatusSummary"));
        const QString firstLine = QString::fromStdString(calls.first().arguments["lines"][0].get<std::string>());
        // The first summary must go out before any ranks are known, with the waiting mark in place
        // of a result.
        QCOMPARE(firstLine, QStringLiteral("A1: \u2026"));
        const channel::Value last = calls.last().arguments;
        QCOMPARE(last["lines"].size(), std::size_t(6));
        // Index 5 is the sixth and last line. Finding A6 there shows that the lines follow the
        // sort order and that A7 and A8 are cut off.
        QCOMPARE(QString::fromStdString(last["lines"][5].get<std::string>()), QStringLiteral("A6: not ranked yet"));
        QVERIFY(!last.contains("footer"));
        const QStringList routes = env->routesSeen();
        QCOMPARE(routes.filter(QStringLiteral("GET /keyword-ranks")).size(), 6);
        const qsizetype changes = routes.indexOf(QRegularExpression(QStringLiteral("^GET /dashboard-stats/changes")));
        const qsizetype firstRanks = routes.indexOf(QRegularExpression(QStringLiteral("^GET /keyword-ranks")));
        // A request that was never made has index -1, which would count as "before" the ranks, so
        // its presence is checked as well.
        QVERIFY2(changes >= 0 && changes < firstRanks, qPrintable(routes.join(QLatin1Char(' '))));
        bloc->add(RefreshMainEvent{});
        maintest::drain(std::chrono::milliseconds(200));
        // The record was not cleared, so the count is still the total since the start. A refresh
        // that asked for ranks again would raise it above six.
        QCOMPARE(env->routesSeen().filter(QStringLiteral("GET /keyword-ranks")).size(), 6);
    }

    void statusSummaryWithoutOwnApplications()
    {
        addApps({"Client"}, QStringLiteral("clients"));
        env->host.clearCalls();
        startBloc();
        QVERIFY(settle([&] { return !env->host.callsOf(QStringLiteral("setStatusSummary")).isEmpty(); }));
        const channel::Value last = env->host.callsOf(QStringLiteral("setStatusSummary")).last().arguments;
        // The client's application gets no line of its own; a single hint takes the place of the
        // list.
        QCOMPARE(last["lines"].size(), std::size_t(1));
        QCOMPARE(QString::fromStdString(last["lines"][0].get<std::string>()), QStringLiteral("Add your app to see its ranks here"));
        QVERIFY(!last.contains("footer"));
    }

    // Closing ends the dashboard machine too, and later commands do nothing.
    void closedMachineIgnoresCommands()
    {
        startBloc();
        // Fetched before closing and read afterwards, so close() must end the dashboard machine
        // without deleting it.
        DashboardBloc *dashboard = bloc->dashboardBloc();
        bloc->close();
        QVERIFY(dashboard->isClosed());
        // Made after closing, so states emitted by the closing itself are not recorded and an
        // empty list refers to the command alone.
        Kinds kinds(bloc);
        testkit::await(env->host.sendCommand(QStringLiteral("toggleSidebar")));
        maintest::drain();
        QVERIFY(kinds.list.isEmpty());
    }
};

// The test class is declared in this source file, so the code moc generates for it has to be
// included after the class.
QTEST_MAIN(MainBlocTest)
#include "tst_main_bloc.moc"
