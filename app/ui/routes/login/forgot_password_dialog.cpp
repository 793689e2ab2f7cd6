/*
 * Asks for an e-mail address and sends a password-reset request for it, reporting the outcome as
 * the dialog's boolean result. The visible state comes from two members, m_loading and m_errorKey:
 * submit() changes them and refresh() carries them over to the error line and the buttons. The
 * request runs in a detached coroutine that may outlast the dialog, so it reaches the dialog
 * through a QPointer and checks it after the wait.
 */
#include "routes/login/forgot_password_dialog.h"

#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "routes/auth_screen_kit.h"
#include "routes/email_rule.h"
#include "services/auth/auth_service.h"
#include "services/errors/error_text.h"
#include "system/extensions/build_context_extension.h"
#include "utils/detached.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

QCoro::Task<bool> ForgotPasswordDialog::show(QWidget *context, const QString &email)
{
    return showYesNoDialog([email](DialogScope scope) { return new ForgotPasswordDialog(email, scope); }, context);
}

ForgotPasswordDialog::ForgotPasswordDialog(const QString &email, DialogScope scope, QWidget *parent)
    : DialogFrame(scope, {0, 16, 400}, parent), m_scope(scope)
{
    setObjectName(QStringLiteral("ForgotPasswordDialog"));
    QVBoxLayout *column = body();
    column->setContentsMargins(24, 24, 24, 24);
    column->addWidget(AuthScreenKit::translated(AuthScreenKit::title(QString()), QStringLiteral("auth_forgot_password")));
    column->addWidget(
        AuthScreenKit::translated(AuthScreenKit::subtitle(QString()), QStringLiteral("auth_forgot_password_desc")));
    LiquidGlassTextField::Config config;
    config.hintText = translate(QStringLiteral("auth_email_hint"));
    config.initialText = email;
    config.onSubmitted = [this](const QString &) { submit(); };
    m_emailField = new LiquidGlassTextField(config);
    column->addWidget(m_emailField);
    m_errorLabel = dialog_look::label({}, 14, QFont::Normal, &dialog_look::red);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setAlignment(Qt::AlignCenter);
    column->addWidget(m_errorLabel);
    // The footer fills m_send and m_cancel, which refresh() dereferences, so it has to be made
    // before the first refresh(). That call also sets the send button's label and both handlers.
    column->addLayout(makeActionFooter(card(), QStringLiteral("send"), &m_send, {}, FooterLayout::equal, &m_cancel));
    AuthScreenKit::whenLanguageChanges(this, [this] {
        m_emailField->setHintText(translate(QStringLiteral("auth_email_hint")));
        m_cancel->setLabel(translate(QStringLiteral("cancel")));
        refresh();
    });
    refresh();
}

QString ForgotPasswordDialog::errorText() const
{
    return m_errorKey.isEmpty() ? QString() : translate(m_errorKey);
}

// The error is stored as a key and translated here, so a language change redraws it in the new
// language. While a request runs both buttons have empty handlers. Showing or hiding the error
// line changes the height of the content, hence the relayout() at the end.
void ForgotPasswordDialog::refresh()
{
    m_errorLabel->setText(errorText());
    m_errorLabel->setVisible(!m_errorKey.isEmpty());
    m_send->setLabel(translate(m_loading ? QStringLiteral("auth_loading") : QStringLiteral("auth_send_reset_link")));
    if (m_loading) {
        m_send->setOnPressed({});
        m_cancel->setOnPressed({});
    } else {
        m_send->setOnPressed([this] { submit(); });
        DialogScope scope = m_scope;
        m_cancel->setOnPressed([scope] { scope.close(false); });
    }
    relayout();
}

void ForgotPasswordDialog::submit()
{
    // Enter in the field still calls submit() during a request, as refresh() clears the buttons'
    // handlers but not the field's.
    if (m_loading) {
        return;
    }
    const QString email = m_emailField->text().trimmed();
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
    // The lambda captures nothing on purpose: the coroutine outlives the lambda object, and
    // captures would die with it, whereas parameters are copied into the coroutine's own frame.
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
        // An address without an account gets the answer of one with an account.
        if (isUnknownAccount(failure)) failure = nullptr;
        // On success m_loading stays true, so no second request can start while the dialog closes.
        // The isOpen() test covers a dialog that was closed during the wait but not yet deleted.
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
