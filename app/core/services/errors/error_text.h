#pragma once

#include <QString>

#include <exception>
#include <optional>

// Where a failure is told. The sign-in screens and the reports name their failures in their own
// words; everywhere else a failure says what went wrong in general terms.
enum class ErrorUse { general, signIn, registration, passwordReset, passwordChange, reports };

// What the user is told of a failure: a sentence (its translation key) and, where the backend
// gave a message a user can read, that message as the detail. Never the error's class name or
// its status: those go to the log (errorLogText).
struct UserError {
    QString key;
    std::optional<QString> detail;

    bool operator==(const UserError &) const = default;
};

// The one way a failure becomes what the user reads. The failure itself (errorLogText) goes to
// the log as it is told.
UserError userError(std::exception_ptr error, ErrorUse use = ErrorUse::general);

// The translated sentence of userError, its detail after it.
QString userErrorText(std::exception_ptr error, ErrorUse use = ErrorUse::general);

// Whether the sign-in service answered that no account has the address. A password reset answers
// such an address as it answers one with an account, so that nobody can learn from it which
// addresses have accounts.
bool isUnknownAccount(std::exception_ptr error);

// The failure as the log keeps it: its class name, message and status, made safe for one line.
QString errorLogText(std::exception_ptr error);

// The backend's message when a user can read it: trimmed; none when it is empty, "Unknown error",
// an HTML page (starts with "<") or longer than 300 UTF-16 units.
std::optional<QString> readableMessage(const QString &message);
