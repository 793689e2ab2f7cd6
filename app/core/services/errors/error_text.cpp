/*
 * Turns a caught exception into a translation key with an optional detail, and into text for the
 * log. userError is the centre: told picks the key, errorLogText describes the failure for the
 * warning, and userErrorText translates the result. told looks for a sign-in code first, because
 * such a code has its own words on several screens, and only then goes by the use and the class of
 * the failure. An exception_ptr shows its type only when rethrown, so one failure may be rethrown
 * several times along this path.
 */
#include "services/errors/error_text.h"

#include "services/auth/auth_service.h"
#include "services/auth/firebase_exception.h"
#include "services/crash/error_description.h"
#include "services/server_communication/exceptions.h"
#include "services/stores/play_store/play_store_exceptions.h"
#include "services/stores/store_http.h"
#include "system/language/app_localizations.h"
#include "utils/outside_text.h"

#include <QDebug>
#include <QHash>

namespace {

const QString kGeneric = QStringLiteral("error_generic");
const QString kAuthGeneric = QStringLiteral("auth_error_generic");

// The cloud code of a sign-in failure, cut to the part after its last "/".
QString cloudCode(const FirebaseException &error)
{
    // Without a "/" lastIndexOf gives -1, so the cut starts at 0 and the whole code stays;
    // "auth/wrong-password" gives "wrong-password".
    const QString &code = error.code();
    return code.mid(code.lastIndexOf(QLatin1Char('/')) + 1);
}

// The words of a sign-in failure with a cloud code on each screen; a code a screen has no words
// of its own for gets the screen's general failure.
UserError cloudError(const QString &code, ErrorUse use)
{
    // The tables are built once and kept for later calls. Their keys have no prefix, so the code
    // must have gone through cloudCode; one that is not listed gets the default passed to value()
    // in the switch.
    static const QHash<QString, QString> signIn = {
        {QStringLiteral("user-not-found"), QStringLiteral("auth_error_user_not_found")},
        {QStringLiteral("wrong-password"), QStringLiteral("auth_error_wrong_password")},
        {QStringLiteral("invalid-email"), QStringLiteral("auth_error_invalid_email")},
        {QStringLiteral("user-disabled"), QStringLiteral("auth_error_user_disabled")},
        {QStringLiteral("too-many-requests"), QStringLiteral("auth_error_too_many_requests")},
        {QStringLiteral("invalid-credential"), QStringLiteral("auth_error_invalid_credential")},
        {QStringLiteral("network-request-failed"), QStringLiteral("auth_error_network")},
        {QStringLiteral("operation-not-allowed"), QStringLiteral("auth_error_not_allowed")},
    };
    static const QHash<QString, QString> registration = {
        {QStringLiteral("email-already-in-use"), QStringLiteral("auth_error_email_in_use")},
        {QStringLiteral("invalid-email"), QStringLiteral("auth_error_invalid_email")},
        {QStringLiteral("weak-password"), QStringLiteral("auth_error_weak_password")},
        {QStringLiteral("operation-not-allowed"), QStringLiteral("auth_error_registration_disabled")},
        {QStringLiteral("network-request-failed"), QStringLiteral("auth_error_network")},
    };
    // A password reset never says that no account has an address (isUnknownAccount).
    static const QHash<QString, QString> passwordReset = {
        {QStringLiteral("invalid-email"), QStringLiteral("auth_error_email_invalid")},
    };
    // A wrong password and an invalid credential share one key here, while sign-in tells them
    // apart.
    static const QHash<QString, QString> passwordChange = {
        {QStringLiteral("wrong-password"), QStringLiteral("auth_error_wrong_password")},
        {QStringLiteral("invalid-credential"), QStringLiteral("auth_error_wrong_password")},
        {QStringLiteral("too-many-requests"), QStringLiteral("auth_error_too_many_requests")},
    };
    // Elsewhere (account deletion, team and account actions) the sign-in service's words.
    static const QHash<QString, QString> general = [] {
        QHash<QString, QString> all = signIn;
        // Inserting replaces the entry of a code that is already there, so the order of these
        // calls decides whose words a shared code gets.
        all.insert(registration);
        all.insert(QStringLiteral("requires-recent-login"), QStringLiteral("error_session_ended"));
        all.insert(QStringLiteral("user-token-expired"), QStringLiteral("error_session_ended"));
        return all;
    }();
    switch (use) {
    case ErrorUse::signIn: return {signIn.value(code, QStringLiteral("auth_error_login_failed")), {}};
    case ErrorUse::registration: return {registration.value(code, QStringLiteral("auth_error_registration_failed")), {}};
    case ErrorUse::passwordReset: return {passwordReset.value(code, kAuthGeneric), {}};
    case ErrorUse::passwordChange: return {passwordChange.value(code, kAuthGeneric), {}};
    case ErrorUse::general: return {general.value(code, kGeneric), {}};
    case ErrorUse::reports: break;
    }
    // Reports have no table: whatever the sign-in code is, it ends here with their general key.
    return {QStringLiteral("reports_error_generic"), {}};
}

// A failure of the backend's error statuses: what it was refused for, with its readable message.
UserError backendError(const BackendException &error)
{
    // An ended session is told without the backend's message, unlike the refusals below.
    if (dynamic_cast<const UnauthorizedException *>(&error)) return {QStringLiteral("error_session_ended"), {}};
    if (dynamic_cast<const ForbiddenException *>(&error))
        return {QStringLiteral("error_forbidden"), readableMessage(error.message())};
    if (dynamic_cast<const NotFoundException *>(&error))
        return {QStringLiteral("error_not_found"), readableMessage(error.message())};
    // Status 422 gives error_rejected with the message if it is readable; 503, or a backend
    // failure that is not an HttpException, goes on to error_server.
    if (const auto *http = dynamic_cast<const HttpException *>(&error); http && http->statusCode() < 500)
        return {QStringLiteral("error_rejected"), readableMessage(error.message())};
    // A server error's message is about the server, not about what the user did.
    return {QStringLiteral("error_server"), {}};
}

// Every other failure, in general terms.
UserError generalError(std::exception_ptr error)
{
    // Handlers are tried from top to bottom and the first match wins, so a handler for a base
    // class has to stay below those for classes derived from it. Only the backend branch can give
    // a detail.
    try {
        std::rethrow_exception(error);
    } catch (const BackendException &e) {
        return backendError(e);
    } catch (const TimeoutException &) {
        return {QStringLiteral("error_timeout"), {}};
    } catch (const NetworkException &) {
        return {QStringLiteral("error_network"), {}};
    } catch (const store_http::RequestError &) {
        return {QStringLiteral("error_network"), {}};
    } catch (const AuthStateException &) {
        return {QStringLiteral("error_session_ended"), {}};
    } catch (const PlayNotFoundException &) {
        return {QStringLiteral("error_not_found"), {}};
    } catch (const PlayHttpException &e) {
        // Status 503 gives error_server, 429 gives error_rejected.
        return {e.statusCode() >= 500 ? QStringLiteral("error_server") : QStringLiteral("error_rejected"), {}};
    } catch (const PlayParseException &) {
        return {QStringLiteral("error_unreadable"), {}};
    } catch (const PlayStoreException &) {
        return {QStringLiteral("error_network"), {}};
    } catch (...) {
        // No handler above knew the class, so the pointer itself is examined. If it is no format
        // error either, control leaves the try block and reaches the generic key.
        if (isFormatError(error)) return {QStringLiteral("error_unreadable"), {}};
    }
    return {kGeneric, {}};
}

} // namespace

namespace {

UserError told(std::exception_ptr error, ErrorUse use)
{
    // Rethrowing a null pointer is undefined behaviour, so a missing error is answered here with
    // the general key for its use.
    if (!error) return {use == ErrorUse::general ? kGeneric : use == ErrorUse::reports ? QStringLiteral("reports_error_generic") : kAuthGeneric, {}};
    try {
        std::rethrow_exception(error);
    } catch (const FirebaseException &e) {
        // With an empty code there is nothing to look up: control leaves the try block and the
        // failure is handled by the switch, like one from elsewhere.
        if (!e.code().isEmpty()) return cloudError(cloudCode(e), use);
    } catch (...) {
        // Not the sign-in service's: told below by its kind.
    }
    switch (use) {
    case ErrorUse::general: return generalError(error);
    case ErrorUse::signIn:
    case ErrorUse::registration:
    case ErrorUse::passwordReset:
    case ErrorUse::passwordChange:
        // Only the sign-in service's own codes have words on these screens.
        return {kAuthGeneric, {}};
    case ErrorUse::reports: break;
    }
    // The reports keep a refused request's own message; 403 has words of its own.
    try {
        // This handler for 403 has to come first, since 403 also lies in the range tested below.
        std::rethrow_exception(error);
    } catch (const ForbiddenException &) {
        return {QStringLiteral("reports_error_forbidden"), {}};
    } catch (const HttpException &e) {
        // Status 404 with a readable message keeps that message as the detail; 500 falls out of
        // the range and gets the general key alone.
        if (e.statusCode() >= 400 && e.statusCode() <= 499)
            return {QStringLiteral("reports_error_generic"), readableMessage(e.message())};
    } catch (...) {
        // Any other failure has the reports' general words.
    }
    return {QStringLiteral("reports_error_generic"), {}};
}

} // namespace

UserError userError(std::exception_ptr error, ErrorUse use)
{
    // Each call writes one warning, so calling both userError and userErrorText for the same
    // failure logs it twice.
    UserError result = told(error, use);
    qWarning().noquote() << "[ERROR]" << errorLogText(error) << "told as" << result.key;
    return result;
}

QString userErrorText(std::exception_ptr error, ErrorUse use)
{
    const UserError user = userError(error, use);
    const QString sentence = AppLocalizations::of().translate(user.key);
    // Only the sentence is translated; the detail follows in the backend's own wording.
    return user.detail ? sentence + QLatin1Char(' ') + *user.detail : sentence;
}

bool isUnknownAccount(std::exception_ptr error)
{
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const FirebaseException &e) {
        // The comparison uses the cut code, so it matches with or without a prefix. Nothing is
        // logged here.
        return cloudCode(e) == QLatin1String("user-not-found");
    } catch (...) {
        return false;
    }
}

QString errorLogText(std::exception_ptr error)
{
    // This check protects the rethrow below, and lets userError log a null error too.
    if (!error) return QStringLiteral("unknown error");
    QString text;
    try {
        std::rethrow_exception(error);
    } catch (const BackendException &e) {
        text = e.toString(); // the class name, the message and, for HttpException, the status
    } catch (...) {
        // Other exceptions have no toString to rely on here, so the type and text come from
        // describeError and are joined as "type: text".
        const CrashError described = describeError(error);
        text = described.type + QStringLiteral(": ") + described.text;
    }
    // Both branches pass through forLog, because the text may hold words that came from outside.
    return outside_text::forLog(text);
}

std::optional<QString> readableMessage(const QString &message)
{
    // Trimming comes before the tests, so a message of blanks counts as empty and a page with
    // leading blanks is still recognised by its "<". A text of 300 units passes, one of 301 does
    // not.
    const QString text = message.trimmed();
    if (text.isEmpty() || text == QLatin1String("Unknown error") || text.startsWith(QLatin1Char('<')) ||
        text.size() > 300)
        return std::nullopt;
    return text;
}
