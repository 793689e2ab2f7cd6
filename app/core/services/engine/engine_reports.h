#pragma once

#include "services/crash/format_error.h"

#include <QString>

#include <exception>
#include <stdexcept>

// What the store clients of the engine send to crash reporting: unreadable answers and server
// errors. Transport failures and other statuses are not reported.
namespace engine_reports {

// An answer that could not be read (the error raised while parsing it) under the given label.
void parseError(std::exception_ptr error, const QString &label);
// A server error: a failure value (message, detail), its limiter key and the reason text.
void serverError(const QString &message, const QString &detail, const QString &key, const QString &reason);

} // namespace engine_reports

// The format error of the store answers (not a property list, not a JSON object, ...).
class StoreFormatError : public FormatError {
public:
    explicit StoreFormatError(const QString &message) : FormatError(message.toStdString()) {}
};
