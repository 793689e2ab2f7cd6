/*
 * Runs an action and returns the code of a FirebaseAuthException it throws; other exceptions pass
 * through to the caller.
 */
#include "support/auth_error_code.h"

#include "services/auth/firebase_exception.h"

namespace testkit {

QString authErrorCode(const std::function<void()> &action)
{
    try {
        action();
    } catch (const FirebaseAuthException &error) {
        return error.code();
    }
    return QStringLiteral("<no error>");
}

} // namespace testkit
