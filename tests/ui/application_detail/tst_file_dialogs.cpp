// The file dialogs as a user meets them: the real Qt dialog opens in the home folder (then in
// the folder used last), a file name is typed and accepted, and the file is read (CSV import) or
// written (keyword export, version export), asking before a file is replaced.
#include "resources/widgets/shared/motion.h"
#include "ui/application_detail/detail_fixture.h"
#include "ui/dialogs/dialog_test_kit.h"

#include "resources/widgets/dialogs/confirmation_dialog.h"
#include "resources/widgets/dialogs/file_dialogs.h"
#include "resources/widgets/dialogs/import_csv_dialog.h"
#include "resources/widgets/dialogs/import_csv_view.h"
#include "routes/application_detail/application_detail_view.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>

using namespace detailtest;
using Kind = ApplicationDetailState::Kind;

Q_DECLARE_METATYPE(std::optional<QStringList>)

namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QFileDialog *shownFileDialog()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<QFileDialog *>(w); dialog && dialog->isVisible()) return dialog;
    }
    return nullptr;
}

// In the shown file dialog (checked to open in `expectedFolder`), goes to `folder` as a user
// browsing there does, types the file name into the name field and presses Return.
void chooseInFileDialog(const QString &expectedFolder, const QString &folder, const QString &fileName)
{
    QFileDialog *dialog = nullptr;
    QVERIFY(waitFor([&] { return (dialog = shownFileDialog()) != nullptr; }));
    QCOMPARE(dialog->directory().absolutePath(), QDir(expectedFolder).absolutePath());
    dialog->setDirectory(folder);
    // The dialog lists the folder before the user types, as a person never types faster.
    spin();
    auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    QVERIFY(name);
    name->setFocus();
    name->selectAll();
    QTest::keyClick(name, Qt::Key_Backspace);
    QTest::keyClicks(name, fileName);
    QTest::keyClick(name, Qt::Key_Return);
    QVERIFY(waitFor([] { return shownFileDialog() == nullptr; }));
}

} // namespace

class TestFileDialogs : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_home;
    std::unique_ptr<Fixture> fx;
    std::unique_ptr<QWidget> m_window;

    std::unique_ptr<ApplicationDetailBloc> open(const Application &app, FileSaveDialog *saveDialog)
    {
        ApplicationDetailServices services = fx->services();
        services.saveDialog = saveDialog;
        auto bloc = std::make_unique<ApplicationDetailBloc>(app, [] {}, services);
        bloc->add(InitialApplicationDetailEvent{app.id(), false});
        [&] { QVERIFY(waitFor([&] { return bloc->isLoaded(); })); }();
        return bloc;
    }

    // Answers the replace question of the window: confirm, or cancel.
    void answerReplace(bool replace)
    {
        ConfirmationDialog *question = nullptr;
        QVERIFY(waitFor([&] { return (question = dialogtest::findDialog<ConfirmationDialog>(m_window.get())) != nullptr; }));
        QWidget *button = replace ? static_cast<QWidget *>(question->confirmButton()) : question->cancelButton();
        dialogtest::click(button);
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(assets);
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        dialogtest::useEnglish();
        Motion::setStill(true);
    }
    void init()
    {
        DialogServices::reset();
        fx = std::make_unique<Fixture>();
        m_window = std::make_unique<QWidget>();
        m_window->resize(1100, 760);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        m_window.reset();
        fx.reset();
    }

    // Runs first: nothing has been chosen yet, so the dialog opens in the home folder, and the
    // name typed there is read from it.
    void importReadsTheChosenFile()
    {
        writeFile(m_home.filePath(QStringLiteral("keywords.csv")), "keyword\nPhoto Editor\nnotes\n");
        auto showing = ImportCsvDialog::show(m_window.get(), QStringLiteral("app"), QStringLiteral("us"), 0);
        ImportCsvDialog *dialog = nullptr;
        QVERIFY(waitFor([&] { return (dialog = dialogtest::findDialog<ImportCsvDialog>(m_window.get())) != nullptr; }));
        dialogtest::click(dialog->findChild<QWidget *>(QStringLiteral("main")));
        chooseInFileDialog(m_home.path(), m_home.path(), QStringLiteral("keywords.csv"));
        QVERIFY(waitFor([&] { return dialog->view()->keywords().size() == 2; }));
        QCOMPARE(dialog->view()->fileName(), std::optional<QString>(QStringLiteral("keywords.csv")));
        dialogtest::click(dialog->findChild<QWidget *>(QStringLiteral("main")));
        const std::optional<QStringList> chosen = testkit::await(std::move(showing));
        QCOMPARE(chosen, std::optional<QStringList>(QStringList{"notes", "photo editor"}));
    }

    // The keyword export (the File menu's command and the detail page's menu send this event):
    // ".csv" is added unless the typed name ends in exactly ".csv", and a file of the final name
    // is only replaced once the user agreed, whatever was typed.
    void keywordExportWritesTheTypedName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("written");
        QTest::addColumn<int>("existing"); // 0: no such file; 1: exists, replace; 2: exists, keep
        QTest::newRow("name without extension") << "report" << "report.csv" << 0;
        QTest::newRow("upper-case extension kept in the name") << "report.CSV" << "report.CSV.csv" << 0;
        QTest::newRow("existing file, replaced") << "report.csv" << "report.csv" << 1;
        QTest::newRow("existing file reached by the added extension, kept") << "report" << "report.csv" << 2;
    }
    void keywordExportWritesTheTypedName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, written);
        QFETCH(int, existing);
        QTemporaryDir folder;
        const QString target = folder.filePath(written);
        if (existing) writeFile(target, "earlier");
        const Application app = fx->addApp({"us"});
        fx->seed(app, {{"alpha", "us", 2}});
        WindowFileSaveDialog files(m_window.get());
        auto bloc = open(app, &files);
        StateLog log(bloc.get());
        bloc->add(ExportCsvApplicationDetailEvent{});
        chooseInFileDialog(file_dialogs::startFolder(), folder.path(), typed);
        if (existing) answerReplace(existing == 1);
        QVERIFY(waitFor([&] { return log.has(Kind::exportSuccess) || (existing == 2 && log.has(Kind::finishLoading)); }));
        spin();
        if (existing == 2) {
            QVERIFY(!log.has(Kind::exportSuccess));
            QCOMPARE(readAll(target), QByteArray("earlier"));
        } else {
            QCOMPARE(log.states.last().path, target);
            QVERIFY(readAll(target).startsWith("Keyword,Country,Rank"));
        }
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{written});
        // The next dialog opens where this one was used.
        QCOMPARE(file_dialogs::startFolder(), QDir(folder.path()).absolutePath());
    }

    // The versions tab's export writes the version's text report under the typed name.
    void versionExportWritesTheReport()
    {
        const Application app = fx->addApp({"us"});
        WindowFileSaveDialog files(m_window.get());
        auto bloc = open(app, &files);
        auto *view = new ApplicationDetailView(bloc.get(), m_window.get());
        view->setSaveDialog(&files);
        AppVersion::Fields v;
        v.id = QStringLiteral("v1");
        v.applicationId = app.id();
        v.versionString = QStringLiteral("2.5.0");
        v.regionMetadata = Json::parse(R"({"us": {"appName": "My App", "appDescription": "Edits photos."}})");
        QTemporaryDir folder;
        auto exporting = view->exportVersionTxt(app, AppVersion(v));
        chooseInFileDialog(file_dialogs::startFolder(), folder.path(), QStringLiteral("notes"));
        testkit::await(std::move(exporting));
        const QByteArray text = readAll(folder.filePath(QStringLiteral("notes.txt")));
        QVERIFY(text.contains("2.5.0"));
        QVERIFY(text.contains("Edits photos."));
    }
};

QTEST_MAIN(TestFileDialogs)
#include "tst_file_dialogs.moc"
