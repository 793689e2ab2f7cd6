#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

// The platform's file save dialog, implemented by the UI and faked by tests. It runs without a
// nested event loop: the task completes when the user has chosen or cancelled.
class FileSaveDialog {
public:
    virtual ~FileSaveDialog() = default;

    // Shows the dialog with a title, a suggested file name and the allowed extensions (without
    // dots). The implementation uses the first extension as the default suffix, so a name typed
    // without one gets it before the dialog asks about replacing an existing file. Gives the
    // chosen path, or nothing when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString suggestedName,
                                                               QStringList extensions) = 0;

    // Asks whether an existing file may be replaced; used when the path that will be written is
    // not the one the dialog confirmed.
    virtual QCoro::Task<bool> confirmReplace(QString path) = 0;
};
