// The whole program from the sign-in screen to a finished refresh: the real window, router,
// screens and services against the Firebase Auth emulator, the stand-in backend (which fills the
// first account's team with the demo portfolio, as the sandbox does) and the stand-in stores.
#include "all_services.h"
#include "app_router.h"
#include "resources/widgets/progress/worker_panel.h"
#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/motion.h"
#include "resources/widgets/shared/toast_host.h"
#include "routes/application_detail/application_detail_route.h"
#include "routes/home/dashboard_bloc.h"
#include "routes/home/dashboard_route.h"
#include "routes/login/login_bloc.h"
#include "routes/login/login_route.h"
#include "routes/main/main_bloc.h"
#include "routes/main/main_route.h"
#include "routes/main/sidebar/sidebar_list_view.h"
#include "services/auth/firebase_app.h"
#include "services/auth/firebase_auth_client.h"
#include "services/refresh/auto_refresh_preferences_service.h"
#include "services/refresh/auto_refresh_service.h"
#include "support/auth_emulator.h"
#include "support/await.h"
#include "support/fake_channel_host.h"
#include "support/in_memory_preference_store.h"
#include "support/in_memory_secret_store.h"
#include "system/extensions/build_context_extension.h"
#include "tallyfox_desk_app.h"

#include "backend/demo_seed.h"
#include "backend/standin_backend.h"
#include "store_standin_server.h"

#include <QDateTime>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

#include <nlohmann/json.hpp>

using namespace testkit;

namespace {

const QString kPassword = QStringLiteral("secret-123");

// "label=value" of every figure card the dashboard shows.
QStringList figures(DashboardRoute *dashboard)
{
    // A null dashboard gives an empty list, so callers may pass the result of dashboard() without
    // checking it first.
    QStringList list;
    if (!dashboard) return list;
    for (DashboardMetricRow *row : dashboard->findChildren<DashboardMetricRow *>()) {
        // isVisibleTo asks whether the row would show if the dashboard did, so a row hidden on
        // purpose is left out whatever the state of the window around it.
        if (!row->isVisibleTo(dashboard)) continue;
        for (const DashboardMetricRow::Card &card : row->cards()) {
            list << card.label + QLatin1Char('=') + card.value;
        }
    }
    return list;
}

} // namespace

// Qt Test runs the slots in the order they are declared, and these build on each other: signing in
// leaves the main screen open, the next test leaves an application's page open, and the last one
// starts from there. The window, account and servers are shared by all of them, so a new test has
// to leave a state the following one can start from.
class MainWindowEmulatorTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AuthEmulator> emulator;
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    std::unique_ptr<FirebaseAuthClient> client;
    std::unique_ptr<ScopedPreferenceStore> prefs;
    std::unique_ptr<standin::StandinBackend> backend;
    std::unique_ptr<StoreStandinServer> stores;
    std::unique_ptr<FakeChannelHost> host;
    std::unique_ptr<QMainWindow> window;
    // Owned by the window as its central widget, so this pointer is dangling once the window is
    // reset.
    TallyfoxDeskApp *root = nullptr;
    QString email = uniqueEmail(QStringLiteral("mainwindow"));
    // Stays at -1 until the demo team has been seeded, then holds what seedDemoTeam returned. The
    // sign-in test expects 0, which tells a complete seeding from one that never ran.
    int seedFailures = -1;

    // Dereferences root, so it and the helpers below can be used only after initTestCase has built
    // the application.
    AppRouter *router() const { return root->router(); }

    template <typename T>
    T *screen() const
    {
        // Null both when the router has no page yet and when the page shows another screen, which
        // lets the tests poll these helpers while the program is moving between screens.
        return router()->currentPage() ? qobject_cast<T *>(router()->currentPage()->screen()) : nullptr;
    }

    MainRoute *main() const { return screen<MainRoute>(); }
    DashboardRoute *dashboard() const
    {
        // Null while the content area holds another page, such as an application's detail page.
        return main() ? qobject_cast<DashboardRoute *>(main()->contentArea()->page()) : nullptr;
    }

    // The dashboard shows the whole statistics of the active team (overview and changes).
    bool figuresLoaded() const
    {
        // The overview and the changes are separate conditions here: with only one of them in, the
        // figures could still change on their own and a comparison would mean nothing. Missing
        // screens count as not loaded.
        DashboardBloc *bloc = main() ? main()->bloc()->dashboardBloc() : nullptr;
        return dashboard() && bloc && bloc->stats && bloc->changesLoaded
            && dashboard()->currentView() == DashboardRoute::View::body;
    }

    void type(QLineEdit *editor, const QString &text)
    {
        // The field is emptied first because keyClicks types at the cursor and would otherwise add
        // to text already there.
        editor->setFocus();
        editor->clear();
        QTest::keyClicks(editor, text);
    }

private slots:
    void initTestCase()
    {
        emulator = std::make_unique<AuthEmulator>();
        // A skip here makes Qt Test pass over every test of the class, so a machine without the
        // emulator reports a skip instead of failures.
        if (!emulator->available()) {
            QSKIP(qPrintable(emulator->unavailableReason()));
        }
        Motion::setStill(true);
        WidgetToastPresenter::install();
        prefs = std::make_unique<ScopedPreferenceStore>();

        // The demo team is filled at the first sync of an account, as the sandbox's backend
        // does it; the seed's ranks were last checked the day before, so a refresh has work to do.
        backend = std::make_unique<standin::StandinBackend>(emulator->projectId());
        backend->onAnswered = [this](const standin::HttpRequest &request, const standin::HttpReply &reply) {
            // Only a successful POST to /api/v1/auth/sync gets past this check, and only until a
            // seeding has been recorded, so later syncs do not fill the team twice.
            if (seedFailures >= 0 || request.method != "POST" || reply.status != 200
                || request.segments != QStringList{QStringLiteral("api"), QStringLiteral("v1"), QStringLiteral("auth"),
                                                   QStringLiteral("sync")}) {
                return;
            }
            // The request is built by hand and given straight to the backend, without the network.
            // It carries the authorization of the sync being answered, so the team found belongs
            // to the account that is signing in.
            standin::HttpRequest teams;
            teams.method = "GET";
            teams.rawPath = "/api/v1/teams";
            teams.segments = QStringList{QStringLiteral("api"), QStringLiteral("v1"), QStringLiteral("teams")};
            teams.headers["authorization"] = request.header("authorization");
            // With exceptions turned off, a body that is not JSON gives a discarded value, which
            // fails the is_array test below. Returning there leaves seedFailures at -1, and the
            // next sync tries again.
            const auto list = nlohmann::ordered_json::parse(backend->handle(teams).body.toStdString(), nullptr, false);
            if (!list.is_array() || list.empty() || !list.front()["id"].is_string()) {
                return;
            }
            seedFailures = standin::seedDemoTeam(*backend, request.header("authorization"),
                                                 QString::fromStdString(list.front()["id"].get<std::string>()),
                                                 QDateTime::currentSecsSinceEpoch());
        };
        QVERIFY(backend->listen());
        // The addresses are put into the environment before the application is built further down,
        // and each is read from its server only after listen() has succeeded.
        qputenv("TALLYFOX_BACKEND_URL", backend->origin().toUtf8());
        stores = std::make_unique<StoreStandinServer>();
        QVERIFY(stores->listen());
        const QByteArray storesBase = stores->baseUrl().toString().toUtf8();
        qputenv("TALLYFOX_ITUNES_BASE", storesBase);
        qputenv("TALLYFOX_HINTS_BASE", storesBase);
        qputenv("TALLYFOX_PLAY_BASE", storesBase);

        // A verified account that is signed out: the program starts on the sign-in screen.
        client = std::make_unique<FirebaseAuthClient>(emulator->options(), secrets);
        // Only a raw pointer is handed over. The client has to stay alive until cleanupTestCase
        // takes it back.
        FirebaseApp::setAuthForTesting(client.get());
        await(client->createUserWithEmailAndPassword(email, kPassword));
        // A verification mail is asked for only if creating the account has not already left a
        // code in the emulator.
        if (emulator->oobCodes(email, QStringLiteral("VERIFY_EMAIL")).empty()) {
            await(client->sendEmailVerification());
        }
        QVERIFY(emulator->verifyEmail(email));
        // Creating an account in Firebase also signs it in, so without this the program would not
        // begin at the sign-in screen.
        await(client->signOut());

        // A quick refresh: every worker at once, the shortest pause, no retries.
        AutoRefreshPreferencesService &refresh = AutoRefreshPreferencesService::instance();
        // The preferences are loaded before they are set, and after the scoped store was put in
        // place above.
        await(refresh.initialize());
        await(refresh.setWorkerCount(8));
        await(refresh.setKeywordPause(1));
        await(refresh.setWorkerStagger(0));
        await(refresh.setMaxRetries(0));

        host = std::make_unique<FakeChannelHost>();
        AllServices::instance().setMessenger(host->messenger());
        window = std::make_unique<QMainWindow>();
        window->resize(1280, 820);
        root = new TallyfoxDeskApp(host->messenger(), window.get());
        window->setCentralWidget(root);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        // Started last, when the servers, the account, the messenger and an exposed window are all
        // there for the first screen.
        router()->start();
    }

    void cleanupTestCase()
    {
        // The window goes first, taking the application's widgets with it while the client, host
        // and servers they use still exist.
        window.reset();
        FirebaseApp::setAuthForTesting(nullptr);
        for (const char *name : {"TALLYFOX_BACKEND_URL", "TALLYFOX_ITUNES_BASE", "TALLYFOX_HINTS_BASE", "TALLYFOX_PLAY_BASE"}) {
            qunsetenv(name);
        }
    }

    void signInShowsTheSeededDashboard()
    {
        QTRY_COMPARE_WITH_TIMEOUT(router()->currentName(), QStringLiteral("login"), 15000);
        auto *login = screen<LoginRoute>();
        QVERIFY(login);
        type(login->bloc()->emailController(), email);
        type(login->bloc()->passwordController(), kPassword);
        QTest::mouseClick(login->signInButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(router()->currentName(), QStringLiteral("main"), 20000);
        QTRY_VERIFY(main() && main()->isVisible());
        // The seeding runs inside the hook on the sync's answer, so its result is compared
        // directly here, with no polling.
        QCOMPARE(seedFailures, 0);

        // The sidebar lists the demo team, the dashboard its figures.
        QTRY_COMPARE_WITH_TIMEOUT(main()->bloc()->allApplications.size(), 12, 15000);
        QTRY_VERIFY(dashboard());
        QTRY_VERIFY_WITH_TIMEOUT(figuresLoaded(), 15000);
        const QStringList shown = figures(dashboard());
        // contains() compares whole entries, so a card showing 120 would not pass for 12.
        QVERIFY2(shown.contains(translate(QStringLiteral("dashboard_applications")) + QStringLiteral("=12")),
                 qPrintable(shown.join(QLatin1Char('|'))));
        const QString ranked = translate(QStringLiteral("stat_ranked")) + QLatin1Char('=');
        // Exactly one card must carry the label, and the size test also keeps first() away from an
        // empty list. A value of 0 fails, while 10 passes because the whole entry is compared.
        QVERIFY2(shown.filter(ranked).size() == 1 && shown.filter(ranked).first() != ranked + QLatin1Char('0'),
                 qPrintable(shown.join(QLatin1Char('|'))));
    }

    void openAnApplication()
    {
        SidebarListView *list = main()->sidebarList();
        std::optional<Application> lumina;
        for (const Application &a : main()->bloc()->allApplications) {
            if (a.appName() == QLatin1String("Lumina Photo Editor")) lumina = a;
        }
        QVERIFY(lumina);
        // Rows are looked up by a key made of a prefix and the application's id: an id of 42 would
        // give "a:42" here and "detail:42" as the key of the page it opens.
        const QRect row = list->rowRect(QStringLiteral("a:") + lumina->id());
        QVERIFY(!row.isEmpty());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row.center());
        QTRY_COMPARE(main()->contentArea()->pageKey(), QStringLiteral("detail:") + lumina->id());
        auto *detail = qobject_cast<ApplicationDetailRoute *>(main()->contentArea()->page());
        QVERIFY(detail);
        QCOMPARE(detail->application().appName(), QStringLiteral("Lumina Photo Editor"));
    }

    void refreshFromTheMenuCommand()
    {
        // Back to the dashboard through the host's menu, then its refresh command.
        await(host->sendCommand(QStringLiteral("dashboard")));
        QTRY_VERIFY(dashboard());
        QTRY_VERIFY_WITH_TIMEOUT(figuresLoaded(), 15000);
        // Taken only once everything has loaded. An earlier snapshot would differ from the later
        // figures merely because loading finished, and the last check would pass without a
        // refresh.
        const QStringList before = figures(dashboard());
        const int storeRequests = stores->requestCount();

        await(host->sendCommand(QStringLiteral("refresh")));
        AutoRefreshService &refresh = AutoRefreshService::instance();
        // The run has to be seen started first, or the later wait for it to stop could succeed
        // before it had begun.
        QTRY_VERIFY_WITH_TIMEOUT(refresh.isRunning, 10000);
        WorkerPanel *panel = main()->workerPanel();
        QTRY_VERIFY(panel->isShown());
        // Workers appear in the panel while the run goes on.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The macro evaluates the whole lambda again at each poll, so cards created after
                // the first look are found too. A card counts once it has been given a state.
                for (AnimatedWorkerCard *card : panel->findChildren<AnimatedWorkerCard *>()) {
                    if (card->lastState()) return true;
                }
                return false;
            }(),
            30000);
        QTRY_VERIFY_WITH_TIMEOUT(!refresh.isRunning, 120000);
        // A run with nothing to check would also end, so the total and the store's request count
        // together show that real work was done.
        QVERIFY(refresh.total > 0);
        QVERIFY(stores->requestCount() > storeRequests);
        // The panel closes when the run ends, and the dashboard shows the new ranks.
        QTRY_VERIFY(!panel->isShown());
        // Without figuresLoaded() an empty or half-loaded dashboard would already differ from the
        // snapshot and end the wait too early.
        QTRY_VERIFY_WITH_TIMEOUT(figuresLoaded() && figures(dashboard()) != before, 15000);
    }
};

QTEST_MAIN(MainWindowEmulatorTest)
#include "tst_main_window_emulator.moc"
