#include "routes/login/login_route.h"

#include "app_router.h"
#include "resources/widgets/auth/auth_card.h"
#include "resources/widgets/auth/auth_link.h"
#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "services/errors/error_text.h"
#include "routes/auth_screen_kit.h"
#include "routes/email_rule.h"
#include "routes/login/login_bloc.h"
#include "services/auth/auth_service.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"

#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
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
    setFocusProxy(m_emailField);

    AuthScreenKit::whenLanguageChanges(this, [this] {
        m_emailField->setHintText(translate(QStringLiteral("auth_email_hint")));
        m_passwordField->setHintText(translate(QStringLiteral("auth_password_hint")));
        m_button->setLabel(translate(QStringLiteral("auth_sign_in")));
        m_registerLink->setTexts(translate(QStringLiteral("auth_no_account")), translate(QStringLiteral("auth_register")));
    });
    connect(bloc, &BlocBase::stateChanged, this, &LoginRoute::onState);
}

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
        AuthScreenKit::showError(translate(state.message), this);
        break;
    case LoginState::initial:
        break;
    }
}

void LoginRoute::showForgotPasswordDialog(const QString &email)
{
    auto run = [](QPointer<LoginRoute> self, QString address) -> QCoro::Task<void> {
        auto *controller = new QLineEdit;
        controller->setText(address);
        QPointer<QLineEdit> owned(controller);
        auto dialog = showBlurDialog<bool>(
            [owned](DialogScope scope) -> QWidget * { return new ForgotPasswordDialog(owned, scope); }, self.data(), true);
        const std::optional<bool> sent = co_await std::move(dialog);
        delete owned.data();
        if (sent.value_or(false) && self) {
            AuthScreenKit::showSuccess(translate(QStringLiteral("auth_reset_email_sent")), self.data());
        }
    };
    spawnDetached(run(QPointer<LoginRoute>(this), email));
}

namespace {
// The dialog's card: the rounded panel in the dialog colour.
class DialogCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const CustomThemes &colors = CurrentTheme::instance().colors();
        painter.setPen(QPen(colors.border, 1));
        painter.setBrush(colors.dialogBackground);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    }
};
} // namespace

ForgotPasswordDialog::ForgotPasswordDialog(QLineEdit *emailController, DialogScope scope, QWidget *parent)
    : QWidget(parent), m_email(emailController), m_scope(scope)
{
    setObjectName(QStringLiteral("ForgotPasswordDialog"));
    // Fills the layer and centres its card; a click beside the card is the barrier.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_card = new DialogCard(this);
    m_card->setFixedWidth(400);
    auto *outer = new QVBoxLayout(this);
    outer->addStretch();
    outer->addWidget(m_card, 0, Qt::AlignHCenter);
    outer->addStretch();
    auto *column = new QVBoxLayout(m_card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(AuthScreenKit::translated(AuthScreenKit::title(QString()), QStringLiteral("auth_forgot_password")));
    column->addWidget(
        AuthScreenKit::translated(AuthScreenKit::bodyText(QString()), QStringLiteral("auth_forgot_password_desc")));
    auto *emailField = new LiquidGlassTextField(
        {emailController, translate(QStringLiteral("auth_email_hint")), {}, false, {}, [this](const QString &) { submit(); }});
    column->addWidget(emailField);
    m_errorLabel = AuthScreenKit::bodyText(QString());
    QPalette palette = m_errorLabel->palette();
    palette.setColor(QPalette::WindowText, CurrentTheme::instance().colors().red);
    m_errorLabel->setPalette(palette);
    column->addWidget(m_errorLabel);
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    m_cancel = new LiquidGlassPillButton(translate(QStringLiteral("cancel")), {}, CurrentTheme::instance().colors().textSecondary);
    m_send = new LiquidGlassPillButton(translate(QStringLiteral("auth_send_reset_link")), {}, CurrentTheme::instance().colors().accent);
    row->addWidget(m_cancel, 1);
    row->addWidget(m_send, 1);
    m_cancel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_send->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addLayout(row);
    AuthScreenKit::whenLanguageChanges(this, [this, emailField] {
        emailField->setHintText(translate(QStringLiteral("auth_email_hint")));
        m_cancel->setLabel(translate(QStringLiteral("cancel")));
        refresh();
    });
}

void ForgotPasswordDialog::mouseReleaseEvent(QMouseEvent *event)
{
    // Beside the card is the barrier: it closes the dialog without a result, also while a
    // request runs (as Escape does); the request's answer then finds the dialog gone.
    if (!m_card->geometry().contains(event->position().toPoint())) {
        m_scope.dismiss();
    }
}

QString ForgotPasswordDialog::errorText() const
{
    return m_errorKey.isEmpty() ? QString() : translate(m_errorKey);
}

void ForgotPasswordDialog::refresh()
{
    m_errorLabel->setText(errorText());
    m_errorLabel->setVisible(!m_errorKey.isEmpty());
    // The card has a fixed width; its height follows its wrapped texts.
    if (QLayout *layout = m_card->layout()) {
        layout->activate();
        m_card->setFixedHeight(layout->hasHeightForWidth() ? layout->heightForWidth(m_card->width())
                                                           : layout->sizeHint().height());
    }
    m_send->setLabel(translate(m_loading ? QStringLiteral("auth_loading") : QStringLiteral("auth_send_reset_link")));
    if (m_loading) {
        m_send->setOnPressed({});
        m_cancel->setOnPressed({});
    } else {
        m_send->setOnPressed([this] { submit(); });
        DialogScope scope = m_scope;
        m_cancel->setOnPressed([scope] { scope.close(false); });
    }
}

void ForgotPasswordDialog::submit()
{
    if (m_loading) {
        return;
    }
    const QString email = m_email ? m_email->text().trimmed() : QString();
    if (email.isEmpty()) {
        m_errorKey = QStringLiteral("auth_error_email_required");
        refresh();
        return;
    }
    // The sign-in screen's form check: a malformed address is said to be one, without asking
    // the service (which would answer that no account has it).
    if (!looksLikeEmail(email)) {
        m_errorKey = QStringLiteral("auth_error_email_invalid");
        refresh();
        return;
    }
    m_loading = true;
    m_errorKey.clear();
    refresh();
    auto send = [](QPointer<ForgotPasswordDialog> self, QString address) -> QCoro::Task<void> {
        std::exception_ptr failure;
        try {
            auto task = AuthService::instance().sendPasswordResetEmail(address);
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return;
        }
        if (!failure) {
            if (self->m_scope.isOpen()) {
                self->m_scope.close(true);
            }
            co_return;
        }
        self->m_errorKey = userError(failure, ErrorUse::passwordReset).key;
        self->m_loading = false;
        self->refresh();
    };
    spawnDetached(send(QPointer<ForgotPasswordDialog>(this), email));
}
