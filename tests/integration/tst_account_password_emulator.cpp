// The password change dialog against the Firebase Auth emulator: a wrong current password maps
// to its text, and a new password with blanks around it is kept exactly as typed.

#include "../ui/settings/settings_test_kit.h"
#include "resources/widgets/dialogs/change_password_dialog.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "services/auth/auth_service.h"
#include "services/auth/firebase_app.h"
#include "services/auth/firebase_auth_client.h"
#include "support/auth_emulator.h"
#include "support/await.h"
#include "support/in_memory_preference_store.h"
#include "support/in_memory_secret_store.h"

#include <QTest>

using namespace testkit;

// Registers an account through AuthService, then submits the real dialog twice: first with a wrong
// current password, then with the right one. Both the dialog and the direct logins work through
// the client that newClient() installs in FirebaseApp. What the dialog stored is judged by logging
// in again, not by the dialog closing.
class AccountPasswordEmulatorTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AuthEmulator> m_emulator;
    std::shared_ptr<InMemorySecretStore> m_secrets = std::make_shared<InMemorySecretStore>();
    std::unique_ptr<FirebaseAuthClient> m_client;
    std::unique_ptr<ScopedPreferenceStore> m_prefs;

    void newClient()
    {
        // Uninstalled first, because assigning m_client destroys a previous client that
        // FirebaseApp would still point to.
        FirebaseApp::setAuthForTesting(nullptr);
        m_client = std::make_unique<FirebaseAuthClient>(m_emulator->options(), m_secrets);
        FirebaseApp::setAuthForTesting(m_client.get());
    }

private slots:
    void initTestCase()
    {
        settings_test::loadEnglish();
        m_emulator = std::make_unique<AuthEmulator>();
        if (!m_emulator->available())
            QSKIP(qPrintable(m_emulator->unavailableReason()));
        m_prefs = std::make_unique<ScopedPreferenceStore>();
        newClient();
    }
    // Clears the plain pointer before the test object, and m_client with it, is destroyed.
    void cleanupTestCase() { FirebaseApp::setAuthForTesting(nullptr); }

    void wrongCurrentPasswordThenAChangeAsTyped()
    {
        const QString email = uniqueEmail(QStringLiteral("password"));
        await(AuthService::instance().registerUser(email, QStringLiteral("first-pass")));
        QWidget window;
        window.resize(900, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        ChangePasswordDialog *dialog = nullptr;
        openBlurDialog([&](DialogScope scope) { return dialog = new ChangePasswordDialog(0, scope); }, &window, true);
        // Closing may delete the dialog; the QPointer then reads null, where the raw pointer would
        // dangle.
        QPointer<ChangePasswordDialog> alive(dialog);

        dialog->currentField()->editor()->setText(QStringLiteral("not-the-password"));
        dialog->newField()->editor()->setText(QStringLiteral(" second pass "));
        dialog->confirmField()->editor()->setText(QStringLiteral(" second pass "));
        dialog->submit();
        // Not being busy could also mean that the request has not begun, so the wait asks for an
        // error key as well.
        QVERIFY(settings_test::settle([&] { return !dialog->isBusy() && !dialog->errorKey().isEmpty(); }, 20000));
        QCOMPARE(dialog->errorKey(), QString("auth_error_wrong_password"));

        // Just this field is retyped; the new password and its confirmation are still in place
        // from the refused attempt.
        dialog->currentField()->editor()->setText(QStringLiteral("first-pass"));
        dialog->submit();
        QVERIFY(settings_test::settle([&] { return alive.isNull() || !alive->isVisible(); }, 20000));

        // The new password works as typed, blanks included, and not without them.
        await(AuthService::instance().logout());
        await(AuthService::instance().login(email, QStringLiteral(" second pass ")));
        QVERIFY(AuthService::instance().isLoggedIn());
        await(AuthService::instance().logout());
        bool refused = false;
        try {
            // If blanks were trimmed both on saving and on login, the login above would pass too.
            // This one tells the cases apart, since it must be refused.
            await(AuthService::instance().login(email, QStringLiteral("second pass")));
        } catch (const std::exception &) {
            refused = true;
        }
        QVERIFY(refused);
    }
};

QTEST_MAIN(AccountPasswordEmulatorTest)
#include "tst_account_password_emulator.moc"
