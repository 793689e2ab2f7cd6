// The decoder is a loop over an explicit stack: the values of the lists and maps still open wait
// on one vector and become their container's elements (moved, exact size) when it closes.

#include "services/stores/play_store/play_json_reader.h"

#include "utils/outside_json.h"

#include <charconv>
#include <cmath>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include <locale.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace play_json {
namespace {

// strtod in the "C" locale, whatever locale the application runs in.
double strtodC(const char *text)
{
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return strtod_l(text, nullptr, c);
}

struct Frame {
    bool isMap;
    std::size_t firstValue;
    std::size_t firstKey;
};

} // namespace

// The stacks of the containers still open; kept by a Decoder from one text to the next.
struct Decoder::Scratch {
    std::vector<Frame> frames;
    std::vector<Json> values;
    std::vector<std::string> keys;
    std::string token;

    void clear()
    {
        frames.clear();
        values.clear();
        keys.clear();
    }
};

namespace {

class Reader {
public:
    Reader(QStringView text, Decoder::Scratch &scratch)
        : p(reinterpret_cast<const char16_t *>(text.utf16())), end(p + text.size()), frames(scratch.frames),
          values(scratch.values), keys(scratch.keys), token(scratch.token)
    {
    }

    std::optional<Json> read()
    {
        // A byte-order mark is skipped at the very start, as Json::parse skips the UTF-8 one.
        if (p < end && *p == 0xFEFF) {
            ++p;
        }
        // Every finished value goes onto `values`; a container takes its elements from there
        // when it closes, and the one value left at the end is the result.
        while (true) {
            // A value starts here.
            skipSpace();
            if (p == end) {
                return std::nullopt;
            }
            const char16_t c = *p;
            if (c == u'[' || c == u'{') {
                if (frames.size() >= std::size_t(kJsonNestingLimit)) {
                    return std::nullopt; // nested deeper than any value may be
                }
                ++p;
                skipSpace();
                const bool isMap = c == u'{';
                if (p < end && *p == (isMap ? u'}' : u']')) {
                    ++p;
                    values.emplace_back(isMap ? Json::value_t::object : Json::value_t::array);
                } else {
                    frames.push_back({isMap, values.size(), keys.size()});
                    if (isMap && !readKey()) {
                        return std::nullopt;
                    }
                    continue;
                }
            } else if (c == u'"') {
                std::string text;
                if (!readString(text)) {
                    return std::nullopt;
                }
                values.emplace_back(std::move(text));
            } else if (c == u't') {
                if (!literal(u"true")) {
                    return std::nullopt;
                }
                values.emplace_back(true);
            } else if (c == u'f') {
                if (!literal(u"false")) {
                    return std::nullopt;
                }
                values.emplace_back(false);
            } else if (c == u'n') {
                if (!literal(u"null")) {
                    return std::nullopt;
                }
                values.emplace_back(nullptr);
            } else if (!readNumber()) {
                return std::nullopt;
            }

            // The value is complete: close every container it ends.
            while (true) {
                skipSpace();
                if (frames.empty()) {
                    if (p != end) {
                        return std::nullopt;
                    }
                    return std::move(values.back());
                }
                if (p == end) {
                    return std::nullopt;
                }
                const Frame frame = frames.back();
                if (*p == u',') {
                    ++p;
                    if (frame.isMap && !readKey()) {
                        return std::nullopt;
                    }
                    break;
                }
                if (*p != (frame.isMap ? u'}' : u']')) {
                    return std::nullopt;
                }
                ++p;
                frames.pop_back();
                if (frame.isMap) {
                    closeMap(frame);
                } else {
                    closeList(frame);
                }
            }
        }
    }

private:
    void closeList(const Frame &frame)
    {
        const auto first = values.begin() + std::ptrdiff_t(frame.firstValue);
        Json::array_t list(std::make_move_iterator(first), std::make_move_iterator(values.end()));
        values.erase(first, values.end());
        values.emplace_back(std::move(list));
    }

    void closeMap(const Frame &frame)
    {
        Json::object_t entries;
        const std::size_t count = values.size() - frame.firstValue;
        entries.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            // A repeated key keeps its first place and takes the later value.
            entries[std::move(keys[frame.firstKey + i])] = std::move(values[frame.firstValue + i]);
        }
        values.erase(values.begin() + std::ptrdiff_t(frame.firstValue), values.end());
        keys.erase(keys.begin() + std::ptrdiff_t(frame.firstKey), keys.end());
        values.emplace_back(std::move(entries));
    }

    void skipSpace()
    {
        while (p < end && (*p == u' ' || *p == u'\n' || *p == u'\r' || *p == u'\t')) {
            ++p;
        }
    }

    // A map key and the colon after it.
    bool readKey()
    {
        skipSpace();
        if (p == end || *p != u'"') {
            return false;
        }
        std::string key;
        if (!readString(key)) {
            return false;
        }
        keys.push_back(std::move(key));
        skipSpace();
        if (p == end || *p != u':') {
            return false;
        }
        ++p;
        return true;
    }

    bool literal(std::u16string_view word)
    {
        if (std::size_t(end - p) < word.size() || std::u16string_view(p, word.size()) != word) {
            return false;
        }
        p += word.size();
        return true;
    }

    static void appendUtf8(std::string &out, char32_t c)
    {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            const char bytes[] = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F))};
            out.append(bytes, 2);
        } else if (c < 0x10000) {
            const char bytes[] = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
            out.append(bytes, 3);
        } else {
            const char bytes[] = {char(0xF0 | (c >> 18)), char(0x80 | ((c >> 12) & 0x3F)),
                                  char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
            out.append(bytes, 4);
        }
    }

    static bool isHighSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
    static bool isLowSurrogate(char32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

    // Four hex digits of a \u escape.
    bool hex4(char32_t &value)
    {
        if (end - p < 4) {
            return false;
        }
        value = 0;
        for (int i = 0; i < 4; ++i) {
            const char16_t c = *p++;
            int digit;
            if (c >= u'0' && c <= u'9') {
                digit = c - u'0';
            } else if (c >= u'a' && c <= u'f') {
                digit = c - u'a' + 10;
            } else if (c >= u'A' && c <= u'F') {
                digit = c - u'A' + 10;
            } else {
                return false;
            }
            value = value * 16 + char32_t(digit);
        }
        return true;
    }

    static bool isPlain(char16_t c) { return c >= 0x20 && c < 0x80 && c != u'"' && c != u'\\'; }

    // The end of the run of plain ASCII characters (no quote, backslash or control character)
    // that starts at `from`; eight characters at a time where SSE2 is at hand.
    static const char16_t *plainRunEnd(const char16_t *from, const char16_t *to)
    {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi16(short(u'"'));
        const __m128i backslash = _mm_set1_epi16(short(u'\\'));
        const __m128i space = _mm_set1_epi16(0x20);
        const __m128i flip = _mm_set1_epi16(short(0x8000));
        // c - 0x20, compared as unsigned through the sign flip: above 0x5F means below 0x20 or
        // from 0x80 on.
        const __m128i limit = _mm_set1_epi16(short(0x5F ^ 0x8000));
        while (to - from >= 8) {
            const __m128i chars = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
            const __m128i outside = _mm_cmpgt_epi16(_mm_xor_si128(_mm_sub_epi16(chars, space), flip), limit);
            const __m128i special = _mm_or_si128(
                outside, _mm_or_si128(_mm_cmpeq_epi16(chars, quote), _mm_cmpeq_epi16(chars, backslash)));
            const int mask = _mm_movemask_epi8(special);
            if (mask != 0) {
                return from + __builtin_ctz(unsigned(mask)) / 2;
            }
            from += 8;
        }
#endif
        while (from < to && isPlain(*from)) {
            ++from;
        }
        return from;
    }

    // A string from its opening quote, as UTF-8.
    bool readString(std::string &out)
    {
        ++p;
        while (true) {
            // A run of plain ASCII is copied in one go.
            const char16_t *run = p;
            p = plainRunEnd(p, end);
            if (p != run) {
                const std::size_t old = out.size();
                out.resize(old + std::size_t(p - run));
                char *to = out.data() + old;
                for (const char16_t *from = run; from != p; ++from) {
                    *to++ = char(*from);
                }
            }
            if (p == end) {
                return false;
            }
            const char16_t c = *p++;
            if (c == u'"') {
                return true;
            }
            if (c < 0x20) {
                return false; // control characters must be escaped
            }
            if (c == u'\\') {
                if (p == end) {
                    return false;
                }
                switch (*p++) {
                case u'"': out += '"'; break;
                case u'\\': out += '\\'; break;
                case u'/': out += '/'; break;
                case u'b': out += '\b'; break;
                case u'f': out += '\f'; break;
                case u'n': out += '\n'; break;
                case u'r': out += '\r'; break;
                case u't': out += '\t'; break;
                case u'u': {
                    char32_t code;
                    if (!hex4(code)) {
                        return false;
                    }
                    if (isHighSurrogate(code)) {
                        char32_t low;
                        if (end - p < 2 || p[0] != u'\\' || p[1] != u'u') {
                            return false;
                        }
                        p += 2;
                        if (!hex4(low) || !isLowSurrogate(low)) {
                            return false;
                        }
                        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    } else if (isLowSurrogate(code)) {
                        return false;
                    }
                    appendUtf8(out, code);
                    break;
                }
                default:
                    return false;
                }
                continue;
            }
            char32_t code = c;
            if (isHighSurrogate(code) && p < end && isLowSurrogate(*p)) {
                code = 0x10000 + ((code - 0xD800) << 10) + (char32_t(*p++) - 0xDC00);
            } else if (isHighSurrogate(code) || isLowSurrogate(code)) {
                code = u'?'; // a lone surrogate, written as QString::toUtf8 writes it
            }
            appendUtf8(out, code);
        }
    }

    static bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

    // A number by the JSON grammar: an integer becomes unsigned (not negative) or signed when it
    // fits in 64 bits, anything else a real.
    bool readNumber()
    {
        const char16_t *start = p;
        bool negative = false;
        bool integer = true;
        if (*p == u'-') {
            negative = true;
            ++p;
        }
        if (p == end || !isDigit(*p)) {
            return false;
        }
        if (*p == u'0') {
            ++p;
        } else {
            while (p < end && isDigit(*p)) {
                ++p;
            }
        }
        if (p < end && *p == u'.') {
            integer = false;
            ++p;
            if (p == end || !isDigit(*p)) {
                return false;
            }
            while (p < end && isDigit(*p)) {
                ++p;
            }
        }
        if (p < end && (*p == u'e' || *p == u'E')) {
            integer = false;
            ++p;
            if (p < end && (*p == u'+' || *p == u'-')) {
                ++p;
            }
            if (p == end || !isDigit(*p)) {
                return false;
            }
            while (p < end && isDigit(*p)) {
                ++p;
            }
        }

        // Up to 18 digits always fit in 64 bits: read straight from the text.
        const char16_t *digits = negative ? start + 1 : start;
        if (integer && p - digits <= 18) {
            std::uint64_t n = 0;
            for (const char16_t *d = digits; d != p; ++d) {
                n = n * 10 + std::uint64_t(*d - u'0');
            }
            if (negative) {
                values.emplace_back(-std::int64_t(n));
            } else {
                values.emplace_back(n);
            }
            return true;
        }

        token.resize(std::size_t(p - start));
        for (std::size_t i = 0; i < token.size(); ++i) {
            token[i] = char(start[i]);
        }
        const char *first = token.data();
        const char *last = first + token.size();
        if (integer) {
            if (negative) {
                std::int64_t n = 0;
                if (std::from_chars(first, last, n).ec == std::errc()) {
                    values.emplace_back(n);
                    return true;
                }
            } else {
                std::uint64_t n = 0;
                if (std::from_chars(first, last, n).ec == std::errc()) {
                    values.emplace_back(n);
                    return true;
                }
            }
            // Too large for 64 bits: a real, as Json::parse makes it.
        }
        double d = 0;
        const auto result = std::from_chars(first, last, d);
        if (result.ec == std::errc::result_out_of_range) {
            d = strtodC(token.c_str()); // (signed) zero, or infinity
        } else if (result.ec != std::errc()) {
            return false;
        }
        if (!std::isfinite(d)) {
            return false; // Json::parse refuses a number beyond the range of a real
        }
        values.emplace_back(d);
        return true;
    }

    const char16_t *p;
    const char16_t *end;
    std::vector<Frame> &frames;
    std::vector<Json> &values;
    std::vector<std::string> &keys;
    std::string &token;
};

} // namespace

Decoder::Decoder() : scratch(std::make_unique<Scratch>()) {}
Decoder::~Decoder() = default;

std::optional<Json> Decoder::read(QStringView text)
{
    scratch->clear();
    std::optional<Json> value = Reader(text, *scratch).read();
    scratch->clear(); // what a refused text left open
    return value;
}

std::optional<Json> read(QStringView text)
{
    return Decoder().read(text);
}

} // namespace play_json
