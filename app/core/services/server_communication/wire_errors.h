#pragma once

#include <stdexcept>

// Answers that cannot be read: malformed text or JSON (a format error), or JSON of another
// kind than the operation needs (a type error).
class WireFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WireTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
