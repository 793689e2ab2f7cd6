/*
 * Checks the way from table fields to a CSV file on disk: quoting, the suggested file name, the
 * exchange with the save dialog, and the write. A fake dialog replaces the real one, so a test
 * chooses the path, or cancels, by setting its answer beforehand, and afterwards reads which
 * arguments the service passed. Saving is a coroutine, so testkit::await runs it to its result or
 * lets its exception out. The date in file names comes from the replaced time source and the time
 * zone set before the first test.
 */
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
    // Left unset, it plays a user who cancels the dialog.
    std::optional<QString> answer;
    int chooseCalls = 0;
    QString title;
    QString suggestedName;
    QString extension;

    // The strings are taken by value, so the coroutine frame owns them. This fake never suspends
    // and answers at once.
    QCoro::Task<std::optional<QString>> chooseSavePath(QString t, QString name, QString ext) override
    {
        ++chooseCalls;
        title = t;
        suggestedName = name;
        extension = ext;
        co_return answer;
    }
};

// Gives empty bytes when the file cannot be opened, so compare with non-empty content to prove
// that a file was written.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

// Opening with WriteOnly truncates the file, and the QFile destructor closes it, so the bytes are
// on disk before the service opens the same path.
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
    // The virtual clock starts at midnight UTC; in a zone west of it the local date would still be
    // 2025-12-31 and the expected names would not match.
    void initTestCase() { qputenv("TZ", "UTC"); }

    void fieldsAndRecords()
    {
        CsvWriter writer;
        // A comma, a quote, a line feed or a lone carriage return forces quotes around a field,
        // and inner quotes are doubled. A null string becomes an empty field, and -3 stays bare.
        writer.addRecord({QStringLiteral("plain"), QStringLiteral("a,b"), QStringLiteral("say \"hi\""),
                          QStringLiteral("two\nlines"), QStringLiteral("cr\r"), QString(), QStringLiteral("-3")});
        writer.addRecord({QStringLiteral("x")});
        // CRLF stands between records and not after the last one, so the text ends with x.
        QCOMPARE(writer.text(),
                 QStringLiteral("plain,\"a,b\",\"say \"\"hi\"\"\",\"two\nlines\",\"cr\r\",,-3\r\nx"));
        QCOMPARE(CsvWriter().text(), QString());
    }

    void cleanedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("cleaned");
        QTest::newRow("plain") << QStringLiteral("My App-2_x") << QStringLiteral("My App-2_x");
        // Dropped characters leave no substitute: the spaces on both sides of the emoji remain,
        // hence two in a row.
        QTest::newRow("accents and emoji") << QStringLiteral("Café 🚀 Pro") << QStringLiteral("Caf  Pro");
        QTest::newRow("punctuation and slash") << QStringLiteral("a/b\\c:d*e?.f") << QStringLiteral("abcdef");
        QTest::newRow("unicode spaces trimmed") << QStringLiteral("\u00a0 App\u3000") << QStringLiteral("App");
        QTest::newRow("nothing left") << QStringLiteral("日本語!") << QString();
        // Only the escape character and the bracket of the colour sequence go; its harmless
        // letters and digits, 31m, stay in the name.
        QTest::newRow("controls, line breaks, invisibles")
            << QStringLiteral("line\nbreak\r\ttab\u2028x\uFEFF\u202Ey\x1b[31m") << QStringLiteral("linebreaktabxy31m");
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
        // The app name cleans to nothing, so the suggestion starts directly with the underscore
        // before the kind.
        QCOMPARE(dialog.suggestedName, QStringLiteral("_keywords_2026-01-01.csv"));
        QCOMPARE(dialog.title, QStringLiteral("Export Keywords CSV"));
        QCOMPARE(dialog.extension, QStringLiteral("csv"));
        QCOMPARE(path, std::optional<QString>(dir.filePath(QStringLiteral("out.csv"))));
        // The bytes match exactly, so CRLF is written as it is, without line-end translation.
        QCOMPARE(readAll(*path), QByteArray("a,b\r\nc"));

        // A long name is cut so that the whole file name fits in 255 bytes, its ending kept.
        const QString longName = ExportService::suggestedFileName(QString(300, u'a'), QStringLiteral("keywords"));
        // The ending _keywords_2026-01-01.csv takes 24 bytes, which leaves room for 231 of the 300
        // letters.
        QCOMPARE(longName.toUtf8().size(), 255);
        QVERIFY(longName.endsWith(QStringLiteral("a_keywords_2026-01-01.csv")));
        // The limit counts UTF-8 bytes but cuts between characters: 250 bytes of ending leave 5,
        // and each é needs 2, so two fit and the result is 254 bytes long.
        QCOMPARE(ExportService::boundedFileName(QString(3, QChar(0x00E9)), QString(250, u'x')), QString(2, QChar(0x00E9)) + QString(250, u'x'));
    }

    void cancelWritesNothing()
    {
        FakeSaveDialog dialog;
        ExportService service(nullptr, nullptr, &dialog);
        const auto path = testkit::await(service.saveCsvToFile(QStringLiteral("A"), QStringLiteral("x"),
                                                               QStringLiteral("t"), QStringLiteral("history")));
        // A cancelled dialog is an empty result, not an exception, and the user is asked just
        // once.
        QVERIFY(!path);
        QCOMPARE(dialog.chooseCalls, 1);
    }

    void utf8AndReplacingEarlierContent()
    {
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("k.csv"));
        // The old content is much longer than the 5 new bytes, so any tail left by an overwrite
        // without truncation would show up.
        writeFile(target, QByteArray(200, 'z'));
        FakeSaveDialog dialog;
        dialog.answer = target;
        ExportService service(nullptr, nullptr, &dialog);
        testkit::await(service.saveCsvToFile(QStringLiteral("A"), QStringLiteral("café"), QStringLiteral("t"),
                                             QStringLiteral("keywords")));
        // The é is stored as the two bytes C3 A9, with no byte order mark in front.
        QCOMPARE(readAll(target), QByteArray("caf\xc3\xa9"));
    }

    // Only the exact extension counts as present: an upper-case one is a part of the name.
    void extensionRule_data()
    {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("extension");
        QTest::addColumn<QString>("written");
        QTest::newRow("none") << "/tmp/report" << "csv" << "/tmp/report.csv";
        QTest::newRow("kept") << "/tmp/report.csv" << "csv" << "/tmp/report.csv";
        QTest::newRow("upper case") << "/tmp/report.CSV" << "csv" << "/tmp/report.CSV.csv";
        // A different extension is kept and the wanted one appended, never swapped in.
        QTest::newRow("other extension") << "/tmp/report.txt" << "csv" << "/tmp/report.txt.csv";
        QTest::newRow("text kept") << "/tmp/report.txt" << "txt" << "/tmp/report.txt";
        QTest::newRow("text upper case") << "/tmp/report.TXT" << "txt" << "/tmp/report.TXT.txt";
    }
    void extensionRule()
    {
        QFETCH(QString, chosen);
        QFETCH(QString, extension);
        QFETCH(QString, written);
        QCOMPARE(pathWithExtension(chosen, extension), written);
    }

    void writeFailureReachesCaller()
    {
        QTemporaryDir dir;
        FakeSaveDialog dialog;
        // The parent folders do not exist and are not created, so the write fails after the dialog
        // has given its path. The exception must pass through the coroutine to the caller and not
        // turn into an empty result, which would look like a cancel.
        dialog.answer = dir.filePath(QStringLiteral("missing/sub/out.csv"));
        ExportService service(nullptr, nullptr, &dialog);
        QVERIFY_THROWS_EXCEPTION(ExportWriteException,
                                 testkit::await(service.saveCsvToFile(QStringLiteral("A"), QStringLiteral("x"),
                                                                      QStringLiteral("t"), QStringLiteral("k"))));
    }
};

QTEST_GUILESS_MAIN(TestCsvExportSave)
#include "tst_csv_export_save.moc"
