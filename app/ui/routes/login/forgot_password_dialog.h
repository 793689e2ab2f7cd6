#pragma once

#include "resources/widgets/dialogs/dialog_frame.h"

#include <QCoro/QCoroTask>

class LiquidGlassPillButton;
class LiquidGlassTextField;
class QLabel;

// The sign-in screen's password-reset dialog: one e-mail field, an inline error, "cancel" and the
// send button. Closes with true once the message has been sent; Escape or cancel closes it
// without a result, also while a request runs (the request's answer then finds it gone).
class ForgotPasswordDialog : public DialogFrame {
    Q_OBJECT
public:
    // True when the reset message was sent to the address (as typed in the dialog).
    static QCoro::Task<bool> show(QWidget *context, const QString &email);

    ForgotPasswordDialog(const QString &email, DialogScope scope, QWidget *parent = nullptr);

    bool isLoading() const { return m_loading; }
    QString errorText() const;
    void submit();

    LiquidGlassTextField *emailField() const { return m_emailField; }
    LiquidGlassPillButton *sendButton() const { return m_send; }
    LiquidGlassPillButton *cancelButton() const { return m_cancel; }

private:
    void refresh();

    DialogScope m_scope;
    bool m_loading = false;
    QString m_errorKey; // the inline error's translation key; empty without an error
    LiquidGlassTextField *m_emailField;
    QLabel *m_errorLabel;
    LiquidGlassPillButton *m_send;
    LiquidGlassPillButton *m_cancel;
};
