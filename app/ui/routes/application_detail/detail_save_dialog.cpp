/*
 * Shows the save dialog and the replace question without blocking, and suspends the calling
 * coroutine until the dialog finishes. Both dialogs delete themselves on close, so the answer is
 * taken from a signal and not read from the dialog afterwards.
 */
#include "routes/application_detail/detail_save_dialog.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

QCoro::Task<std::optional<QString>> DetailSaveDialog::chooseSavePath(QString title, QString suggestedName,
                                                                     QStringList extensions)
{
    // The context may be gone by now; the dialog then opens without a parent.
    QPointer<QFileDialog> dialog = new QFileDialog(m_context ? m_context->window() : nullptr, title,
                                                   QDir::home().filePath(suggestedName));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    QStringList filters;
    // The extensions "csv" and "json" become the single filter "*.csv *.json".
    for (const QString &ext : extensions) filters << QStringLiteral("*.") + ext;
    if (!filters.isEmpty()) dialog->setNameFilter(filters.join(u' '));
    std::optional<QString> chosen;
    // The captured variable lives in the suspended coroutine, so the reference stays valid; after
    // a cancel it is still empty.
    QObject::connect(dialog.data(), &QFileDialog::fileSelected, dialog.data(),
                     [&chosen](const QString &path) { chosen = path; });
    dialog->open();
    co_await qCoro(dialog.data(), &QDialog::finished);
    co_return chosen;
}

QCoro::Task<bool> DetailSaveDialog::confirmReplace(QString path)
{
    QPointer<QMessageBox> box = new QMessageBox(QMessageBox::Question, QString(), path,
                                                QMessageBox::Yes | QMessageBox::No,
                                                m_context ? m_context->window() : nullptr);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
    const int answer = co_await qCoro(box.data(), &QDialog::finished);
    co_return answer == QMessageBox::Yes;
}
