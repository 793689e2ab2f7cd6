#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <system_error>
#include <vector>

#include "utils/outside_json.h"

// Malformed JSON text; the message names the problem and the byte offset, never the text itself.
class JsonSyntaxError : public std::runtime_error {
public:
    JsonSyntaxError(const char *problem, std::size_t offset)
        : std::runtime_error(std::string(problem) + " at byte " + std::to_string(offset)), m_offset(offset)
    {
    }
    std::size_t offset() const { return m_offset; }

private:
    std::size_t m_offset;
};

// Reads one JSON value from UTF-8 text and hands it to `handler` as events, in the event
// interface of nlohmann's SAX parsing (null, boolean, number_integer, number_unsigned,
// number_float, string, start_object, key, end_object, start_array, end_array), so that one
// builder serves both readers. It accepts exactly what nlohmann::json::parse accepts, with the
// same values:
// - strict RFC 8259 grammar, one value and nothing but white space after it; a leading UTF-8
//   byte order mark is skipped; no comments;
// - strings must be valid UTF-8 without raw control characters; \u escapes are decoded, a
//   surrogate pair into one code point, a lone surrogate is an error;
// - a number without fraction or exponent is a signed 64-bit integer when negative, an unsigned
//   one otherwise, and a double when it does not fit; a double that overflows is an error, one
//   that underflows is zero.
// It does not recurse; a text nested deeper than kJsonNestingLimit is refused like malformed text
// (the values built from it are copied recursively). Throws JsonSyntaxError.
template <typename Handler>
class JsonTextReader {
public:
    JsonTextReader(const char *begin, const char *end) : m_begin(begin), m_p(begin), m_end(end) {}

    void read(Handler &handler)
    {
        if (m_end - m_p >= 3 && uchar(m_p[0]) == 0xEF && uchar(m_p[1]) == 0xBB && uchar(m_p[2]) == 0xBF) {
            m_p += 3;
        }
        std::vector<char> open; // 'o' for each open object, 'a' for each open array
        std::string text;
        const std::string noText;
    value:
        skipSpace();
        if (m_p == m_end) {
            fail("unexpected end of text, a value was expected");
        }
        switch (*m_p) {
        case '{':
            enter(open.size());
            ++m_p;
            handler.start_object(std::size_t(-1));
            skipSpace();
            if (m_p != m_end && *m_p == '}') {
                ++m_p;
                handler.end_object();
                goto after;
            }
            open.push_back('o');
            goto key;
        case '[':
            enter(open.size());
            ++m_p;
            handler.start_array(std::size_t(-1));
            skipSpace();
            if (m_p != m_end && *m_p == ']') {
                ++m_p;
                handler.end_array();
                goto after;
            }
            open.push_back('a');
            goto value;
        case '"':
            readString(text);
            handler.string(text);
            goto after;
        case 't':
            literal("true");
            handler.boolean(true);
            goto after;
        case 'f':
            literal("false");
            handler.boolean(false);
            goto after;
        case 'n':
            literal("null");
            handler.null();
            goto after;
        default:
            if (*m_p == '-' || (*m_p >= '0' && *m_p <= '9')) {
                readNumber(handler, noText);
                goto after;
            }
            fail("unexpected character, a value was expected");
        }
    key:
        skipSpace();
        if (m_p == m_end || *m_p != '"') {
            fail("a key in quotes was expected");
        }
        readString(text);
        handler.key(text);
        skipSpace();
        if (m_p == m_end || *m_p != ':') {
            fail("':' was expected after a key");
        }
        ++m_p;
        goto value;
    after:
        skipSpace();
        if (open.empty()) {
            if (m_p != m_end) {
                fail("unexpected text after the value");
            }
            return;
        }
        if (m_p == m_end) {
            fail("unexpected end of text inside an object or array");
        }
        if (*m_p == ',') {
            ++m_p;
            if (open.back() == 'o') {
                goto key;
            }
            goto value;
        }
        if (open.back() == 'o' && *m_p == '}') {
            ++m_p;
            open.pop_back();
            handler.end_object();
            goto after;
        }
        if (open.back() == 'a' && *m_p == ']') {
            ++m_p;
            open.pop_back();
            handler.end_array();
            goto after;
        }
        fail(open.back() == 'o' ? "',' or '}' was expected" : "',' or ']' was expected");
    }

private:
    static unsigned uchar(char c) { return static_cast<unsigned char>(c); }

    [[noreturn]] void fail(const char *problem) const { throw JsonSyntaxError(problem, std::size_t(m_p - m_begin)); }

    // m_p at a bracket that opens one level below the `open` ones.
    void enter(std::size_t open) const
    {
        if (open >= std::size_t(kJsonNestingLimit)) {
            fail("nested too deep");
        }
    }

    void skipSpace()
    {
        while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) {
            ++m_p;
        }
    }

    void literal(const char *word)
    {
        for (const char *w = word; *w; ++w, ++m_p) {
            if (m_p == m_end || *m_p != *w) {
                fail("invalid literal");
            }
        }
    }

    // m_p at the opening quote; leaves m_p after the closing one.
    void readString(std::string &out)
    {
        out.clear();
        ++m_p;
        for (;;) {
            const char *run = m_p;
            while (m_p != m_end) {
                const unsigned c = uchar(*m_p);
                if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) {
                    break;
                }
                ++m_p;
            }
            out.append(run, std::size_t(m_p - run));
            if (m_p == m_end) {
                fail("unexpected end of text inside a string");
            }
            const unsigned c = uchar(*m_p);
            if (c == '"') {
                ++m_p;
                return;
            }
            if (c == '\\') {
                readEscape(out);
            } else if (c < 0x20) {
                fail("control character inside a string");
            } else {
                readMultiByte(out);
            }
        }
    }

    // One UTF-8 sequence of two to four bytes, checked as RFC 3629 defines it (no overlong
    // forms, no surrogates, nothing above U+10FFFF).
    void readMultiByte(std::string &out)
    {
        const unsigned lead = uchar(*m_p);
        int follow = 0;
        unsigned low = 0x80, high = 0xBF; // the range of the first continuation byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            follow = 1;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            follow = 2;
            if (lead == 0xE0) {
                low = 0xA0;
            } else if (lead == 0xED) {
                high = 0x9F;
            }
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            follow = 3;
            if (lead == 0xF0) {
                low = 0x90;
            } else if (lead == 0xF4) {
                high = 0x8F;
            }
        } else {
            fail("invalid UTF-8 byte inside a string");
        }
        if (m_end - m_p <= follow) {
            fail("unexpected end of text inside a string");
        }
        for (int i = 1; i <= follow; ++i) {
            const unsigned b = uchar(m_p[i]);
            if (b < (i == 1 ? low : 0x80) || b > (i == 1 ? high : 0xBF)) {
                m_p += i;
                fail("invalid UTF-8 byte inside a string");
            }
        }
        out.append(m_p, std::size_t(follow + 1));
        m_p += follow + 1;
    }

    // m_p at the backslash.
    void readEscape(std::string &out)
    {
        ++m_p;
        if (m_p == m_end) {
            fail("unexpected end of text inside a string");
        }
        const char c = *m_p++;
        switch (c) {
        case '"': out += '"'; return;
        case '\\': out += '\\'; return;
        case '/': out += '/'; return;
        case 'b': out += '\b'; return;
        case 'f': out += '\f'; return;
        case 'n': out += '\n'; return;
        case 'r': out += '\r'; return;
        case 't': out += '\t'; return;
        case 'u': break;
        default:
            --m_p;
            fail("invalid escape inside a string");
        }
        std::uint32_t code = hex4();
        if (code >= 0xDC00 && code <= 0xDFFF) {
            fail("a low surrogate without a high one");
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u') {
                fail("a high surrogate must be followed by a low one");
            }
            m_p += 2;
            const std::uint32_t second = hex4();
            if (second < 0xDC00 || second > 0xDFFF) {
                fail("a high surrogate must be followed by a low one");
            }
            code = 0x10000 + ((code - 0xD800) << 10) + (second - 0xDC00);
        }
        if (code < 0x80) {
            out += char(code);
        } else if (code < 0x800) {
            out += char(0xC0 | (code >> 6));
            out += char(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += char(0xE0 | (code >> 12));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        } else {
            out += char(0xF0 | (code >> 18));
            out += char(0x80 | ((code >> 12) & 0x3F));
            out += char(0x80 | ((code >> 6) & 0x3F));
            out += char(0x80 | (code & 0x3F));
        }
    }

    std::uint32_t hex4()
    {
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i, ++m_p) {
            if (m_p == m_end) {
                fail("unexpected end of text inside a string");
            }
            const char c = *m_p;
            unsigned digit;
            if (c >= '0' && c <= '9') {
                digit = unsigned(c - '0');
            } else if (c >= 'a' && c <= 'f') {
                digit = unsigned(c - 'a' + 10);
            } else if (c >= 'A' && c <= 'F') {
                digit = unsigned(c - 'A' + 10);
            } else {
                fail("four hexadecimal digits were expected after \\u");
            }
            value = value * 16 + digit;
        }
        return value;
    }

    bool digitAt(const char *p) const { return p != m_end && *p >= '0' && *p <= '9'; }

    void readNumber(Handler &handler, const std::string &noText)
    {
        const char *start = m_p;
        const bool negative = *m_p == '-';
        if (negative) {
            ++m_p;
        }
        if (!digitAt(m_p)) {
            fail("a digit was expected in a number");
        }
        // Where the value's magnitude begins, for telling overflow from underflow below.
        long long integerDigits = 0;
        if (*m_p == '0') {
            ++m_p;
        } else {
            while (digitAt(m_p)) {
                ++m_p;
                ++integerDigits;
            }
        }
        bool integral = true;
        long long leadingFractionZeros = 0;
        bool fractionNonZero = false;
        if (m_p != m_end && *m_p == '.') {
            integral = false;
            ++m_p;
            if (!digitAt(m_p)) {
                fail("a digit was expected after the decimal point");
            }
            while (digitAt(m_p)) {
                if (*m_p != '0') {
                    fractionNonZero = true;
                } else if (!fractionNonZero) {
                    ++leadingFractionZeros;
                }
                ++m_p;
            }
        }
        long long exponent = 0;
        if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
            integral = false;
            ++m_p;
            bool negativeExponent = false;
            if (m_p != m_end && (*m_p == '+' || *m_p == '-')) {
                negativeExponent = *m_p == '-';
                ++m_p;
            }
            if (!digitAt(m_p)) {
                fail("a digit was expected in the exponent");
            }
            while (digitAt(m_p)) {
                if (exponent < 100000000) {
                    exponent = exponent * 10 + (*m_p - '0');
                }
                ++m_p;
            }
            if (negativeExponent) {
                exponent = -exponent;
            }
        }
        if (integral) {
            if (negative) {
                std::int64_t value = 0;
                if (std::from_chars(start, m_p, value).ec == std::errc()) {
                    handler.number_integer(value);
                    return;
                }
            } else {
                std::uint64_t value = 0;
                if (std::from_chars(start, m_p, value).ec == std::errc()) {
                    handler.number_unsigned(value);
                    return;
                }
            }
        }
        double value = 0;
        const auto result = std::from_chars(start, m_p, value);
        if (result.ec == std::errc::result_out_of_range) {
            // Too large or too small for a double: the first is an error, the second is zero.
            const long long magnitude = integerDigits > 0 ? exponent + integerDigits - 1
                                        : fractionNonZero ? exponent - leadingFractionZeros - 1
                                                          : 0;
            if (magnitude >= 0) {
                m_p = start;
                fail("number out of range");
            }
            value = negative ? -0.0 : 0.0;
        } else if (result.ec != std::errc() || result.ptr != m_p) {
            m_p = start;
            fail("invalid number");
        }
        handler.number_float(value, noText);
    }

    const char *m_begin;
    const char *m_p;
    const char *m_end;
};
