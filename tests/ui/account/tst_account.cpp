// The account page's rules: team reordering, password checks and error texts, the two-stage
// account deletion, and what the team dialog offers by role.

#include "../settings/settings_test_kit.h"
#include "all_services.h"
#include "resources/widgets/dialogs/change_password_dialog.h"
#include "resources/widgets/dialogs/confirmation_dialog.h"
#include "resources/widgets/dialogs/delete_account_dialog.h"
#include "resources/widgets/dialogs/pending_invites_dialog.h"
#include "resources/widgets/dialogs/team_management_dialog.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "resources/widgets/shared/settings/settings_group.h"
#include "routes/account/account_route.h"
#include "services/server_communication/auth_server_service.h"
#include "services/server_communication/team_server_service.h"
#include "services/portfolio/team_service.h"
#include "services/auth/firebase_app.h"
#include "services/auth/firebase_exception.h"
#include "services/errors/error_text.h"
#include "support/fake_firebase_auth.h"

#include <QLabel>
#include <QScopeGuard>

#include <QTest>

using testkit::ScriptedResponse;

namespace {

// The id doubles as the name, so a test can tell teams apart by a single value.
Team team(const QString &id, const QString &role = "member")
{
    Team::Fields f;
    f.id = id;
    f.name = id;
    f.role = role;
    return Team(f);
}

QStringList ids(const QList<Team> &teams)
{
    QStringList out;
    for (const Team &t : teams)
        out << t.id();
    return out;
}

// Opens a dialog as the opener would and hands back its content.
template <typename D, typename Make>
D *open(QWidget *window, Make make)
{
    // The builder passed to openBlurDialog stores the dialog here and also returns it. This relies
    // on the builder being called before openBlurDialog returns: otherwise the caller would get
    // null, and the builder would later write to a local variable that is gone.
    D *dialog = nullptr;
    openBlurDialog([&](DialogScope scope) { return dialog = make(scope); }, window, true);
    return dialog;
}

} // namespace

// Qt Test calls init() and cleanup() around each test function and each data row, so every case
// gets its own server, services and window. The services are placed in the AllServices singleton,
// where the dialogs find them. A test scripts its routes first, then opens a dialog, and waits
// with settle() until the dialog has finished its asynchronous work.
class TestAccount : public QObject {
    Q_OBJECT
    std::unique_ptr<testkit::ScriptedHttpServer> m_server;
    // Shared by all cases and handed to the services, so it has to outlive them. init() sets the
    // token and team id again each time.
    testkit::FakeAuthTokenProvider m_session;
    std::unique_ptr<QWidget> m_window;

    // Returns the body of the first POST to this path. Without one it returns "null", which is
    // still valid JSON, so the caller's comparison fails with a readable difference instead of a
    // parse error.
    QByteArray postBody(const QString &path) const
    {
        for (const auto &r : m_server->requests())
            if (r.method == "POST" && r.path == path)
                return r.body;
        return "null";
    }

private slots:
    // Texts such as "3 members lose access" are compared literally, so the language has to be
    // fixed before the first test.
    void initTestCase() { settings_test::loadEnglish(); }
    void init()
    {
        m_session.token = "tok";
        m_session.teamId = "t1";
        // The server comes first because the service endpoints below are made for it.
        m_server = std::make_unique<testkit::ScriptedHttpServer>();
        AllServices &all = AllServices::instance();
        all.authServerService = settings_test::endpointFor<AuthServerService>(*m_server, m_session);
        all.teamServerService = settings_test::endpointFor<TeamServerService>(*m_server, m_session);
        // The team service gets the team endpoint set just above, so that has to exist by now. Its
        // callback does nothing and completes at once.
        all.teamService = std::make_shared<TeamService>(all.teamServerService, [](QString) -> QCoro::Task<void> { co_return; },
                                                        &m_session);
        m_window = std::make_unique<QWidget>();
        m_window->resize(1000, 700);
        m_window->show();
        // Some tests measure where widgets lie, which needs a window that is really on screen. If
        // it never appears, the case stops here.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        // Taken down from the user to the used: the window with its dialogs first, then the team
        // service, then the endpoints, and last the server they talk to.
        m_window.reset();
        AllServices &all = AllServices::instance();
        all.teamService.reset();
        all.authServerService.reset();
        all.teamServerService.reset();
        m_server.reset();
    }

    // "to" names a gap in the list before anything is taken out, so with three teams it runs from
    // 0 to 3. Moving A from 0 to 2 means the gap in front of C: once A is out, that gap is at
    // index 1, and the result is B, A, C. Using 2 unchanged after the removal would give B, C, A.
    void reorder_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("first below the last") << 0 << 3 << QStringList{"B", "C", "A"};
        QTest::newRow("last to the top") << 2 << 0 << QStringList{"C", "A", "B"};
        QTest::newRow("first below the second") << 0 << 2 << QStringList{"B", "A", "C"};
        QTest::newRow("middle to the top") << 1 << 0 << QStringList{"B", "A", "C"};
        QTest::newRow("onto itself") << 1 << 1 << QStringList{"A", "B", "C"};
    }
    void reorder()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, order);
        QCOMPARE(ids(AccountBloc::reorderTeams({team("A"), team("B"), team("C")}, from, to)), order);
    }

    void passwordRules_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("error");
        // The error column holds a text key; an empty one means that the passwords are accepted.
        QTest::newRow("blanks only count as empty") << "   " << "secret1" << "secret1" << "auth_error_password_required";
        QTest::newRow("empty confirmation") << "old" << "secret1" << "" << "auth_error_password_required";
        // The confirmation differs too, so this row also fixes the order of the checks: length is
        // reported before a mismatch.
        QTest::newRow("five characters") << "old" << "12345" << "other" << "auth_error_password_too_short";
        // Six characters is the shortest new password accepted, one more than in the row above.
        QTest::newRow("six characters") << "old" << "123456" << "123456" << "";
        QTest::newRow("mismatch") << "old" << "secret1" << "secret2" << "auth_error_passwords_mismatch";
        // Passwords are used as typed: blanks around one are part of it.
        QTest::newRow("blanks differ") << "old" << " secret1" << "secret1" << "auth_error_passwords_mismatch";
        QTest::newRow("blanks kept on both") << " old " << " secret1 " << " secret1 " << "";
    }
    void passwordRules()
    {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(QString, confirm);
        QFETCH(QString, error);
        // validate() returns no value when all is well; that becomes the empty string used in the
        // table.
        QCOMPARE(ChangePasswordDialog::validate(current, next, confirm).value_or(QString()), error);
    }

    void passwordErrors_data()
    {
        QTest::addColumn<QString>("code"); // empty: not the sign-in service's error
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("key");
        QTest::newRow("wrong password") << "wrong-password" << "nope" << "auth_error_wrong_password";
        QTest::newRow("invalid credential") << "invalid-credential" << "x" << "auth_error_wrong_password";
        // The message contains the code of another error. The choice must rest on the code, as the
        // message is free text.
        QTest::newRow("the code, not the words") << "invalid-credential" << "too-many-requests" << "auth_error_wrong_password";
        QTest::newRow("too many") << "too-many-requests" << "" << "auth_error_too_many_requests";
        QTest::newRow("other") << "" << "Not logged in" << "auth_error_generic";
    }
    void passwordErrors()
    {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QString, key);
        // The error is built without being thrown. An empty code gives a plain runtime_error,
        // standing for a failure that did not come from the sign-in service.
        const std::exception_ptr error = code.isEmpty() ? std::make_exception_ptr(std::runtime_error(message.toStdString()))
                                                        : std::make_exception_ptr(FirebaseAuthException(code, message));
        // The use is part of the question: these keys are the ones expected when the password is
        // being changed.
        QCOMPARE(userError(error, ErrorUse::passwordChange).key, key);
    }

    void passwordsAreSentAsTyped()
    {
        // The callback below writes to these by reference, so the test must not end before it has
        // run.
        QString sentCurrent, sentNext;
        auto *dialog = open<ChangePasswordDialog>(m_window.get(), [&](DialogScope scope) {
            return new ChangePasswordDialog(0, scope, [&](QString c, QString n) -> QCoro::Task<void> {
                sentCurrent = c;
                sentNext = n;
                co_return;
            });
        });
        QPointer<ChangePasswordDialog> alive(dialog);
        dialog->currentField()->editor()->setText(" old pw ");
        dialog->newField()->editor()->setText(" new pw 1 ");
        dialog->confirmField()->editor()->setText(" new pw 1 ");
        dialog->submit();
        // The callback sets sentNext last, so once it is filled sentCurrent is filled as well.
        QVERIFY(settings_test::settle([&] { return !sentNext.isEmpty(); }));
        QCOMPARE(sentCurrent, QString(" old pw "));
        QCOMPARE(sentNext, QString(" new pw 1 "));
    }

    void deletionTwoStages()
    {
        // The password is checked by signing in again before the backend is asked; a password
        // of blanks is a password like any other and is used as typed.
        testkit::FakeFirebaseAuth firebase;
        // The fake replaces the sign-in service for the whole process, so it has to be taken out
        // again at the end.
        FirebaseApp::setAuthForTesting(&firebase);
        // A failing check returns from the test early, and the guard still runs then. It is
        // declared after the fake, so it is destroyed first and the app is never left with a
        // pointer to a dead object.
        auto reset = qScopeGuard([] { FirebaseApp::setAuthForTesting(nullptr); });
        // The stored password has two blanks in front and one behind, so trimming it anywhere
        // would make the sign-in fail.
        firebase.accounts.insert("ann@example.com", {"  pw with blanks ", AuthUser{"u1", QString("ann@example.com"), true, {}}});
        firebase.setSignedIn(AuthUser{"u1", QString("ann@example.com"), true, {}});
        // Three kinds of team: one with a single member, one with three and one without a count.
        m_server->route("GET", "/api/v1/auth/sole-owner-teams",
                        ScriptedResponse::json(200, "[{\"name\":\"Solo\",\"member_count\":1},{\"name\":\"Crew\",\"member_count\":3},{\"name\":\"Bare\"}]"));
        // The backend refuses even the right password, so the last stage of the test can tell its
        // refusal from one by the sign-in.
        m_server->route("DELETE", "/api/v1/auth/me", ScriptedResponse::json(401, "{\"message\":\"bad password\"}"));
        auto *dialog = open<DeleteAccountDialog>(m_window.get(), [](DialogScope scope) { return new DeleteAccountDialog(0, scope); });
        QVERIFY(!dialog->endButton()->isEnabledButton()); // continue waits for the team list
        QVERIFY(settings_test::settle([&] { return !dialog->teamsLoading(); }));
        QVERIFY(dialog->endButton()->isEnabledButton());
        // Only "Crew" gets a warning. "Solo" has nobody else to lose access, and "Bare" has no
        // count to go by. All three are still listed as rows.
        QCOMPARE(dialog->findChildren<QLabel *>("memberWarning").size(), 1);
        QCOMPARE(dialog->findChild<QLabel *>("memberWarning")->text(), QString("3 members lose access"));
        QCOMPARE(dialog->soleOwnerBox()->rows().size(), 3);
        QCOMPARE(dialog->soleOwnerBox()->dividerLines().size(), 2); // between the teams, none around them
        dialog->goOn();
        QVERIFY(dialog->inPasswordStage());
        dialog->deleteAccount(); // empty: nothing happens
        // Nothing is expected to happen, so there is no condition to wait for. The short pause
        // gives a request sent by mistake time to show up.
        QTest::qWait(30);
        // The one request is the team list loaded when the dialog opened.
        QCOMPARE(m_server->requestCount(), 1);
        QVERIFY(!firebase.calls.contains("reauthenticate"));

        // A wrong password stops at the sign-in: nothing is sent to the backend.
        dialog->passwordField()->editor()->setText("   ");
        // Three blanks are not an empty field: unlike the attempt above, this one reaches the
        // sign-in and is refused there.
        dialog->deleteAccount();
        QVERIFY(settings_test::settle([&] { return !dialog->isDeleting(); }));
        QCOMPARE(dialog->errorKey(), QString("account_delete_invalid_password"));
        QCOMPARE(firebase.calls.count("reauthenticate"), 1);
        QCOMPARE(m_server->requestCount(), 1);

        // The right one goes on to the backend, which may still refuse it.
        dialog->passwordField()->editor()->setText("  pw with blanks ");
        dialog->deleteAccount();
        // Both conditions are needed: the dialog is idle again and the second request, the DELETE
        // after the team list, has arrived.
        QVERIFY(settings_test::settle([&] { return !dialog->isDeleting() && m_server->requestCount() == 2; }));
        QCOMPARE(dialog->errorKey(), QString("account_delete_invalid_password"));
        QVERIFY(dialog->inPasswordStage());
        const Json expected1 = Json::parse("{\"password\":\"  pw with blanks \"}");
        // Both sides go through canonical(), so the check is on the content of the body, blanks in
        // the password included.
        QCOMPARE(settings_test::canonical(Json::parse(m_server->lastRequest().body.toStdString())), settings_test::canonical(expected1));
        dialog->goBack();
        QVERIFY(!dialog->inPasswordStage());
        // Going back clears the error but keeps the typed password, as the next check shows.
        QVERIFY(dialog->errorKey().isEmpty());
        QCOMPARE(dialog->passwordField()->text(), QString("  pw with blanks "));
    }

    void continueIsEnabledAfterAFailedTeamList()
    {
        // The list only informs the user, so a failure to load it must end the loading state and
        // leave the way to deletion open.
        m_server->route("GET", "/api/v1/auth/sole-owner-teams", ScriptedResponse::json(500, "{}"));
        auto *dialog = open<DeleteAccountDialog>(m_window.get(), [](DialogScope scope) { return new DeleteAccountDialog(0, scope); });
        QVERIFY(settings_test::settle([&] { return !dialog->teamsLoading(); }));
        QVERIFY(dialog->endButton()->isEnabledButton());
        QVERIFY(dialog->soleOwnerTeams().empty());
    }

    void teamDialogByRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<bool>("owner");
        // The three roles fall into two groups: the owner gets the editing controls, while member
        // and viewer get the same reduced dialog.
        QTest::newRow("owner") << "owner" << true;
        QTest::newRow("member") << "member" << false;
        QTest::newRow("viewer") << "viewer" << false;
    }
    void teamDialogByRole()
    {
        QFETCH(QString, role);
        QFETCH(bool, owner);
        // The answer is the same for all three rows. Of its invites, one is open, one expired in
        // 2001 and one has been accepted; of its users, one is an owner and one a member without a
        // name.
        m_server->route("GET", "/api/v1/teams/t1", ScriptedResponse::json(200, "{\"id\":\"t1\",\"name\":\"T\","
"\"users\":[{\"id\":1,\"name\":\"Owner One\",\"email\":\"o@x.co\",\"pivot\":{\"role\":\"owner\"}},"
"{\"id\":2,\"name\":\"\",\"email\":\"m@x.co\",\"pivot\":{\"role\":\"member\"}}],"
"\"invites\":[{\"email\":\"p@x.co\",\"role\":\"viewer\",\"expires_at\":\"2099-01-01T00:00:00Z\",\"created_at\":\"2024-01-01T00:00:00Z\"},"
"{\"email\":\"gone@x.co\",\"expires_at\":\"2001-01-01T00:00:00Z\",\"created_at\":\"2000-01-01T00:00:00Z\"},"
"{\"email\":\"in@x.co\",\"expires_at\":\"2099-01-01T00:00:00Z\",\"accepted_at\":\"2024-02-01T00:00:00Z\",\"created_at\":\"2024-01-01T00:00:00Z\"}]}"));
        auto *dialog = open<TeamManagementDialog>(m_window.get(), [&](DialogScope scope) {
            // The role under test comes from the team passed in here, not from the user list in
            // the answer.
            return new TeamManagementDialog(team("t1", role), 0, scope);
        });
        QVERIFY(settings_test::settle([&] { return !dialog->isLoading(); }));
        QCOMPARE(dialog->members().size(), 2);
        QCOMPARE(dialog->pendingInvites().size(), 1);
        QCOMPARE(dialog->findChildren<QWidget *>("pendingInviteRow").size(), 1);
        // For anyone but an owner these fields don't exist and the getters return null, so code
        // using them has to check first.
        QCOMPARE(dialog->nameField() != nullptr, owner);
        QCOMPARE(dialog->inviteField() != nullptr, owner);
        QCOMPARE(dialog->findChildren<QWidget *>("memberRemove").size(), owner ? 1 : 0); // never on an owner's row
        QCOMPARE(dialog->findChildren<QWidget *>("teamDelete").size(), owner ? 1 : 0);
    }

    // A long name or address must not push a row's role and remove controls out of line or out
    // of the dialog.
    void longAddressKeepsMemberControlsInLine()
    {
        const QString longAddress = QStringLiteral("dana.whitfield.from.the.regional.office@acme-corporation-international.example.com");
        // The long address is used twice, under a name and for a user without one, where no name
        // is there to show. The short "Lee" row gives the others something to line up with. Both
        // %1 marks are filled by the single arg() call.
        m_server->route("GET", "/api/v1/teams/t1", ScriptedResponse::json(200, QString("{\"id\":\"t1\",\"name\":\"T\","
"\"users\":[{\"id\":1,\"name\":\"Owner One\",\"email\":\"o@x.co\",\"pivot\":{\"role\":\"owner\"}},"
"{\"id\":2,\"name\":\"Dana Whitfield\",\"email\":\"%1\",\"pivot\":{\"role\":\"member\"}},"
"{\"id\":3,\"name\":\"\",\"email\":\"%1\",\"pivot\":{\"role\":\"viewer\"}},"
"{\"id\":4,\"name\":\"Lee\",\"email\":\"l@x.co\",\"pivot\":{\"role\":\"member\"}}],\"invites\":[]}").arg(longAddress).toUtf8()));
        auto *dialog = open<TeamManagementDialog>(m_window.get(), [&](DialogScope scope) {
            return new TeamManagementDialog(team("t1", "owner"), 0, scope);
        });
        QVERIFY(settings_test::settle([&] { return !dialog->isLoading(); }));
        // Lets pending layout work finish, as the positions read below would otherwise be out of
        // date.
        QCoreApplication::processEvents();
        const QList<QWidget *> removes = dialog->findChildren<QWidget *>("memberRemove");
        const QList<QWidget *> roles = dialog->findChildren<QWidget *>("memberRole");
        // Four users less the owner, who has neither control.
        QCOMPARE(removes.size(), 3);
        QCOMPARE(roles.size(), 3);
        // All rectangles are taken in screen coordinates, because the widgets have different
        // parents and their own positions could not be compared.
        const QRect dialogArea(dialog->mapToGlobal(QPoint(0, 0)), dialog->size());
        for (int i = 0; i < 3; ++i) {
            const QRect remove(removes[i]->mapToGlobal(QPoint(0, 0)), removes[i]->size());
            const QRect role(roles[i]->mapToGlobal(QPoint(0, 0)), roles[i]->size());
            QVERIFY2(dialogArea.contains(remove), qPrintable(QString::number(i)));
            // Equal right edges and equal widths together mean that the remove controls form one
            // column.
            QCOMPARE(remove.right(), QRect(removes[0]->mapToGlobal(QPoint(0, 0)), removes[0]->size()).right());
            QCOMPARE(remove.width(), removes[0]->width());
            // For the role just the left edge has to agree; its width may differ from row to row.
            QCOMPARE(role.left(), QRect(roles[0]->mapToGlobal(QPoint(0, 0)), roles[0]->size()).left());
        }
    }

    // The question before deleting a team stands over the team dialog (whose card is placed
    // beside the sidebar), not against the window's far edge beside the delete button.
    void deleteTeamQuestionStandsOverTheDialog()
    {
        m_server->route("GET", "/api/v1/teams/t1", ScriptedResponse::json(200, "{\"id\":\"t1\",\"users\":[],\"invites\":[]}"));
        auto *dialog = open<TeamManagementDialog>(m_window.get(), [&](DialogScope scope) {
            return new TeamManagementDialog(team("t1", "owner"), 220, scope);
        });
        QVERIFY(settings_test::settle([&] { return !dialog->isLoading(); }));
        QCoreApplication::processEvents();
        // This only brings up the question. The test never confirms it, so no route for deleting
        // is needed.
        dialog->deleteTeam();
        ConfirmationDialog *question = nullptr;
        QVERIFY(settings_test::settle([&] {
            // The team dialog lies in such a layer too, so the type of the content has to be
            // checked: the cast gives null until the question is on top. The condition also stores
            // the question for the checks below.
            auto *layer = qobject_cast<BlurDialogLayer *>(OverlayHost::of(m_window.get())->topLayer());
            return layer && (question = qobject_cast<ConfirmationDialog *>(layer->content()));
        }));
        QCoreApplication::processEvents();
        // The two cards lie in different layers, so their centres are converted to window
        // coordinates before they are compared.
        auto centreX = [&](QWidget *w) { return w->mapTo(m_window.get(), w->rect().center()).x(); };
        // Up to 16 pixels apart counts as standing over the dialog: centres at 610 and 620 pass,
        // 610 and 630 don't.
        QVERIFY2(std::abs(centreX(question->surface()) - centreX(dialog->card())) <= 16,
                 qPrintable(QStringLiteral("question at %1, dialog at %2").arg(centreX(question->surface())).arg(centreX(dialog->card()))));
    }

    void inviteLeavesChangedFalse()
    {
        m_server->route("GET", "/api/v1/teams/t1", ScriptedResponse::json(200, "{\"id\":\"t1\",\"users\":[],\"invites\":[]}"));
        m_server->route("POST", "/api/v1/teams/t1/invite", ScriptedResponse::json(200, "{}"));
        auto *dialog = open<TeamManagementDialog>(m_window.get(), [&](DialogScope scope) {
            return new TeamManagementDialog(team("t1", "owner"), 0, scope);
        });
        QVERIFY(settings_test::settle([&] { return !dialog->isLoading(); }));
        dialog->sendInvite(); // empty field: nothing is sent
        // Unlike a password, an address is trimmed: the blanks typed here are missing from the
        // expected body below.
        dialog->inviteField()->editor()->setText(" new@x.co ");
        dialog->sendInvite();
        // The field is emptied once the invite has gone through, which makes it the sign to wait
        // for.
        QVERIFY(settings_test::settle([&] { return dialog->inviteField()->text().isEmpty(); }));
        QVERIFY(settings_test::settle([&] { return !dialog->isSending(); })); // the list is loaded again
        const Json expected2 = Json::parse("{\"email\":\"new@x.co\",\"role\":\"member\"}");
        // The body is looked up by path because the list is loaded again after the invite, so the
        // last request is no longer the POST. The role is "member" although the test never picked
        // one.
        QCOMPARE(settings_test::canonical(Json::parse(postBody("/api/v1/teams/t1/invite").toStdString())), settings_test::canonical(expected2));
        // An invite alone must not mark the team as changed, even though the dialog has reloaded
        // its own list.
        QVERIFY(!dialog->changed());
    }
};

// Dialogs and windows need a full QApplication, so this test can't use the main without a GUI.
QTEST_MAIN(TestAccount)
#include "tst_account.moc"
