#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

// The platform's file save dialog, implemented by the UI and faked by tests. It runs without a
// nested event loop: the task completes when the user has chosen or cancelled.
class FileSaveDialog {
public:
    virtual ~FileSaveDialog() = default;

    // Shows the dialog with a title, a suggested file name and the one allowed extension
    // (without the dot). Gives the path to write: the chosen path with the extension appended
    // as `pathWithExtension` does; when a file of that path exists, the user has agreed to
    // replace it. Nothing when the user cancelled (or refused to replace).
    virtual QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString suggestedName,
                                                               QString extension) = 0;
};

// The path a save writes for a chosen path: "." + extension is appended unless the path already
// ends in exactly that (the comparison is case-sensitive: "report.CSV" becomes "report.CSV.csv").
QString pathWithExtension(const QString &path, const QString &extension);
