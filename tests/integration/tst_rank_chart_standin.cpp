// The rank chart dialog through the application's own services against the stand-in backend:
// the record it keeps of the application itself reaches the backend as one the backend takes.

#include "all_services.h"
#include "backend/standin_backend.h"
#include "resources/widgets/dialogs/dialog_services.h"
#include "resources/widgets/dialogs/keyword_rank_chart_dialog.h"
#include "resources/widgets/dialogs/rank_chart_view.h"
#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/shared/motion.h"
#include "resources/widgets/shared/overlay_host.h"
#include "services/portfolio/data_services_fixture.h"
#include "support/await.h"
#include "support/fake_id_token.h"

#include <QScopeGuard>
#include <QTest>

class TestRankChartStandin : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // Registers the compiled-in assets explicitly, since the linker can drop a resource's own
        // registration when it comes from a static library.
        Q_INIT_RESOURCE(assets);
        Motion::setStill(true);
    }

    void theApplicationsOwnRecordIsSavedUnderItsAppId()
    {
        // Declared before the data services and the window, so it is destroyed after both of them.
        standin::StandinBackend backend;
        QVERIFY(backend.listen());
        testkit::DataServices data(backend.origin());
        // The setup runs in a fixed order: the token identifies the user, the new team's id is
        // needed for the switch, and the application is then added to that team.
        data.session.token = QString::fromLatin1(testkit::fakeIdToken(QStringLiteral("user-1"), QStringLiteral("u1@example.com")));
        data.session.teamId.reset();
        const Team team = testkit::await(data.teams->createTeam(QStringLiteral("Alpha")));
        testkit::await(data.teams->switchTeam(team.id()));
        Application::Fields f;
        // This is the value the saved record must carry. The dialog below is given the
        // application's id() instead, so the test shows that appId is what gets sent.
        f.appId = QStringLiteral("1000000001");
        f.appName = QStringLiteral("Lumina Photo Editor");
        f.iconUrl = QStringLiteral("https://example.com/lumina.png");
        f.countries = {QStringLiteral("us")};
        f.createdAt = Timestamp::now();
        const Application app = testkit::await(data.applications->addToTeam(Application(f)));

        // The dialog reaches the data services as the application wires them.
        AllServices &services = AllServices::instance();
        services.applicationService = data.lend(data.applications);
        services.keywordService = data.lend(data.keywords);
        services.liveService = data.lend(data.live);
        // Given back however the test ends, before the services go.
        const auto giveBack = qScopeGuard([&services] {
            // The guard is declared after the data services, and locals are destroyed in reverse
            // order, so the registry lets go of them first even when a failed check returns early.
            services.liveService.reset();
            services.keywordService.reset();
            services.applicationService.reset();
        });
        DialogServices::setCurrent(DialogServices::defaults());
        // Drops the setup's own requests, so the search below sees only what follows.
        backend.clearRequestLog();

        QWidget window;
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The task is kept rather than awaited, because the dialog has to stay open while the test
        // looks at what it sends.
        auto task = KeywordRankChartDialog::show(&window, app.id(), QStringLiteral("photo editor"), QStringLiteral("us"),
                                                 app.appName(), 240);
        // Searches the log anew at each call and gives null until the request is there, so it can
        // be polled and no pointer is kept while the log grows.
        auto saved = [&backend]() -> const standin::StandinBackend::LoggedRequest * {
            for (const auto &request : backend.requestLog()) {
                if (request.method == "POST" && request.path.endsWith("/competitor-apps")) return &request;
            }
            return nullptr;
        };
        QTRY_VERIFY(saved());
        testkit::drain(); // the answer reaches the client, which reports a refusal to syncErrors
        QCOMPARE(saved()->status, 201);
        // Parsing and at() throw on a malformed body or a missing key, so neither can pass
        // unnoticed.
        const Json body = Json::parse(saved()->body.toStdString());
        QCOMPARE(QString::fromStdString(body.at("app_id").get<std::string>()), QStringLiteral("1000000001"));
        QCOMPARE(QString::fromStdString(body.at("app_name").get<std::string>()), QStringLiteral("Lumina Photo Editor"));
        QVERIFY2(data.syncErrors.isEmpty(), qPrintable(data.syncErrors.join('\n')));

        auto *layer = qobject_cast<BlurDialogLayer *>(OverlayHost::of(&window)->topLayer());
        QVERIFY(layer);
        // Closing the layer lets the dialog's task finish. It is awaited before the window and the
        // services it works with are destroyed.
        layer->dismiss();
        testkit::await(std::move(task));
        DialogServices::reset();
    }
};

QTEST_MAIN(TestRankChartStandin)
#include "tst_rank_chart_standin.moc"
