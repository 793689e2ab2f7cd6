/*
 * Turns a caught exception, passed around as an exception_ptr, into a translation key or a plain
 * text. Both key lookups first reduce the error to a bare code with cloudErrorCode and then
 * consult their own table. They have two fallbacks: a generic key when there is no code, and a
 * screen-specific one when the code is not in the table. The pointer must hold an exception, since
 * each path rethrows it to learn its type.
 */
#include "routes/auth_error_keys.h"

#include "services/auth/firebase_exception.h"

#include <QHash>

namespace AuthErrorKeys {

QString cloudErrorCode(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const FirebaseException &cloud) {
        const QString code = cloud.code();
        // Without a slash lastIndexOf gives -1, so the cut starts at 0 and keeps the whole code;
        // "auth/wrong-password" becomes "wrong-password".
        return code.mid(code.lastIndexOf(QLatin1Char('/')) + 1);
    } catch (...) {
        return {};
    }
}

QString forLogin(std::exception_ptr error)
{
    const QString code = cloudErrorCode(error);
    if (code.isEmpty()) {
        return QStringLiteral("auth_error_generic");
    }
    // Built on the first call and shared by later ones. The entries are bare codes, without the
    // prefix that cloudErrorCode removes.
    static const QHash<QString, QString> keys = {
        {QStringLiteral("user-not-found"), QStringLiteral("auth_error_user_not_found")},
        {QStringLiteral("wrong-password"), QStringLiteral("auth_error_wrong_password")},
        {QStringLiteral("invalid-email"), QStringLiteral("auth_error_invalid_email")},
        {QStringLiteral("user-disabled"), QStringLiteral("auth_error_user_disabled")},
        {QStringLiteral("too-many-requests"), QStringLiteral("auth_error_too_many_requests")},
        {QStringLiteral("invalid-credential"), QStringLiteral("auth_error_invalid_credential")},
        {QStringLiteral("network-request-failed"), QStringLiteral("auth_error_network")},
        {QStringLiteral("operation-not-allowed"), QStringLiteral("auth_error_not_allowed")},
    };
    return keys.value(code, QStringLiteral("auth_error_login_failed"));
}

QString forRegistration(std::exception_ptr error)
{
    const QString code = cloudErrorCode(error);
    if (code.isEmpty()) {
        return QStringLiteral("auth_error_generic");
    }
    // Kept apart from the sign-in table because the same code can need another text:
    // "operation-not-allowed" means here that registration is disabled.
    static const QHash<QString, QString> keys = {
        {QStringLiteral("email-already-in-use"), QStringLiteral("auth_error_email_in_use")},
        {QStringLiteral("invalid-email"), QStringLiteral("auth_error_invalid_email")},
        {QStringLiteral("weak-password"), QStringLiteral("auth_error_weak_password")},
        {QStringLiteral("operation-not-allowed"), QStringLiteral("auth_error_registration_disabled")},
        {QStringLiteral("network-request-failed"), QStringLiteral("auth_error_network")},
    };
    return keys.value(code, QStringLiteral("auth_error_registration_failed"));
}

QString textOf(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &failure) {
        return QString::fromUtf8(failure.what());
    } catch (...) {
        // Reached for thrown values that do not derive from std::exception and so carry no message
        // to read. This text is fixed English, not a translation key.
        return QStringLiteral("Unknown error");
    }
}

} // namespace AuthErrorKeys
