#pragma once

// Reading JSON from outside (answers of the backend, the sign-in service and the stores, request
// bodies of the stand-in servers, files given to the tools): a bound on the nesting and a checked
// conversion of numbers.
//
// The readers themselves loop, but a JSON value is copied, compared and written out recursively,
// so a value nested tens of thousands of levels deep would exhaust the stack. No real answer nests
// more than a few dozen levels.

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

inline constexpr int kJsonNestingLimit = 512;

// The byte offset of the "[" or "{" that opens level limit + 1, or npos when the text stays within
// `limit` levels. Strings are skipped with their escapes, so the answer is exact for well-formed
// JSON; a malformed text is refused by the parser anyway. One pass, no allocation.
inline std::size_t jsonNestingExcess(std::string_view text, int limit = kJsonNestingLimit)
{
    int depth = 0;
    const char *const begin = text.data();
    const char *const end = begin + text.size();
    for (const char *p = begin; p != end; ++p) {
        switch (*p) {
        case '[':
        case '{':
            if (++depth > limit) {
                return std::size_t(p - begin);
            }
            break;
        case ']':
        case '}':
            --depth;
            break;
        case '"':
            for (++p; p != end && *p != '"'; ++p) {
                if (*p == '\\' && p + 1 != end) {
                    ++p;
                }
            }
            if (p == end) {
                return std::string_view::npos;
            }
            break;
        default:
            break;
        }
    }
    return std::string_view::npos;
}

// The parse error the JSON library gives for malformed text, for a text nested too deep at `offset`.
template <typename J>
typename J::parse_error jsonNestingError(std::size_t offset)
{
    return J::parse_error::create(101, offset + 1,
                                  "syntax error while parsing value - nested deeper than "
                                      + std::to_string(kJsonNestingLimit) + " levels",
                                  nullptr);
}

// J::parse(text) for outside text: the same value, or J::parse_error when the text is malformed
// or nested deeper than kJsonNestingLimit.
template <typename J>
J parseOutsideJson(std::string_view text)
{
    if (const std::size_t excess = jsonNestingExcess(text); excess != std::string_view::npos) {
        throw jsonNestingError<J>(excess);
    }
    return J::parse(text.begin(), text.end());
}

// J::parse(text, nullptr, false) for outside text: the value, or a discarded value when the text
// is malformed or nested deeper than kJsonNestingLimit.
template <typename J>
J parseOutsideJsonOrDiscarded(std::string_view text)
{
    if (jsonNestingExcess(text) != std::string_view::npos) {
        return J(J::value_t::discarded);
    }
    return J::parse(text.begin(), text.end(), nullptr, false);
}

// The whole-number part of a JSON number when it fits in a signed 64-bit integer; none for any
// other value (not a number, a real beyond the range, an unsigned number above the signed maximum).
template <typename J>
std::optional<std::int64_t> jsonInt64(const J &value)
{
    if (value.is_number_unsigned()) {
        const std::uint64_t u = value.template get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max())) {
            return std::nullopt;
        }
        return std::int64_t(u);
    }
    if (value.is_number_integer()) {
        return value.template get<std::int64_t>();
    }
    if (value.is_number_float()) {
        const double whole = std::trunc(value.template get<double>());
        // 2^63 is exact as a double; NaN fails both comparisons.
        if (!(whole >= -9223372036854775808.0 && whole < 9223372036854775808.0)) {
            return std::nullopt;
        }
        return std::int64_t(whole);
    }
    return std::nullopt;
}
