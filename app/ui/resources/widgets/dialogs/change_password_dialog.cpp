/*
 * Shows three password fields, checks them and hands the change to a Changer, by default the one
 * of AuthService. submit() validates, marks the dialog busy and starts run(), which either closes
 * the dialog with true or puts an error key back for another try. m_busy and m_errorKey hold the
 * state, and refresh() has to follow each change to them, because it alone carries them over to
 * the widgets.
 */
#include "resources/widgets/dialogs/change_password_dialog.h"

#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "services/auth/auth_service.h"
#include "services/errors/error_text.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QVBoxLayout>

QCoro::Task<bool> ChangePasswordDialog::show(QWidget *context, double horizontalOffset)
{
    return showYesNoDialog([horizontalOffset](DialogScope scope) { return new ChangePasswordDialog(horizontalOffset, scope); }, context);
}

// The first failing rule wins, so a new password "abc" with confirmation "xyz" reports the length,
// not the mismatch. Trimming serves the empty check only: "ab   c" has size 6 and passes the
// length rule.
std::optional<QString> ChangePasswordDialog::validate(const QString &current, const QString &next, const QString &confirm)
{
    if (current.trimmed().isEmpty() || next.trimmed().isEmpty() || confirm.trimmed().isEmpty())
        return QStringLiteral("auth_error_password_required");
    if (next.size() < 6)
        return QStringLiteral("auth_error_password_too_short");
    if (next != confirm)
        return QStringLiteral("auth_error_passwords_mismatch");
    return std::nullopt;
}

ChangePasswordDialog::ChangePasswordDialog(double horizontalOffset, DialogScope scope, Changer changer, QWidget *parent)
    : DialogFrame(scope, {horizontalOffset, 16, 380}, parent), m_scope(scope), m_changer(std::move(changer))
{
    setObjectName(QStringLiteral("ChangePasswordDialog"));
    if (!m_changer)
        m_changer = [](QString current, QString next) { return AuthService::instance().changePassword(current, next); };
    auto *title = dialog_look::label(translate(QStringLiteral("account_change_password")), 17, QFont::DemiBold, &dialog_look::textPrimary);
    title->setAlignment(Qt::AlignCenter);
    body()->addWidget(title);
    auto field = [](const QString &hint, std::function<void(const QString &)> submit) {
        LiquidGlassTextField::Config config;
        config.hintText = translate(hint);
        config.obscureText = true;
        config.onSubmitted = std::move(submit);
        return new LiquidGlassTextField(config);
    };
    m_current = field(QStringLiteral("account_current_password"), {});
    m_new = field(QStringLiteral("account_new_password"), {});
    // Enter in the last field submits as the button does.
    m_confirm = field(QStringLiteral("auth_confirm_password_hint"), [this](const QString &) { submit(); });
    m_current->setObjectName(QStringLiteral("currentPassword"));
    m_new->setObjectName(QStringLiteral("newPassword"));
    m_confirm->setObjectName(QStringLiteral("confirmPassword"));
    body()->addWidget(m_current);
    body()->addWidget(m_new);
    body()->addWidget(m_confirm);
    m_error = dialog_look::label({}, 12, QFont::Normal, &dialog_look::red);
    m_error->setWordWrap(true);
    body()->addWidget(m_error);
    // The footer fills in m_submit and m_cancel, which refresh() uses, so it has to be built
    // before the first refresh(). Handlers are left empty here because refresh() sets them.
    body()->addLayout(
        makeActionFooter(card(), QStringLiteral("changePasswordSubmit"), &m_submit, {}, FooterLayout::equal, &m_cancel));
    refresh();
}

void ChangePasswordDialog::refresh()
{
    m_error->setText(m_errorKey.isEmpty() ? QString() : translate(m_errorKey));
    m_error->setVisible(!m_errorKey.isEmpty());
    m_submit->setLabel(translate(m_busy ? QStringLiteral("auth_loading") : QStringLiteral("account_change_password_button")));
    // An empty function takes the action away while a change runs. It is spelled out as
    // std::function so that both branches of the conditional have a common type.
    m_submit->setOnPressed(m_busy ? std::function<void()>() : [this] { submit(); });
    m_cancel->setOnPressed(m_busy ? std::function<void()>() : [this] { m_scope.close(false); });
    relayout();
}

void ChangePasswordDialog::submit()
{
    // Enter in the confirmation field gets here without the button, so removing the button's
    // handler would not stop a second change.
    if (m_busy)
        return;
    const QString current = m_current->text();
    const QString next = m_new->text();
    if (auto error = validate(current, next, m_confirm->text())) {
        m_errorKey = *error;
        refresh();
        return;
    }
    // Busy is set before run() starts, because the coroutine runs at once up to its first wait;
    // set afterwards, it could overwrite the reset made by an immediate failure.
    m_busy = true;
    m_errorKey.clear();
    refresh();
    spawnDetached(run(current, next));
}

QCoro::Task<void> ChangePasswordDialog::run(QString current, QString next)
{
    QPointer<ChangePasswordDialog> self(this);
    try {
        auto change = m_changer(current, next);
        co_await std::move(change);
    } catch (...) {
        // The dialog may have been closed or deleted during the wait; then there is nothing left
        // to update.
        if (!self || !self->m_scope.isOpen())
            co_return;
        // Unlocks the buttons for another try; the fields keep what was typed.
        self->m_busy = false;
        self->m_errorKey = userError(std::current_exception(), ErrorUse::passwordChange).key;
        self->refresh();
        co_return;
    }
    if (self && self->m_scope.isOpen())
        self->m_scope.close(true);
}
