/*
 * Lays out the sign-in page and turns the bloc's states into dialogs and navigation. The fields
 * edit the bloc's own line edits, so submitting passes no text along: the page adds a
 * SubmitLoginEvent and the bloc reads what was typed. Results come back through stateChanged to
 * onState(). The password-reset dialog runs beside this flow in a detached coroutine and leaves
 * the bloc's state alone.
 */
#include "routes/login/login_route.h"

#include "app_router.h"
#include "resources/widgets/auth/auth_card.h"
#include "resources/widgets/auth/auth_link.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "routes/auth_screen_kit.h"
#include "routes/login/forgot_password_dialog.h"
#include "routes/login/login_bloc.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

LoginRoute::LoginRoute(LoginBloc *bloc, QWidget *parent) : QWidget(parent), m_bloc(bloc)
{
    setObjectName(QStringLiteral("LoginRoute"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(AuthScreenKit::translated(AuthScreenKit::title(QString()), QStringLiteral("auth_welcome_back")));
    column->addWidget(
        AuthScreenKit::translated(AuthScreenKit::subtitle(QString()), QStringLiteral("auth_sign_in_subtitle")));
    column->addSpacing(8);

    // The callbacks below are stored in widgets and may be called after the bloc is gone, so they
    // hold a weak pointer and do nothing once it is null. Enter in the address field moves on to
    // the password field, and Enter there submits, just as the button does.
    QPointer<LoginBloc> weak(bloc);
    m_emailField = new LiquidGlassTextField({bloc->emailController(), translate(QStringLiteral("auth_email_hint")), {}, false, {},
                                             [weak](const QString &) {
                                                 if (weak && weak->passwordController()) {
                                                     weak->passwordController()->setFocus();
                                                 }
                                             }});
    m_passwordField = new LiquidGlassTextField({bloc->passwordController(), translate(QStringLiteral("auth_password_hint")), {}, true,
                                                {}, [weak](const QString &) {
                                                    if (weak) {
                                                        weak->add(SubmitLoginEvent{});
                                                    }
                                                }});
    column->addWidget(m_emailField);
    column->addWidget(m_passwordField);

    AuthLink *forgot = AuthScreenKit::link(QStringLiteral("auth_forgot_password"), [this] {
        // The dialog starts with the address typed so far, or with an empty one if the bloc or its
        // line edit no longer exists.
        showForgotPasswordDialog(m_bloc && m_bloc->emailController() ? m_bloc->emailController()->text().trimmed() : QString());
    });
    forgot->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_forgot = forgot;
    column->addWidget(forgot);

    m_button = new LiquidGlassPillButton(translate(QStringLiteral("auth_sign_in")),
                                         [weak] {
                                             if (weak) {
                                                 weak->add(SubmitLoginEvent{});
                                             }
                                         },
                                         CurrentTheme::instance().colors().accent);
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    m_registerLink = new AuthLink(translate(QStringLiteral("auth_no_account")), translate(QStringLiteral("auth_register")), [this] {
        if (AppRouter *router = AppRouter::of(this)) {
            router->goNamed(QStringLiteral("register"));
        }
    });
    column->addWidget(m_registerLink, 0, Qt::AlignHCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AuthCard(content));
    // Giving focus to the page puts the cursor in the address field, so the code that shows the
    // page need not know its fields.
    setFocusProxy(m_emailField);

    // These texts were translated once when the widgets were made and have to be set again; the
    // title and subtitle went through AuthScreenKit::translated() with their keys instead.
    AuthScreenKit::whenLanguageChanges(this, [this] {
        m_emailField->setHintText(translate(QStringLiteral("auth_email_hint")));
        m_passwordField->setHintText(translate(QStringLiteral("auth_password_hint")));
        m_button->setLabel(translate(QStringLiteral("auth_sign_in")));
        m_registerLink->setTexts(translate(QStringLiteral("auth_no_account")), translate(QStringLiteral("auth_register")));
    });
    connect(bloc, &BlocBase::stateChanged, this, &LoginRoute::onState);
}

// Relies on the order in which the bloc emits: loading opens the dialog and keeps its handle in
// m_loading, and finishLoading closes it and resets the handle. Success or error follows after
// that, so neither the error message nor the route change meets an open loading dialog.
void LoginRoute::onState()
{
    if (!m_bloc) {
        return;
    }
    const LoginState state = m_bloc->state();
    switch (state.kind) {
    case LoginState::loading:
        m_loading = LoadingDialog::show(this);
        break;
    case LoginState::finishLoading:
        LoadingDialog::close(m_loading);
        m_loading = {};
        break;
    case LoginState::success:
        if (AppRouter *router = AppRouter::of(this)) {
            router->goNamed(QStringLiteral("splash"));
        }
        break;
    case LoginState::error:
        // The message is a translation key such as auth_error_email_required, so it is translated
        // here, at the moment it is shown.
        AuthScreenKit::showError(translate(state.message), this);
        break;
    case LoginState::initial:
        break;
    }
}

void LoginRoute::showForgotPasswordDialog(const QString &email)
{
    // The page and the address are parameters, not captures, so they live in the coroutine's frame
    // until the dialog closes. The page may be gone by then, hence the test of self next to sent;
    // a cancelled dialog returns false and shows no message.
    auto run = [](QPointer<LoginRoute> self, QString address) -> QCoro::Task<void> {
        auto dialog = ForgotPasswordDialog::show(self.data(), address);
        const bool sent = co_await std::move(dialog);
        if (sent && self) {
            AuthScreenKit::showSuccess(translate(QStringLiteral("auth_reset_email_sent")), self.data());
        }
    };
    spawnDetached(run(QPointer<LoginRoute>(this), email));
}
