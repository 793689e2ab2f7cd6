/*
 * Drives the sign-in screen from a repeating timer instead of waiting on signals: each tick looks
 * at which route is visible and acts on it. The first tick that finds the login screen fills it in
 * and clicks once; later ticks wait for the main screen or the deadline. Each outcome ends in
 * finish, which prints the reason and sets the exit code.
 */
#include "run_check.h"

#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "routes/login/login_route.h"
#include "routes/main/main_route.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <cstdio>

namespace {

void finish(int code, const char *what)
{
    std::fprintf(stderr, "[check] %s\n", what);
    std::fflush(stderr);
    // Exit is queued because QApplication::exit has no effect before the event loop runs, and the
    // missing-account case can get here that early.
    QTimer::singleShot(0, qApp, [code] { QApplication::exit(code); });
}

// Returns the first match that is visible, or null. isVisible is also false under a hidden parent,
// so a page that is built but not shown does not count.
template <typename T> T *findShown(QWidget *root)
{
    for (T *candidate : root->findChildren<T *>()) {
        if (candidate->isVisible()) {
            return candidate;
        }
    }
    return nullptr;
}

} // namespace

void startRunCheckIfAsked(QWidget *root)
{
    if (!qEnvironmentVariableIsSet("TALLYFOX_RUN_CHECK")) {
        return;
    }
    const QString email = qEnvironmentVariable("TALLYFOX_RUN_CHECK_EMAIL");
    QFile passwordFile(qEnvironmentVariable("TALLYFOX_RUN_CHECK_PASSWORD_FILE"));
    if (email.isEmpty() || !passwordFile.open(QIODevice::ReadOnly)) {
        finish(1, "no account to sign in with (TALLYFOX_RUN_CHECK_EMAIL, TALLYFOX_RUN_CHECK_PASSWORD_FILE)");
        return;
    }
    // Trimming drops the newline that editors leave at the end of a file, along with any other
    // surrounding whitespace.
    const QString password = QString::fromUtf8(passwordFile.readAll()).trimmed();
    bool ok = false;
    int seconds = qEnvironmentVariableIntValue("TALLYFOX_RUN_CHECK_SECONDS", &ok);
    // Unset, non-numeric, zero and negative values all fall back to the default: "90" gives 90,
    // "90s" gives 180.
    if (!ok || seconds <= 0) {
        seconds = 180;
    }

    auto *timer = new QTimer(root);
    auto *elapsed = new QElapsedTimer;
    elapsed->start();
    auto signedIn = std::make_shared<bool>(false);
    QObject::connect(timer, &QTimer::timeout, root, [=, shown = QPointer<QWidget>(root)] {
        if (!shown) {
            return;
        }
        // Tested before the deadline, so a main screen first seen on a late tick still passes. The
        // timer stops before elapsed is deleted, as another tick would read it.
        if (findShown<MainRoute>(shown)) {
            timer->stop();
            delete elapsed;
            finish(0, "main window shown");
            return;
        }
        // Widened before multiplying: in a 32-bit int, 2147484 seconds times 1000 would overflow.
        if (elapsed->elapsed() > qint64(seconds) * 1000) {
            timer->stop();
            delete elapsed;
            finish(1, *signedIn ? "signed in, but the main window did not show in time"
                                : "the sign-in screen did not show in time");
            return;
        }
        // The form is submitted once; the login screen may stay visible for many ticks while the
        // sign-in is under way.
        if (*signedIn) {
            return;
        }
        if (LoginRoute *login = findShown<LoginRoute>(shown)) {
            login->emailField()->editor()->setText(email);
            login->passwordField()->editor()->setText(password);
            // The same events a pointer click sends.
            QWidget *button = login->signInButton();
            const QPointF at = button->rect().center();
            QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton,
                              Qt::LeftButton, Qt::NoModifier);
            // On release the left button is the cause but is no longer held, hence NoButton where
            // the press has LeftButton.
            QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton,
                                Qt::NoButton, Qt::NoModifier);
            QApplication::sendEvent(button, &press);
            QApplication::sendEvent(button, &release);
            *signedIn = true;
            std::fprintf(stderr, "[check] signing in as %s\n", qPrintable(email));
        }
    });
    timer->start(200);
}
