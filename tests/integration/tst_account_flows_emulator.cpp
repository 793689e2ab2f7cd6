// The team, report and account flows end to end, signed in through the Firebase Auth emulator and
// talking to the stand-in backend: an owner creates a team and invites a second account, which
// accepts in the invitations dialog, switches to the team, creates a weekly e-mail report in the
// editor and pauses it from the list, changes its password, and finally deletes itself (gone from
// the backend's team, signed out).

#include "../ui/settings/settings_test_kit.h"
#include "all_services.h"
#include "backend/standin_backend.h"
#include "resources/widgets/dialogs/delete_account_dialog.h"
#include "resources/widgets/dialogs/pending_invites_dialog.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "routes/settings/widgets/reports/dialog/report_subscription_dialog_bloc.h"
#include "routes/settings/widgets/reports/reports_settings_bloc.h"
#include "services/auth/auth_service.h"
#include "services/auth/firebase_app.h"
#include "services/auth/firebase_auth_client.h"
#include "services/portfolio/team_service.h"
#include "services/server_communication/auth_server_service.h"
#include "services/server_communication/report_subscription_server_service.h"
#include "services/server_communication/team_server_service.h"
#include "support/auth_emulator.h"
#include "support/await.h"
#include "support/in_memory_preference_store.h"
#include "support/in_memory_secret_store.h"

#include <QTest>

using namespace testkit;

// Plays one continuous story in which each step needs the account, team or report left by the step
// before. initTestCase fills process-wide state: the auth client goes into FirebaseApp, and the
// endpoint and team services, all using AuthService as their token source, go into AllServices.
// The scenario then mixes direct service calls with dialogs and blocs, and checks what those did
// by asking the backend again. One AuthService session is in use at a time, so changing account
// means logging out first. cleanupTestCase takes the shared state down again before the members it
// points to are destroyed.
class AccountFlowsEmulatorTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AuthEmulator> m_emulator;
    // Members are destroyed in reverse order, so the client goes before the backend and the
    // emulator declared above it.
    std::unique_ptr<standin::StandinBackend> m_backend;
    std::shared_ptr<InMemorySecretStore> m_secrets = std::make_shared<InMemorySecretStore>();
    std::unique_ptr<FirebaseAuthClient> m_client;
    std::unique_ptr<ScopedPreferenceStore> m_prefs;
    std::unique_ptr<QWidget> m_window;

    template <typename Endpoint>
    std::shared_ptr<Endpoint> endpoint()
    {
        // AuthService supplies the token, so the same endpoint object serves whichever account is
        // signed in at the time of a call.
        auto e = std::make_shared<Endpoint>(&AuthService::instance());
        e->setBaseUrl(m_backend->origin());
        // A single attempt lets a failed request reach the test at once instead of being repeated.
        e->maxAttempts = 1;
        return e;
    }

    // The session's services, talking to the stand-in backend as the signed-in account.
    void useBackend()
    {
        AllServices &all = AllServices::instance();
        all.authServerService = endpoint<AuthServerService>();
        all.teamServerService = endpoint<TeamServerService>();
        all.reportSubscriptionServerService = endpoint<ReportSubscriptionServerService>();
        // Built last because it takes the teamServerService assigned above. The callback hands a
        // team switch on to AuthService, which is why auth.activeTeamId() can be compared after
        // switchTeam().
        all.teamService = std::make_shared<TeamService>(
            all.teamServerService, [](QString id) { return AuthService::instance().setActiveTeamId(id); }, &AuthService::instance());
    }

    QList<PendingInvite> pendingInvites()
    {
        // Asks the backend on every call, so it can be used both before and after an invitation is
        // accepted.
        return await(AllServices::instance().authServerService->getPendingInvites());
    }

private slots:
    void initTestCase()
    {
        settings_test::loadEnglish();
        m_emulator = std::make_unique<AuthEmulator>();
        // QSKIP returns from here, so without an emulator nothing below is set up and the scenario
        // is not run.
        if (!m_emulator->available())
            QSKIP(qPrintable(m_emulator->unavailableReason()));
        // Firebase ID tokens name their project as audience, so the backend is given the same
        // project id as the emulator that issues them.
        m_backend = std::make_unique<standin::StandinBackend>(m_emulator->projectId());
        QVERIFY(m_backend->listen());
        m_prefs = std::make_unique<ScopedPreferenceStore>();
        FirebaseApp::setAuthForTesting(nullptr);
        m_client = std::make_unique<FirebaseAuthClient>(m_emulator->options(), m_secrets);
        // FirebaseApp receives a plain pointer; m_client stays the owner and has to live as long
        // as it is installed.
        FirebaseApp::setAuthForTesting(m_client.get());
        useBackend();
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 700);
        m_window->show();
        // The dialogs open over this window and the waits below read isVisible(), which is false
        // for a child of a hidden window.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanupTestCase()
    {
        // The window goes first, with whatever dialogs are still in it, while the services exist.
        // The client is uninstalled last, before m_client itself is destroyed.
        m_window.reset();
        AllServices &all = AllServices::instance();
        all.teamService.reset();
        all.authServerService.reset();
        all.teamServerService.reset();
        all.reportSubscriptionServerService.reset();
        FirebaseApp::setAuthForTesting(nullptr);
    }

    void teamInviteSwitchReportPasswordAndDeletion()
    {
        AuthService &auth = AuthService::instance();
        // Fresh addresses keep a rerun from colliding with accounts the emulator still holds.
        const QString owner = uniqueEmail(QStringLiteral("owner"));
        const QString second = uniqueEmail(QStringLiteral("second"));

        // The owner creates a team and invites the second account.
        await(auth.registerUser(owner, QStringLiteral("owner-pass")));
        // The reference holds for both accounts, since the service is not replaced until
        // cleanupTestCase.
        TeamService &teams = *AllServices::instance().teamService;
        await(teams.loadTeams());
        const Team team = await(teams.createTeam(QStringLiteral("Flow team")));
        QCOMPARE(team.name(), QStringLiteral("Flow team"));
        await(teams.inviteMember(team.id(), second, QStringLiteral("member")));
        QCOMPARE(await(teams.getTeamInvites(team.id())).size(), 1);
        await(auth.logout());

        // The second account accepts in the invitations dialog and switches to the team.
        await(auth.registerUser(second, QStringLiteral(" second pass ")));
        // The same TeamService worked for the owner until now, so the teams are loaded again for
        // the new account.
        await(teams.loadTeams());
        const QList<PendingInvite> invites = pendingInvites();
        QCOMPARE(invites.size(), 1);
        QCOMPARE(invites.first().teamName(), QStringLiteral("Flow team"));
        PendingInvitesDialog *dialog = nullptr;
        openBlurDialog([&](DialogScope scope) { return dialog = new PendingInvitesDialog(invites, scope); }, m_window.get(), true);
        // The QPointer turns null when the dialog is deleted, so the wait can look at it whether
        // closing hides the dialog or destroys it.
        QPointer<PendingInvitesDialog> inviteDialog(dialog);
        dialog->accept(invites.first().id());
        QVERIFY(settings_test::settle([&] { return inviteDialog.isNull() || !inviteDialog->isVisible(); }, 20000));
        // A closed dialog alone proves little; the backend must also have no open invitation left.
        QVERIFY(pendingInvites().isEmpty());
        // Accepting added a team at the backend, so the list is refreshed before switching to it.
        await(teams.loadTeams());
        await(teams.switchTeam(team.id()));
        QCOMPARE(teams.getActiveTeam()->id(), team.id());
        QCOMPARE(auth.activeTeamId(), std::optional<QString>(team.id()));
        QCOMPARE(teams.getActiveTeam()->role(), QStringLiteral("member"));

        // A weekly e-mail report made in the editor, then paused from the list.
        ReportSubscriptionDialogBloc editor({}, ReportChannel::email, second, std::nullopt, QStringLiteral("Europe/Berlin"),
                                            ReportBackend::fromServices());
        // The frequency is set before the save event, so that the saved report is the weekly one.
        editor.add(ChangeFrequencyReportSubscriptionDialogEvent{ReportFrequency::weekly});
        editor.add(SaveReportSubscriptionDialogEvent{QString(), QStringLiteral("lead@example.com")});
        // Waiting for either outcome ends the wait early on a refusal, and the next check then
        // prints the error key.
        QVERIFY(settings_test::settle([&] { return editor.saved().has_value() || editor.saveError().has_value(); }, 20000));
        QVERIFY2(editor.saved(), qPrintable(editor.saveError() ? editor.saveError()->key() : QString()));
        ReportsSettingsBloc reports;
        reports.add(LoadReportsSettingsEvent{});
        QVERIFY(settings_test::settle([&] { return reports.loaded(); }, 20000));
        QCOMPARE(reports.subscriptions().size(), 1);
        // A copy from before the toggle: it keeps enabled() true and serves afterwards for its id.
        const ReportSubscription stored = reports.subscriptions().first();
        QVERIFY(stored.frequency() == ReportFrequency::weekly);
        QVERIFY(stored.enabled());
        reports.add(ToggleEnabledReportsSettingsEvent{stored, false});
        // This local name hides the class's endpoint() template for the rest of the function.
        auto endpoint = AllServices::instance().reportSubscriptionServerService;
        QList<ReportSubscription> onServer;
        // Up to 200 rounds with 20 ms between them, about 4 s plus the requests. qWait runs the
        // event loop, so the bloc's own request can proceed; the checks after the loop decide the
        // result.
        for (int i = 0; i < 200; ++i) {
            onServer = await(endpoint->getAll(team.id()));
            if (onServer.size() == 1 && !onServer.front().enabled())
                break;
            QTest::qWait(20);
        }
        QCOMPARE(onServer.size(), 1);
        QCOMPARE(onServer.front().enabled(), false);
        // Pausing must leave the rest of the report as it was.
        QVERIFY(onServer.front().frequency() == ReportFrequency::weekly);
        // The backend can show the pause before the bloc has handled its reply, so the bloc's own
        // state is awaited separately.
        QVERIFY(settings_test::settle([&] { return !reports.isBusy(stored.id()) && !reports.subscriptions().first().enabled(); }));

        // The password changes as typed.
        await(auth.changePassword(QStringLiteral(" second pass "), QStringLiteral("third-pass")));
        await(auth.logout());
        // A new login proves that the emulator took the password, which the still open session
        // would not.
        await(auth.login(second, QStringLiteral("third-pass")));
        QVERIFY(auth.isLoggedIn());

        // The second account deletes itself at the backend, then the session is cleared.
        DeleteAccountDialog *deletion = nullptr;
        openBlurDialog([&](DialogScope scope) { return deletion = new DeleteAccountDialog(0, scope); }, m_window.get(), true);
        QPointer<DeleteAccountDialog> deletionDialog(deletion);
        // The dialog has to know the account's teams before it can go on to the password step.
        QVERIFY(settings_test::settle([&] { return !deletion->teamsLoading(); }, 20000));
        // Flow team belongs to the other account, so it does not count here.
        QVERIFY(deletion->soleOwnerTeams().empty());
        deletion->goOn();
        deletion->passwordField()->editor()->setText(QStringLiteral("third-pass"));
        deletion->deleteAccount();
        QVERIFY(settings_test::settle([&] { return deletionDialog.isNull() || !deletionDialog->isVisible(); }, 20000));
        await(auth.deleteAccount());
        QVERIFY(!auth.isLoggedIn());
        QVERIFY(!auth.activeTeamId());

        // Membership is read as the owner, the account that remains: one member with the owner's
        // address means the second one is gone.
        await(auth.login(owner, QStringLiteral("owner-pass")));
        const QList<TeamMember> members = await(teams.getTeamMembers(team.id()));
        QCOMPARE(members.size(), 1);
        QCOMPARE(members.first().email(), owner);
        await(auth.logout());
    }
};

// QTEST_MAIN supplies the QApplication the widgets need; the moc include follows because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(AccountFlowsEmulatorTest)
#include "tst_account_flows_emulator.moc"
