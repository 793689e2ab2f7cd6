#pragma once

#include "resources/widgets/dialogs/dialog_frame.h"

class LiquidGlassPillButton;
class QLabel;

// A notice that asks nothing: a bold title over a message, and "ok" at the trailing end, in the
// dialog frame, centred in the window. "ok" and Escape close it.
class AlertDialog : public DialogFrame {
    Q_OBJECT
public:
    // Opens the notice over the window of `context` and returns at once.
    static void show(QWidget *context, QString title, QString message);

    AlertDialog(const QString &title, const QString &message, DialogScope scope = DialogScope(),
                QWidget *parent = nullptr);

    QLabel *titleLabel() const { return m_title; }
    QLabel *messageLabel() const { return m_message; }
    LiquidGlassPillButton *okButton() const { return m_ok; }

private:
    QLabel *m_title;
    QLabel *m_message;
    LiquidGlassPillButton *m_ok;
};
