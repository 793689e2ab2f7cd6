#pragma once

#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/dialogs/dialog_frame.h"

#include <QCoro/QCoroTask>

class LiquidGlassPillButton;
class LiquidGlassPillSelector;
class LiquidGlassTextField;
class QPlainTextEdit;
class QLabel;

// The feedback form: a kind (idea, bug, feedback) and a message of at most 4000 characters,
// sent to the backend with the running version and build.
class FeedbackDialog : public DialogFrame {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 4000;
    static const QStringList kKinds; // "idea", "bug", "feedback"

    // Completes when the dialog closes.
    static QCoro::Task<void> show(QWidget *context, double horizontalOffset);

    FeedbackDialog(double horizontalOffset, DialogScope scope, QWidget *parent = nullptr);

    QString kind() const { return m_kind; }
    void setKind(const QString &kind);
    QPlainTextEdit *messageField() const;
    QString errorText() const;
    bool isSending() const { return m_sending; }
    void submit();

private:
    QCoro::Task<void> send(QString message, QString kind);
    void refresh();

    DialogScope m_scope;
    QString m_kind = QStringLiteral("feedback");
    bool m_sending = false;
    QString m_errorKey;
    LiquidGlassPillSelector *m_kinds;
    LiquidGlassTextField *m_message;
    QLabel *m_error;
    LiquidGlassPillButton *m_cancel;
    LiquidGlassPillButton *m_send;
};
