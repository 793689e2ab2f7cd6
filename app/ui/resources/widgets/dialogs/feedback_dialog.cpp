/*
 * Collects a kind and a message in a dialog and hands them to the feedback service. Three members
 * drive what the form shows: m_kind, m_sending and m_errorKey. Code that changes the last two
 * calls refresh(), which derives the labels, button handlers and read-only state from them.
 * submit() checks the message, locks the form and starts send() detached; send() then either
 * closes the dialog or unlocks it with an error.
 */
#include "resources/widgets/dialogs/feedback_dialog.h"

#include "all_services.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_pill_selector.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "services/server_communication/feedback_server_service.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"
#include "utils/toast_service.h"

#include <QLabel>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

// Each entry serves twice: as the value sent and as the end of a translation key, so "bug" needs a
// text under "feedback_type_bug".
const QStringList FeedbackDialog::kKinds{QStringLiteral("idea"), QStringLiteral("bug"), QStringLiteral("feedback")};

QCoro::Task<void> FeedbackDialog::show(QWidget *context, double horizontalOffset)
{
    // Named builder and task: a temporary in the awaited call would be touched after this
    // frame had gone.
    DialogBuilder builder = [horizontalOffset](DialogScope scope) { return new FeedbackDialog(horizontalOffset, scope); };
    auto showing = showBlurDialog<bool>(std::move(builder), context);
    // The bool result is dropped, so a caller learns that the dialog closed but not whether
    // anything was sent.
    co_await std::move(showing);
}

FeedbackDialog::FeedbackDialog(double horizontalOffset, DialogScope scope, QWidget *parent)
    : DialogFrame(scope, {horizontalOffset, 16, 420}, parent), m_scope(scope)
{
    setObjectName(QStringLiteral("FeedbackDialog"));
    auto *title = dialog_look::label(translate(QStringLiteral("feedback_title")), 17, QFont::DemiBold, &dialog_look::textPrimary);
    title->setAlignment(Qt::AlignCenter);
    body()->addWidget(title);
    auto *intro = dialog_look::label(translate(QStringLiteral("feedback_intro")), 13, QFont::Normal, &dialog_look::textSecondary);
    intro->setWordWrap(true);
    intro->setAlignment(Qt::AlignCenter);
    body()->addWidget(intro);

    QList<GlassOption> options;
    for (const QString &kind : kKinds)
        options.append({kind, translate(QStringLiteral("feedback_type_") + kind)});
    m_kinds = new LiquidGlassPillSelector(options, m_kind, [this](const QVariant &value) { setKind(value.toString()); });
    body()->addWidget(m_kinds, 0, Qt::AlignHCenter);

    // Six lines, a counter, and no more than the limit.
    LiquidGlassTextField::Config config;
    config.hintText = translate(QStringLiteral("feedback_hint"));
    config.minLines = 6;
    config.maxLines = 6;
    config.maxLength = kMaxLength;
    config.onChanged = [this](const QString &) { refresh(); };
    m_message = new LiquidGlassTextField(config);
    m_message->setObjectName(QStringLiteral("feedbackMessage"));
    body()->addWidget(m_message);

    m_error = dialog_look::label({}, 12, QFont::Normal, &dialog_look::red);
    m_error->setWordWrap(true);
    body()->addWidget(m_error);

    // The footer fills m_send and m_cancel, so it has to be made before refresh(), which uses
    // both.
    body()->addLayout(makeActionFooter(card(), QStringLiteral("feedbackSend"), &m_send, {}, FooterLayout::equal, &m_cancel));
    m_cancel->setObjectName(QStringLiteral("feedbackCancel"));
    refresh();
}

QPlainTextEdit *FeedbackDialog::messageField() const { return m_message->multiLineEditor(); }

void FeedbackDialog::setKind(const QString &kind)
{
    // An unknown kind is ignored, which keeps m_kind one of kKinds; its initial value, "feedback",
    // is one too.
    if (!kKinds.contains(kind))
        return;
    m_kind = kind;
    m_kinds->setSelected(kind);
}

QString FeedbackDialog::errorText() const { return m_error->text(); }

void FeedbackDialog::refresh()
{
    // The error is kept as a key and translated here; an empty key hides the label.
    m_error->setText(m_errorKey.isEmpty() ? QString() : translate(m_errorKey));
    m_error->setVisible(!m_errorKey.isEmpty());
    m_send->setLabel(translate(m_sending ? QStringLiteral("feedback_sending") : QStringLiteral("feedback_send_button")));
    // While a message is being sent both buttons get an empty handler, so neither can start a
    // second request or dismiss the form.
    m_send->setOnPressed(m_sending ? std::function<void()>() : [this] { submit(); });
    m_cancel->setOnPressed(m_sending ? std::function<void()>() : [this] { m_scope.dismiss(); });
    messageField()->setReadOnly(m_sending);
    relayout();
}

void FeedbackDialog::submit()
{
    // submit() is public and can be called without the button, so it needs its own check.
    if (m_sending)
        return;
    // Surrounding white space is not sent, and a message made only of it counts as empty.
    const QString message = m_message->text().trimmed();
    if (message.isEmpty()) {
        m_errorKey = QStringLiteral("feedback_error_empty");
        refresh();
        return;
    }
    m_sending = true;
    m_errorKey.clear();
    refresh();
    spawnDetached(send(message, m_kind));
}

QCoro::Task<void> FeedbackDialog::send(QString message, QString kind)
{
    // The dialog may be destroyed while the request runs, so members are reached through this
    // guard after the wait.
    QPointer<FeedbackDialog> self(this);
    bool ok = false;
    try {
        auto endpoint = AllServices::instance().feedbackServerService;
        if (endpoint) {
            auto request = endpoint->sendFeedback(message, kind);
            ok = co_await std::move(request);
        }
    } catch (...) {
        // An exception ends like a refused request; if it escaped, m_sending would stay true and
        // the form locked.
        ok = false;
    }
    if (!self || !self->m_scope.isOpen())
        co_return;
    if (ok) {
        // The toast is shown before closing, while the dialog still serves as its context.
        ToastService().showSuccess(translate(QStringLiteral("feedback_sent_toast")), self);
        self->m_scope.close(true);
        co_return;
    }
    self->m_errorKey = QStringLiteral("feedback_error_generic");
    // Cleared before refresh() so that the handlers come back; the typed message stays for another
    // try.
    self->m_sending = false;
    self->refresh();
}
