#pragma once

#include "services/crash/format_error.h"

#include <stdexcept>

// An answer whose text or JSON is malformed (a format error: crash reporting sends only its
// message, never the answer).
class WireFormatError : public FormatError {
public:
    using FormatError::FormatError;
};

// An answer that is valid JSON of another kind than the operation needs.
class WireTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
