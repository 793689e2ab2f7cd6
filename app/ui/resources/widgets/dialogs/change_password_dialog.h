#pragma once

#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/dialogs/dialog_frame.h"

#include <QCoro/QCoroTask>

#include <optional>

class LiquidGlassPillButton;
class LiquidGlassTextField;

// Re-authenticates with the current password and sets a new one. Passwords are used exactly as
// typed; blanks around them count (a field of blanks only counts as empty).
class ChangePasswordDialog : public DialogFrame {
    Q_OBJECT
public:
    // True when the password was changed.
    static QCoro::Task<bool> show(QWidget *context, double horizontalOffset);

    // The error key of the three fields as typed, or none when they may be sent.
    static std::optional<QString> validate(const QString &current, const QString &next, const QString &confirm);

    using Changer = std::function<QCoro::Task<void>(QString current, QString next)>;
    ChangePasswordDialog(double horizontalOffset, DialogScope scope, Changer changer = {}, QWidget *parent = nullptr);

    LiquidGlassTextField *currentField() const { return m_current; }
    LiquidGlassTextField *newField() const { return m_new; }
    LiquidGlassTextField *confirmField() const { return m_confirm; }
    QString errorKey() const { return m_errorKey; }
    bool isBusy() const { return m_busy; }
    void submit();

private:
    QCoro::Task<void> run(QString current, QString next);
    void refresh();

    DialogScope m_scope;
    Changer m_changer;
    bool m_busy = false;
    QString m_errorKey;
    LiquidGlassTextField *m_current;
    LiquidGlassTextField *m_new;
    LiquidGlassTextField *m_confirm;
    QLabel *m_error;
    LiquidGlassPillButton *m_cancel;
    LiquidGlassPillButton *m_submit;
};
