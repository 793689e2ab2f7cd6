#pragma once

#include <stdexcept>

// Placeholder error kinds of the wire layer (replaced by the shared record errors).
class WireFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WireTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
