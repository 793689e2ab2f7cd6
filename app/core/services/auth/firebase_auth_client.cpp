/*
 * Carries out sign-in, account and token operations as POST requests to the Identity Toolkit and
 * Secure Token services, and holds the one session in m_session with a copy in the secret store.
 * Requests pass through send(), which returns a JSON object or throws a FirebaseAuthException.
 * Starting, restoring or ending a session raises m_generation, so a coroutine that noted the
 * number before a wait can tell afterwards whether its session is still the current one. Changes
 * worth keeping go through schedulePersist() to a single persistLoop(). Coroutines that touch
 * members after a wait first check a QPointer, as the client may be gone by then.
 */
#include "services/auth/firebase_auth_client.h"

#include "services/auth/firebase_exception.h"
#include "utils/detached.h"
#include "utils/outside_json.h"
#include "utils/time_source.h"
#include "data/json_map_reader.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QUrlQuery>

namespace {

// QString holds UTF-16, while the JSON library needs UTF-8 in its strings when dump() runs;
// toStdString() gives UTF-8.
std::string toStd(const QString &text)
{
    return text.toStdString();
}

// Also serves the coroutines that find the client destroyed after a wait and have no empty result
// to return.
[[noreturn]] void throwNoUser()
{
    throw FirebaseAuthException(QStringLiteral("no-current-user"));
}

// The body of a sign-in or sign-up with an email address and a password.
Json passwordBody(const QString &email, const QString &password)
{
    Json body = Json::object();
    body["email"] = toStd(email);
    body["password"] = toStd(password);
    // Asks the service for an ID token and a refresh token in the answer, which startSession() and
    // applyAnswerTokens() read.
    body["returnSecureToken"] = true;
    return body;
}

} // namespace

// Nothing is read from the store here: nobody is signed in until restoreSession() or a sign-in
// fills m_session.
FirebaseAuthClient::FirebaseAuthClient(FirebaseOptions options, std::shared_ptr<SecretStore> secrets,
                                       QObject *parent)
    : FirebaseAuth(parent),
      m_options(std::move(options)),
      m_secrets(std::move(secrets))
{
}

FirebaseAuthClient::~FirebaseAuthClient() { m_requests->cancel(); }

QString FirebaseAuthClient::sessionKey() const
{
    // Entries already stored are found only by this exact text, so changing its form leaves
    // earlier sessions unread.
    return QStringLiteral("firebase-session:%1").arg(m_options.projectId);
}

// The path must begin with a slash, because under the emulator it is joined directly to the host
// name: "/identitytoolkit.googleapis.com" and "/v1/accounts:lookup" become one path.
QUrl FirebaseAuthClient::serviceUrl(const QString &host, const QString &path) const
{
    QUrl url;
    if (m_options.emulator) {
        // The emulator serves every service under one address, each below its host's name.
        url.setScheme(QStringLiteral("http"));
        url.setHost(m_options.emulator->host);
        url.setPort(m_options.emulator->port);
        url.setPath(QLatin1Char('/') + host + path);
    } else {
        url.setScheme(QStringLiteral("https"));
        url.setHost(host);
        url.setPath(path);
    }
    QUrlQuery query;
    // QUrlQuery leaves a plus sign as it is, and servers commonly read that as a space; encoding
    // first turns it into %2B.
    query.addQueryItem(QStringLiteral("key"), QString::fromLatin1(QUrl::toPercentEncoding(m_options.apiKey)));
    url.setQuery(query);
    return url;
}

QUrl FirebaseAuthClient::identityToolkitUrl(const QString &method) const
{
    return serviceUrl(QStringLiteral("identitytoolkit.googleapis.com"), QStringLiteral("/v1/accounts:") + method);
}

QUrl FirebaseAuthClient::secureTokenUrl() const
{
    return serviceUrl(QStringLiteral("securetoken.googleapis.com"), QStringLiteral("/v1/token"));
}

// Parameters are taken by value, as in the other coroutines here: the frame then owns them,
// whereas a reference could dangle once the caller has moved on during a wait.
QCoro::Task<Json> FirebaseAuthClient::postJson(QUrl url, Json body)
{
    auto task = send(std::move(url), QByteArray::fromStdString(body.dump()), QByteArrayLiteral("application/json"));
    co_return co_await std::move(task);
}

QCoro::Task<Json> FirebaseAuthClient::postForm(QUrl url, QByteArray body)
{
    auto task = send(std::move(url), std::move(body), QByteArrayLiteral("application/x-www-form-urlencoded"));
    co_return co_await std::move(task);
}

// Returns only for a status from 200 to 299 with a JSON object as body, so callers may look up
// fields without checking the type again. No member is touched after the wait, which is why no
// QPointer is needed here.
QCoro::Task<Json> FirebaseAuthClient::send(QUrl url, QByteArray body, QByteArray contentType)
{
    HttpExchange::Request request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers = {{"Content-Type", contentType}};
    request.body = std::move(body);
    request.timeout = requestTimeout;
    request.maxBodyBytes = maxAnswerBytes;
    // An answer with a 3xx status falls outside the success range below and ends as an error.
    request.redirects = HttpExchange::Redirects::Manual;
    request.cancel = m_requests;
    HttpExchange::Answer received;
    try {
        auto exchange = HttpExchange::send(std::move(request));
        received = co_await std::move(exchange);
    } catch (const HttpExchange::Failure &failure) {
        // An answer larger than any the service gives is not one to read: the service's fault.
        if (failure.kind() == HttpExchange::Failure::Kind::TooLarge) {
            throw FirebaseAuthException(QStringLiteral("internal-error"));
        }
        // No whole answer: refused, unreachable, timed out, TLS failure, cut off.
        throw FirebaseAuthException(QStringLiteral("network-request-failed"));
    }
    const QByteArray &data = received.body;
    // The view points into received.body, which lives until the end of the coroutine. Anything
    // other than a JSON object is sorted out by the checks below.
    const Json answer = parseOutsideJsonOrDiscarded<Json>(std::string_view(data.constData(), std::size_t(data.size())));
    const int code = received.status;
    if (code >= 200 && code < 300) {
        if (!answer.is_object()) {
            throw FirebaseAuthException(QStringLiteral("internal-error"));
        }
        co_return answer;
    }
    QString serverMessage;
    // An error body of {"error": {"message": "EMAIL_EXISTS"}} ends as "email-already-in-use". A
    // body in another form, such as a proxy's HTML page, leaves the message empty, which maps to
    // "internal-error".
    if (answer.is_object() && answer.contains("error")) {
        serverMessage = JsonMapReader::textInOrEmpty(answer["error"], "message");
    }
    throw FirebaseAuthException(FirebaseAuthException::codeForServerError(serverMessage));
}

// No value means nobody is signed in. A restored session that has not been renewed yet gives an
// empty string instead, so getIdToken() tests for that before it takes the short way.
std::optional<QString> FirebaseAuthClient::currentIdToken() const
{
    // A copy: QCoro 0.8's return_value(U&&) moves from a non-const lvalue given to co_return,
    // which would empty the session.
    if (!m_session) {
        return std::nullopt;
    }
    return m_session->idToken;
}

std::optional<AuthUser> FirebaseAuthClient::currentUser() const
{
    if (!m_session) {
        return std::nullopt;
    }
    return m_session->user;
}

// Takes over the tokens an answer brought; an empty one leaves the old value in place. Without a
// session it does nothing, so startSession() has to set m_session before it calls this.
void FirebaseAuthClient::applyTokens(const QString &idToken, const QString &refreshToken, const Json &expiresIn)
{
    if (!m_session) {
        return;
    }
    // A lifetime that is not an integer, or lies beyond a century either way (where it would
    // overflow once turned into microseconds), counts as none: the usual hour.
    constexpr qint64 kDefaultSeconds = 3600;
    // The LL matters: the product, 3,162,240,000, does not fit a 32-bit int. In microseconds it is
    // about 3.2e15, far below the 64-bit limit of about 9.2e18.
    constexpr qint64 kLongestSeconds = 100LL * 366 * 24 * 3600;
    std::optional<qint64> given;
    if (expiresIn.is_string()) {
        bool ok = false;
        const qint64 parsed = QString::fromStdString(expiresIn.get<std::string>()).toLongLong(&ok);
        if (ok) {
            given = parsed;
        }
    } else if (expiresIn.is_number_integer()) {
        given = jsonInt64(expiresIn);
    }
    // "3600" gives 3600 and "abc" or a missing field gives the default. Zero and negative values
    // within the limits are accepted and make the token due for renewal at once.
    const qint64 seconds = given && *given >= -kLongestSeconds && *given <= kLongestSeconds ? *given : kDefaultSeconds;
    if (!idToken.isEmpty()) {
        m_session->idToken = idToken;
        m_session->expiresAtMicros = TimeSource::instance().wallMicros() + seconds * 1'000'000;
    }
    // Only a new refresh token calls for a write, since the ID token and its expiry are not part
    // of the stored blob.
    if (!refreshToken.isEmpty() && refreshToken != m_session->refreshToken) {
        m_session->refreshToken = refreshToken;
        schedulePersist();
    }
}

// For Identity Toolkit answers, which use names like "idToken"; the Secure Token service writes
// "id_token", so refreshTokens() calls applyTokens() itself. A missing "expiresIn" is passed on as
// null and counts as the usual hour.
void FirebaseAuthClient::applyAnswerTokens(const Json &answer)
{
    applyTokens(JsonMapReader::textInOrEmpty(answer, "idToken"), JsonMapReader::textInOrEmpty(answer, "refreshToken"),
                answer.value("expiresIn", Json()));
}

// Replaces whatever session there was. The email is the answer's, else the one the user typed,
// else none. The signal is left to the callers, which may still have user data to fill in.
void FirebaseAuthClient::startSession(const Json &answer, const QString &fallbackEmail)
{
    Session session;
    session.user.uid = JsonMapReader::textInOrEmpty(answer, "localId");
    const QString email = JsonMapReader::textInOrEmpty(answer, "email");
    session.user.email = email.isEmpty() ? (fallbackEmail.isEmpty() ? std::nullopt : std::optional(fallbackEmail))
                                         : std::optional(email);
    const QString name = JsonMapReader::textInOrEmpty(answer, "displayName");
    if (!name.isEmpty()) {
        session.user.displayName = name;
    }
    m_session = session;
    ++m_generation;
    applyAnswerTokens(answer);
    // Needed besides the call inside applyTokens(), which asks for a write only when the refresh
    // token changed: the user data has to be kept too.
    schedulePersist();
}

// The raised generation makes calls still under way drop their results, and with no session left
// the persist loop removes the stored entry. Callers emit authStateChanged() themselves.
void FirebaseAuthClient::endSession()
{
    m_session.reset();
    ++m_generation;
    schedulePersist();
}

void FirebaseAuthClient::endRevokedSession(quint64 generation, const QString &code)
{
    // The SDK signs the user out when the service says the credential is no longer any good.
    const bool revoked = code == QLatin1String("user-token-expired") || code == QLatin1String("user-disabled")
        || code == QLatin1String("invalid-user-token");
    // A late error must not sign out the next user: if the request began in generation 4 and
    // someone signed in since, m_generation is 5 and nothing happens. It also makes a second call
    // harmless, as when refreshTokens() has ended the session and reload() then catches the same
    // error.
    if (revoked && generation == m_generation) {
        endSession();
        emit authStateChanged();
    }
}

// The session is replaced only after both requests have succeeded, so a wrong password or a failed
// lookup leaves an earlier session in place.
QCoro::Task<AuthUser> FirebaseAuthClient::signInWithEmailAndPassword(QString email, QString password)
{
    QPointer<FirebaseAuthClient> self(this);
    auto request = postJson(identityToolkitUrl(QStringLiteral("signInWithPassword")), passwordBody(email, password));
    Json answer = co_await std::move(request);
    if (!self) {
        throwNoUser();
    }
    // The sign-in answer lacks the verified flag: read the account like the SDK does.
    Json lookupBody = Json::object();
    lookupBody["idToken"] = answer.value("idToken", std::string());
    auto lookup = postJson(identityToolkitUrl(QStringLiteral("lookup")), std::move(lookupBody));
    Json account = co_await std::move(lookup);
    if (!self) {
        throwNoUser();
    }
    // From here to the copy of the user there is no wait, so m_session can be used without testing
    // it again.
    startSession(answer, email);
    if (account.contains("users") && account["users"].is_array() && !account["users"].empty()) {
        const Json &user = account["users"][0];
        m_session->user.emailVerified = JsonMapReader::flagIn(user, "emailVerified");
        const QString name = JsonMapReader::textInOrEmpty(user, "displayName");
        if (!name.isEmpty()) {
            m_session->user.displayName = name;
        }
        // startSession() asked for a write before the verified flag was known; this brings the
        // completed user data into the store.
        schedulePersist();
    }
    // Copied before the signal, because a connected slot may sign out and empty m_session.
    const AuthUser user = m_session->user;
    emit authStateChanged();
    co_return user;
}

// Unlike the sign-in it makes no lookup: the verified flag keeps its default for the new account.
QCoro::Task<AuthUser> FirebaseAuthClient::createUserWithEmailAndPassword(QString email, QString password)
{
    QPointer<FirebaseAuthClient> self(this);
    auto request = postJson(identityToolkitUrl(QStringLiteral("signUp")), passwordBody(email, password));
    Json answer = co_await std::move(request);
    if (!self) {
        throwNoUser();
    }
    startSession(answer, email);
    const AuthUser user = m_session->user;
    emit authStateChanged();
    co_return user;
}

// Purely local, with no request to the service. Even when nobody is signed in it waits for the
// store, so a removal begun earlier is over when the task resolves.
QCoro::Task<void> FirebaseAuthClient::signOut()
{
    if (m_session) {
        endSession();
        emit authStateChanged();
    }
    auto persisted = waitForPersistence();
    co_await std::move(persisted);
}

// Hands out the token in memory while it lasts, otherwise renews it. An empty result means that
// nobody is signed in or the client went away; a failed renewal throws.
QCoro::Task<std::optional<QString>> FirebaseAuthClient::getIdToken(bool forceRefresh)
{
    QPointer<FirebaseAuthClient> self(this);
    if (!m_session) {
        co_return std::nullopt;
    }
    const std::int64_t margin = std::chrono::duration_cast<std::chrono::microseconds>(tokenRefreshMargin).count();
    // With the default margin of five minutes, a token given for 3600 seconds is reused for just
    // under 3300. At exactly 300 seconds left it is renewed, as the comparison is strict.
    if (!forceRefresh && !m_session->idToken.isEmpty()
        && m_session->expiresAtMicros - TimeSource::instance().wallMicros() > margin) {
        co_return currentIdToken();
    }
    if (m_refreshing) {
        // One renewal at a time: wait for the one under way and share its outcome.
        auto finished = qCoro(this, &FirebaseAuthClient::tokenRefreshFinished);
        co_await std::move(finished);
        if (!self) {
            co_return std::nullopt;
        }
        if (m_lastRefreshError) {
            std::rethrow_exception(m_lastRefreshError);
        }
        if (!m_session) {
            co_return std::nullopt;
        }
        co_return currentIdToken();
    }
    // Set before the first wait, so that calls arriving during the renewal take the waiting branch
    // above.
    m_refreshing = true;
    std::exception_ptr error;
    try {
        auto refresh = refreshTokens(m_generation);
        co_await std::move(refresh);
    } catch (...) {
        // Held back instead of thrown on, because the flag must be cleared and the waiting calls
        // woken after a failure too.
        error = std::current_exception();
    }
    if (!self) {
        co_return std::nullopt;
    }
    // Flag and error are stored before the signal: the calls it wakes read m_lastRefreshError, and
    // a further call must be able to start its own renewal. A success stores null and so clears an
    // earlier error.
    m_refreshing = false;
    m_lastRefreshError = error;
    emit tokenRefreshFinished();
    if (error) {
        std::rethrow_exception(error);
    }
    if (!m_session) {
        co_return std::nullopt;
    }
    co_return currentIdToken();
}

// Needs a session on entry, since it reads the refresh token before its first wait; getIdToken()
// has checked that.
QCoro::Task<void> FirebaseAuthClient::refreshTokens(quint64 generation)
{
    QPointer<FirebaseAuthClient> self(this);
    // The token goes into a form body, where a raw "&", "=" or "+" would change its meaning, hence
    // the percent-encoding.
    const QByteArray form = QByteArrayLiteral("grant_type=refresh_token&refresh_token=")
        + QUrl::toPercentEncoding(m_session->refreshToken);
    Json answer;
    try {
        auto request = postForm(secureTokenUrl(), form);
        answer = co_await std::move(request);
    } catch (const FirebaseAuthException &error) {
        if (self) {
            endRevokedSession(generation, error.code());
        }
        throw;
    }
    // The answer's tokens belong to the session that asked, so they must not reach another one. No
    // error is raised; getIdToken() looks at m_session afresh.
    if (!self || generation != m_generation || !m_session) {
        co_return; // signed out or someone else signed in meanwhile
    }
    applyTokens(JsonMapReader::textInOrEmpty(answer, "id_token"), JsonMapReader::textInOrEmpty(answer, "refresh_token"),
                answer.value("expires_in", Json()));
}

// For callers that cannot go on without a token: the empty result of getIdToken() becomes a
// "no-current-user" error.
QCoro::Task<QString> FirebaseAuthClient::freshIdToken()
{
    auto task = getIdToken(false);
    const std::optional<QString> token = co_await std::move(task);
    if (!token) {
        throwNoUser();
    }
    co_return *token;
}

// Brings the user data up to date from the service. Success emits no signal, so callers read the
// result through currentUser().
QCoro::Task<void> FirebaseAuthClient::reload()
{
    QPointer<FirebaseAuthClient> self(this);
    if (!m_session) {
        throwNoUser();
    }
    // Noted before the call, because the token renewal inside postAsUser() may itself end the
    // session and raise the number.
    const quint64 generation = m_generation;
    std::optional<Json> found;
    try {
        auto request = postAsUser(QStringLiteral("lookup"), Json::object());
        found = co_await std::move(request);
    } catch (const FirebaseAuthException &error) {
        if (self) {
            endRevokedSession(generation, error.code());
        }
        throw;
    }
    if (!found) {
        co_return;
    }
    const Json &answer = *found;
    // A successful answer without an account means the user no longer exists there, so the session
    // ends as it does for a revoked credential.
    if (!answer.contains("users") || !answer["users"].is_array() || answer["users"].empty()) {
        endSession();
        emit authStateChanged();
        throw FirebaseAuthException(QStringLiteral("user-token-expired"));
    }
    const Json &user = answer["users"][0];
    const QString email = JsonMapReader::textInOrEmpty(user, "email");
    // Here an empty value clears the field, so a display name removed elsewhere disappears from
    // the session as well.
    m_session->user.email = email.isEmpty() ? std::nullopt : std::optional(email);
    m_session->user.emailVerified = JsonMapReader::flagIn(user, "emailVerified");
    const QString name = JsonMapReader::textInOrEmpty(user, "displayName");
    m_session->user.displayName = name.isEmpty() ? std::nullopt : std::optional(name);
    schedulePersist();
}

QCoro::Task<std::optional<Json>> FirebaseAuthClient::postAsUser(QString method, Json fields)
{
    QPointer<FirebaseAuthClient> self(this);
    if (!m_session) {
        throwNoUser();
    }
    // Noted before the first wait, so that the comparison at the end sees a change of user during
    // the token renewal as well as during the call itself.
    const quint64 generation = m_generation;
    auto tokenTask = freshIdToken();
    const QString token = co_await std::move(tokenTask);
    if (!self) {
        co_return std::nullopt;
    }
    Json body = Json::object();
    body["idToken"] = toStd(token);
    // update() overwrites keys already set, so the fields must not carry an "idToken" of their
    // own.
    body.update(fields);
    auto request = postJson(identityToolkitUrl(method), std::move(body));
    Json answer = co_await std::move(request);
    // An unchanged generation also proves that m_session is still set, since ending a session
    // raises it. Callers rely on this and use m_session untested after a non-empty result.
    if (!self || generation != m_generation) {
        co_return std::nullopt; // gone, signed out or someone else signed in meanwhile
    }
    co_return answer;
}

// The answer holds nothing to keep, so an empty result, after a sign-out for instance, passes
// without an error.
QCoro::Task<void> FirebaseAuthClient::sendEmailVerification()
{
    Json fields = Json::object();
    fields["requestType"] = "VERIFY_EMAIL";
    auto request = postAsUser(QStringLiteral("sendOobCode"), std::move(fields));
    co_await std::move(request);
}

// Works with nobody signed in, and therefore goes to postJson() directly, without an ID token.
QCoro::Task<void> FirebaseAuthClient::sendPasswordResetEmail(QString email)
{
    Json body = Json::object();
    body["requestType"] = "PASSWORD_RESET";
    body["email"] = toStd(email);
    auto request = postJson(identityToolkitUrl(QStringLiteral("sendOobCode")), std::move(body));
    co_await std::move(request);
}

QCoro::Task<void> FirebaseAuthClient::updateDisplayName(QString displayName)
{
    Json fields = Json::object();
    fields["displayName"] = toStd(displayName);
    fields["returnSecureToken"] = true;
    auto request = postAsUser(QStringLiteral("update"), std::move(fields));
    const std::optional<Json> answer = co_await std::move(request);
    if (!answer) {
        co_return;
    }
    // An empty name is sent as it is but kept as no value, the same form that reload() gives it.
    m_session->user.displayName = displayName.isEmpty() ? std::nullopt : std::optional(displayName);
    applyAnswerTokens(*answer);
    // The name is part of the stored blob, yet applyTokens() asks for a write only when the
    // refresh token changed.
    schedulePersist();
}

// Checks the password with an ordinary sign-in request but takes over only its tokens: the
// generation stays the same and no signal is emitted.
QCoro::Task<void> FirebaseAuthClient::reauthenticateWithPassword(QString email, QString password)
{
    QPointer<FirebaseAuthClient> self(this);
    if (!m_session) {
        throwNoUser();
    }
    const quint64 generation = m_generation;
    // A copy in the coroutine's own frame, so the comparison after the wait works even if the
    // session or the client is gone.
    const QString uid = m_session->user.uid;
    auto request = postJson(identityToolkitUrl(QStringLiteral("signInWithPassword")), passwordBody(email, password));
    Json answer = co_await std::move(request);
    if (JsonMapReader::textInOrEmpty(answer, "localId") != uid) {
        throw FirebaseAuthException(QStringLiteral("user-mismatch"));
    }
    if (!self || generation != m_generation || !m_session) {
        co_return;
    }
    applyAnswerTokens(answer);
}

// No separate schedulePersist() is needed: the stored blob changes only by its refresh token, and
// applyTokens() asks for that write.
QCoro::Task<void> FirebaseAuthClient::updatePassword(QString newPassword)
{
    Json fields = Json::object();
    fields["password"] = toStd(newPassword);
    fields["returnSecureToken"] = true;
    auto request = postAsUser(QStringLiteral("update"), std::move(fields));
    const std::optional<Json> answer = co_await std::move(request);
    if (!answer) {
        co_return;
    }
    // A new password revokes the earlier tokens: keep the ones this answer brings.
    applyAnswerTokens(*answer);
}

// The local session ends only after the service has confirmed. If the delete request fails, with
// "requires-recent-login" for example, the user stays signed in and can authenticate again.
QCoro::Task<void> FirebaseAuthClient::deleteUser()
{
    auto request = postAsUser(QStringLiteral("delete"), Json::object());
    const std::optional<Json> answer = co_await std::move(request);
    if (!answer) {
        co_return;
    }
    endSession();
    emit authStateChanged();
    auto persisted = waitForPersistence();
    co_await std::move(persisted);
}

// The keys must match those restoreSession() reads. No value tells persistLoop() to remove the
// entry, which also covers a session without a refresh token, as it could not be restored.
std::optional<QString> FirebaseAuthClient::sessionBlob() const
{
    if (!m_session || m_session->refreshToken.isEmpty()) {
        return std::nullopt;
    }
    Json blob = Json::object();
    blob["uid"] = toStd(m_session->user.uid);
    blob["email"] = m_session->user.email ? Json(toStd(*m_session->user.email)) : Json();
    blob["emailVerified"] = m_session->user.emailVerified;
    blob["displayName"] = m_session->user.displayName ? Json(toStd(*m_session->user.displayName)) : Json();
    blob["refreshToken"] = toStd(m_session->refreshToken);
    return QString::fromStdString(blob.dump());
}

void FirebaseAuthClient::schedulePersist()
{
    m_persistPending = true;
    if (m_persisting) {
        return; // the running loop writes the newest state when it gets there
    }
    // Set before the loop is started, because QCoro tasks begin running at once: the loop may
    // finish and clear the flag within the next call, and setting it afterwards would block later
    // writes.
    m_persisting = true;
    spawnDetached(persistLoop(), [](std::exception_ptr) {});
}

QCoro::Task<void> FirebaseAuthClient::persistLoop()
{
    QPointer<FirebaseAuthClient> self(this);
    // The store and key are held locally, so an operation under way does not depend on the client
    // still existing.
    const std::shared_ptr<SecretStore> secrets = m_secrets;
    const QString key = sessionKey();
    while (self && m_persistPending) {
        // Cleared before the state is read: a change made during the write sets it again and
        // brings another round. Three changes during one write lead to a single further write with
        // the newest state.
        m_persistPending = false;
        const std::optional<QString> blob = sessionBlob();
        bool failed = false;
        try {
            if (blob) {
                auto write = secrets->write(key, *blob);
                co_await std::move(write);
            } else {
                auto remove = secrets->remove(key);
                co_await std::move(remove);
            }
        } catch (const std::exception &) {
            // A failure is not retried; the next change of the session makes a new attempt.
            failed = true;
        }
        if (failed && blob) {
            qWarning("No keychain available: the sign-in lasts until Tallyfox quits");
        }
    }
    if (self) {
        // Cleared before the signal, so that a change made by a connected slot starts a new loop
        // instead of relying on this one, which is ending.
        m_persisting = false;
        emit persistenceIdle();
    }
}

QCoro::Task<void> FirebaseAuthClient::waitForPersistence()
{
    // Without this test an idle client would wait for a signal that does not come. The signal
    // follows failed writes too, so a missing keychain does not hold up signOut().
    if (m_persisting) {
        auto idle = qCoro(this, &FirebaseAuthClient::persistenceIdle);
        co_await std::move(idle);
    }
}

QCoro::Task<void> FirebaseAuthClient::restoreSession()
{
    QPointer<FirebaseAuthClient> self(this);
    const std::shared_ptr<SecretStore> secrets = m_secrets;
    std::optional<QString> blob;
    try {
        auto read = secrets->read(sessionKey());
        blob = co_await std::move(read);
    } catch (const std::exception &) {
        qWarning("No keychain available: no earlier sign-in is restored");
    }
    // A sign-in completed while the store was being read wins over the stored session.
    if (!self || !blob || m_session) {
        co_return;
    }
    const std::string text = blob->toStdString();
    const Json kept = parseOutsideJsonOrDiscarded<Json>(text);
    const QString uid = JsonMapReader::textInOrEmpty(kept, "uid");
    const QString refreshToken = JsonMapReader::textInOrEmpty(kept, "refreshToken");
    // These two are the least a session needs. A damaged entry yields empty texts and leaves
    // nobody signed in.
    if (uid.isEmpty() || refreshToken.isEmpty()) {
        co_return;
    }
    Session session;
    session.user.uid = uid;
    const QString email = JsonMapReader::textInOrEmpty(kept, "email");
    session.user.email = email.isEmpty() ? std::nullopt : std::optional(email);
    session.user.emailVerified = JsonMapReader::flagIn(kept, "emailVerified");
    const QString name = JsonMapReader::textInOrEmpty(kept, "displayName");
    session.user.displayName = name.isEmpty() ? std::nullopt : std::optional(name);
    session.refreshToken = refreshToken;
    // The ID token is empty and the expiry zero, so the first getIdToken() renews. Nothing is
    // scheduled for writing, as the data has just come from the store.
    m_session = session;
    ++m_generation;
    emit authStateChanged();
}
