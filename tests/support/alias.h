#pragma once

#include <memory>

namespace testkit {

// A shared pointer that lends an object its owner keeps (for interfaces that take shared
// pointers); it never frees the object.
template <typename T>
std::shared_ptr<T> alias(const std::unique_ptr<T> &owner)
{
    return std::shared_ptr<T>(owner.get(), [](T *) {});
}

} // namespace testkit
