#pragma once

#include "services/export/file_save_dialog.h"

#include <QPointer>
#include <QWidget>

// The platform's save dialog for the detail screen's exports, opened without a nested event loop
// over the window of its context.
class DetailSaveDialog : public FileSaveDialog {
public:
    explicit DetailSaveDialog(QWidget *context) : m_context(context) {}

    QCoro::Task<std::optional<QString>> chooseSavePath(QString title, QString suggestedName,
                                                       QStringList extensions) override;
    QCoro::Task<bool> confirmReplace(QString path) override;

private:
    QPointer<QWidget> m_context;
};
