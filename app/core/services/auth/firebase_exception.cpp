/*
 * Builds the exceptions that the auth code throws and translates the service's error names into
 * the client's own codes. A server message first goes through codeForServerError(); the resulting
 * code then picks a default text from messageForCode() when the thrower gives none. Plugin, code
 * and message are kept apart as fields and also joined into the text of what(). Both tables are
 * fixed and looked up by exact text, so a code must be spelled the same in each, and in the places
 * that compare codes.
 */
#include "services/auth/firebase_exception.h"

#include <QHash>

namespace {
std::string textForm(const QString &plugin, const QString &code, const QString &message)
{
    // Gives "[firebase_auth/no-current-user] No user currently signed in." The arg() with several
    // texts replaces all places in one pass, so a "%1" inside a message stays as it is.
    return QStringLiteral("[%1/%2] %3").arg(plugin, code, message).toStdString();
}
} // namespace

// The base class is initialised first and reads the three parameters before they are moved into
// the members.
FirebaseException::FirebaseException(QString plugin, QString code, QString message)
    : std::runtime_error(textForm(plugin, code, message)),
      m_plugin(std::move(plugin)),
      m_code(std::move(code)),
      m_message(std::move(message))
{
}

// what() holds UTF-8 from toStdString(), and fromStdString() reads it as such, so non-ASCII text
// survives the round trip.
QString FirebaseException::toString() const
{
    return QString::fromStdString(what());
}

// The code is copied, not moved, because the message argument reads it too and the order in which
// arguments are evaluated is not fixed.
FirebaseAuthException::FirebaseAuthException(QString code, QString message)
    : FirebaseException(QStringLiteral("firebase_auth"), code,
                        message.isEmpty() ? messageForCode(code) : message)
{
}

// Unknown names become "internal-error", so callers get a code from a known set, whatever the
// service sends.
QString FirebaseAuthException::codeForServerError(const QString &serverMessage)
{
    // "WEAK_PASSWORD : Password should be at least 6 characters" carries its code before " : ".
    QString key = serverMessage.section(QLatin1Char(':'), 0, 0).trimmed();
    // Built once, at the first call. Several names may share a code. "user-token-expired",
    // "user-disabled" and "invalid-user-token" have a further effect:
    // FirebaseAuthClient::endRevokedSession() signs the user out on them, so mapping another name
    // to one of these makes that error end sessions.
    static const QHash<QString, QString> codes = {
        {QStringLiteral("EMAIL_EXISTS"), QStringLiteral("email-already-in-use")},
        {QStringLiteral("EMAIL_NOT_FOUND"), QStringLiteral("user-not-found")},
        {QStringLiteral("INVALID_PASSWORD"), QStringLiteral("wrong-password")},
        {QStringLiteral("INVALID_LOGIN_CREDENTIALS"), QStringLiteral("invalid-credential")},
        {QStringLiteral("INVALID_IDP_RESPONSE"), QStringLiteral("invalid-credential")},
        {QStringLiteral("INVALID_EMAIL"), QStringLiteral("invalid-email")},
        {QStringLiteral("MISSING_EMAIL"), QStringLiteral("missing-email")},
        {QStringLiteral("MISSING_PASSWORD"), QStringLiteral("missing-password")},
        {QStringLiteral("WEAK_PASSWORD"), QStringLiteral("weak-password")},
        {QStringLiteral("USER_DISABLED"), QStringLiteral("user-disabled")},
        {QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"), QStringLiteral("too-many-requests")},
        {QStringLiteral("QUOTA_EXCEEDED"), QStringLiteral("quota-exceeded")},
        {QStringLiteral("OPERATION_NOT_ALLOWED"), QStringLiteral("operation-not-allowed")},
        {QStringLiteral("PASSWORD_LOGIN_DISABLED"), QStringLiteral("operation-not-allowed")},
        {QStringLiteral("ADMIN_ONLY_OPERATION"), QStringLiteral("admin-restricted-operation")},
        {QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"), QStringLiteral("requires-recent-login")},
        {QStringLiteral("TOKEN_EXPIRED"), QStringLiteral("user-token-expired")},
        {QStringLiteral("USER_NOT_FOUND"), QStringLiteral("user-token-expired")},
        {QStringLiteral("INVALID_ID_TOKEN"), QStringLiteral("invalid-user-token")},
        {QStringLiteral("INVALID_REFRESH_TOKEN"), QStringLiteral("invalid-user-token")},
        {QStringLiteral("MISSING_REFRESH_TOKEN"), QStringLiteral("internal-error")},
        {QStringLiteral("INVALID_GRANT_TYPE"), QStringLiteral("internal-error")},
        {QStringLiteral("INVALID_OOB_CODE"), QStringLiteral("invalid-action-code")},
        {QStringLiteral("EXPIRED_OOB_CODE"), QStringLiteral("expired-action-code")},
        {QStringLiteral("USER_MISMATCH"), QStringLiteral("user-mismatch")},
        {QStringLiteral("PROJECT_NOT_FOUND"), QStringLiteral("project-not-found")},
        {QStringLiteral("INVALID_API_KEY"), QStringLiteral("invalid-api-key")},
    };
    const auto found = codes.constFind(key);
    if (found != codes.constEnd()) {
        return *found;
    }
    // A rejected key may be reported as a sentence instead of a name. The table has no entry for
    // that, so the wording itself is searched.
    if (serverMessage.contains(QLatin1String("API key not valid"))) {
        return QStringLiteral("invalid-api-key");
    }
    return QStringLiteral("internal-error");
}

// Supplies the English text for exceptions thrown with a code alone, which is how
// FirebaseAuthClient throws them.
QString FirebaseAuthException::messageForCode(const QString &code)
{
    static const QHash<QString, QString> messages = {
        {QStringLiteral("email-already-in-use"), QStringLiteral("The email address is already in use by another account.")},
        {QStringLiteral("user-not-found"), QStringLiteral("There is no user record corresponding to this identifier. The user may have been deleted.")},
        {QStringLiteral("wrong-password"), QStringLiteral("The password is invalid or the user does not have a password.")},
        {QStringLiteral("invalid-credential"), QStringLiteral("The supplied auth credential is incorrect, malformed or has expired.")},
        {QStringLiteral("invalid-email"), QStringLiteral("The email address is badly formatted.")},
        {QStringLiteral("weak-password"), QStringLiteral("The password must be 6 characters long or more.")},
        {QStringLiteral("user-disabled"), QStringLiteral("The user account has been disabled by an administrator.")},
        {QStringLiteral("too-many-requests"), QStringLiteral("We have blocked all requests from this device due to unusual activity. Try again later.")},
        {QStringLiteral("network-request-failed"), QStringLiteral("A network error (such as timeout, interrupted connection or unreachable host) has occurred.")},
        {QStringLiteral("operation-not-allowed"), QStringLiteral("The given sign-in provider is disabled for this Firebase project.")},
        {QStringLiteral("requires-recent-login"), QStringLiteral("This operation is sensitive and requires recent authentication. Log in again before retrying this request.")},
        {QStringLiteral("user-token-expired"), QStringLiteral("The user's credential is no longer valid. The user must sign in again.")},
        {QStringLiteral("invalid-user-token"), QStringLiteral("This user's credential isn't valid for this project. The user must sign in again.")},
        {QStringLiteral("no-current-user"), QStringLiteral("No user currently signed in.")},
        {QStringLiteral("user-mismatch"), QStringLiteral("The supplied credentials do not correspond to the previously signed in user.")},
        {QStringLiteral("invalid-api-key"), QStringLiteral("Your API key is invalid, please check you have copied it correctly.")},
        {QStringLiteral("internal-error"), QStringLiteral("An internal error has occurred.")},
    };
    // A code without an entry, such as "quota-exceeded", gives an empty text; the exception still
    // carries the code, so callers should decide by that and not by the message.
    return messages.value(code);
}
