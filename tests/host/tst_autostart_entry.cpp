// The login item as an autostart entry: written atomically into the configuration folder,
// read back as enabled, removed again, and valid for desktop-file-validate even when the
// folders and the program's path hold blanks, percent signs and shell characters.
#include "host/autostart_entry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Reads an Exec value back into its first argument, undoing the three layers of escaping
// a desktop entry uses (string escapes, the quoted argument, doubled percent signs).
QString firstArgument(const QString &execValue)
{
    QString unescaped;
    for (int i = 0; i < execValue.size(); ++i) {
        if (execValue.at(i) == QLatin1Char('\\') && i + 1 < execValue.size()) {
            const QChar next = execValue.at(++i);
            unescaped += next == QLatin1Char('s') ? QChar(' ') : next == QLatin1Char('n') ? QChar('\n') : next;
            continue;
        }
        unescaped += execValue.at(i);
    }
    if (!unescaped.startsWith(QLatin1Char('"')))
        return {};
    QString argument;
    for (int i = 1; i < unescaped.size(); ++i) {
        const QChar c = unescaped.at(i);
        if (c == QLatin1Char('"'))
            break;
        if (c == QLatin1Char('\\') && i + 1 < unescaped.size()) {
            argument += unescaped.at(++i);
            continue;
        }
        if (c == QLatin1Char('%') && i + 1 < unescaped.size() && unescaped.at(i + 1) == QLatin1Char('%'))
            ++i;
        argument += c;
    }
    return argument;
}

QString execValueOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("Exec="))
            return QString::fromUtf8(line.mid(5));
    }
    return {};
}

// desktop-file-validate's verdict; empty when the file is valid.
QString validate(const QString &path)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (tool.isEmpty())
        return QStringLiteral("desktop-file-validate missing (package desktop-file-utils)");
    QProcess run;
    run.start(tool, {path});
    if (!run.waitForFinished(20000))
        return QStringLiteral("desktop-file-validate did not finish");
    const QString output = QString::fromUtf8(run.readAllStandardOutput() + run.readAllStandardError());
    if (run.exitCode() != 0 || output.contains(QLatin1String("error")))
        return output.isEmpty() ? QStringLiteral("failed") : output;
    return {};
}

} // namespace

class TestAutostartEntry : public QObject {
    Q_OBJECT
private slots:
    void writtenValidAndRemoved_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << "/usr/bin/Tallyfox";
        QTest::newRow("blanks and percent") << "/opt/Tally fox 100%/bin/Tallyfox %f";
        QTest::newRow("shell characters") << "/home/a$HOME/`id`/\"quoted\"/back\\slash/Tallyfox";
        QTest::newRow("non-ASCII") << "/home/zoë/Программы/Tallyfox";
    }
    void writtenValidAndRemoved()
    {
        QFETCH(QString, program);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString config = dir.filePath(QStringLiteral("my config 50%"));
        AutostartEntry entry(config, QStringLiteral("com.morvale.tallyfox.dev"), program);

        AutostartEntry::Status status = entry.status();
        QVERIFY(status.supported);
        QVERIFY(!status.enabled);
        QVERIFY(!status.requiresApproval);

        QString error;
        QVERIFY2(entry.setEnabled(true, &error), qPrintable(error));
        QCOMPARE(entry.filePath(), config + QStringLiteral("/autostart/com.morvale.tallyfox.dev.desktop"));
        QVERIFY(QFile::exists(entry.filePath()));
        QCOMPARE(QFile::permissions(entry.filePath()) & (QFileDevice::WriteGroup | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        // Nothing but the entry itself is left in the folder (no temporary file).
        QCOMPARE(QDir(config + QStringLiteral("/autostart")).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"com.morvale.tallyfox.dev.desktop"});
        QCOMPARE(firstArgument(execValueOf(entry.filePath())), program);
        const QString verdict = validate(entry.filePath());
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
        QVERIFY(entry.status().enabled);

        // Writing again replaces it whole.
        QVERIFY(entry.setEnabled(true));
        QVERIFY(entry.status().enabled);

        QVERIFY(entry.setEnabled(false));
        QVERIFY(!QFile::exists(entry.filePath()));
        QVERIFY(!entry.status().enabled);
        QVERIFY(entry.setEnabled(false));  // removing what is not there is no failure
    }

    // An entry the user switched off in the session's settings counts as disabled.
    void switchedOffByTheUser_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("hidden") << QByteArray("Hidden=true") << false;
        QTest::newRow("gnome switch off") << QByteArray("X-GNOME-Autostart-enabled=false") << false;
        QTest::newRow("hidden false") << QByteArray("Hidden=false") << true;
    }
    void switchedOffByTheUser()
    {
        QFETCH(QByteArray, line);
        QFETCH(bool, enabled);
        QTemporaryDir dir;
        AutostartEntry entry(dir.path(), QStringLiteral("com.morvale.tallyfox.dev"), QStringLiteral("/usr/bin/Tallyfox"));
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("autostart"))));
        QFile file(entry.filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Tallyfox\nExec=Tallyfox\n" + line + "\n");
        file.close();
        QCOMPARE(entry.status().enabled, enabled);
    }

    // A file where the autostart folder should be: the entry cannot be written.
    void blockedFolderFailsAndIsUnsupported()
    {
        QTemporaryDir dir;
        QFile blocker(dir.filePath(QStringLiteral("autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        AutostartEntry entry(dir.path(), QStringLiteral("com.morvale.tallyfox.dev"), QStringLiteral("/usr/bin/Tallyfox"));
        QVERIFY(!entry.status().supported);
        QString error;
        QVERIFY(!entry.setEnabled(true, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!entry.status().enabled);
    }

    // The desktop entry the install step puts in place.
    void installedDesktopEntryIsValid()
    {
        const QString path = QStringLiteral(TALLYFOX_BINARY_DIR "/" TALLYFOX_APP_ID ".desktop");
        QVERIFY(QFile::exists(path));
        const QString verdict = validate(path);
        QVERIFY2(verdict.isEmpty(), qPrintable(verdict));
    }
};

QTEST_GUILESS_MAIN(TestAutostartEntry)
#include "tst_autostart_entry.moc"
