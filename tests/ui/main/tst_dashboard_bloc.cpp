// The dashboard's state machine against the stand-in backend: the order of its states on
// success and on failures, loads that overlap a team switch, the period choice, the report
// count and the checklist's dismissal.
#include "main_test_env.h"
#include "system/language/app_localizations.h"

#include "routes/home/dashboard_bloc.h"
#include "services/auth/auth_service.h"
#include "services/portfolio/application_service.h"
#include "services/portfolio/team_service.h"

#include <QSignalSpy>
#include <QTest>

using maintest::Env;
using maintest::settle;

namespace {

// Records the kind of each state the bloc announces after this object is built. The kind is read
// from the bloc inside the signal, so a run such as loading then initial is kept in order even
// when both pass within one round of events. The connected lambda holds this object's address, so
// a copy would not receive later states.
struct Kinds {
    QList<DashboardState::Kind> list;
    explicit Kinds(DashboardBloc *bloc)
    {
        QObject::connect(bloc, &BlocBase::stateChanged, bloc, [this, bloc] { list.append(bloc->state().kind); });
    }
};

using K = DashboardState::Kind;

} // namespace

// Each test gets a fresh world and a fresh bloc. Tests add events, let the event loop run through
// settle or drain, and then read the bloc's public fields. Nothing has been loaded when a test
// starts, so one that needs figures loads or sets them itself.
class DashboardBlocTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Env> env;
    std::unique_ptr<DashboardBloc> bloc;

private slots:
    // The order matters: Env points the backend address at its own front and empties the
    // preferences' world, signIn starts the registry on that, and only then is the bloc made, with
    // a signed-in user and an active team in place.
    void init()
    {
        env = std::make_unique<Env>();
        env->signIn();
        bloc = std::make_unique<DashboardBloc>();
    }

    // The bloc is closed and destroyed before Env, because Env's destructor runs the event loop
    // again while it waits for open requests, and answers arriving then should find no bloc.
    void cleanup()
    {
        bloc->close();
        maintest::drain();
        bloc.reset();
        env.reset();
    }

    // An empty failing means every route answers. With reload, a full load has finished before the
    // one being measured; keep chooses between holding the figures on screen and showing the
    // placeholder. The states column is the whole expected run, and errors counts errorRaised
    // signals, which are separate from the error state.
    void loadStates_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<bool>("reload");
        QTest::addColumn<bool>("keep");
        QTest::addColumn<QList<K>>("states");
        QTest::addColumn<bool>("changesLoaded");
        QTest::addColumn<int>("errors");
        // The pair finishLoading, initial comes twice, once for the overview and once for the
        // changes; the row where the changes fail has it only once.
        QTest::newRow("both answer") << QString() << false << false
                                     << QList<K>{K::loading, K::finishLoading, K::initial, K::finishLoading, K::initial} << true
                                     << 0;
        // With no figures to fall back on, the failure is a state and raises no signal.
        QTest::newRow("first overview fails") << "GET /dashboard-stats/overview" << false << false
                                              << QList<K>{K::loading, K::error} << false << 0;
        // Failed changes are silent: the overview's figures show, no error is raised, and only
        // changesLoaded staying false tells of it.
        QTest::newRow("changes fail") << "GET /dashboard-stats/changes" << false << false
                                      << QList<K>{K::loading, K::finishLoading, K::initial} << false << 0;
        // A reload that fails keeps the figures and shows them again, in place of a skeleton
        // that would stay up with no word.
        QTest::newRow("reload fails with figures held") << "GET /dashboard-stats/overview" << true << false
                                                        << QList<K>{K::loading, K::initial} << false << 1;
        // The reload after a refresh: no placeholder, the new figures swapped in whole.
        QTest::newRow("figures kept, both answer") << QString() << true << true << QList<K>{K::finishLoading, K::initial}
                                                   << true << 0;
        // changesLoaded was true after the first load, so false here shows that the new overview
        // took the old changes with it.
        QTest::newRow("figures kept, changes fail") << "GET /dashboard-stats/changes" << true << true << QList<K>{K::initial}
                                                    << false << 0;
        // Nothing is replaced, so no state is announced and changesLoaded stays true; the raised
        // error is the only sign.
        QTest::newRow("figures kept, overview fails") << "GET /dashboard-stats/overview" << true << true << QList<K>{}
                                                      << true << 1;
    }

    void loadStates()
    {
        QFETCH(QString, failing);
        QFETCH(bool, reload);
        QFETCH(bool, keep);
        QFETCH(QList<K>, states);
        QFETCH(bool, changesLoaded);
        QFETCH(int, errors);
        // The first load must be over before the recorder is attached and before the route is made
        // to fail, or its states would mix into the list and it would leave no figures to hold.
        if (reload) {
            bloc->add(LoadDashboardEvent{});
            QVERIFY(settle([&] { return bloc->changesLoaded; }));
        }
        Kinds kinds(bloc.get());
        QSignalSpy raised(bloc.get(), &DashboardBloc::errorRaised);
        if (!failing.isEmpty()) env->failing << failing;
        bloc->add(LoadDashboardEvent{keep ? LoadDashboardEvent::Figures::keep : LoadDashboardEvent::Figures::placeholder});
        // Both conditions are needed: the row expecting no states meets the first at once and
        // would otherwise not wait for its error.
        QVERIFY(settle([&] { return kinds.list.size() >= states.size() && raised.count() >= errors; }));
        // Time for states or errors beyond the expected ones to turn up, since the wait above ends
        // as soon as there are enough.
        maintest::drain(std::chrono::milliseconds(150));
        QCOMPARE(kinds.list, states);
        QCOMPARE(bloc->changesLoaded, changesLoaded);
        QCOMPARE(raised.count(), errors);
        if (reload) QVERIFY(bloc->stats.has_value());
        // An error must not be final: once the route answers again, a plain load brings the
        // figures. The message is the translated text, not the "down" in the front's 500 body.
        if (!states.isEmpty() && states.last() == K::error) {
            QCOMPARE(bloc->state().message, AppLocalizations::of().translate(QStringLiteral("error_server")));
            env->failing.clear();
            bloc->add(LoadDashboardEvent{});
            QVERIFY(settle([&] { return bloc->changesLoaded; }));
            QVERIFY(bloc->stats.has_value());
        }
    }

    // A slow answer of the previous team never replaces the new team's figures.
    void aSupersededLoadIsDropped()
    {
        AllServices &services = AllServices::instance();
        const QString first = *services.authService->activeTeamId();
        // Beta stays empty while the application goes to the first team, so the two teams' counts
        // differ and a mix-up would show.
        const Team beta = testkit::await(services.teamService->createTeam(QStringLiteral("Beta")));
        Application::Fields f;
        f.appId = QStringLiteral("42");
        f.appName = QStringLiteral("Only in first");
        f.createdAt = Timestamp::now();
        testkit::await(services.applicationService->addToTeam(Application(f)));

        env->delays[QStringLiteral("GET /dashboard-stats/overview")] = 400;
        bloc->add(LoadDashboardEvent{}); // for the first team, slow
        // The front fixes the answer and its delay when the request arrives. This pause lets the
        // first request get there before the team changes and the delays are cleared.
        maintest::drain(std::chrono::milliseconds(50));
        testkit::await(services.teamService->switchTeam(beta.id()));
        env->delays.clear();
        bloc->add(LoadDashboardEvent{}); // for Beta, fast
        QVERIFY(settle([&] { return bloc->changesLoaded; }));
        // Longer than the 400 ms delay, so the first team's late answer arrives before the figures
        // are checked.
        maintest::drain(std::chrono::milliseconds(600));
        QVERIFY(bloc->stats);
        QCOMPARE(bloc->stats->team().appCount(), 0);
        QVERIFY(first != beta.id());
    }

    // The changes are asked for with the overview, not after its answer.
    void changesAreAskedWithTheOverview()
    {
        env->delays[QStringLiteral("GET /dashboard-stats/overview")] = 400;
        // Drops the requests already recorded, so a match below can only come from this load.
        env->seen.clear();
        bloc->add(LoadDashboardEvent{});
        QVERIFY(settle([&] { return env->routesSeen().contains(QStringLiteral("GET /dashboard-stats/changes")); }));
        // The overview is still held back for 400 ms, so empty stats prove the changes were
        // requested without waiting for it.
        QVERIFY(!bloc->stats);
        QVERIFY(settle([&] { return bloc->changesLoaded; }));
    }

    // A checklist refresh answered while the first load waits keeps the placeholders, and one
    // after a failed load keeps the error: neither shows an empty body.
    void checklistRefreshKeepsTheLoadingAndErrorStates()
    {
        env->delays[QStringLiteral("GET /dashboard-stats/overview")] = 400;
        bloc->add(LoadDashboardEvent{});
        QVERIFY(settle([&] { return bloc->state().kind == K::loading; }));
        bloc->add(RefreshChecklistDashboardEvent{});
        QVERIFY(settle([&] { return bloc->checklistComputed; }));
        // This and the wait above have to fit within the 400 ms hold, as the state is loading only
        // until the overview answers.
        maintest::drain(std::chrono::milliseconds(50));
        QCOMPARE(bloc->state().kind, K::loading);
        QVERIFY(settle([&] { return bloc->changesLoaded; }));

        env->delays.clear();
        env->failing << QStringLiteral("GET /dashboard-stats/overview");
        // A failed reload for the same team would keep its figures, so reaching the error state
        // takes a team with none loaded.
        const Team beta = testkit::await(AllServices::instance().teamService->createTeam(QStringLiteral("Beta")));
        testkit::await(AllServices::instance().teamService->switchTeam(beta.id()));
        bloc->add(LoadDashboardEvent{});
        QVERIFY(settle([&] { return bloc->state().kind == K::error; }));
        bloc->add(RefreshChecklistDashboardEvent{});
        maintest::drain(std::chrono::milliseconds(150));
        QCOMPARE(bloc->state().kind, K::error);
    }

    // A reload for another team that fails does not show the previous team's figures.
    void failedReloadForAnotherTeamShowsTheError()
    {
        AllServices &services = AllServices::instance();
        bloc->add(LoadDashboardEvent{});
        QVERIFY(settle([&] { return bloc->changesLoaded; }));
        const Team beta = testkit::await(services.teamService->createTeam(QStringLiteral("Beta")));
        testkit::await(services.teamService->switchTeam(beta.id()));
        env->failing << QStringLiteral("GET /dashboard-stats/overview");
        bloc->add(LoadDashboardEvent{});
        QVERIFY(settle([&] { return bloc->state().kind == K::error; }));
        // The previous team's figures are dropped, unlike in a failed reload for the same team.
        QVERIFY(!bloc->stats);
    }

    // A period uses the longest set of figures that is not longer than itself: 6 days still reads
    // the 24 hour set, 27 days the 7 day set. The rows sit on both sides of each switch.
    void periodChoosesItsFigures_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("shownDays");
        QTest::newRow("1") << 1 << 1;
        QTest::newRow("6") << 6 << 1;
        QTest::newRow("7") << 7 << 7;
        QTest::newRow("27") << 27 << 7;
        QTest::newRow("28") << 28 << 28;
    }

    void periodChoosesItsFigures()
    {
        QFETCH(int, days);
        QFETCH(int, shownDays);
        // Each set's improved count equals its length in days, so the number read back names the
        // set chosen: 27 days gives 7. The stats are put in directly and no load is needed.
        Json changes = Json::object();
        changes["changes_24h"] = Json{{"improved", 1}};
        changes["changes_7d"] = Json{{"improved", 7}};
        changes["changes_28d"] = Json{{"improved", 28}};
        bloc->stats = DashboardStats::fromOverview(Json{{"team", Json::object()}, {"ranking", Json::object()}}).withChanges(changes);
        bloc->add(ChangePeriodDashboardEvent{std::chrono::hours(24 * days)});
        QVERIFY(settle([&] { return bloc->periodDays() == days; }));
        QCOMPARE(bloc->activeChanges().improved(), shownDays);
    }

    // The report count is asked again while it is 0 and never again for the same team once
    // the team has a subscription.
    void reportCountIsAskedWhileZero()
    {
        const QString team = *AllServices::instance().authService->activeTeamId();
        const QString route = QStringLiteral("GET /teams/%1/report-subscriptions").arg(team);
        bloc->add(RefreshChecklistDashboardEvent{});
        bloc->add(RefreshChecklistDashboardEvent{});
        // Both refreshes reach the server because the count is still 0 after the first. Requests
        // are counted on arrival at the front.
        QVERIFY(settle([&] { return env->routesSeen().count(route) == 2; }));
        QCOMPARE(bloc->reportCount, 0);
        env->call("POST", QStringLiteral("/teams/%1/report-subscriptions").arg(team),
                  Json{{"channel", "email"}, {"frequency", "weekly"}, {"email", Env::kEmail}, {"scope", "all"}},
                  QString::fromLatin1(Env::kUid), QString::fromLatin1(Env::kEmail), team);
        bloc->add(RefreshChecklistDashboardEvent{});
        QVERIFY(settle([&] { return bloc->reportCount == 1; }));
        bloc->add(RefreshChecklistDashboardEvent{});
        maintest::drain(std::chrono::milliseconds(150));
        // Two requests at 0 and a third that found the subscription; the fourth refresh sent none.
        QCOMPARE(env->routesSeen().count(route), 3);
        QVERIFY(bloc->checklist.isDone(OnboardingStep::reports));
    }

    void dismissHidesTheCardAtOnce()
    {
        bloc->add(RefreshChecklistDashboardEvent{});
        QVERIFY(settle([&] { return bloc->checklistComputed; }));
        QVERIFY(bloc->showChecklist());
        bool hiddenWithFirstRepaint = false;
        // Checked inside the signal, so a state change must be announced with the card already
        // hidden; once set, the flag stays set.
        connect(bloc.get(), &BlocBase::stateChanged, this, [&] { hiddenWithFirstRepaint = hiddenWithFirstRepaint || !bloc->showChecklist(); });
        bloc->add(DismissChecklistDashboardEvent{});
        QVERIFY(settle([&] { return hiddenWithFirstRepaint; }));
        // The dismissal is also stored, under a key made of the email and the active team, so it
        // holds for that pair only. It is waited for separately because the card may hide before
        // the write is done.
        QVERIFY(settle([&] {
            return env->prefs->getBool(QStringLiteral("onboarding_dismissed_%1_%2").arg(QString::fromLatin1(Env::kEmail),
                                                                                       *AllServices::instance().authService->activeTeamId()))
                == std::optional<bool>(true);
        }));
    }
};

QTEST_MAIN(DashboardBlocTest)
#include "tst_dashboard_bloc.moc"
