#pragma once

#include "resources/widgets/dialogs/dialog_frame.h"

#include <QPointer>

class QLabel;
class Spinner;

// A small modal dialog with a spinner and "auth_loading" that a screen puts over itself while a
// long step runs: a 260 wide card in the dialog frame, beside the calling control. Its barrier
// does not dismiss it; it is closed through the handle show() gave, so closing never removes
// another layer.
class LoadingDialog : public DialogFrame {
    Q_OBJECT
public:
    using Handle = QPointer<BlurDialogLayer>;

    // Opens the dialog over the window of the calling control and returns at once.
    static Handle show(QWidget *context);
    // Closes exactly that dialog, with no result; nothing happens when it is already gone.
    static void close(const Handle &handle);

    explicit LoadingDialog(double horizontalOffset, DialogScope scope = DialogScope(), QWidget *parent = nullptr);
    double horizontalOffset() const { return placement().anchor; }

private:
    void applyLook();

    Spinner *m_spinner;
    QLabel *m_label;
};
