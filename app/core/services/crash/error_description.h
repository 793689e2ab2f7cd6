#pragma once

#include "services/crash/crashlytics_backend.h"

#include <QString>
#include <exception>
#include <typeinfo>

// The stack of the caller as text, one frame a line (most recent first, this function left
// out); empty where the platform cannot tell.
QString currentStackTrace(int skipFrames = 0);

// The readable name of a type ("ReportedFailure", "std::runtime_error").
QString demangledTypeName(const std::type_info &type);

// The type name of the error as raised (its dynamic type) and its text. An error that is not a
// std::exception is "unknown".
CrashError describeError(std::exception_ptr error);

// True for the errors that parsing raises: FormatError and its subclasses, the JSON reader's
// parse errors, and the format errors of the backend client and the store clients.
bool isFormatError(std::exception_ptr error);

// The message of a format error without any quote of the text that failed to parse.
QString formatErrorMessage(std::exception_ptr error);
