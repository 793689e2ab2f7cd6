#pragma once

#include "services/export/file_save_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

// The application's one file save dialog, over the window of its context. It opens in the
// folder last used by a file dialog (the home folder at first), appends the extension to the
// chosen name as `pathWithExtension` does, and asks before a file of the final name is replaced,
// whichever name the user typed.
class WindowFileSaveDialog : public FileSaveDialog {
public:
    explicit WindowFileSaveDialog(QWidget *context) : m_context(context) {}

    QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString suggestedName,
                                                       QString extension) override;

private:
    QPointer<QWidget> m_context;
};

// The application's one file open dialog: one existing file with one of the extensions (without
// dots), over the window of the context, in the folder last used by a file dialog (the home folder
// at first). Nothing when cancelled.
QCoro::Task<std::optional<QString>> chooseFileToOpen(QWidget *context, QString title, QStringList extensions);

namespace file_dialogs {
// The folder the next file dialog opens in.
QString startFolder();
} // namespace file_dialogs
