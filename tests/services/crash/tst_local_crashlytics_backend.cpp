#include "services/crash/local_crashlytics_backend.h"
#include "support/await.h"
#include "support/virtual_clock.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <sys/stat.h>

using testkit::await;

namespace {

QList<Json> readLines(const QString &path)
{
    QFile file(path);
    QList<Json> lines;
    if (!file.open(QIODevice::ReadOnly)) return lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (!line.isEmpty()) lines << Json::parse(line.toStdString());
    }
    return lines;
}

int modeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestLocalCrashlyticsBackend : public QObject {
    Q_OBJECT
private slots:
    void writesJsonLinesOnlyWhileCollecting()
    {
        testkit::VirtualClock clock;
        testkit::ScopedTimeSource scope(clock);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("crash/reports.jsonl"));
        LocalCrashlyticsBackend backend(path);
        await(backend.log(QStringLiteral("before")));
        QVERIFY(!QFile::exists(path));

        await(backend.setCollectionEnabled(true));
        await(backend.recordError({QStringLiteral("ReportedFailure"), QStringLiteral("Server error 500: GET teams")},
                                  QStringLiteral("frame"), QStringLiteral("Backend answered 500")));
        await(backend.log(QStringLiteral("crumb")));
        await(backend.setCustomKey(QStringLiteral("ios_app_count"), Json(3)));
        await(backend.setUserIdentifier(QStringLiteral("uid-1")));
        await(backend.recordFrameworkError({{QStringLiteral("T"), QStringLiteral("e")}, QString(), QStringLiteral("layout"), {}}));
        await(backend.setCollectionEnabled(false));
        await(backend.log(QStringLiteral("after")));

        const QList<Json> lines = readLines(path);
        QCOMPARE(lines.size(), 5);
        QCOMPARE(lines[0]["time"], Json("2026-01-01T00:00:00.000Z"));
        QCOMPARE(lines[0]["kind"], Json("error"));
        QCOMPARE(lines[0]["error"], Json("Server error 500: GET teams"));
        QCOMPARE(lines[0]["reason"], Json("Backend answered 500"));
        QCOMPARE(lines[1]["message"], Json("crumb"));
        QCOMPARE(lines[2]["value"], Json(3));
        QCOMPARE(lines[3]["id"], Json("uid-1"));
        QCOMPARE(lines[4]["context"], Json("layout"));
        QCOMPARE(lines[4]["information"], Json::array());
    }

    void redactsSecrets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("secret");
        QTest::newRow("bearer") << "header Authorization: Bearer abc.DEF-123_x" << "abc.DEF";
        QTest::newRow("jwt") << "token eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig-nature" << "eyJzdWIiOiIxIn0";
        QTest::newRow("password field") << R"({"email":"a@b.c","password":"hunter2"})" << "hunter2";
        QTest::newRow("idToken field") << R"({"idToken": "tok123", "x": 1})" << "tok123";
        QTest::newRow("query key") << "https://host/v1/accounts?key=AIzaSyExample" << "AIzaSyExample";
        QTest::newRow("refresh_token form") << "grant_type=refresh_token&refresh_token=rt-456" << "rt-456";
        QTest::newRow("slack webhook") << "posting to https://hooks.slack.com/services/T0001/B0002/XXXXsecretXXXX failed"
                                       << "XXXXsecretXXXX";
        QTest::newRow("webhook field") << R"({"webhookUrl":"https://example.com/hook/s3cr3t"})" << "s3cr3t";
        QTest::newRow("discord webhook") << "https://discord.com/api/webhooks/123/abcDEFsecret" << "abcDEFsecret";
        QTest::newRow("url credentials") << "GET https://user:hunter2@example.com/x" << "hunter2";
        QTest::newRow("bare refresh token") << "refresh token AMf-vBxYz0123456789abcdefGHIJ expired" << "AMf-vBxYz0123";
    }
    void redactsSecrets()
    {
        QFETCH(QString, text);
        QFETCH(QString, secret);
        const QString out = redactSecrets(text);
        QVERIFY2(!out.contains(secret), qPrintable(out));
        QVERIFY(out.contains(QStringLiteral("[redacted]")));

        QTemporaryDir dir;
        LocalCrashlyticsBackend backend(dir.filePath(QStringLiteral("r.jsonl")));
        await(backend.setCollectionEnabled(true));
        await(backend.recordError({QStringLiteral("E"), text}, text, text));
        await(backend.log(text));
        QVERIFY(!readAll(backend.filePath()).contains(secret.toUtf8()));
    }

    void tokenTriplesAreReplacedWhole_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("between words") << "id eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.sig-nature end" << "id [redacted] end";
        QTest::newRow("inside a word it stays, after a dash it goes")
            << "x_eyJabcd.efgh.ij eyJ-eyJabcd.efgh.x" << "x_eyJabcd.efgh.ij [redacted]";
        QTest::newRow("parts too short or missing") << "eyJab.cdef.gh eyJabcd.ef.gh eyJabcd.efgh"
                                                    << "eyJab.cdef.gh eyJabcd.ef.gh eyJabcd.efgh";
    }
    void tokenTriplesAreReplacedWhole()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(redactSecrets(text), expected);
    }

    void plainTextIsKept()
    {
        const QString text = QStringLiteral("Request failed: GET teams/:id/applications (std::runtime_error) key count 3");
        QCOMPARE(redactSecrets(text), text);
    }

    void fileIsCappedDroppingTheOldestLines()
    {
        QTemporaryDir dir;
        LocalCrashlyticsBackend backend(dir.filePath(QStringLiteral("r.jsonl")));
        backend.maxBytes = 2000;
        await(backend.setCollectionEnabled(true));
        for (int i = 0; i < 100; ++i) await(backend.log(QStringLiteral("message %1").arg(i)));
        QVERIFY(QFileInfo(backend.filePath()).size() <= 2000);
        const QList<Json> lines = readLines(backend.filePath()); // every line still whole JSON
        QVERIFY(lines.size() > 5);
        QCOMPARE(lines.last()["message"], Json("message 99"));
        QVERIFY(lines.first()["message"] != Json("message 0"));
    }

    // The reports name the user and what went wrong: their folder and file are the user's alone,
    // whatever the umask, also where an earlier version left them open to others.
    void reportsAreTheUsersOwn_data()
    {
        QTest::addColumn<int>("umask");
        QTest::addColumn<bool>("leftOpenBefore");
        QTest::newRow("umask 022") << 022 << false;
        QTest::newRow("umask 000") << 000 << false;
        QTest::newRow("left open by an earlier version") << 022 << true;
    }
    void reportsAreTheUsersOwn()
    {
        QFETCH(int, umask);
        QFETCH(bool, leftOpenBefore);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("crash"));
        const QString path = folder + QStringLiteral("/reports.jsonl");
        if (leftOpenBefore) {
            QVERIFY(QDir().mkpath(folder));
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{\"kind\":\"log\"}\n");
            file.close();
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
            QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
        }
        const mode_t before = ::umask(mode_t(umask));
        LocalCrashlyticsBackend backend(path);
        await(backend.setCollectionEnabled(true));
        await(backend.log(QStringLiteral("crumb")));
        ::umask(before);
        QCOMPARE(modeOf(folder), 0700);
        QCOMPARE(modeOf(path), 0600);
        QCOMPARE(readLines(path).last()["message"], Json("crumb"));
    }

    void defaultFileIsUnderTheUsersDataFolder()
    {
        QStandardPaths::setTestModeEnabled(true);
        const QString path = LocalCrashlyticsBackend::defaultFilePath();
        QVERIFY(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation)));
        QVERIFY(path.endsWith(QStringLiteral("/crash/reports.jsonl")));
    }

    void uncaughtExceptionEndingTheProcessIsTheLastLine()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("crash/reports.jsonl"));
        QProcess child;
        child.setChildProcessModifier([] {
            rlimit none{0, 0};
            setrlimit(RLIMIT_CORE, &none);
        });
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--crash-into"), path});
        QVERIFY(child.waitForFinished(30000));
        QVERIFY(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0);
        const QList<Json> lines = readLines(path);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.first()["message"], Json("started"));
        QCOMPARE(lines.last()["kind"], Json("fatal"));
        QCOMPARE(lines.last()["error_type"], Json("std::runtime_error"));
        QCOMPARE(lines.last()["error"], Json("fatal boom, Bearer [redacted]"));
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--crash-into") == 0) {
        // The child of the last test: collects, then dies of an uncaught exception.
        QCoreApplication app(argc, argv);
        LocalCrashlyticsBackend backend(QString::fromLocal8Bit(argv[2]));
        await(backend.setCollectionEnabled(true));
        await(backend.log(QStringLiteral("started")));
        throw std::runtime_error("fatal boom, Bearer secret-token");
    }
    QCoreApplication app(argc, argv);
    TestLocalCrashlyticsBackend test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_local_crashlytics_backend.moc"
