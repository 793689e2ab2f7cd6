#pragma once

#include "resources/widgets/dialogs/dialog_frame.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

class QLabel;

// The yes/no question asked before a destructive action: a title, a message and two buttons of
// equal width, cancel on the start side and the confirm button, filled red, on the end side. Its
// card (360 wide inside) stands in the dialog frame beside the calling view.
class ConfirmationDialog : public DialogFrame {
    Q_OBJECT
public:
    ConfirmationDialog(const QString &title, const QString &message, const QString &confirmLabel,
                       double horizontalOffset, DialogScope scope = DialogScope(), QWidget *parent = nullptr);

    // Asks over the window of `context`, placed by the context's leading edge; true only when the
    // confirm button was pressed (cancel, Escape and a closed window give false).
    static QCoro::Task<bool> show(QWidget *context, QString title, QString message, QString confirmLabel);
    // The same over the window of `context`, placed by the given horizontal offset (a dialog
    // asking over itself passes its own).
    static QCoro::Task<bool> showWithOffset(QWidget *context, double horizontalOffset, QString title, QString message,
                                            QString confirmLabel);

    double horizontalOffset() const { return placement().anchor; }
    QWidget *surface() const { return card(); }
    LiquidGlassPillButton *cancelButton() const { return m_cancel; }
    LiquidGlassPillButton *confirmButton() const { return m_confirm; }

private:
    void applyColors();

    QLabel *m_title;
    QLabel *m_message;
    LiquidGlassPillButton *m_cancel;
    LiquidGlassPillButton *m_confirm;
};

// A yes/no question as ConfirmationDialog::show puts it: context, title, message, confirm label.
using ConfirmationQuestion = std::function<QCoro::Task<bool>(QWidget *context, QString title, QString message,
                                                             QString confirmLabel)>;

// The one question before an application is deleted with its keywords and history, wherever the
// deletion is offered; `ask` puts it (ConfirmationDialog::show when empty). True when confirmed.
QCoro::Task<bool> confirmApplicationDeletion(QWidget *context, QString applicationName, ConfirmationQuestion ask = {});
