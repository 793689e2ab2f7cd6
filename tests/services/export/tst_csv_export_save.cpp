#include "services/export/csv_writer.h"
#include "services/export/export_service.h"
#include "services/export/file_save_dialog.h"

#include "support/await.h"
#include "support/virtual_clock.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Answers the save dialog with a scripted path and records what it was asked.
class FakeSaveDialog final : public FileSaveDialog {
public:
    std::optional<QString> answer;
    bool allowReplace = false;
    int chooseCalls = 0;
    QString title;
    QString suggestedName;
    QStringList extensions;
    QStringList replaceQuestions;

    QCoro::Task<std::optional<QString>> chooseSavePath(QString t, QString name, QStringList ext) override
    {
        ++chooseCalls;
        title = t;
        suggestedName = name;
        extensions = ext;
        co_return answer;
    }
    QCoro::Task<bool> confirmReplace(QString path) override
    {
        replaceQuestions << path;
        co_return allowReplace;
    }
};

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

} // namespace

class TestCsvExportSave : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { qputenv("TZ", "UTC"); }

    void fieldsAndRecords()
    {
        CsvWriter writer;
        writer.addRecord({QStringLiteral("plain"), QStringLiteral("a,b"), QStringLiteral("say \"hi\""),
                          QStringLiteral("two\nlines"), QStringLiteral("cr\r"), QString(), QStringLiteral("-3")});
        writer.addRecord({QStringLiteral("x")});
        QCOMPARE(writer.text(),
                 QStringLiteral("plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\"cr\r\",,-3\r\nx"));
        QCOMPARE(CsvWriter().text(), QString());
    }

    void cleanedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("plain") << QStringLiteral("My App-2_x") << QStringLiteral("My App-2_x");
        QTest::newRow("accents and emoji") << QStringLiteral("Café 🚀 Pro") << QStringLiteral("Caf  Pro");
        QTest::newRow("punctuation and slash") << QStringLiteral("a/b\\c:d*e?.f") << QStringLiteral("abcdef");
        QTest::newRow("unicode spaces trimmed") << QStringLiteral("\u00a0 App\u3000") << QStringLiteral("App");
        QTest::newRow("nothing left") << QStringLiteral("日本語!") << QString();
    }
    void cleanedNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, cleaned);
        QCOMPARE(ExportService::cleanFileName(name), cleaned);
    }

    void suggestedNameAndDialogArguments()
    {
        testkit::VirtualClock clock; // 2026-01-01T00:00:00Z
        testkit::ScopedTimeSource scoped(clock);
        QTemporaryDir dir;
        FakeSaveDialog dialog;
        dialog.answer = dir.filePath(QStringLiteral("out.csv"));
        ExportService service(nullptr, nullptr, &dialog);
        const auto path = testkit::await(service.saveCsvToFile(QStringLiteral("日本語"), QStringLiteral("a,b\r\nc"),
                                                               QStringLiteral("Export Keywords CSV"),
                                                               QStringLiteral("keywords")));
        QCOMPARE(dialog.suggestedName, QStringLiteral("_keywords_2026-01-01.csv"));
        QCOMPARE(dialog.title, QStringLiteral("Export Keywords CSV"));
        QCOMPARE(dialog.extensions, QStringList{QStringLiteral("csv")});
        QCOMPARE(path, std::optional<QString>(dir.filePath(QStringLiteral("out.csv"))));
        QCOMPARE(readAll(*path), QByteArray("a,b\r\nc"));
    }

    void cancelWritesNothing()
    {
        FakeSaveDialog dialog;
        ExportService service(nullptr, nullptr, &dialog);
        const auto path = testkit::await(service.saveCsvToFile(QStringLiteral("A"), QStringLiteral("x"),
                                                               QStringLiteral("t"), QStringLiteral("history")));
        QVERIFY(!path);
        QCOMPARE(dialog.chooseCalls, 1);
    }

    void utf8AndReplacingEarlierContent()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("k.csv"));
        writeFile(target, QByteArray(200, 'z'));
        FakeSaveDialog dialog;
        dialog.answer = target;
        ExportService service(nullptr, nullptr, &dialog);
        testkit::await(service.saveCsvToFile(QStringLiteral("A"), QStringLiteral("café"), QStringLiteral("t"),
                                             QStringLiteral("keywords")));
        QCOMPARE(readAll(target), QByteArray("caf\xc3\xa9"));
    }

    // The dialog confirmed "x.CSV"; writing "x.CSV.csv" instead would put the data somewhere the
    // user did not choose and could replace that file unasked. Any case of ".csv" counts.
    void upperCaseExtensionIsKept()
    {
        QTemporaryDir dir;
        FakeSaveDialog dialog;
        dialog.answer = dir.filePath(QStringLiteral("x.CSV"));
        writeFile(dir.filePath(QStringLiteral("x.CSV.csv")), "keep me");
        ExportService service(nullptr, nullptr, &dialog);
        const auto path = testkit::await(service.saveCsvToFile(QStringLiteral("A"), QStringLiteral("new"),
                                                               QStringLiteral("t"), QStringLiteral("keywords")));
        QCOMPARE(path, std::optional<QString>(dir.filePath(QStringLiteral("x.CSV"))));
        QCOMPARE(readAll(*path), QByteArray("new"));
        QCOMPARE(readAll(dir.filePath(QStringLiteral("x.CSV.csv"))), QByteArray("keep me"));
        QVERIFY(dialog.replaceQuestions.isEmpty());
    }

    void appendedExtensionAsksBeforeReplacing_data()
    {
        QTest::addColumn<bool>("exists");
        QTest::addColumn<bool>("allow");
        QTest::addColumn<bool>("written");
        QTest::newRow("free name") << false << false << true;
        QTest::newRow("existing, allowed") << true << true << true;
        QTest::newRow("existing, refused") << true << false << false;
    }
    void appendedExtensionAsksBeforeReplacing()
    {
        QFETCH(bool, exists);
        QFETCH(bool, allow);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString appended = dir.filePath(QStringLiteral("report.csv"));
        if (exists) writeFile(appended, "old");
        FakeSaveDialog dialog;
        dialog.answer = dir.filePath(QStringLiteral("report"));
        dialog.allowReplace = allow;
        ExportService service(nullptr, nullptr, &dialog);
        const auto path = testkit::await(service.saveCsvToFile(QStringLiteral("A"), QStringLiteral("new"),
                                                               QStringLiteral("t"), QStringLiteral("keywords")));
        QCOMPARE(dialog.replaceQuestions, exists ? QStringList{appended} : QStringList{});
        QCOMPARE(path.has_value(), written);
        QCOMPARE(readAll(appended), written ? QByteArray("new") : QByteArray("old"));
        QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("report"))));
    }

    void writeFailureReachesCaller()
    {
        QTemporaryDir dir;
        FakeSaveDialog dialog;
        dialog.answer = dir.filePath(QStringLiteral("missing/sub/out.csv"));
        ExportService service(nullptr, nullptr, &dialog);
        QVERIFY_THROWS_EXCEPTION(ExportWriteException,
                                 testkit::await(service.saveCsvToFile(QStringLiteral("A"), QStringLiteral("x"),
                                                                      QStringLiteral("t"), QStringLiteral("k"))));
    }
};

QTEST_GUILESS_MAIN(TestCsvExportSave)
#include "tst_csv_export_save.moc"
