// The service registry: what initiateAuth replaces and what it keeps.
#include "all_services.h"
#include "services/auth/auth_service.h"
#include "services/server_communication/application_server_service.h"
#include "services/server_communication/auth_server_service.h"
#include "services/server_communication/auth_token_provider.h"
#include "support/await.h"
#include "support/in_memory_preference_store.h"
#include "utils/toast_service.h"

#include <QTest>

using namespace testkit;

// Runs initiateAuth twice on the one AllServices instance and compares the services before and
// after. The auth service must stay the same object, while the application server, auth server and
// toast services must be new ones.
class AllServicesTest : public QObject {
    Q_OBJECT

private slots:
    void initiateAuthReplacesEndpointsAndKeepsAuthService()
    {
        ScopedPreferenceStore prefs;
        // Stored before initiateAuth, because the first run is expected to pick the team up from
        // the preferences.
        prefs->setString(QStringLiteral("active_team_id"), QStringLiteral("team-3"));
        AllServices &services = AllServices::instance();
        QCOMPARE(&services, &AllServices::instance());

        await(services.initiateAuth());
        AuthService *auth = services.authService;
        // This copy shares ownership of the first object and keeps it alive through the second
        // run. Its address can't be reused by the replacement, so the inequality below is a real
        // proof of a new object.
        const auto endpoint = services.applicationServerService;
        const auto sync = services.authServerService;
        const auto toasts = services.toastService;
        QVERIFY(auth && endpoint && sync && toasts && services.urlService && services.dateTimeService);
        QCOMPARE(AuthTokenProvider::instance(), static_cast<AuthTokenProvider *>(&AuthService::instance()));
        QCOMPARE(auth->activeTeamId(), std::optional<QString>(QStringLiteral("team-3")));
        QVERIFY(!endpoint->onSyncError);

        await(services.initiateAuth());
        QCOMPARE(services.authService, auth);
        QVERIFY(services.applicationServerService != endpoint);
        QVERIFY(services.authServerService != sync);
        QVERIFY(services.toastService != toasts);
        QVERIFY(endpoint.use_count() >= 1); // a holder of the old object keeps it
    }
};

QTEST_GUILESS_MAIN(AllServicesTest)
#include "tst_all_services.moc"
