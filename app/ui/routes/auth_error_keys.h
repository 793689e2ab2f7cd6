#pragma once

#include <QString>
#include <exception>

// Translation keys for failures of the sign-in screens.
namespace AuthErrorKeys {

// The SDK error code carried by a cloud error, cut to the part after its last "/"; empty when
// the error is not a cloud error with a code.
QString cloudErrorCode(std::exception_ptr error);
// The key the sign-in screen shows for a failed sign-in.
QString forLogin(std::exception_ptr error);
// The key the registration screen shows for a failed registration.
QString forRegistration(std::exception_ptr error);
// The text form of any error (what the reset dialog and the verification screen look at).
QString textOf(std::exception_ptr error);

} // namespace AuthErrorKeys
