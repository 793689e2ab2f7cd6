// End to end through the real screens, blocs and router, against the Firebase Auth emulator
// (and the stand-in backend): register, verify, main, sign out, a wrong
// password, a password reset, and a restart that keeps the session (keychain faked).
#include "app_router.h"
#include "resources/widgets/auth/auth_link.h"
#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "resources/widgets/shared/motion.h"
#include "resources/widgets/shared/toast_host.h"
#include "routes/login/login_bloc.h"
#include "routes/login/forgot_password_dialog.h"
#include "routes/login/login_route.h"
#include "routes/main/main_route.h"
#include "routes/register/register_bloc.h"
#include "routes/register/register_route.h"
#include "routes/verify_email/verify_email_route.h"
#include "services/auth/firebase_app.h"
#include "services/auth/firebase_auth_client.h"
#include "support/auth_emulator.h"
#include "support/await.h"
#include "support/in_memory_preference_store.h"
#include "support/in_memory_secret_store.h"
#include "support/virtual_clock.h"
#include "system/extensions/build_context_extension.h"
#include "tallyfox_desk_app.h"

#include "standin/backend/standin_backend.h"

#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>

using namespace testkit;
using namespace std::chrono_literals;

namespace {
// Shared by registration and the later sign-in, which works because the reset request in between
// never sets a new password.
const QString kPassword = QStringLiteral("secret-123");
}

// The slots run in the order they are declared and each starts on the screen the previous one
// left: main after registration, login after the sign-out and the reset request, main again after
// the sign-in, then a restart. They share one account, one window and one secret store, so a slot
// cannot run alone or change places. The verification poll follows the virtual clock, while
// requests to the emulator and the backend take real time, hence the long timeouts.
class AuthScreensEmulatorTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<AuthEmulator> emulator;
    // Handed to every client newClient() makes, so the stored session outlives the client, as it
    // would across a restart.
    std::shared_ptr<InMemorySecretStore> secrets = std::make_shared<InMemorySecretStore>();
    std::unique_ptr<FirebaseAuthClient> client;
    std::unique_ptr<VirtualClock> clock;
    // Refers to *clock, so it is declared after it and destroyed before it.
    std::unique_ptr<ScopedTimeSource> scopedClock;
    std::unique_ptr<ScopedPreferenceStore> prefs;
    std::unique_ptr<QMainWindow> window;
    // Not owned here: as the central widget it is deleted with the window, so the pointer is stale
    // once the window is reset.
    TallyfoxDeskApp *root = nullptr;
    QString email = uniqueEmail(QStringLiteral("screens"));
    std::unique_ptr<standin::StandinBackend> backend;

    AppRouter *router() const { return root->router(); }

    template <typename T>
    T *screen() const
    {
        // Gives null when there is no page or when the current screen is of another type. Fetch it
        // again after a navigation rather than keeping the old pointer.
        return router()->currentPage() ? qobject_cast<T *>(router()->currentPage()->screen()) : nullptr;
    }

    void openApp()
    {
        window = std::make_unique<QMainWindow>();
        window->resize(1100, 760);
        root = new TallyfoxDeskApp(nullptr, window.get());
        window->setCentralWidget(root);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        root->router()->start();
    }

    void newClient()
    {
        // The old client is uninstalled before the assignment below destroys it, so FirebaseApp
        // never points to a deleted one.
        FirebaseApp::setAuthForTesting(nullptr);
        client = std::make_unique<FirebaseAuthClient>(emulator->options(), secrets);
        FirebaseApp::setAuthForTesting(client.get());
    }

    QStringList toastTexts() const
    {
        QStringList texts;
        // Lists the toasts the layer holds now, which can include one from an earlier step;
        // callers look at the last one, search for a text or compare counts.
        for (ToastWidget *toast : ToastLayer::of(window.get())->toasts()) {
            texts << toast->message();
        }
        return texts;
    }

    void type(QLineEdit *editor, const QString &text)
    {
        editor->setFocus();
        // Fields may still hold text from an earlier slot. The new text goes in as key events, so
        // the editor reacts as it does to a user.
        editor->clear();
        QTest::keyClicks(editor, text);
    }

private slots:
    void initTestCase()
    {
        emulator = std::make_unique<AuthEmulator>();
        if (!emulator->available()) {
            QSKIP(qPrintable(emulator->unavailableReason()));
        }
        Motion::setStill(true);
        WidgetToastPresenter::install();
        clock = std::make_unique<VirtualClock>();
        // In place before the first window opens, so the app's timing can be driven with
        // clock->advance().
        scopedClock = std::make_unique<ScopedTimeSource>(*clock);
        prefs = std::make_unique<ScopedPreferenceStore>();
        backend = std::make_unique<standin::StandinBackend>(emulator->projectId());
        QVERIFY(backend->listen());
        // The app is given no address by a setter here, so the variable has to be set before
        // openApp() creates it.
        qputenv("TALLYFOX_BACKEND_URL", backend->origin().toUtf8());
        newClient();
    }

    void cleanupTestCase()
    {
        // The screens go while the client is still installed, and the client is uninstalled before
        // it is destroyed.
        window.reset();
        FirebaseApp::setAuthForTesting(nullptr);
    }

    void registerVerifyAndReachMain()
    {
        openApp();
        QTRY_COMPARE_WITH_TIMEOUT(router()->currentName(), QStringLiteral("login"), 15000);

        QTest::mouseClick(screen<LoginRoute>()->registerLink(), Qt::LeftButton);
        QTRY_COMPARE(router()->currentName(), QStringLiteral("register"));
        auto *registration = screen<RegisterRoute>();
        QVERIFY(registration);
        type(registration->bloc()->nameController(), QStringLiteral("Ann Example"));
        type(registration->bloc()->emailController(), email);
        type(registration->bloc()->passwordController(), kPassword);
        type(registration->bloc()->confirmPasswordController(), kPassword);
        QTest::mouseClick(registration->createButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(router()->currentName(), QStringLiteral("verify-email"), 15000);
        // Registration must pass without a message; if a toast did appear, its text becomes the
        // failure message.
        QVERIFY2(toastTexts().isEmpty(), qPrintable(toastTexts().join('|')));
        auto *verify = screen<VerifyEmailRoute>();
        QVERIFY(verify);
        QTRY_COMPARE(verify->emailLabel()->text(), email);
        // Exactly one code: registering must neither skip the mail nor send it twice.
        QCOMPARE(emulator->oobCodes(email, QStringLiteral("VERIFY_EMAIL")).size(), std::size_t(1));

        // Not yet verified: a tick of the poll keeps the user here.
        clock->advance(5s);
        // The clock jumps at once, but the request it sets off needs real time. The pause gives a
        // wrong navigation the chance to show before the name is checked.
        QTest::qWait(300);
        QCOMPARE(router()->currentName(), QStringLiteral("verify-email"));

        // Verified "in the browser": the next tick notices it and the splash screen opens main.
        QVERIFY(emulator->verifyEmail(email));
        clock->advance(5s);
        QTRY_COMPARE_WITH_TIMEOUT(router()->currentName(), QStringLiteral("main"), 15000);
        // The main window shows the new user's own team (the backend made it at the first sync).
        QTRY_VERIFY(screen<MainRoute>() && screen<MainRoute>()->isVisible());
        // The page can be visible before its team has arrived, so the team is awaited before it is
        // read.
        QTRY_VERIFY(screen<MainRoute>()->bloc()->activeTeam().has_value());
        // Named after the full name typed at registration, which the backend read from the ID token.
        QCOMPARE(screen<MainRoute>()->bloc()->activeTeam()->name(), QStringLiteral("Ann Example's team"));
    }

    void wrongPasswordShowsTheErrorToast()
    {
        // Sign-out as the account page sends it.
        screen<MainRoute>()->bloc()->add(LogoutMainEvent{});
        QTRY_COMPARE_WITH_TIMEOUT(router()->currentName(), QStringLiteral("login"), 15000);
        auto *login = screen<LoginRoute>();
        type(login->bloc()->emailController(), email);
        type(login->bloc()->passwordController(), QStringLiteral("not-the-password"));
        // Submits with the Return key; signInReachesMain() uses the button, so both ways are
        // covered.
        QTest::keyClick(login->bloc()->passwordController(), Qt::Key_Return);
        // Firebase Auth may answer a wrong password with the general invalid-credential error,
        // depending on the project's e-mail enumeration protection, so either text is accepted.
        const QStringList expected = {translate(QStringLiteral("auth_error_wrong_password")),
                                      translate(QStringLiteral("auth_error_invalid_credential"))};
        // last() needs a non-empty list, so the toast is awaited first.
        QTRY_VERIFY_WITH_TIMEOUT(!toastTexts().isEmpty(), 15000);
        QVERIFY2(expected.contains(toastTexts().last()), qPrintable(toastTexts().last()));
        QCOMPARE(router()->currentName(), QStringLiteral("login"));
        // The loading dialog closed before the toast: only the toast layer is left.
        QTRY_COMPARE(OverlayHost::of(window.get())->layers().size(), 1);
    }

    void passwordResetRequest()
    {
        auto *login = screen<LoginRoute>();
        // The blanks around the address are deliberate: the code is looked up at the end under the
        // plain address, so they must not reach the request.
        type(login->bloc()->emailController(), QStringLiteral("  ") + email + QStringLiteral(" "));
        // A click beside the dialog leaves it open; Escape closes it without a toast.
        const int toastsBefore = toastTexts().size();
        QTest::mouseClick(login->forgotPasswordLink(), Qt::LeftButton);
        ForgotPasswordDialog *dismissed = nullptr;
        // The dialog may appear a little after the click; the condition stores the pointer and is
        // tried again until it is not null.
        QTRY_VERIFY((dismissed = window->findChild<ForgotPasswordDialog *>()) != nullptr);
        // The dialog widget reaches beyond its visible panel, so a point 5 pixels from its corner
        // lies beside the panel.
        QTest::mouseClick(dismissed, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::qWait(20);
        QCOMPARE(window->findChild<ForgotPasswordDialog *>(), dismissed);
        QTest::keyClick(dismissed, Qt::Key_Escape);
        QTRY_VERIFY(!window->findChild<ForgotPasswordDialog *>());
        // Leaves time for an unwanted toast to appear before counting.
        QTest::qWait(100);
        QCOMPARE(toastTexts().size(), toastsBefore);

        QTest::mouseClick(login->forgotPasswordLink(), Qt::LeftButton);
        ForgotPasswordDialog *dialog = nullptr;
        QTRY_VERIFY((dialog = window->findChild<ForgotPasswordDialog *>()) != nullptr);
        // Nothing is typed into the dialog, so the address comes from the login form.
        QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(toastTexts().contains(translate(QStringLiteral("auth_reset_email_sent"))), 15000);
        QTRY_VERIFY(!window->findChild<ForgotPasswordDialog *>());
        // One code for two openings of the dialog: the one closed with Escape sent nothing.
        QCOMPARE(emulator->oobCodes(email, QStringLiteral("PASSWORD_RESET")).size(), std::size_t(1));
    }

    void signInReachesMain()
    {
        auto *login = screen<LoginRoute>();
        // Replaces the address with blanks that the reset slot left in the field.
        type(login->bloc()->emailController(), email);
        type(login->bloc()->passwordController(), kPassword);
        QTest::mouseClick(login->signInButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(router()->currentName(), QStringLiteral("main"), 15000);
    }

    void restartKeepsTheSession()
    {
        window.reset();
        // The window has just deleted this widget; openApp() sets the pointer again.
        root = nullptr;
        newClient(); // a new process: only the keychain (faked) is left
        // Reads the session back from the shared secret store before the app opens, so that the
        // router starts with a signed-in user.
        await(client->restoreSession());
        QVERIFY(client->currentUser());
        openApp();
        QTRY_COMPARE_WITH_TIMEOUT(router()->currentName(), QStringLiteral("main"), 15000);
    }
};

QTEST_MAIN(AuthScreensEmulatorTest)
#include "tst_auth_screens_emulator.moc"
