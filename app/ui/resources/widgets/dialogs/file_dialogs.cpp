/*
 * Runs Qt file dialogs as awaitable tasks, for saving and for opening a file. Both entry points
 * build a QFileDialog over the context's window, start it in startFolder() and await
 * runFileDialog(), which turns the dialog's signals into one optional path. The folder of a chosen
 * file is kept in a static shared by both kinds of dialog. Saving adds a step after the choice:
 * the extension rule, then a question if the resulting file exists.
 */
#include "resources/widgets/dialogs/file_dialogs.h"

#include "resources/widgets/dialogs/confirmation_dialog.h"
#include "resources/widgets/shared/blur_dialog.h"
#include "system/extensions/build_context_extension.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <memory>

namespace {

// Starts empty and lasts as long as the process; nothing here stores it between runs.
QString &lastFolder()
{
    static QString folder;
    return folder;
}

void rememberFolderOf(const QString &path)
{
    // Only the folder is checked, since a file about to be saved need not exist yet: "/a/b.csv"
    // gives "/a".
    const QString folder = QFileInfo(path).absolutePath();
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        lastFolder() = folder;
    }
}

QString filterOf(const QStringList &extensions)
{
    // For "csv" and "txt" the result is "*.csv *.txt"; Qt takes the space as the separator between
    // patterns.
    QStringList patterns;
    for (const QString &extension : extensions) {
        patterns << QStringLiteral("*.") + extension;
    }
    return patterns.join(QLatin1Char(' '));
}

// Shows the dialog without a nested event loop and gives the chosen file, or nothing. The dialog
// is not deleted on close: its answer is read before it goes, and a dialog that goes with its
// window answers nothing.
QCoro::Task<std::optional<QString>> runFileDialog(QFileDialog *dialog)
{
    QPointer<QFileDialog> guard(dialog);
    auto relay = std::make_unique<DialogResultRelay>();
    DialogResultRelay *answer = relay.get();
    // The relay is the connection's context, so both connections end with this coroutine's frame,
    // and the later deletion of the dialog emits nothing through it.
    QObject::connect(dialog, &QDialog::finished, answer, [dialog, answer](int result) {
        const QStringList files = dialog->selectedFiles();
        const bool chosen = result == QDialog::Accepted && !files.isEmpty() && !files.first().isEmpty();
        emit answer->done(chosen, chosen ? QVariant(files.first()) : QVariant());
    });
    // A dialog destroyed with its parent window may never emit finished; without this the
    // coroutine would wait forever.
    QObject::connect(dialog, &QObject::destroyed, answer, [answer] { emit answer->done(false, QVariant()); });
    // The wait is set up before the dialog opens, so no answer can come too early.
    auto waiting = qCoro(answer, &DialogResultRelay::done);
    dialog->open();
    const auto [chosen, value] = co_await std::move(waiting);
    // Deletion is deferred because this code may be running inside the dialog's own signal.
    if (guard) {
        guard->deleteLater();
    }
    if (!chosen) {
        co_return std::nullopt;
    }
    const QString path = value.toString();
    rememberFolderOf(path);
    co_return path;
}

} // namespace

namespace file_dialogs {

QString startFolder()
{
    // The folder may have been removed since it was remembered, so it is checked again.
    const QString folder = lastFolder();
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : QDir::homePath();
}

} // namespace file_dialogs

QCoro::Task<std::optional<QString>> WindowFileSaveDialog::chooseSavePath(QString title, QString suggestedName,
                                                                         QString extension)
{
    // A local copy, so that nothing after the waits has to read a member of this object.
    QPointer<QWidget> context = m_context;
    auto *dialog = new QFileDialog(context ? context->window() : nullptr, title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The name written is only known once the extension rule has run, so replacing is asked
    // below, once, about that name.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    if (!extension.isEmpty()) {
        dialog->setNameFilter(filterOf({extension}));
    }
    dialog->setDirectory(file_dialogs::startFolder());
    dialog->selectFile(QDir(file_dialogs::startFolder()).filePath(suggestedName));
    auto choosing = runFileDialog(dialog);
    const std::optional<QString> chosen = co_await std::move(choosing);
    if (!chosen) {
        co_return std::nullopt;
    }
    const QString path = extension.isEmpty() ? *chosen : pathWithExtension(*chosen, extension);
    if (QFileInfo::exists(path)) {
        // With the context gone there is nobody to ask, so the existing file is kept and the
        // answer is nothing.
        if (!context) {
            co_return std::nullopt;
        }
        const QString name = QFileInfo(path).fileName();
        auto asking = ConfirmationDialog::show(
            context, translate(QStringLiteral("file_replace_title")),
            translate(QStringLiteral("file_replace_message")).replace(QStringLiteral("{filename}"), name),
            translate(QStringLiteral("file_replace_confirm")));
        const bool replace = co_await std::move(asking);
        if (!replace) {
            co_return std::nullopt;
        }
    }
    co_return path;
}

QCoro::Task<std::optional<QString>> chooseFileToOpen(QWidget *context, QString title, QStringList extensions)
{
    auto *dialog = new QFileDialog(context ? context->window() : nullptr, title);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (!extensions.isEmpty()) {
        dialog->setNameFilter(filterOf(extensions));
    }
    dialog->setDirectory(file_dialogs::startFolder());
    auto choosing = runFileDialog(dialog);
    co_return co_await std::move(choosing);
}
