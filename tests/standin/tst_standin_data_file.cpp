// The stand-in backend on a data file: what its routes stored is there again after the process
// is killed and started on the same file; files it cannot read are refused and left as they are;
// its request log stays small.
#include "backend/standin_backend.h"
#include "backend/standin_database.h"
#include "store_standin_server.h"
#include "support/fake_id_token.h"
#include "utils/json.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

QString standinProgram()
{
    for (const char *relative : {"/tallyfox-standin-backend", "/standin/backend/tallyfox-standin-backend"}) {
        const QString path = QStringLiteral(TALLYFOX_BINARY_DIR) + QLatin1String(relative);
        if (QFileInfo(path).isExecutable()) {
            return path;
        }
    }
    return {};
}

QByteArray fileHash(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

// One run of the stand-in backend program on a data file, and a client of it.
class StandinProcess {
public:
    QString error;

    ~StandinProcess() { kill(); }

    // The account the requests are made as.
    QString uid = QStringLiteral("owner-1");

    bool start(const QString &dataFile, const QStringList &more = {})
    {
        m_process.setProgram(standinProgram());
        m_process.setArguments(QStringList{QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dataFile} + more);
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            error = m_process.errorString();
            return false;
        }
        QByteArray out;
        while (!out.contains('\n')) {
            if (!m_process.waitForReadyRead(20000)) {
                error = QString::fromUtf8(out + m_process.readAllStandardError());
                return false;
            }
            out += m_process.readAllStandardOutput();
        }
        const qsizetype at = out.indexOf("http://127.0.0.1:");
        if (at < 0) {
            error = QString::fromUtf8(out);
            return false;
        }
        m_origin = QString::fromLatin1(out.mid(at, out.indexOf("/api/v1", at) - at));
        return true;
    }

    // SIGKILL: no chance to close the file.
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning) {
            return;
        }
        m_process.kill();
        m_process.waitForFinished(10000);
    }

    // Sends a request and waits for its answer: {status, parsed body}.
    std::pair<int, Json> call(const QByteArray &method, const QString &path, const Json &body = Json(), const QString &team = {})
    {
        QNetworkReply *reply = send(method, path, body, team);
        QSignalSpy finished(reply, &QNetworkReply::finished);
        if (!reply->isFinished() && !finished.wait(20000)) {
            reply->abort();
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const QByteArray bytes = reply->readAll();
        reply->deleteLater();
        return {status, bytes.isEmpty() ? Json() : Json::parse(bytes.toStdString(), nullptr, false)};
    }

    // Sends a request without waiting for its answer.
    QNetworkReply *send(const QByteArray &method, const QString &path, const Json &body = Json(), const QString &team = {})
    {
        QNetworkRequest request(QUrl(m_origin + QStringLiteral("/api/v1") + path));
        request.setRawHeader("Authorization", "Bearer " + testkit::fakeIdToken(uid, uid + QStringLiteral("@example.com")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        if (!team.isEmpty()) {
            request.setRawHeader("X-Team-Id", team.toUtf8());
        }
        const QByteArray payload = body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump());
        return m_network.sendCustomRequest(request, method, payload);
    }

private:
    QProcess m_process;
    QString m_origin;
    QNetworkAccessManager m_network;
};

QString text(const Json &value) { return QString::fromStdString(value.is_string() ? value.get<std::string>() : value.dump()); }

// Everything the owner can read back, by route.
std::map<QString, Json> readAll(StandinProcess &standin, const QString &teamId, const QString &appId)
{
    std::map<QString, Json> answers;
    for (const QString &path :
         {QStringLiteral("/teams"), QStringLiteral("/teams/%1").arg(teamId), QStringLiteral("/teams/%1/applications").arg(teamId),
          QStringLiteral("/teams/%1/tracked-keywords").arg(teamId), QStringLiteral("/teams/%1/report-subscriptions").arg(teamId),
          QStringLiteral("/keyword-ranks"), QStringLiteral("/keyword-ranks-snapshots?application_id=%1").arg(appId),
          QStringLiteral("/keyword-metrics-snapshots?platform=ios&keyword=photo&country=us"), QStringLiteral("/app-versions"),
          QStringLiteral("/folders"), QStringLiteral("/competitor-apps"), QStringLiteral("/dashboard-stats/overview"),
          QStringLiteral("/auth/sole-owner-teams")}) {
        const auto [status, body] = standin.call("GET", path, Json(), teamId);
        answers[path] = Json{{"status", status}, {"body", body}};
    }
    return answers;
}

// Runs the stand-in program on `dataFile` until it ends, as an ordinary user (root may write a
// read-only file, so a run as root drops to "nobody"), with the files it writes cut at
// `maxFileBytes` when that is not 0 (the way a full disk cuts them). Gives the exit code and what
// it wrote on stderr; exit code 99: the program could not run as an ordinary user.
std::pair<int, QString> runUntilRefused(const QString &dataFile, qint64 maxFileBytes = 0)
{
    QProcess process;
    process.setProgram(standinProgram());
    process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--data"), dataFile});
    process.setChildProcessModifier([maxFileBytes] {
        if (maxFileBytes > 0) {
            std::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{rlim_t(maxFileBytes), rlim_t(maxFileBytes)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) {
            ::_exit(99);
        }
    });
    process.start();
    if (!process.waitForStarted(10000)) {
        return {99, process.errorString()}; // the program is out of that user's reach
    }
    if (!process.waitForFinished(20000)) {
        process.kill();
        process.waitForFinished(10000);
        return {-1, QStringLiteral("still running: the file was taken")};
    }
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

class TestStandinDataFile : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (standinProgram().isEmpty()) {
            QSKIP("the stand-in backend program is not built");
        }
    }

    void everythingStoredSurvivesAKill()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("sandbox/backend.sqlite"));
        StandinProcess first;
        QVERIFY2(first.start(file), qPrintable(first.error));

        QCOMPARE(first.call("POST", QStringLiteral("/auth/sync")).first, 200);
        const auto [created, team] = first.call("POST", QStringLiteral("/teams"), Json{{"name", "Clients"}, {"avatar", "🦊"}});
        QCOMPARE(created, 201);
        const QString teamId = text(team["id"]);
        QCOMPARE(first.call("POST", QStringLiteral("/teams/%1/invite").arg(teamId), Json{{"email", "ana@example.com"}, {"role", "viewer"}}).first, 201);
        QCOMPARE(first.call("POST", QStringLiteral("/folders"), Json{{"id", "f1"}, {"name", "Games"}, {"category", "myApps"}}, teamId).first, 201);
        const auto [added, entry] = first.call("POST", QStringLiteral("/teams/%1/applications").arg(teamId),
                                               Json{{"app_name", "Lumina"}, {"app_id", "1000000001"}, {"platform", "ios"},
                                                    {"countries", {"us", "gb"}}, {"folder_id", "f1"}});
        QCOMPARE(added, 201);
        const QString appId = text(entry["id"]);
        QCOMPARE(first.call("PUT", QStringLiteral("/teams/%1/applications/%2").arg(teamId, appId), Json{{"app_name", "Lumina Pro"}}).first, 200);
        const Json keywords = Json::array({Json{{"application_id", appId.toStdString()}, {"keyword", "photo"}, {"country", "us"}},
                                           Json{{"application_id", appId.toStdString()}, {"keyword", "Collage"}, {"country", "GB"}},
                                           Json{{"application_id", appId.toStdString()}, {"keyword", "gone"}, {"country", "us"}}});
        const auto [bulk, tracked] = first.call("POST", QStringLiteral("/teams/%1/tracked-keywords/bulk").arg(teamId), Json{{"keywords", keywords}});
        QCOMPARE(bulk, 200);
        QCOMPARE(first.call("DELETE", QStringLiteral("/teams/%1/tracked-keywords/%2").arg(teamId, text(tracked["created"][2]["id"]))).first, 204);
        const Json ranks = Json::array({Json{{"application_id", appId.toStdString()}, {"keyword", "photo"}, {"country", "us"}, {"rank", 7}},
                                        Json{{"application_id", appId.toStdString()}, {"keyword", "collage"}, {"country", "gb"}, {"rank", 0}}});
        QCOMPARE(first.call("POST", QStringLiteral("/keyword-ranks"), ranks, teamId).first, 201);
        QCOMPARE(first.call("POST", QStringLiteral("/keyword-ranks/refresh-from-results"),
                            Json{{"keyword", "photo"}, {"country", "us"}, {"platform", "ios"}, {"popularity", 41},
                                 {"raw_results", {Json{{"app_id", "9"}}, Json{{"app_id", "1000000001"}}}}, {"application_id", appId.toStdString()}},
                            teamId)
                     .first,
                 200);
        for (const char *day : {"2026-06-01T10:00:00.000Z", "2026-06-02T10:00:00.000Z"}) {
            QCOMPARE(first.call("POST", QStringLiteral("/keyword-ranks-snapshots"),
                                Json{{"application_id", appId.toStdString()}, {"keyword", "photo"}, {"country", "us"}, {"rank", 3}, {"checked_at", day}},
                                teamId)
                         .first,
                     201);
        }
        QCOMPARE(first.call("POST", QStringLiteral("/app-versions"),
                            Json{{"application_id", appId.toStdString()}, {"version_string", "2.4.1"}, {"notes", nullptr},
                                 {"region_metadata", Json{{"us", Json{{"appName", "Lumina"}, {"appRating", 4.5}}}}}},
                            teamId)
                     .first,
                 201);
        QCOMPARE(first.call("POST", QStringLiteral("/competitor-apps"), Json::array({Json{{"app_id", "9"}, {"app_name", "Rival"}}})).first, 201);
        QCOMPARE(first.call("POST", QStringLiteral("/teams/%1/report-subscriptions").arg(teamId),
                            Json{{"channel", "slack"}, {"slack_webhook_url", "https://hooks.slack.com/services/T0/B0/abcd"}})
                     .first,
                 201);
        const std::map<QString, Json> before = readAll(first, teamId, appId);
        first.kill();

        StandinProcess second;
        QVERIFY2(second.start(file), qPrintable(second.error));
        const std::map<QString, Json> after = readAll(second, teamId, appId);
        for (const auto &[path, answer] : before) {
            QCOMPARE(answer["status"].get<int>(), 200);
            QVERIFY2(after.at(path) == answer, qPrintable(path + QLatin1Char('\n') + text(answer) + QLatin1Char('\n') + text(after.at(path))));
        }
        QCOMPARE(before.at(QStringLiteral("/teams/%1/tracked-keywords").arg(teamId)).at("body").size(), 2u);
        QCOMPARE(before.at(QStringLiteral("/teams/%1/applications").arg(teamId)).at("body")[0]["application"]["app_name"], "Lumina Pro");

        // Numbers handed out go on from where the first run stopped.
        const auto [again, more] = second.call("POST", QStringLiteral("/teams/%1/tracked-keywords").arg(teamId),
                                               Json{{"application_id", appId.toStdString()}, {"keyword", "new"}, {"country", "us"}});
        QCOMPARE(again, 201);
        for (const Json &old : tracked["created"]) {
            QVERIFY(old["id"] != more["id"]);
        }
        QVERIFY(more["id"].get<qint64>() > tracked["created"][2]["id"].get<qint64>());
        second.kill();
    }

    void aKillDuringWritesKeepsEveryAnsweredOne()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("backend.sqlite"));
        StandinProcess first;
        QVERIFY2(first.start(file), qPrintable(first.error));
        QCOMPARE(first.call("POST", QStringLiteral("/auth/sync")).first, 200);
        const QString teamId = text(first.call("GET", QStringLiteral("/teams")).second[0]["id"]);
        QCOMPARE(first.call("POST", QStringLiteral("/folders"), Json{{"id", "f0"}, {"name", "F0"}}, teamId).first, 201);

        // Writes in flight one after another; the process dies while one is on its way.
        int answered = 1;
        QNetworkReply *pending = nullptr;
        for (int i = 1; i <= 40; ++i) {
            pending = first.send("POST", QStringLiteral("/folders"), Json{{"id", QStringLiteral("f%1").arg(i).toStdString()}, {"name", "F"}}, teamId);
            if (i == 40) {
                break;
            }
            QSignalSpy finished(pending, &QNetworkReply::finished);
            QVERIFY(pending->isFinished() || finished.wait(20000));
            QCOMPARE(pending->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
            ++answered;
        }
        first.kill();

        StandinProcess second;
        QVERIFY2(second.start(file), qPrintable(second.error));
        const Json folders = second.call("GET", QStringLiteral("/folders"), Json(), teamId).second;
        QVERIFY(int(folders.size()) == answered || int(folders.size()) == answered + 1);
        for (int i = 0; i < answered; ++i) {
            QCOMPARE(text(folders[std::size_t(i)]["id"]), QStringLiteral("f%1").arg(i));
        }
        second.kill();
    }

    // A file of the first layout (rows numbered 0, 1, 2, ...) is read and taken on: rows removed
    // from the middle, changed and added after it are found as they were left, in their order.
    void fileOfTheFirstLayoutIsReadAndKept()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("backend.sqlite"));
        StandinProcess first;
        QVERIFY2(first.start(file), qPrintable(first.error));
        QCOMPARE(first.call("POST", QStringLiteral("/auth/sync")).first, 200);
        const QString teamId = text(first.call("GET", QStringLiteral("/teams")).second[0]["id"]);
        for (const char *id : {"f1", "f2", "f3"}) {
            QCOMPARE(first.call("POST", QStringLiteral("/folders"), Json{{"id", id}, {"name", id}}, teamId).first, 201);
        }
        first.kill();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("layout"));
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("UPDATE meta SET value = '1' WHERE key = 'schema_version'")));
            q.finish();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("layout"));

        StandinProcess second;
        QVERIFY2(second.start(file), qPrintable(second.error));
        QCOMPARE(second.call("DELETE", QStringLiteral("/folders/f2"), Json(), teamId).first, 204);
        QCOMPARE(second.call("POST", QStringLiteral("/folders"), Json{{"id", "f1"}, {"name", "renamed"}}, teamId).first, 201);
        QCOMPARE(second.call("POST", QStringLiteral("/folders"), Json{{"id", "f4"}, {"name", "f4"}}, teamId).first, 201);
        const Json before = second.call("GET", QStringLiteral("/folders"), Json(), teamId).second;
        second.kill();

        StandinProcess third;
        QVERIFY2(third.start(file), qPrintable(third.error));
        const Json after = third.call("GET", QStringLiteral("/folders"), Json(), teamId).second;
        QCOMPARE(text(after), text(before));
        QStringList names;
        for (const Json &folder : after) names << text(folder["name"]);
        QCOMPARE(names, (QStringList{"renamed", "f3", "f4"}));
        third.kill();
    }

    // The pictures of applications stored in an earlier run name that run's stand-in store
    // server; started with the current one's origin, the backend's answers name it instead, and
    // the picture is there. Other addresses are left as they are.
    void picturesOfAnEarlierRunPointAtTheCurrentStoreServer()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("backend.sqlite"));
        StandinProcess first;
        QVERIFY2(first.start(file, {QStringLiteral("--stores-origin"), QStringLiteral("http://127.0.0.1:1111")}), qPrintable(first.error));
        QCOMPARE(first.call("POST", QStringLiteral("/auth/sync")).first, 200);
        const QString teamId = text(first.call("GET", QStringLiteral("/teams")).second[0]["id"]);
        const auto [added, entry] = first.call("POST", QStringLiteral("/teams/%1/applications").arg(teamId),
                                               Json{{"app_name", "Lumina"}, {"icon_url", "http://127.0.0.1:1111/artwork/lumina.png"},
                                                    {"developer_url", "http://127.0.0.1:1111/developer"},
                                                    {"store_url", "https://cdn.example.invalid/artwork/x.png"}});
        QCOMPARE(added, 201);
        QCOMPARE(text(entry["application"]["icon_url"]), QStringLiteral("http://127.0.0.1:1111/artwork/lumina.png"));
        first.kill();

        StoreStandinServer stores;
        QVERIFY(stores.listen());
        const QString origin = stores.baseUrl().toString();
        StandinProcess second;
        QVERIFY2(second.start(file, {QStringLiteral("--stores-origin"), origin}), qPrintable(second.error));
        const Json app = second.call("GET", QStringLiteral("/teams/%1/applications").arg(teamId)).second[0]["application"];
        QCOMPARE(text(app["icon_url"]), origin + QStringLiteral("/artwork/lumina.png"));
        QCOMPARE(text(app["developer_url"]), QStringLiteral("http://127.0.0.1:1111/developer"));
        QCOMPARE(text(app["store_url"]), QStringLiteral("https://cdn.example.invalid/artwork/x.png"));
        QNetworkAccessManager network;
        std::unique_ptr<QNetworkReply> picture(network.get(QNetworkRequest(QUrl(text(app["icon_url"])))));
        QSignalSpy finished(picture.get(), &QNetworkReply::finished);
        QVERIFY(picture->isFinished() || finished.wait(10000));
        QCOMPARE(picture->error(), QNetworkReply::NoError);
        QCOMPARE(picture->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("image/png"));
        second.kill();
    }

    void theDemoTeamGoesOnlyIntoNewData()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("backend.sqlite"));
        const QStringList seed{QStringLiteral("--seed-demo")};
        auto applicationsOfFirstTeam = [](StandinProcess &standin) {
            const QString teamId = text(standin.call("GET", QStringLiteral("/teams")).second[0]["id"]);
            return standin.call("GET", QStringLiteral("/teams/%1/applications").arg(teamId)).second.size();
        };
        StandinProcess first;
        QVERIFY2(first.start(file, seed), qPrintable(first.error));
        QCOMPARE(first.call("POST", QStringLiteral("/auth/sync")).first, 200);
        QCOMPARE(applicationsOfFirstTeam(first), 12u);
        first.kill();

        // Started again on the same data, the next account that signs in finds an empty team.
        StandinProcess second;
        second.uid = QStringLiteral("later-user");
        QVERIFY2(second.start(file, seed), qPrintable(second.error));
        QCOMPARE(second.call("POST", QStringLiteral("/auth/sync")).first, 200);
        QCOMPARE(applicationsOfFirstTeam(second), 0u);
        second.uid = QStringLiteral("owner-1");
        QCOMPARE(applicationsOfFirstTeam(second), 12u);
    }

    void unreadableFilesAreRefusedAndLeftAlone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        QTest::newRow("not SQLite") << "garbage" << "is not a readable SQLite database";
        QTest::newRow("another program's database") << "foreign" << "is not a data file of the stand-in backend";
        QTest::newRow("newer layout") << "newer"
                                      << QStringLiteral("was written by a newer build (data layout 99; this build reads layouts up to %1)")
                                             .arg(standin::StandinDatabase::kSchemaVersion);
        QTest::newRow("no layout version") << "unversioned" << "has no valid data layout version";
        QTest::newRow("damaged row") << "damaged" << "is damaged";
    }

    void unreadableFilesAreRefusedAndLeftAlone()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("backend.sqlite"));
        if (kind == QLatin1String("garbage")) {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(8192, 'x'));
        } else {
            {
                // A valid file first, then changed the way the case says.
                standin::StandinBackend backend;
                QVERIFY(!backend.openData(file));
                backend.handle(standin::HttpRequest{"POST", "/api/v1/auth/sync", {"api", "v1", "auth", "sync"}, {},
                                                    {{"authorization", "Bearer " + testkit::fakeIdToken("u", "u@example.com")}}, {}});
            }
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kind);
            db.setDatabaseName(file);
            QVERIFY(db.open());
            QSqlQuery q(db);
            if (kind == QLatin1String("foreign")) {
                QVERIFY(q.exec(QStringLiteral("DROP TABLE meta")) && q.exec(QStringLiteral("CREATE TABLE notes (x TEXT)")));
            } else if (kind == QLatin1String("newer")) {
                QVERIFY(q.exec(QStringLiteral("UPDATE meta SET value = '99' WHERE key = 'schema_version'")));
            } else if (kind == QLatin1String("unversioned")) {
                QVERIFY(q.exec(QStringLiteral("DELETE FROM meta WHERE key = 'schema_version'")));
            } else {
                QVERIFY(q.exec(QStringLiteral("UPDATE list_rows SET body = '{not json' WHERE kind = 'users'")));
            }
            q.finish();
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(kind);
        }
        const QByteArray before = fileHash(file);
        standin::StandinBackend backend;
        const auto failure = backend.openData(file);
        QVERIFY(failure);
        QVERIFY2(failure->contains(message), qPrintable(*failure));
        QCOMPARE(fileHash(file), before);
    }

    void filesItCannotWriteAreRefusedWithTheReason_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addColumn<int>("fileMode");
        QTest::addColumn<int>("folderMode");
        QTest::addColumn<qint64>("maxFileBytes");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only file") << true << 0444 << 0777 << qint64(0) << "it is read-only";
        QTest::newRow("read-only folder") << true << 0666 << 0555 << qint64(0) << "folder";
        QTest::newRow("new file in a read-only folder") << false << 0 << 0555 << qint64(0) << "folder";
        QTest::newRow("writes cut short, new file") << false << 0 << 0777 << qint64(1024) << "cannot";
    }

    // A data file that cannot be written is refused with the reason (not as a file that is not a
    // database), the file is left as it was, and a file the refused run created is not left behind.
    void filesItCannotWriteAreRefusedWithTheReason()
    {
        QFETCH(bool, existing);
        QFETCH(int, fileMode);
        QFETCH(int, folderMode);
        QFETCH(qint64, maxFileBytes);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("data"));
        QVERIFY(QDir().mkpath(folder));
        const QString file = folder + QStringLiteral("/backend.sqlite");
        if (existing) {
            standin::StandinBackend backend;
            QVERIFY(!backend.openData(file));
        }
        QByteArray before;
        if (existing) {
            QVERIFY(::chmod(QFile::encodeName(file).constData(), mode_t(fileMode)) == 0);
            before = fileHash(file);
        }
        // The temporary folder itself is open to the user the run drops to; `data` has the case's mode.
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        QVERIFY(::chmod(QFile::encodeName(folder).constData(), mode_t(folderMode)) == 0);
        const auto [code, stderrText] = runUntilRefused(file, maxFileBytes);
        ::chmod(QFile::encodeName(folder).constData(), 0755);
        if (code == 99) {
            QSKIP(qPrintable(QStringLiteral("cannot run the stand-in as an ordinary user here: ") + stderrText));
        }
        QCOMPARE(code, 1);
        QVERIFY2(stderrText.contains(reason), qPrintable(stderrText));
        QVERIFY2(!stderrText.contains(QLatin1String("is not a readable SQLite database")), qPrintable(stderrText));
        if (existing) {
            QCOMPARE(fileHash(file), before);
        } else {
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
    }

    void oneBackendPerFile()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("backend.sqlite"));
        standin::StandinBackend first;
        QVERIFY(!first.openData(file));
        standin::StandinBackend second;
        const auto failure = second.openData(file);
        QVERIFY(failure);
        QVERIFY2(failure->contains(QLatin1String("in use by another stand-in backend")), qPrintable(*failure));
    }

    void theRequestLogKeepsAShortViewOfAnsweredRequests()
    {
        standin::StandinBackend backend;
        auto request = [](QByteArray method, QByteArray path, QByteArray body, bool signedIn) {
            standin::HttpRequest r;
            r.method = std::move(method);
            r.rawPath = path;
            r.segments = QString::fromUtf8(path).split(QLatin1Char('/'), Qt::SkipEmptyParts);
            if (signedIn) {
                r.headers["authorization"] = "Bearer " + testkit::fakeIdToken(QStringLiteral("u"), QStringLiteral("u@example.com"));
            }
            r.body = std::move(body);
            return r;
        };
        // Refused requests leave nothing behind.
        for (int i = 0; i < 50; ++i) {
            QCOMPARE(backend.handle(request("POST", "/api/v1/competitor-apps", "{}", false)).status, 401);
        }
        QVERIFY(backend.requestLog().isEmpty());

        // A large body is kept as valid JSON of the same shape, its first items, cut texts.
        Json competitors = Json::array();
        for (int i = 0; i < 300; ++i) {
            competitors.push_back(Json{{"app_id", std::to_string(1000 + i)}, {"description", std::string(5000, 'd')}, {"screenshots", Json::array({"a", "b"})}});
        }
        const QByteArray large = QByteArray::fromStdString(competitors.dump());
        QCOMPARE(backend.handle(request("POST", "/api/v1/competitor-apps", large, true)).status, 201);
        QCOMPARE(backend.requestLog().size(), 1);
        const QByteArray kept = backend.requestLog().front().body;
        QVERIFY(kept.size() <= standin::StandinBackend::kLoggedBodyLimit);
        const Json view = Json::parse(kept.toStdString());
        QVERIFY(view.size() >= 4);
        QCOMPARE(view[3]["app_id"], "1003");
        QVERIFY(view[0]["description"].get<std::string>().size() < 100);
        QCOMPARE(view[0]["screenshots"], Json::array({"a", "b"}));

        // A short body is kept as it came.
        const QByteArray small = R"({"message":"hello"})";
        QCOMPARE(backend.handle(request("POST", "/api/v1/feedback", small, true)).status, 201);
        QCOMPARE(backend.requestLog().back().body, small);

        // Only the latest requests stay.
        for (int i = 0; i < standin::StandinBackend::kLoggedRequests + 10; ++i) {
            backend.handle(request("GET", "/api/v1/competitor-apps/1000", {}, true));
        }
        QCOMPARE(backend.requestLog().size(), standin::StandinBackend::kLoggedRequests);
        QCOMPARE(backend.requestLog().front().path, QByteArray("/api/v1/competitor-apps/1000"));
    }
};

QTEST_GUILESS_MAIN(TestStandinDataFile)
#include "tst_standin_data_file.moc"
