#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

// The dialog that names a new folder or renames one: 300 wide beside the sidebar. Confirming
// (button or Enter) trims the name; a blank name keeps the dialog open. Cancel and Escape give
// nothing.
class FolderNameDialog {
public:
    enum class Mode { create, rename };

    // Opens over the window of `context`; `sidebarWidth` keeps it beside the sidebar.
    static QCoro::Task<std::optional<QString>> show(QWidget *context, double sidebarWidth, Mode mode,
                                                    QString currentName = QString());
    // The dialog's content (the screenshot tool and tests build it directly).
    static QWidget *build(double sidebarWidth, Mode mode, const QString &currentName,
                          std::function<void(std::optional<QString>)> finish);
};
