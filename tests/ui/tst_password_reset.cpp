// The password-reset dialog of the sign-in screen over a scripted sign-in service: what a
// submission asks and shows, and the barrier while a request runs.
#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/motion.h"
#include "resources/widgets/shared/toast_host.h"
#include "routes/login/login_bloc.h"
#include "routes/login/forgot_password_dialog.h"
#include "routes/login/login_route.h"
#include "services/auth/firebase_app.h"
#include "support/fake_firebase_auth.h"
#include "support/virtual_clock.h"
#include "system/extensions/build_context_extension.h"

#include <QTest>
#include <QVBoxLayout>

using namespace std::chrono_literals;
using testkit::FakeFirebaseAuth;
using testkit::VirtualClock;

class TestPasswordReset : public QObject {
    Q_OBJECT

    struct Screen {
        // Owns everything on the screen: the bloc is created with the window as its parent and the
        // layout gives the route the same parent, so route is only a borrowed pointer.
        QWidget window;
        LoginRoute *route = nullptr;

        Screen()
        {
            window.setLayout(new QVBoxLayout);
            window.resize(1000, 700);
            route = new LoginRoute(new LoginBloc({}, &window));
            window.layout()->addWidget(route);
            window.show();
        }
        // Waits up to 5 seconds for the dialog to appear among the window's descendants and
        // returns null if it doesn't, so callers check the result before using it. The pointer
        // goes stale once the dialog is deleted.
        ForgotPasswordDialog *open(const QString &address)
        {
            route->showForgotPasswordDialog(address);
            if (!QTest::qWaitFor([this] { return window.findChild<ForgotPasswordDialog *>() != nullptr; }, 5000))
                return nullptr;
            return window.findChild<ForgotPasswordDialog *>();
        }
        QStringList toasts()
        {
            QStringList texts;
            for (ToastWidget *toast : ToastLayer::of(&window)->toasts()) {
                texts << toast->message();
            }
            return texts;
        }
    };

    // One fake serves all cases and keeps its records and latency between them, so each case
    // clears the lists it compares and puts back what it changes.
    FakeFirebaseAuth m_auth;

private slots:
    void initTestCase()
    {
        // Without motion a toast's lifetime is an hour instead of seconds, so it can't expire
        // before a case reads it.
        Motion::setStill(true);
        WidgetToastPresenter::install();
        FirebaseApp::setAuthForTesting(&m_auth);
        m_auth.accounts.insert(QStringLiteral("ann@example.com"), {QStringLiteral("secret-1"), AuthUser{}});
    }

    void cleanupTestCase() { FirebaseApp::setAuthForTesting(nullptr); }

    void submissions_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("mailsTo");
        // Three spaces give the "required" error rather than the "invalid" one, so the address is
        // trimmed before it is tested for being empty.
        QTest::newRow("empty") << "   " << "auth_error_email_required" << QStringList();
        QTest::newRow("not an address") << "notanemail" << "auth_error_email_invalid" << QStringList();
        QTest::newRow("no dot after the at sign") << "ann@example" << "auth_error_email_invalid" << QStringList();
        // Answered as a known address, so that nobody learns which addresses have accounts.
        QTest::newRow("no such account") << "nobody@example.com" << "" << QStringList();
        QTest::newRow("sent, trimmed") << " ann@example.com " << "" << QStringList{"ann@example.com"};
    }

    void submissions()
    {
        QFETCH(QString, address);
        QFETCH(QString, error);
        QFETCH(QStringList, mailsTo);
        m_auth.calls.clear();
        m_auth.resetMailsTo.clear();
        Screen screen;
        ForgotPasswordDialog *dialog = screen.open(address);
        QVERIFY(dialog);
        QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
        if (error.isEmpty()) {
            // Success closes the dialog, which may delete it, so this branch looks it up anew
            // through the window and doesn't touch the dialog pointer again.
            QTRY_VERIFY(!screen.window.findChild<ForgotPasswordDialog *>());
            QTRY_COMPARE(screen.toasts(), QStringList{translate(QStringLiteral("auth_reset_email_sent"))});
        } else {
            QTRY_COMPARE(dialog->errorText(), translate(error));
            QVERIFY(!dialog->isLoading()); // the buttons work again
            QCOMPARE(dialog->sendButton()->label(), translate(QStringLiteral("auth_send_reset_link")));
            QVERIFY(screen.toasts().isEmpty());
        }
        QCOMPARE(m_auth.resetMailsTo, mailsTo);
        // Only a well-formed address reaches the service.
        QCOMPARE(m_auth.calls.size(), error.isEmpty() ? 1 : 0);
    }

    // A click beside the card leaves it open; Escape closes it, also while its request runs.
    void escapeClosesItWhileSending()
    {
        // Time for the request moves only through advance(), so the 2 second latency stays pending
        // however long the real waits below take. The clock is declared before the scope that
        // refers to it and therefore outlives it.
        VirtualClock clock;
        testkit::ScopedTimeSource scoped(clock);
        m_auth.latency = 2s;
        m_auth.resetMailsTo.clear();
        Screen screen;
        ForgotPasswordDialog *dialog = screen.open(QStringLiteral("ann@example.com"));
        QVERIFY(dialog);
        QTest::mouseClick(dialog->sendButton(), Qt::LeftButton);
        QVERIFY(dialog->isLoading());
        // The point is near the dialog's top left corner, well away from its middle. The 20 ms
        // that follow let a wrongly started close show itself.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::qWait(20);
        // The lookup comes first, so that isOpen() isn't called on a dialog that has already been
        // deleted.
        QVERIFY(screen.window.findChild<ForgotPasswordDialog *>() && dialog->isOpen());
        QTest::keyClick(screen.window.findChild<BlurDialogLayer *>(), Qt::Key_Escape);
        QTRY_VERIFY(!screen.window.findChild<ForgotPasswordDialog *>());
        // The request still ends; a dialog closed without a result shows no toast.
        clock.advance(2s);
        // Escape closes the dialog but doesn't call the request back: once the clock has moved
        // past the latency, the mail is still recorded.
        QTRY_COMPARE(m_auth.resetMailsTo, QStringList{"ann@example.com"});
        QTest::qWait(50);
        QVERIFY(screen.toasts().isEmpty());
        // The fake outlives this case, so a latency left at 2 seconds would slow down whatever
        // uses it next.
        m_auth.latency = 0s;
    }
};

QTEST_MAIN(TestPasswordReset)
#include "tst_password_reset.moc"
