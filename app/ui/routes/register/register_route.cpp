/*
 * Builds the registration form around the text controllers of its state machine and turns the
 * states that come back into dialogs and navigation. Input flows one way: the fields write into
 * the controllers, and a submit only adds an event, after which the state machine reads the text
 * itself. The answers arrive in the state handler, which opens and closes the loading dialog,
 * shows errors or moves on to the next page. Texts are set once while building and again whenever
 * the language changes.
 */
#include "routes/register/register_route.h"

#include "app_router.h"
#include "resources/widgets/auth/auth_card.h"
#include "resources/widgets/auth/auth_link.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "routes/auth_screen_kit.h"
#include "routes/register/register_bloc.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QLineEdit>
#include <QVBoxLayout>

RegisterRoute::RegisterRoute(RegisterBloc *bloc, QWidget *parent) : QWidget(parent), m_bloc(bloc)
{
    setObjectName(QStringLiteral("RegisterRoute"));
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    // Title and subtitle are created empty and get their text by key through the helper, which is
    // why the language callback further down does not list them.
    column->addWidget(AuthScreenKit::translated(AuthScreenKit::title(QString()), QStringLiteral("auth_create_account")));
    column->addWidget(
        AuthScreenKit::translated(AuthScreenKit::subtitle(QString()), QStringLiteral("auth_create_account_subtitle")));
    column->addSpacing(8);

    // The submit callbacks hold a guarded pointer instead of the raw one, so a callback that
    // outlives the state machine does nothing.
    QPointer<RegisterBloc> weak(bloc);
    // Makes a field's submit callback that moves the focus to the given controller. The text
    // passed in is ignored, and a controller deleted in the meantime is skipped.
    auto focus = [](QPointer<QLineEdit> next) {
        return [next](const QString &) {
            if (next) {
                next->setFocus();
            }
        };
    };
    // The callbacks chain the fields: name leads to e-mail, e-mail to password, password to
    // confirmation, and the confirmation submits the form just as the button does. A new field has
    // to be linked into this chain at its place.
    auto *name = new LiquidGlassTextField({bloc->nameController(), translate(QStringLiteral("auth_full_name_hint")), {}, false, {},
                                           focus(bloc->emailController())});
    auto *email = new LiquidGlassTextField({bloc->emailController(), translate(QStringLiteral("auth_email_hint")), {}, false, {},
                                            focus(bloc->passwordController())});
    auto *password = new LiquidGlassTextField({bloc->passwordController(), translate(QStringLiteral("auth_password_hint")), {},
                                               true, {}, focus(bloc->confirmPasswordController())});
    auto *confirm = new LiquidGlassTextField({bloc->confirmPasswordController(),
                                              translate(QStringLiteral("auth_confirm_password_hint")), {}, true, {},
                                              [weak](const QString &) {
                                                  if (weak) {
                                                      weak->add(SubmitRegisterEvent{});
                                                  }
                                              }});
    column->addWidget(name);
    column->addWidget(email);
    column->addWidget(password);
    column->addWidget(confirm);
    m_button = new LiquidGlassPillButton(translate(QStringLiteral("auth_create_account")),
                                         [weak] {
                                             if (weak) {
                                                 weak->add(SubmitRegisterEvent{});
                                             }
                                         },
                                         CurrentTheme::instance().colors().accent);
    column->addWidget(m_button, 0, Qt::AlignHCenter);
    // The router is looked up from this widget at the time of the click, so the page can be built
    // before it is placed under a router.
    m_signInLink = new AuthLink(translate(QStringLiteral("auth_have_account")), translate(QStringLiteral("auth_sign_in")), [this] {
        if (AppRouter *router = AppRouter::of(this)) {
            router->goNamed(QStringLiteral("login"));
        }
    });
    column->addWidget(m_signInLink, 0, Qt::AlignHCenter);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AuthCard(content));
    // Giving the page the focus puts the cursor into the name field.
    setFocusProxy(name);
    // These widgets received finished text, not keys, so each one has to be given its translation
    // again. A text added to the form above needs a line here, or it keeps the old language.
    AuthScreenKit::whenLanguageChanges(this, [this, name, email, password, confirm] {
        name->setHintText(translate(QStringLiteral("auth_full_name_hint")));
        email->setHintText(translate(QStringLiteral("auth_email_hint")));
        password->setHintText(translate(QStringLiteral("auth_password_hint")));
        confirm->setHintText(translate(QStringLiteral("auth_confirm_password_hint")));
        m_button->setLabel(translate(QStringLiteral("auth_create_account")));
        m_signInLink->setTexts(translate(QStringLiteral("auth_have_account")), translate(QStringLiteral("auth_sign_in")));
    });
    // Connected after the widgets exist, because the handler reports through this page. With the
    // page as receiver, the connection ends when the page is destroyed.
    connect(bloc, &BlocBase::stateChanged, this, &RegisterRoute::onState);
}

void RegisterRoute::onState()
{
    if (!m_bloc) {
        return;
    }
    // A copy, because showing a dialog or navigating below may lead to further state changes.
    const RegisterState state = m_bloc->state();
    switch (state.kind) {
    case RegisterState::loading:
        // The handle is kept until finishLoading arrives, which the state machine sends before
        // success or error. Errors from the form's own checks come without a loading state, so no
        // dialog is open then.
        m_loading = LoadingDialog::show(this);
        break;
    case RegisterState::finishLoading:
        LoadingDialog::close(m_loading);
        // Clearing the handle leaves nothing that refers to the closed dialog for the next submit.
        m_loading = {};
        break;
    case RegisterState::success:
        if (AppRouter *router = AppRouter::of(this)) {
            router->goNamed(QStringLiteral("verify-email"));
        }
        break;
    case RegisterState::error:
        // The message holds a key such as auth_error_name_required and becomes text here, in the
        // language active at that moment.
        AuthScreenKit::showError(translate(state.message), this);
        break;
    case RegisterState::initial:
        break;
    }
}
