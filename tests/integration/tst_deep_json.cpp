// Every reader of JSON from outside, given a value nested 100,000 levels deep beside an ordinary
// key: each refuses it with its usual error for malformed text, and the process lives on. The
// same text nested three levels deep is read, so the refusal is the nesting's.
#include "backend/standin_backend.h"
#include "host/app_updater.h"
#include "services/auth/firebase_auth_client.h"
#include "services/auth/firebase_exception.h"
#include "services/stores/app_store/itunes_client.h"
#include "services/server_communication/base_server_service.h"
#include "services/server_communication/wire_errors.h"
#include "services/stores/play_store/play_store_exceptions.h"
#include "services/stores/play_store/play_store_service.h"
#include "services/stores/store_http.h"
#include "support/await.h"
#include "support/backend_fakes.h"
#include "support/fake_id_token.h"
#include "support/in_memory_secret_store.h"
#include "support/program_run.h"
#include "support/scripted_http_server.h"
#include "utils/json.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

#include <functional>

using namespace testkit;

namespace {

// Opening and closing brackets balance, so the text is well-formed at any depth of one or more and
// depth is the only thing that varies: nested(3) gives [[[]]], nested(100000) gives 200,000 bytes.
QByteArray nested(int depth) { return QByteArray(depth, '[') + QByteArray(depth, ']'); }

// Status 200 and a JSON content type make this an ordinary successful answer, leaving the body as
// the part that differs between rows.
HttpAnswer backendAnswer(const QByteArray &body)
{
    HttpAnswer answer;
    answer.statusCode = 200;
    answer.body = body;
    answer.contentType = "application/json";
    answer.method = QStringLiteral("GET");
    answer.path = QStringLiteral("/api/v1/folders");
    return answer;
}

// The URL alphabet without trailing '=' is the form the segments of a JWT take; standinTokenReader
// joins them with dots.
QByteArray base64Url(const QByteArray &bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// Each reader, given the deep value: "read" when it took the text, "refused" when it gave its
// error for malformed text; anything else is named.
using Reader = std::function<QString(const QByteArray &deep)>;

// `camel` picks the decoder that also converts keys. "name" has no underscore, so the same lookup
// serves both. Only WireFormatError counts as a refusal; an exception of another type leaves this
// function instead of being reported as one.
QString backendReader(const QByteArray &deep, bool camel)
{
    const HttpAnswer answer = backendAnswer(R"({"name":"F","extra":)" + deep + "}");
    RecordingFailureReporter reports;
    try {
        const Json value = camel ? AnswerReader::decodeBodyCamel(answer) : AnswerReader::decodeBody(answer);
        return value.at("name") == "F" ? QStringLiteral("read") : QStringLiteral("wrong value");
    } catch (const WireFormatError &) {
        return QStringLiteral("refused");
    }
}

QString itunesReader(const QByteArray &deep)
{
    store_http::Answer answer;
    answer.status = 200;
    // The deep value sits inside the first result, while the check below reads resultCount at the
    // top level, so "read" means the whole text was parsed.
    answer.body = R"({"resultCount":1,"results":[{"trackId":1,"trackName":"A","extra":)" + deep + "}]}";
    answer.contentType = "application/json";
    answer.path = QStringLiteral("/lookup");
    try {
        const Json value = ItunesClient::decodeAnswer(answer);
        return value.at("resultCount") == 1 ? QStringLiteral("read") : QStringLiteral("wrong value");
    } catch (const Json::parse_error &) {
        return QStringLiteral("refused");
    }
}

QString playPageReader(const QByteArray &deep)
{
    // The data argument becomes [[null, [], deep]], so the brackets under test reach the parser
    // through a script block in HTML. They are plain ASCII, which fromLatin1 carries over one to
    // one.
    const QString page = QStringLiteral("<html><script nonce=\"n\">AF_initDataCallback({key: 'ds:4', hash: '1', data:[[null, [], ")
        + QString::fromLatin1(deep)
        + QStringLiteral("]], sideChannel: {}});</script></html>");
    try {
        // Either step may throw PlayParseException: extracting the blocks or interpreting the
        // first page. The result is dropped, so "read" means only that neither step threw.
        PlayStoreService::parseSearchFirstPage(PlayStoreService::parseScriptData(page));
        return QStringLiteral("read");
    } catch (const PlayParseException &) {
        return QStringLiteral("refused");
    }
}

// The answer is JSON within JSON. `inner` chooses which of the two parses meets the deep value;
// the other gets a plain 1 in the same place, so each row exercises one parse.
QString playBatchReader(const QByteArray &deep, bool inner)
{
    const QByteArray payload = R"([[[["word"]]],)" + (inner ? deep : QByteArray("1")) + "]";
    // Dumping the payload as a JSON string quotes and escapes it. With `inner` false,
    // [[[["word"]]],1] becomes "[[[[\"word\"]]],1]". Brackets inside that string add no depth to
    // the envelope, so a deep payload can fail only when the string itself is parsed.
    const QByteArray envelope = R"([["wrb.fr","IJ4APc",)" + QByteArray::fromStdString(Json(payload.toStdString()).dump())
        + ",null,null,null,\"generic\"]," + (inner ? QByteArray("1") : deep) + "]";
    try {
        // The leading )]}' line is not JSON, so the parser has to get past it before the envelope
        // can be read.
        const QStringList words = PlayStoreService::parseSuggestResponse(QString::fromLatin1(")]}'\n" + envelope));
        return words == QStringList{QStringLiteral("word")} ? QStringLiteral("read") : QStringLiteral("wrong value");
    } catch (const PlayParseException &) {
        return QStringLiteral("refused");
    }
}

QString signInReader(const QByteArray &deep)
{
    ScriptedHttpServer server;
    // Only the password answer carries the deep value. The lookup answer below stays shallow, so
    // it cannot be the source of a nesting refusal.
    server.route("POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword"),
                 ScriptedResponse::json(200, R"({"localId":"uid-1","email":"ann@example.com","idToken":"t",)"
                                             R"("refreshToken":"r","expiresIn":"3600","extra":)" + deep + "}"));
    server.route("POST", QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:lookup"),
                 ScriptedResponse::json(200, R"({"users":[{"localId":"uid-1","email":"ann@example.com"}]})"));
    FirebaseOptions options;
    options.apiKey = QStringLiteral("key");
    options.projectId = QStringLiteral("demo-test");
    // Naming the local server as the emulator sends the client's calls here, which is why the
    // routes begin with the real service's host name. The server is declared before the client and
    // so outlives it.
    options.emulator = FirebaseOptions::Emulator{QStringLiteral("127.0.0.1"), server.port()};
    FirebaseAuthClient client(options, std::make_shared<InMemorySecretStore>());
    try {
        await(client.signInWithEmailAndPassword(QStringLiteral("ann@example.com"), QStringLiteral("secret1")));
        await(client.waitForPersistence());
        return client.currentUser() ? QStringLiteral("read") : QStringLiteral("no user");
    } catch (const FirebaseAuthException &error) {
        // Any other code is returned as it stands, so a sign-in that failed for a different reason
        // shows up by name in the comparison.
        return error.code() == QLatin1String("internal-error") ? QStringLiteral("refused") : error.code();
    }
}

// This parser reports a refusal through an empty result, so there is no exception to catch here.
QString updateFeedReader(const QByteArray &deep)
{
    const auto release = UpdateChecker::parseFeed(R"({"version":"1.2.0","build":"7","extra":)" + deep + "}");
    return release ? QStringLiteral("read") : QStringLiteral("refused");
}

// Builds the request already split, for calling the backend's handle() directly without a socket.
// Empty parts are skipped, so "/api/v1/teams" gives the segments api, v1, teams.
standin::HttpRequest standinRequest(const QByteArray &method, const QString &path, const QByteArray &token,
                                    const QByteArray &body = {})
{
    standin::HttpRequest request;
    request.method = method;
    request.rawPath = path.toUtf8();
    request.segments = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    request.headers["authorization"] = "Bearer " + token;
    request.body = body;
    return request;
}

QString standinBodyReader(const QByteArray &deep)
{
    standin::StandinBackend backend;
    const QByteArray token = fakeIdToken(QStringLiteral("u1"), QStringLiteral("u1@example.com"));
    // The account is synced with a shallow request first; otherwise a rejected team request might
    // be due to the missing account rather than to its body.
    if (backend.handle(standinRequest("POST", QStringLiteral("/api/v1/auth/sync"), token)).status != 200) {
        return QStringLiteral("no account");
    }
    const int status =
        backend.handle(standinRequest("POST", QStringLiteral("/api/v1/teams"), token, R"({"name":"Acme","extra":)" + deep + "}"))
            .status;
    return status == 201 ? QStringLiteral("read") : status == 400 ? QStringLiteral("refused") : QString::number(status);
}

QString standinTokenReader(const QByteArray &deep)
{
    standin::StandinBackend backend;
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The times are taken from the clock, with expiry an hour ahead, so the token is current when
    // handled and a 401 in the deep row is not due to its dates.
    const QByteArray claims = R"({"iss":"https://securetoken.google.com/demo-tallyfox","aud":"demo-tallyfox","sub":"u1",)"
                              R"("email":"u1@example.com","iat":)"
        + QByteArray::number(now) + R"(,"exp":)" + QByteArray::number(now + 3600) + R"(,"extra":)" + deep + "}";
    // The final dot leaves an empty third segment, the signature, in keeping with "alg":"none".
    const QByteArray token = base64Url(R"({"alg":"none","typ":"JWT"})") + "." + base64Url(claims) + ".";
    const int status = backend.handle(standinRequest("POST", QStringLiteral("/api/v1/auth/sync"), token)).status;
    return status == 200 ? QStringLiteral("read") : status == 401 ? QStringLiteral("refused") : QString::number(status);
}

// The tool runs as its own process, so a crash there appears as a status rather than ending the
// test. The temporary directory must last until runProgram returns, since the tool reads the file
// from it.
QString engineToolCandidates(const QByteArray &deep)
{
    QTemporaryDir dir;
    const QString file = writeFile(dir, QStringLiteral("metadata.json"),
                                   R"({"appName":"Fox Notes","appDescription":"Notes","extra":)" + deep + "}");
    const ProgramRun run = runProgram(QStringLiteral(TALLYFOX_BINARY_DIR "/tools/tallyfox-engine/tallyfox-engine"),
                                      {QStringLiteral("candidates"), QStringLiteral("--metadata"), file});
    if (run.status == 0) {
        return QStringLiteral("read");
    }
    // Status 1 alone could mean some other failure, so the message must also mention a parse
    // error. Anything else is returned with its status and error output.
    return run.status == 1 && run.err.contains("parse error") ? QStringLiteral("refused")
                                                               : QStringLiteral("status %1: %2").arg(run.status).arg(QString::fromUtf8(run.err));
}

// Built once, on first use. Each key is both the row title and the lookup name, so keys must be
// unique; an entry added here gets its two rows without further changes.
const QMap<QString, Reader> &readers()
{
    static const QMap<QString, Reader> map = {
        {QStringLiteral("backend answer"), [](const QByteArray &deep) { return backendReader(deep, false); }},
        {QStringLiteral("backend answer, keys converted"), [](const QByteArray &deep) { return backendReader(deep, true); }},
        {QStringLiteral("iTunes answer"), itunesReader},
        {QStringLiteral("Play page block"), playPageReader},
        {QStringLiteral("Play batch answer"), [](const QByteArray &deep) { return playBatchReader(deep, false); }},
        {QStringLiteral("Play batch payload"), [](const QByteArray &deep) { return playBatchReader(deep, true); }},
        {QStringLiteral("sign-in service answer"), signInReader},
        {QStringLiteral("update feed"), updateFeedReader},
        {QStringLiteral("stand-in backend request body"), standinBodyReader},
        {QStringLiteral("stand-in backend token claims"), standinTokenReader},
        {QStringLiteral("engine tool candidates input"), engineToolCandidates},
    };
    return map;
}

} // namespace

class TestDeepJson : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before the test of the same name. Rows carry the reader's name rather than
    // the function, and the test looks it up again.
    void deepValuesAreRefusedCleanly_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<int>("depth");
        QTest::addColumn<QString>("outcome");
        for (const QString &reader : readers().keys()) {
            QTest::newRow(qPrintable(reader + QStringLiteral(", 3 levels"))) << reader << 3 << QStringLiteral("read");
            QTest::newRow(qPrintable(reader + QStringLiteral(", 100000 levels"))) << reader << 100000 << QStringLiteral("refused");
        }
    }

    void deepValuesAreRefusedCleanly()
    {
        QFETCH(QString, reader);
        QFETCH(int, depth);
        QFETCH(QString, outcome);
        // The text is built per row, so the table holds only depths. Comparing strings puts an
        // unexpected outcome into the failure message.
        QCOMPARE(readers().value(reader)(nested(depth)), outcome);
    }
};

QTEST_MAIN(TestDeepJson)
#include "tst_deep_json.moc"
