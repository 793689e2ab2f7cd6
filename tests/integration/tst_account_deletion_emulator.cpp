// Deleting an account through the deletion dialog, signed in through the Firebase Auth emulator
// and talking to the stand-in backend (which deletes sign-in accounts at the emulator): a wrong
// password is answered in the dialog and deletes nothing; the right one removes the account's own
// team, its membership in another team and the sign-in account itself.

#include "../ui/settings/settings_test_kit.h"
#include "all_services.h"
#include "backend/emulator_accounts.h"
#include "backend/standin_backend.h"
#include "resources/widgets/dialogs/delete_account_dialog.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "services/auth/auth_service.h"
#include "services/auth/firebase_app.h"
#include "services/auth/firebase_auth_client.h"
#include "services/portfolio/team_service.h"
#include "services/server_communication/auth_server_service.h"
#include "services/server_communication/team_server_service.h"
#include "support/auth_emulator.h"
#include "support/await.h"
#include "support/in_memory_preference_store.h"
#include "support/in_memory_secret_store.h"

#include <QTest>

using namespace testkit;

// Plays one account deletion from end to end: the dialog, the auth client against an emulator, and
// the team and account services against a backend run by the test. initTestCase puts these into
// the process-wide service singletons, and cleanupTestCase takes them out again. In between, the
// single test registers two accounts that share a team and drives the dialog with a wrong and then
// the right password. It judges the outcome by the backend's request log, by new sign-ins and by
// freshly loaded teams.
class AccountDeletionEmulatorTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AuthEmulator> m_emulator;
    std::unique_ptr<standin::StandinBackend> m_backend;
    std::shared_ptr<InMemorySecretStore> m_secrets = std::make_shared<InMemorySecretStore>();
    // FirebaseApp is given only a raw pointer to this client, so cleanupTestCase must clear it
    // there before the member is destroyed.
    std::unique_ptr<FirebaseAuthClient> m_client;
    std::unique_ptr<ScopedPreferenceStore> m_prefs;
    std::unique_ptr<QWidget> m_window;

    // Call this only once the backend is listening, since its origin is read here as the base URL.
    template <typename Endpoint>
    std::shared_ptr<Endpoint> endpoint()
    {
        auto e = std::make_shared<Endpoint>(&AuthService::instance());
        e->setBaseUrl(m_backend->origin());
        // Without retries a failure shows at once, and one call stays one entry in the request
        // log.
        e->maxAttempts = 1;
        return e;
    }

    // Any std::exception counts as a refusal, whatever its cause. Success has a side effect that
    // the test uses: the account stays signed in.
    bool signInWorks(const QString &email, const QString &password)
    {
        try {
            await(AuthService::instance().login(email, password));
            return true;
        } catch (const std::exception &) {
            return false;
        }
    }

    // The log covers the whole run, so this is a running total: 0 after the wrong password, 1
    // after the right one. Each match adds true, which counts as 1.
    int deletionRequests() const
    {
        int count = 0;
        for (const auto &logged : m_backend->requestLog())
            count += logged.method == "DELETE" && logged.path == "/api/v1/auth/me";
        return count;
    }

    // The factory both stores and returns the new dialog, and the pointer is used as soon as
    // openBlurDialog returns. The dialog moves on to the password only after its teams have
    // loaded; if that takes over 20 seconds the result is null, which the caller must check.
    DeleteAccountDialog *openAtPasswordStage()
    {
        DeleteAccountDialog *dialog = nullptr;
        openBlurDialog([&](DialogScope scope) { return dialog = new DeleteAccountDialog(0, scope); }, m_window.get(), true);
        if (!settings_test::settle([&] { return !dialog->teamsLoading(); }, 20000))
            return nullptr;
        dialog->goOn();
        return dialog;
    }

private slots:
    void initTestCase()
    {
        settings_test::loadEnglish();
        m_emulator = std::make_unique<AuthEmulator>();
        // Skipping here skips the test function as well. cleanupTestCase still runs, which is
        // harmless because resetting empty pointers does nothing.
        if (!m_emulator->available())
            QSKIP(qPrintable(m_emulator->unavailableReason()));
        m_backend = std::make_unique<standin::StandinBackend>(m_emulator->projectId());
        m_backend->setSignInAccountDeleter(standin::emulatorAccountDeleter(m_emulator->address(), m_emulator->projectId()));
        QVERIFY(m_backend->listen());
        m_prefs = std::make_unique<ScopedPreferenceStore>();
        FirebaseApp::setAuthForTesting(nullptr);
        m_client = std::make_unique<FirebaseAuthClient>(m_emulator->options(), m_secrets);
        FirebaseApp::setAuthForTesting(m_client.get());
        AllServices &all = AllServices::instance();
        all.authServerService = endpoint<AuthServerService>();
        all.teamServerService = endpoint<TeamServerService>();
        // Takes the team endpoint assigned just above, so that assignment has to come first. The
        // callback passes the active team on to AuthService.
        all.teamService = std::make_shared<TeamService>(
            all.teamServerService, [](QString id) { return AuthService::instance().setActiveTeamId(id); }, &AuthService::instance());
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 700);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanupTestCase()
    {
        m_window.reset();
        AllServices &all = AllServices::instance();
        all.teamService.reset();
        all.authServerService.reset();
        all.teamServerService.reset();
        FirebaseApp::setAuthForTesting(nullptr);
    }

    void wrongPasswordDeletesNothingAndTheRightOneDeletesAll()
    {
        AuthService &auth = AuthService::instance();
        TeamService &teams = *AllServices::instance().teamService;
        // The owner's account is still there at the end, so a fixed address could already be taken
        // on another run against the same emulator.
        const QString owner = uniqueEmail(QStringLiteral("owner"));
        const QString leaver = uniqueEmail(QStringLiteral("leaver"));

        // The leaver owns a team alone and is a member of the owner's team.
        await(auth.registerUser(owner, QStringLiteral("owner-pass")));
        await(teams.loadTeams());
        const Team shared = await(teams.createTeam(QStringLiteral("Shared team")));
        // The invitation goes to an address that has no account yet; the leaver registers with it
        // afterwards and finds the invitation pending.
        await(teams.inviteMember(shared.id(), leaver, QStringLiteral("member")));
        await(auth.logout());
        await(auth.registerUser(leaver, QStringLiteral("leaver-pass")));
        // The same TeamService serves both accounts in turn, so its list is loaded again after the
        // switch.
        await(teams.loadTeams());
        const Team own = await(teams.createTeam(QStringLiteral("Own team")));
        const PendingInvite invite = await(AllServices::instance().authServerService->getPendingInvites()).front();
        await(AllServices::instance().authServerService->acceptInvite(invite.id()));
        // The invitation was accepted through another service, so the list is reloaded before it
        // can show both teams: the leaver's own and the shared one.
        await(teams.loadTeams());
        QCOMPARE(teams.teams().size(), 2);

        // A wrong password is answered in the dialog; nothing reaches the backend's deletion.
        DeleteAccountDialog *dialog = openAtPasswordStage();
        QVERIFY(dialog);
        // Becomes null when the dialog is destroyed, which may happen once the deletion succeeds;
        // the raw pointer must not be used after that.
        QPointer<DeleteAccountDialog> alive(dialog);
        dialog->passwordField()->editor()->setText(QStringLiteral("not-the-password"));
        dialog->deleteAccount();
        QVERIFY(settings_test::settle([&] { return !dialog->isDeleting(); }, 20000));
        QCOMPARE(dialog->errorKey(), QStringLiteral("account_delete_invalid_password"));
        QVERIFY(dialog->inPasswordStage());
        QCOMPARE(deletionRequests(), 0);
        // Reloading makes the count of 2 come from the backend and not from the list already held.
        await(teams.loadTeams());
        QCOMPARE(teams.teams().size(), 2);

        // The right password deletes the data and the sign-in account.
        dialog->passwordField()->editor()->setText(QStringLiteral("leaver-pass"));
        dialog->deleteAccount();
        // A destroyed dialog and a hidden one both count as closed.
        QVERIFY(settings_test::settle([&] { return alive.isNull() || !alive->isVisible(); }, 20000));
        QCOMPARE(deletionRequests(), 1);
        // The dialog's request is counted before this direct call, so the 1 belongs to the dialog
        // alone, while the sign-in checks below describe the state after both.
        await(auth.deleteAccount());
        QVERIFY(!auth.isLoggedIn());
        QVERIFY(!signInWorks(leaver, QStringLiteral("leaver-pass")));

        // Proves that the owner's account is untouched and also provides the session for the team
        // requests that follow.
        QVERIFY(signInWorks(owner, QStringLiteral("owner-pass")));
        const QList<TeamMember> members = await(teams.getTeamMembers(shared.id()));
        QCOMPARE(members.size(), 1);
        QCOMPARE(members.first().email(), owner);
        bool ownTeamGone = false;
        try {
            await(AllServices::instance().teamServerService->getDetails(own.id()));
        } catch (const NotFoundException &) {
            // Only NotFoundException counts as proof; any other exception is not caught here and
            // leaves the flag unset.
            ownTeamGone = true;
        }
        QVERIFY(ownTeamGone);
        await(auth.logout());
    }
};

QTEST_MAIN(AccountDeletionEmulatorTest)
#include "tst_account_deletion_emulator.moc"
