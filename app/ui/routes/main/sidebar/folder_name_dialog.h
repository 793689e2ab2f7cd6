#pragma once

#include "resources/widgets/dialogs/dialog_frame.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class LiquidGlassTextField;
class QLineEdit;

// The dialog that names a new folder or renames one: 300 wide beside the sidebar, in the dialog
// frame. Confirming (button or Enter) trims the name; a blank name keeps the dialog open. Cancel
// and Escape give nothing.
class FolderNameDialog : public DialogFrame {
    Q_OBJECT
public:
    enum class Mode { create, rename };

    // Opens over the window of `context`; `sidebarWidth` keeps it beside the sidebar.
    static QCoro::Task<std::optional<QString>> show(QWidget *context, double sidebarWidth, Mode mode,
                                                    QString currentName = QString());

    FolderNameDialog(double sidebarWidth, Mode mode, const QString &currentName, DialogScope scope = DialogScope(),
                     QWidget *parent = nullptr);

    LiquidGlassTextField *field() const { return m_field; }
    // Closes with the trimmed name, unless it is blank.
    void confirm();

private:
    QLineEdit *m_editor;
    LiquidGlassTextField *m_field;
};
