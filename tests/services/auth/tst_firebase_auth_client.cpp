// The REST client against a scripted server: error codes, transport failures, token renewal,
// the kept session and sign-out races.
#include "services/auth/firebase_auth_client.h"
#include "services/auth/firebase_exception.h"
#include "support/auth_error_code.h"
#include "support/await.h"
#include "support/in_memory_secret_store.h"
#include "support/scripted_http_server.h"
#include "support/virtual_clock.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QUrlQuery>

using namespace testkit;
using namespace std::chrono_literals;

namespace {

// Runs FirebaseAuthClient over real loopback HTTP against a server whose answers each test scripts
// per path. The helpers build JSON replies for sign-in, account lookup and token renewal, and a
// test sets its routes before it starts the client call that needs them. Afterwards it checks the
// error code or user, the requests the server recorded, the authStateChanged signals and what
// reached the secret store. Token expiry and request limits follow a virtual clock, so an hour
// passes by advancing it. Storing the session finishes separately from the call itself, hence
// waitForPersistence before many of the store checks.
const QString kSignIn = QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signInWithPassword");
const QString kSignUp = QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:signUp");
const QString kLookup = QStringLiteral("/identitytoolkit.googleapis.com/v1/accounts:lookup");
const QString kToken = QStringLiteral("/securetoken.googleapis.com/v1/token");

// The message is pasted into the JSON unescaped, twice, so it must not contain quotes or
// backslashes. The code inside the body stays 400 whatever HTTP status the test sends.
QByteArray errorBody(const QByteArray &message)
{
    return "{\"error\":{\"code\":400,\"message\":\"" + message + "\",\"errors\":[{\"message\":\"" + message
        + "\",\"reason\":\"invalid\"}]}}";
}

// expiresIn is raw JSON, with its quotes included in the default. That lets a test send the
// lifetime either as a string, "3600", or as a bare number, 7200.
QByteArray signInBody(const QByteArray &idToken = "idtok-1", const QByteArray &refreshToken = "refresh-1",
                      const QByteArray &expiresIn = "\"3600\"")
{
    return "{\"localId\":\"uid-1\",\"email\":\"ann@example.com\",\"displayName\":\"\",\"idToken\":\"" + idToken
        + "\",\"registered\":true,\"refreshToken\":\"" + refreshToken + "\",\"expiresIn\":" + expiresIn + "}";
}

// The verified flag comes only from this reply, as the sign-in body has none. It also carries the
// name Ann where the sign-in body has an empty one, so a test can tell which reply the user was
// read from.
QByteArray lookupBody(bool verified)
{
    return QByteArray("{\"users\":[{\"localId\":\"uid-1\",\"email\":\"ann@example.com\",\"emailVerified\":")
        + (verified ? "true" : "false") + ",\"displayName\":\"Ann\"}]}";
}

// The same token is given as access_token and id_token, so a test cannot tell which of the two
// fields the client reads.
QByteArray tokenBody(const QByteArray &idToken, const QByteArray &refreshToken)
{
    return "{\"access_token\":\"" + idToken + "\",\"expires_in\":\"3600\",\"token_type\":\"Bearer\",\"refresh_token\":\""
        + refreshToken + "\",\"id_token\":\"" + idToken + "\",\"user_id\":\"uid-1\",\"project_id\":\"demo-test\"}";
}

FirebaseOptions optionsFor(quint16 port)
{
    FirebaseOptions options;
    // The plus sign has a special meaning in some query encodings, so this key shows whether it
    // reaches the server intact.
    options.apiKey = QStringLiteral("key+1");
    options.projectId = QStringLiteral("demo-test");
    // With an emulator set, requests go to the local server and the service's host name becomes
    // the first part of the path, as in the constants above.
    options.emulator = FirebaseOptions::Emulator{QStringLiteral("127.0.0.1"), port};
    return options;
}

} // namespace

// Each test gets its own server, secret store and clock from init, and creates its clients as
// locals so that they are gone before cleanup takes the server and clock away.
class FirebaseAuthClientTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ScriptedHttpServer> server;
    // Shared with the clients, so that the entries outlive any one of them. A second client given
    // the same store stands for the application after a restart.
    std::shared_ptr<InMemorySecretStore> secrets;
    std::unique_ptr<VirtualClock> clock;
    std::unique_ptr<ScopedTimeSource> scopedClock;

    // Clients made within one test share port, options and secret store, and therefore also the
    // session key.
    std::unique_ptr<FirebaseAuthClient> newClient()
    {
        auto client = std::make_unique<FirebaseAuthClient>(optionsFor(server->port()), secrets);
        // Every answer here comes at once or the connection drops; the limit only has to outlast a
        // busy machine (300 ms did not, under a parallel run: the answer counted as a network error).
        client->requestTimeout = 10s;
        return client;
    }

    // Leaves the client signed in with idtok-1 and refresh-1 after exactly two requests, sign-in
    // and lookup; later request counts build on that. Waiting for persistence lets callers inspect
    // the store straight away.
    void signIn(FirebaseAuthClient &client, bool verified = false)
    {
        server->route("POST", kSignIn, ScriptedResponse::json(200, signInBody()));
        server->route("POST", kLookup, ScriptedResponse::json(200, lookupBody(verified)));
        await(client.signInWithEmailAndPassword(QStringLiteral("ann@example.com"), QStringLiteral("secret1")));
        await(client.waitForPersistence());
    }

private slots:
    void init()
    {
        server = std::make_unique<ScriptedHttpServer>();
        secrets = std::make_shared<InMemorySecretStore>();
        clock = std::make_unique<VirtualClock>();
        scopedClock = std::make_unique<ScopedTimeSource>(*clock);
    }

    void cleanup()
    {
        // The scoped time source refers to the clock, so it has to be released first.
        scopedClock.reset();
        clock.reset();
        server.reset();
    }

    void serverErrorsBecomeSdkCodes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");
        QTest::newRow("wrong password") << 400 << errorBody("INVALID_PASSWORD") << "wrong-password";
        QTest::newRow("no account") << 400 << errorBody("EMAIL_NOT_FOUND") << "user-not-found";
        QTest::newRow("enumeration protection") << 400 << errorBody("INVALID_LOGIN_CREDENTIALS") << "invalid-credential";
        QTest::newRow("disabled") << 400 << errorBody("USER_DISABLED") << "user-disabled";
        // The server may append an explanation after a colon; only the part before it decides the
        // code.
        QTest::newRow("throttled, with detail") << 400
            << errorBody("TOO_MANY_ATTEMPTS_TRY_LATER : Access to this account has been temporarily disabled")
            << "too-many-requests";
        QTest::newRow("bad address") << 400 << errorBody("INVALID_EMAIL") << "invalid-email";
        QTest::newRow("provider off") << 400 << errorBody("OPERATION_NOT_ALLOWED") << "operation-not-allowed";
        QTest::newRow("bad key") << 400 << errorBody("API key not valid. Please pass a valid API key.") << "invalid-api-key";
        // A message the client does not know, a body that is not JSON and a success without JSON
        // all end as internal-error, so callers get a FirebaseAuthException in these cases too.
        QTest::newRow("unknown message") << 400 << errorBody("SOMETHING_NEW") << "internal-error";
        QTest::newRow("gateway page") << 502 << QByteArray("<html>bad gateway</html>") << "internal-error";
        QTest::newRow("success without json") << 200 << QByteArray("ok") << "internal-error";
    }

    void serverErrorsBecomeSdkCodes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        // The content type claims JSON for every row, even the HTML page, so the client has to
        // find out from the body itself that it cannot be parsed.
        server->route("POST", kSignIn, ScriptedResponse::text(status, body, "application/json"));
        auto client = newClient();
        QSignalSpy changes(client.get(), &FirebaseAuth::authStateChanged);
        try {
            await(client->signInWithEmailAndPassword(QStringLiteral("ann@example.com"), QStringLiteral("pw")));
            QFAIL("sign-in succeeded");
        } catch (const FirebaseAuthException &error) {
            QCOMPARE(error.code(), code);
            QVERIFY(error.toString().startsWith(QStringLiteral("[firebase_auth/%1] ").arg(code)));
        }
        QVERIFY(!client->currentUser());
        // A failed sign-in leaves the state as it was, so listeners must not be told of a change.
        QCOMPARE(changes.count(), 0);
    }

    void registrationCodes_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("code");
        QTest::newRow("taken") << QByteArray("EMAIL_EXISTS") << "email-already-in-use";
        // As with sign-in errors, the text after the colon is detail and does not take part in
        // choosing the code.
        QTest::newRow("weak") << QByteArray("WEAK_PASSWORD : Password should be at least 6 characters") << "weak-password";
    }

    void registrationCodes()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, code);
        server->route("POST", kSignUp, ScriptedResponse::json(400, errorBody(message)));
        auto client = newClient();
        // authErrorCode runs the call and returns the code of the error it throws, which keeps the
        // comparison to a single line.
        QCOMPARE(authErrorCode([&] { await(client->createUserWithEmailAndPassword(QStringLiteral("a@b.co"), QStringLiteral("x"))); }),
                 code);
    }

    void transportFailuresAreNetworkErrors_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("refused") << 0;
        QTest::newRow("dropped") << 1;
        QTest::newRow("no answer in time") << 2;
    }

    void transportFailuresAreNetworkErrors()
    {
        QFETCH(int, kind);
        FirebaseOptions options = optionsFor(server->port());
        if (kind == 0) {
            // Listening briefly obtains a port number from the system; once closed, nothing
            // accepts connections there and the attempt is refused.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            options.emulator->port = closed.serverPort();
            closed.close();
        } else if (kind == 1) {
            server->route("POST", kSignIn, ScriptedResponse::dropConnection());
        } else {
            server->route("POST", kSignIn, ScriptedResponse::neverAnswer());
        }
        // Built directly rather than through newClient, because the refused case changes the port
        // and the timeout case needs a short limit.
        FirebaseAuthClient client(options, secrets);
        client.requestTimeout = 200ms;
        // The task is kept instead of awaited, so that the clock can be moved while the request is
        // still open. Awaiting it here would block the timeout case, since nothing else advances
        // the virtual time.
        auto signIn = client.signInWithEmailAndPassword(QStringLiteral("a@b.co"), QStringLiteral("pw"));
        if (kind == 2) {
            // The time limit runs on the clock: it passes once the request waits at the server.
            QVERIFY(server->waitForRequests(1));
            clock->advance(200ms);
        }
        QCOMPARE(authErrorCode([&] { await(std::move(signIn)); }), QStringLiteral("network-request-failed"));
    }

    void signInReadsTheAccountAndKeepsOnlyTheRefreshToken()
    {
        auto client = newClient();
        QSignalSpy changes(client.get(), &FirebaseAuth::authStateChanged);
        signIn(*client, true);

        const auto requests = server->requests();
        QCOMPARE(requests.size(), 2);
        QCOMPARE(requests[0].path, kSignIn);
        // The decoded value is compared, so the key may be sent as key%2B1 or key+1; QUrlQuery
        // does not read a plus as a space.
        QCOMPARE(QUrlQuery(QString::fromLatin1(requests[0].rawQuery)).queryItemValue(QStringLiteral("key"), QUrl::FullyDecoded),
                 QStringLiteral("key+1"));
        const Json sent = Json::parse(requests[0].body.toStdString());
        QCOMPARE(sent["email"].get<std::string>(), std::string("ann@example.com"));
        QCOMPARE(sent["returnSecureToken"].get<bool>(), true);
        QCOMPARE(requests[1].path, kLookup);
        // The lookup has to present the ID token that the sign-in just returned, which fixes the
        // order of the two requests.
        QCOMPARE(Json::parse(requests[1].body.toStdString())["idToken"].get<std::string>(), std::string("idtok-1"));

        QVERIFY(client->currentUser());
        QCOMPARE(client->currentUser()->uid, QStringLiteral("uid-1"));
        QCOMPARE(client->currentUser()->emailVerified, true);
        QCOMPARE(client->currentUser()->displayName, std::optional<QString>(QStringLiteral("Ann")));
        // Sign-in and lookup together give one signal, so listeners do not see a user whose
        // details are still incomplete.
        QCOMPARE(changes.count(), 1);

        // Only the refresh token is kept as a credential. The password and the short-lived ID
        // token must not appear anywhere in the stored text.
        const QString kept = secrets->entries.value(client->sessionKey());
        QVERIFY(kept.contains(QStringLiteral("refresh-1")));
        QVERIFY(!kept.contains(QStringLiteral("secret1")));
        QVERIFY(!kept.contains(QStringLiteral("idtok-1")));
        QCOMPARE(await(client->getIdToken(false)), std::optional<QString>(QStringLiteral("idtok-1")));
        // Still two requests: a token that is not near its expiry is answered from memory.
        QCOMPARE(server->requestCount(), 2);
    }

    void expiredTokenIsRenewedOnceForConcurrentCallers()
    {
        auto client = newClient();
        signIn(*client);
        server->route("POST", kToken, ScriptedResponse::json(200, tokenBody("id-2", "refresh-2")).delayed(50ms));
        // The token lasts 3600 s, so 4 minutes are left, which already counts as due for renewal.
        clock->advance(56min); // within the renewal margin of the one-hour token

        // Both calls start before either is awaited, so the second finds the renewal of the first
        // still open and has to share it. Two separate renewals would both present refresh-1,
        // although the first answer already replaces it.
        auto first = client->getIdToken(false);
        auto second = client->getIdToken(false);
        QCOMPARE(await(std::move(first)), std::optional<QString>(QStringLiteral("id-2")));
        const auto secondToken = await(std::move(second));
        QVERIFY2(secondToken.has_value(), "second caller got no token");
        QCOMPARE(*secondToken, QStringLiteral("id-2"));
        await(client->waitForPersistence());

        int renewals = 0;
        for (const auto &request : server->requests()) {
            if (request.path == kToken) {
                ++renewals;
                QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
                // The renewal sends the refresh token from sign-in; the one in the answer,
                // refresh-2, then has to take its place in the store.
                QCOMPARE(request.body, QByteArray("grant_type=refresh_token&refresh_token=refresh-1"));
            }
        }
        QCOMPARE(renewals, 1);
        QVERIFY(secrets->entries.value(client->sessionKey()).contains(QStringLiteral("refresh-2")));
        QCOMPARE(await(client->getIdToken(false)), std::optional<QString>(QStringLiteral("id-2")));
    }

    // anHour tells whether the client falls back to 3600 s. Text and number forms are both read,
    // but values that are negative, not a number or far too large are not believed. Some would
    // also break the arithmetic: the largest 64-bit count of seconds overflows when turned into
    // milliseconds.
    void lifetimeOutsideTheRangeCountsAsAnHour_data()
    {
        QTest::addColumn<QByteArray>("expiresIn");
        QTest::addColumn<bool>("anHour");
        QTest::newRow("an hour") << QByteArray("\"3600\"") << true;
        QTest::newRow("two hours") << QByteArray("\"7200\"") << false;
        QTest::newRow("two hours as a number") << QByteArray("7200") << false;
        QTest::newRow("largest 64-bit text") << QByteArray("\"9223372036854775807\"") << true;
        QTest::newRow("largest 64-bit number") << QByteArray("9223372036854775807") << true;
        QTest::newRow("above 64 bits") << QByteArray("18446744073709551615") << true;
        QTest::newRow("smallest 64-bit text") << QByteArray("\"-9223372036854775808\"") << true;
        // This one fits easily into 64 bits, so the upper limit is a matter of plausibility and
        // not only of overflow.
        QTest::newRow("two centuries") << QByteArray("\"6311520000\"") << true;
        QTest::newRow("1e300") << QByteArray("1e300") << true;
        QTest::newRow("-1e300") << QByteArray("-1e300") << true;
        QTest::newRow("NaN as text") << QByteArray("\"NaN\"") << true;
    }
    void lifetimeOutsideTheRangeCountsAsAnHour()
    {
        QFETCH(QByteArray, expiresIn);
        QFETCH(bool, anHour);
        auto client = newClient();
        server->route("POST", kSignIn, ScriptedResponse::json(200, signInBody("idtok-1", "refresh-1", expiresIn)));
        server->route("POST", kLookup, ScriptedResponse::json(200, lookupBody(false)));
        server->route("POST", kToken, ScriptedResponse::json(200, tokenBody("id-2", "refresh-2")));
        await(client->signInWithEmailAndPassword(QStringLiteral("ann@example.com"), QStringLiteral("secret1")));
        clock->advance(50min);
        // Ten minutes remain of an assumed hour, so the first token must still be in use. A
        // negative lifetime taken literally would have expired it at once.
        QCOMPARE(await(client->getIdToken(false)), std::optional<QString>(QStringLiteral("idtok-1")));
        clock->advance(6min); // within the renewal margin of a one-hour token
        // After 56 minutes an hour-long token has 4 minutes left and is renewed to id-2, while a
        // two-hour token has 64 minutes left and stays idtok-1.
        QCOMPARE(await(client->getIdToken(false)), std::optional<QString>(anHour ? QStringLiteral("id-2") : QStringLiteral("idtok-1")));
        await(client->waitForPersistence());
    }

    void rejectedRefreshEndsTheSession_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("code");
        QTest::newRow("disabled") << QByteArray("USER_DISABLED") << "user-disabled";
        QTest::newRow("revoked") << QByteArray("INVALID_REFRESH_TOKEN") << "invalid-user-token";
        QTest::newRow("deleted") << QByteArray("USER_NOT_FOUND") << "user-token-expired";
    }

    void rejectedRefreshEndsTheSession()
    {
        QFETCH(QByteArray, message);
        QFETCH(QString, code);
        auto client = newClient();
        signIn(*client);
        // Created after the sign-in, so it counts only the signal for the end of the session.
        QSignalSpy changes(client.get(), &FirebaseAuth::authStateChanged);
        server->route("POST", kToken, ScriptedResponse::json(400, errorBody(message)));
        // Passing true forces a renewal although the token is still fresh. The server's refusal is
        // final, so the caller gets the error and the client also drops the user and the stored
        // session.
        QCOMPARE(authErrorCode([&] { await(client->getIdToken(true)); }), code);
        await(client->waitForPersistence());
        QVERIFY(!client->currentUser());
        QCOMPARE(changes.count(), 1);
        QVERIFY(!secrets->entries.contains(client->sessionKey()));
    }

    // Counterpart to the rejected refresh: a lost connection says nothing about the account, so
    // the user stays signed in and the stored refresh token remains for a later attempt.
    void networkFailureOfARefreshKeepsTheSession()
    {
        auto client = newClient();
        signIn(*client);
        server->route("POST", kToken, ScriptedResponse::dropConnection());
        QCOMPARE(authErrorCode([&] { await(client->getIdToken(true)); }), QStringLiteral("network-request-failed"));
        QVERIFY(client->currentUser());
        QVERIFY(secrets->entries.contains(client->sessionKey()));
    }

    void keptSessionIsRestoredByANewClient()
    {
        {
            auto client = newClient();
            signIn(*client, true);
        }
        // Starts the request count afresh, so that the zero below speaks for the restoring client
        // alone.
        server->reset();
        server->route("POST", kToken, ScriptedResponse::json(200, tokenBody("id-9", "refresh-1")));
        auto client = newClient();
        QSignalSpy changes(client.get(), &FirebaseAuth::authStateChanged);
        await(client->restoreSession());
        QCOMPARE(server->requestCount(), 0); // restoring asks nobody
        QVERIFY(client->currentUser());
        QCOMPARE(client->currentUser()->email, std::optional<QString>(QStringLiteral("ann@example.com")));
        // No request has been made yet, so the address and the verified flag must come from the
        // stored session.
        QCOMPARE(client->currentUser()->emailVerified, true);
        QCOMPARE(changes.count(), 1);
        // The ID token was never stored, so the first request for one has to go through a renewal
        // with the kept refresh token.
        QCOMPARE(await(client->getIdToken(false)), std::optional<QString>(QStringLiteral("id-9")));
        QCOMPARE(server->lastRequest().path, kToken);
    }

    void withoutKeychainTheSessionEndsWithTheProcess()
    {
        // The store fails while this is set. Signing in must treat that as a session that cannot
        // be kept, not as a failed sign-in.
        secrets->unavailable = true;
        {
            auto client = newClient();
            signIn(*client);
            QVERIFY(client->currentUser()); // signing in still works
        }
        secrets->unavailable = false;
        // Nothing is written later once the store works again, so the next client finds no session
        // to restore.
        QVERIFY(secrets->entries.isEmpty());
        auto client = newClient();
        await(client->restoreSession());
        QVERIFY(!client->currentUser());
    }

    void unreadableKeptSessionIsIgnored()
    {
        // Used only to learn the session key under which the unreadable text has to be placed.
        auto probe = newClient();
        secrets->entries.insert(probe->sessionKey(), QStringLiteral("not json"));
        auto client = newClient();
        // Has to finish without throwing: damaged stored text counts as no session, so it cannot
        // keep the application from starting signed out.
        await(client->restoreSession());
        QVERIFY(!client->currentUser());
    }

    void signOutForgetsTheSessionEvenWithARenewalUnderWay()
    {
        auto client = newClient();
        signIn(*client);
        server->route("POST", kToken, ScriptedResponse::json(200, tokenBody("id-late", "refresh-late")).delayed(100ms));
        auto renewal = client->getIdToken(true);
        // Two requests came from signing in, so the third is the renewal. Waiting for it makes
        // sure that the sign-out happens while the answer is still outstanding.
        QVERIFY(server->waitForRequests(3));
        QSignalSpy changes(client.get(), &FirebaseAuth::authStateChanged);
        await(client->signOut());
        QCOMPARE(changes.count(), 1);
        // The late answer belongs to a session that has ended. The waiting caller gets no token
        // instead of id-late, and the checks below show that refresh-late was not stored either.
        QCOMPARE(await(std::move(renewal)), std::optional<QString>());
        await(client->waitForPersistence());
        QVERIFY(!client->currentUser());
        QVERIFY(!secrets->entries.contains(client->sessionKey()));
        QCOMPARE(await(client->getIdToken(false)), std::optional<QString>());
    }

    void operationsNeedingAUserFailWithoutOne()
    {
        auto client = newClient();
        QCOMPARE(authErrorCode([&] { await(client->reload()); }), QStringLiteral("no-current-user"));
        QCOMPARE(authErrorCode([&] { await(client->sendEmailVerification()); }), QStringLiteral("no-current-user"));
        QCOMPARE(authErrorCode([&] { await(client->updatePassword(QStringLiteral("x"))); }), QStringLiteral("no-current-user"));
        // Asking for a token without a user is not an error but gives none, unlike the three
        // operations above. None of the four reaches the server.
        QCOMPARE(await(client->getIdToken(false)), std::optional<QString>());
        QCOMPARE(server->requestCount(), 0);
    }

    void emulatorAddressMustBeLoopback_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("ipv4 loopback") << "127.0.0.1:9099" << true;
        QTest::newRow("localhost") << "localhost:9099" << true;
        // An IPv6 address needs brackets, since its own colons could not be told from the one
        // before the port.
        QTest::newRow("ipv6 loopback") << "[::1]:9099" << true;
        QTest::newRow("other host") << "10.0.0.5:9099" << false;
        QTest::newRow("name") << "auth.example.com:9099" << false;
        QTest::newRow("no port") << "127.0.0.1" << false;
        // A port has 16 bits, so 99999 lies above the highest possible value, 65535.
        QTest::newRow("bad port") << "127.0.0.1:99999" << false;
    }

    void emulatorAddressMustBeLoopback()
    {
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        // An address that is not accepted gives an empty optional rather than an exception, so the
        // caller has to check it before use.
        QCOMPARE(FirebaseOptions::parseEmulatorAddress(text).has_value(), accepted);
    }
};

// A QCoreApplication is enough here: the sockets and coroutines need its event loop, but no
// display.
QTEST_GUILESS_MAIN(FirebaseAuthClientTest)
#include "tst_firebase_auth_client.moc"
