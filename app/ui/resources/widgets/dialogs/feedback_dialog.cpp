#include "resources/widgets/dialogs/feedback_dialog.h"

#include "all_services.h"
#include "services/server_communication/feedback_server_service.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"
#include "utils/toast_service.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace settings_ui;

const QStringList FeedbackDialog::kKinds{QStringLiteral("idea"), QStringLiteral("bug"), QStringLiteral("feedback")};

QCoro::Task<void> FeedbackDialog::show(QWidget *context, double horizontalOffset)
{
    // Named builder and task: a temporary in the awaited call would be touched after this
    // frame had gone.
    DialogBuilder builder = [horizontalOffset](DialogScope scope) { return new FeedbackDialog(horizontalOffset, scope); };
    auto showing = showBlurDialog<bool>(std::move(builder), context);
    co_await std::move(showing);
}

FeedbackDialog::FeedbackDialog(double horizontalOffset, DialogScope scope, QWidget *parent)
    : DialogFrame(scope, {horizontalOffset, 16, 420}, parent), m_scope(scope)
{
    setObjectName(QStringLiteral("FeedbackDialog"));
    const CustomThemes &c = CurrentTheme::instance().colors();
    auto *title = plainLabel(translate(QStringLiteral("feedback_title")), 17);
    setLabelWeight(title, QFont::DemiBold);
    title->setAlignment(Qt::AlignCenter);
    body()->addWidget(title);
    auto *intro = plainLabel(translate(QStringLiteral("feedback_intro")), 13);
    intro->setWordWrap(true);
    setLabelColor(intro, c.textSecondary);
    intro->setAlignment(Qt::AlignCenter);
    body()->addWidget(intro);

    m_kinds = new SegmentedChoice;
    QList<QPair<QVariant, QString>> options;
    for (const QString &kind : kKinds)
        options.append({kind, translate(QStringLiteral("feedback_type_") + kind)});
    m_kinds->setOptions(options, m_kind);
    m_kinds->setOnChosen([this](const QVariant &value) { setKind(value.toString()); });
    body()->addWidget(m_kinds, 0, Qt::AlignHCenter);

    m_message = new QPlainTextEdit;
    m_message->setObjectName(QStringLiteral("feedbackMessage"));
    m_message->setPlaceholderText(translate(QStringLiteral("feedback_hint")));
    m_message->setTabChangesFocus(true);
    const int lineHeight = QFontMetrics(m_message->font()).lineSpacing();
    m_message->setFixedHeight(lineHeight * 6 + 20);
    m_message->setStyleSheet(QStringLiteral("QPlainTextEdit{background:%1;color:%2;border:1px solid %3;border-radius:10px;padding:6px;}")
                                 .arg(c.fieldBackground.name(QColor::HexArgb), c.textPrimary.name(QColor::HexArgb),
                                      c.border.name(QColor::HexArgb)));
    body()->addWidget(m_message);
    m_counter = plainLabel({}, 11);
    setLabelColor(m_counter, c.textMuted);
    m_counter->setAlignment(Qt::AlignTrailing);
    body()->addWidget(m_counter);
    connect(m_message, &QPlainTextEdit::textChanged, this, [this] {
        QString text = m_message->toPlainText();
        if (text.size() > kMaxLength) {
            int cut = kMaxLength;
            if (text.at(cut - 1).isHighSurrogate())
                --cut; // never split a character in two
            text.truncate(cut);
            QSignalBlocker block(m_message);
            m_message->setPlainText(text);
            m_message->moveCursor(QTextCursor::End);
        }
        refresh();
    });

    m_error = plainLabel({}, 12);
    m_error->setWordWrap(true);
    setLabelColor(m_error, c.red);
    body()->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_cancel = new TextButton(translate(QStringLiteral("cancel")), [this] { m_scope.dismiss(); });
    m_send = new TextButton(translate(QStringLiteral("feedback_send_button")), [this] { submit(); });
    m_send->setFilled(c.accent);
    m_send->setTextColor(Qt::white);
    m_cancel->setObjectName(QStringLiteral("feedbackCancel"));
    m_send->setObjectName(QStringLiteral("feedbackSend"));
    buttons->addWidget(m_cancel, 1);
    buttons->addWidget(m_send, 1);
    body()->addLayout(buttons);
    refresh();
}

void FeedbackDialog::setKind(const QString &kind)
{
    if (!kKinds.contains(kind))
        return;
    m_kind = kind;
    m_kinds->setSelected(kind);
}

QString FeedbackDialog::errorText() const { return m_error->text(); }

void FeedbackDialog::refresh()
{
    m_counter->setText(QStringLiteral("%1/%2").arg(m_message->toPlainText().size()).arg(kMaxLength));
    m_error->setText(m_errorKey.isEmpty() ? QString() : translate(m_errorKey));
    m_error->setVisible(!m_errorKey.isEmpty());
    m_send->setLabel(translate(m_sending ? QStringLiteral("feedback_sending") : QStringLiteral("feedback_send_button")));
    m_send->setOnPressed(m_sending ? std::function<void()>() : [this] { submit(); });
    m_cancel->setOnPressed(m_sending ? std::function<void()>() : [this] { m_scope.dismiss(); });
    m_message->setReadOnly(m_sending);
}

void FeedbackDialog::submit()
{
    if (m_sending)
        return;
    const QString message = m_message->toPlainText().trimmed();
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
    QPointer<FeedbackDialog> self(this);
    bool ok = false;
    try {
        auto endpoint = AllServices::instance().feedbackServerService;
        if (endpoint) {
            auto request = endpoint->sendFeedback(message, kind);
            ok = co_await std::move(request);
        }
    } catch (...) {
        ok = false;
    }
    if (!self || !self->m_scope.isOpen())
        co_return;
    if (ok) {
        ToastService().showSuccess(translate(QStringLiteral("feedback_sent_toast")), self);
        self->m_scope.close(true);
        co_return;
    }
    self->m_errorKey = QStringLiteral("feedback_error_generic");
    self->m_sending = false;
    self->refresh();
}
