#pragma once

#include <stdexcept>

// Base of the errors that parsing raises (malformed text, malformed JSON, an unreadable page).
// Crash reporting sends only the message of such an error, never the text that failed to parse,
// so the message must not quote that text.
class FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
