// A change of language while a sign-in screen is shown changes its texts in place: labels, field
// hints, buttons, links, the reset dialog with its inline error, and the loading dialog.
#include "resources/widgets/auth/auth_link.h"
#include "resources/widgets/dialogs/loading_dialog.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "routes/login/login_bloc.h"
#include "routes/login/forgot_password_dialog.h"
#include "routes/login/login_route.h"
#include "routes/register/register_bloc.h"
#include "routes/register/register_route.h"
#include "routes/splash/splash_bloc.h"
#include "routes/splash/splash_route.h"
#include "routes/verify_email/verify_email_bloc.h"
#include "routes/verify_email/verify_email_route.h"
#include "system/language/app_localizations.h"
#include "utils/json.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <functional>

namespace {

// A step that finishes at once and does nothing, for screens whose bloc needs one. The co_return
// is what makes the function a coroutine.
QCoro::Task<void> nothing()
{
    co_return;
}

// Every text a user can see under the widget: label texts (an auth link's two parts), field
// hints and button labels.
QStringList visibleTexts(QWidget *top)
{
    QStringList texts;
    for (QWidget *w : top->findChildren<QWidget *>()) {
        // isVisibleTo() leaves out whatever is hidden inside the window, such as an error line not
        // yet shown, without depending on the state of the window itself.
        if (!w->isVisibleTo(top)) {
            continue;
        }
        // Has to come before the QLabel branch: a link's text() holds markup, so taken as a plain
        // label it would not match the expected strings.
        if (auto *link = qobject_cast<AuthLink *>(w)) {
            texts << link->promptText() << link->linkText();
        } else if (auto *label = qobject_cast<QLabel *>(w)) {
            texts << label->text();
        } else if (auto *field = qobject_cast<LiquidGlassTextField *>(w)) {
            texts << field->hintText();
        } else if (auto *button = qobject_cast<LiquidGlassPillButton *>(w)) {
            texts << button->label();
        }
    }
    return texts;
}

using Builder = std::function<void(QWidget *window)>;

// The window must already have a layout. Adding the screen to it also makes the screen a child of
// the window, which then deletes it.
void place(QWidget *window, QWidget *screen)
{
    window->layout()->addWidget(screen);
}

} // namespace

// Lets a Builder travel through the test table. The macro specialises a Qt template, so it stands
// outside the anonymous namespace.
Q_DECLARE_METATYPE(Builder)

class TestSignInLanguage : public QObject {
    Q_OBJECT

    // "en" and "de" tables in which every key reads "EN <key>" or "DE <key>".
    void installTables(const QStringList &keys)
    {
        Json en = Json::object();
        Json de = Json::object();
        for (const QString &key : keys) {
            en[key.toStdString()] = ("EN " + key).toStdString();
            de[key.toStdString()] = ("DE " + key).toStdString();
        }
        const QByteArray enText = QByteArray::fromStdString(en.dump());
        const QByteArray deText = QByteArray::fromStdString(de.dump());
        // The order matters: the reset drops what an earlier row left, and the reader must be in
        // place before load() asks for its file. The reader copies both texts because it outlives
        // this function.
        AppLocalizations::resetForTests();
        AppLocalizations::setAssetReader([enText, deText](const QString &path) -> std::optional<QByteArray> {
            if (path == QLatin1String("lang/en.json")) {
                return enText;
            }
            if (path == QLatin1String("lang/de.json")) {
                return deText;
            }
            return std::nullopt;
        });
        AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("en")));
    }

private slots:
    // Runs after every row, also a failed one, because the reader and the active language are
    // global and would reach the next row.
    void cleanup()
    {
        AppLocalizations::setAssetReader({});
        AppLocalizations::resetForTests();
    }

    // A row holds a function that builds the screen, not the screen itself, since rows are filled
    // before the window and the tables exist. The keys serve twice: they make up the tables and
    // name the texts the screen must show.
    void screenTextsFollowTheLanguage_data()
    {
        QTest::addColumn<Builder>("build");
        QTest::addColumn<QStringList>("keys");

        QTest::newRow("splash") << Builder([](QWidget *window) {
            // As a child of the window, the bloc lives as long as the screen that uses it and is
            // freed without further care.
            auto *bloc = new SplashBloc(SplashBloc::Steps{nothing, nothing, [] { return false; }, [] { return false; }},
                                        window);
            place(window, new SplashRoute(bloc));
        }) << QStringList{"auth_loading"};
        QTest::newRow("sign-in") << Builder([](QWidget *window) {
            place(window, new LoginRoute(new LoginBloc({}, window)));
        }) << QStringList{"auth_welcome_back", "auth_sign_in_subtitle", "auth_email_hint", "auth_password_hint",
                          "auth_forgot_password", "auth_sign_in", "auth_no_account", "auth_register"};
        QTest::newRow("registration") << Builder([](QWidget *window) {
            place(window, new RegisterRoute(new RegisterBloc(RegisterBloc::defaultSteps(), window)));
        }) << QStringList{"auth_create_account", "auth_create_account_subtitle", "auth_full_name_hint",
                          "auth_email_hint", "auth_password_hint", "auth_confirm_password_hint",
                          "auth_have_account", "auth_sign_in"};
        QTest::newRow("verification") << Builder([](QWidget *window) {
            auto *bloc = new VerifyEmailBloc(
                VerifyEmailBloc::Steps{[] { return std::optional<QString>(QStringLiteral("ann@example.com")); },
                                       []() -> QCoro::Task<bool> { co_return false; }, nothing},
                window);
            place(window, new VerifyEmailRoute(bloc));
        }) << QStringList{"auth_check_email", "auth_verification_sent", "auth_waiting_verification",
                          "auth_resend_verification", "auth_back_to_sign_in"};
        QTest::newRow("reset dialog with its error") << Builder([](QWidget *window) {
            auto *route = new LoginRoute(new LoginBloc({}, window));
            place(window, route);
            route->showForgotPasswordDialog(QString());
            // Runs the event loop until the dialog exists, as it need not appear within the call.
            // On failure the macro leaves only this lambda, and the case goes on to its text
            // checks.
            QTRY_VERIFY(window->findChild<ForgotPasswordDialog *>());
            window->findChild<ForgotPasswordDialog *>()->submit(); // empty address: the inline error
        }) << QStringList{"auth_forgot_password_desc", "cancel", "auth_send_reset_link", "auth_error_email_required"};
        QTest::newRow("loading dialog") << Builder([](QWidget *window) {
            auto *route = new LoginRoute(new LoginBloc({}, window));
            place(window, route);
            LoadingDialog::show(route);
        }) << QStringList{"auth_loading"};
    }

    void screenTextsFollowTheLanguage()
    {
        QFETCH(Builder, build);
        QFETCH(QStringList, keys);
        // Comes before build(), so that the widgets find the English table when they first set
        // their texts.
        installTables(keys);

        QWidget window;
        window.setLayout(new QVBoxLayout);
        window.resize(1100, 760);
        window.show();
        build(&window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QStringList texts = visibleTexts(&window);
        for (const QString &key : keys) {
            // Other texts may be present; only the listed keys are required. Without this pass,
            // the later check that no English is left would also hold for a text that was never
            // shown.
            QVERIFY2(texts.contains("EN " + key), qPrintable(key + " in English: " + texts.join(" | ")));
        }

        // Nothing is rebuilt and the event loop does not run before the texts are read again, so
        // the widgets have to update within this call. An update merely posted for later would
        // fail.
        AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("de")));
        texts = visibleTexts(&window);
        for (const QString &key : keys) {
            QVERIFY2(texts.contains("DE " + key), qPrintable(key + " in German: " + texts.join(" | ")));
            // Catches a text shown twice with one copy left behind: with both "DE auth_sign_in"
            // and "EN auth_sign_in" on screen, the check above passes and this one fails.
            QVERIFY2(!texts.contains("EN " + key), qPrintable(key + " still in English"));
        }
    }
};

QTEST_MAIN(TestSignInLanguage)
#include "tst_sign_in_language.moc"
