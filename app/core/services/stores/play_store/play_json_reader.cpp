// The decoder is a loop over an explicit stack: the values of the lists and maps still open wait
// on one vector and are copied into the document's memory, exact size, when their container
// closes. Texts are copied there as they are read.

#include "services/stores/play_store/play_json_reader.h"

#include "utils/outside_json.h"

#include <QByteArray>
#include <QString>
#include <QStringDecoder>

#include <array>
#include <charconv>
#include <cmath>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

#include <locale.h>
#include <new>
#include <type_traits>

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
    int node; // of the selection: what of the container to build
};

// The number a map key stands for in an index path (its decimal text), or none.
std::size_t keyNumber(std::string_view key)
{
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    if (key.empty() || key.size() > 9 || (key[0] == '0' && key.size() > 1)) {
        return none;
    }
    std::size_t n = 0;
    for (const char c : key) {
        if (c < '0' || c > '9') {
            return none;
        }
        n = n * 10 + std::size_t(c - '0');
    }
    return n;
}

// The pieces of memory documents are made of. A thread keeps the standard pieces of the documents
// it frees (up to kSparePieces) for the next ones, so decoding page after page neither asks the
// system for memory nor touches fresh pages again.
constexpr std::size_t kPieceBytes = 64 * 1024;
constexpr std::size_t kSparePieces = 64;

struct SparePieces {
    std::vector<void *> pieces;
    ~SparePieces();
};

thread_local bool sparePiecesGone = false; // set when the thread's spare pieces are freed at its end

SparePieces &sparePieces()
{
    thread_local SparePieces spares;
    return spares;
}

SparePieces::~SparePieces()
{
    for (void *piece : pieces) {
        std::free(piece);
    }
    sparePiecesGone = true;
}

void *newPiece(std::size_t bytes)
{
    if (bytes == kPieceBytes && !sparePiecesGone) {
        std::vector<void *> &spares = sparePieces().pieces;
        if (!spares.empty()) {
            void *piece = spares.back();
            spares.pop_back();
            return piece;
        }
    }
    void *piece = std::malloc(bytes);
    if (piece == nullptr) {
        throw std::bad_alloc();
    }
    return piece;
}

void freePiece(void *piece, std::size_t bytes)
{
    if (bytes == kPieceBytes && !sparePiecesGone) {
        std::vector<void *> &spares = sparePieces().pieces;
        if (spares.size() < kSparePieces) {
            spares.push_back(piece);
            return;
        }
    }
    std::free(piece);
}

} // namespace

class Document::Arena {
public:
    Arena() = default;
    Arena(const Arena &) = delete;
    Arena &operator=(const Arena &) = delete;
    ~Arena()
    {
        for (const auto &[piece, bytes] : pieces) {
            freePiece(piece, bytes);
        }
    }

    // Room for `count` objects of T (trivially copyable, alignment at most 8).
    template <typename T>
    T *allocate(std::size_t count)
    {
        static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= kAlign);
        return static_cast<T *>(allocateBytes(count * sizeof(T)));
    }

    const char *copy(const char *text, std::size_t size)
    {
        if (size == 0) {
            return nullptr;
        }
        char *to = static_cast<char *>(allocateBytes(size));
        std::memcpy(to, text, size);
        return to;
    }

private:
    static constexpr std::size_t kAlign = 8;

    void *allocateBytes(std::size_t bytes)
    {
        bytes = (bytes + kAlign - 1) & ~(kAlign - 1);
        if (bytes > left) {
            if (bytes > kPieceBytes / 4) {
                // A large list or text gets a piece of its own; the current piece stays in use.
                void *piece = newPiece(bytes);
                pieces.emplace_back(piece, bytes);
                return piece;
            }
            void *piece = newPiece(kPieceBytes);
            pieces.emplace_back(piece, kPieceBytes);
            next = static_cast<char *>(piece);
            left = kPieceBytes;
        }
        void *at = next;
        next += bytes;
        left -= bytes;
        return at;
    }

    std::vector<std::pair<void *, std::size_t>> pieces;
    char *next = nullptr;
    std::size_t left = 0;
};

// The stacks of the containers still open; kept by a Decoder from one text to the next.
struct Decoder::Scratch {
    std::vector<Frame> frames;
    std::vector<Value> values;
    std::vector<std::string_view> keys;
    std::string token;
    std::string text; // a string being unescaped
    // Of a value read only: whether each container open in it is a map (no deeper than any
    // value may be nested).
    std::array<bool, std::size_t(kJsonNestingLimit)> skippedOpen{};

    void clear()
    {
        frames.clear();
        values.clear();
        keys.clear();
    }

    // Clears, and gives back the memory of a stack an unusually large text left behind.
    void clearAfterRead()
    {
        clear();
        constexpr std::size_t kKept = 1 << 16; // entries
        if (values.capacity() > kKept) {
            std::vector<Value>().swap(values);
        }
        if (keys.capacity() > kKept) {
            std::vector<std::string_view>().swap(keys);
        }
        if (frames.capacity() > kKept) {
            std::vector<Frame>().swap(frames);
        }
    }
};

namespace {

class Reader {
public:
    Reader(std::string_view text, Decoder::Scratch &scratch, Document::Arena &arena, const Selection *selection)
        : p(text.data()), end(p + text.size()), frames(scratch.frames), values(scratch.values), keys(scratch.keys),
          token(scratch.token), unescaped(scratch.text), skippedOpen(scratch.skippedOpen), arena(arena),
          selection(selection)
    {
    }

    std::optional<Value> read()
    {
        // A byte-order mark is skipped at the very start, as Json::parse skips it.
        if (end - p >= 3 && std::string_view(p, 3) == "\xEF\xBB\xBF") {
            p += 3;
        }
        // Every finished value goes onto `values`; a container takes its elements from there
        // when it closes, and the one value left at the end is the result.
        while (true) {
            // A value starts here.
            skipSpace();
            if (p == end) {
                return std::nullopt;
            }
            const char c = *p;
            const int node = nextNode();
            if (node == Selection::kNone) {
                // Read and checked, nothing built: it stands as null.
                if (!skipValue()) {
                    return std::nullopt;
                }
                values.emplace_back();
            } else if (c == '[' || c == '{') {
                if (frames.size() >= std::size_t(kJsonNestingLimit)) {
                    return std::nullopt; // nested deeper than any value may be
                }
                ++p;
                skipSpace();
                const bool isMap = c == '{';
                if (p < end && *p == (isMap ? '}' : ']')) {
                    ++p;
                    values.push_back(isMap ? Value::ofMap(nullptr, 0) : Value::ofList(nullptr, 0));
                } else {
                    frames.push_back({isMap, values.size(), keys.size(), node});
                    if (isMap && !readKey()) {
                        return std::nullopt;
                    }
                    continue;
                }
            } else if (c == '"') {
                std::string_view text;
                if (!readText(text)) {
                    return std::nullopt;
                }
                values.push_back(Value::ofText(text.data(), std::uint32_t(text.size())));
            } else {
                if (c == 't') {
                    if (!literal("true")) {
                        return std::nullopt;
                    }
                    values.emplace_back(true);
                } else if (c == 'f') {
                    if (!literal("false")) {
                        return std::nullopt;
                    }
                    values.emplace_back(false);
                } else if (c == 'n') {
                    if (!literal("null")) {
                        return std::nullopt;
                    }
                    values.emplace_back();
                } else if (!readNumber()) {
                    return std::nullopt;
                }
            }

            // The value is complete: close every container it ends.
            while (true) {
                skipSpace();
                if (frames.empty()) {
                    if (p != end) {
                        return std::nullopt;
                    }
                    return values.back();
                }
                if (p == end) {
                    return std::nullopt;
                }
                const Frame frame = frames.back();
                if (*p == ',') {
                    ++p;
                    if (frame.isMap && !readKey()) {
                        return std::nullopt;
                    }
                    break;
                }
                if (*p != (frame.isMap ? '}' : ']')) {
                    return std::nullopt;
                }
                ++p;
                frames.pop_back();
                if (!(frame.isMap ? closeMap(frame) : closeList(frame))) {
                    return std::nullopt;
                }
            }
        }
    }

private:
    // The selection's node of the value that starts next.
    int nextNode() const
    {
        if (frames.empty()) {
            return selection == nullptr ? Selection::kWhole : selection->root();
        }
        const Frame &frame = frames.back();
        if (frame.node < 0) {
            return frame.node; // built whole
        }
        return selection->child(frame.node, frame.isMap ? keyNumber(keys.back()) : values.size() - frame.firstValue);
    }

    // Whether a list, map or text of this many entries fits a Value.
    static bool fits(std::size_t count) { return count <= std::numeric_limits<std::uint32_t>::max(); }

    bool closeList(const Frame &frame)
    {
        const std::size_t count = values.size() - frame.firstValue;
        if (!fits(count)) {
            return false;
        }
        Value *items = arena.allocate<Value>(count);
        std::memcpy(static_cast<void *>(items), values.data() + frame.firstValue, count * sizeof(Value));
        values.resize(frame.firstValue);
        values.push_back(Value::ofList(items, std::uint32_t(count)));
        return true;
    }

    bool closeMap(const Frame &frame)
    {
        const std::size_t count = values.size() - frame.firstValue;
        if (!fits(count)) {
            return false;
        }
        Member *members = arena.allocate<Member>(count);
        std::size_t kept = 0;
        if (count <= kSmallMap) {
            for (std::size_t i = 0; i < count; ++i) {
                // A repeated key keeps its first place and takes the later value.
                const std::string_view key = keys[frame.firstKey + i];
                const Value &value = values[frame.firstValue + i];
                std::size_t at = 0;
                while (at < kept && members[at].key != key) {
                    ++at;
                }
                if (at == kept) {
                    members[kept++] = {key, value};
                } else {
                    members[at].value = value;
                }
            }
        } else {
            // The same, with the places of the keys in a hash.
            places.clear();
            for (std::size_t i = 0; i < count; ++i) {
                const std::string_view key = keys[frame.firstKey + i];
                const Value &value = values[frame.firstValue + i];
                const auto [known, isNew] = places.try_emplace(key, kept);
                if (isNew) {
                    members[kept++] = {key, value};
                } else {
                    members[known->second].value = value;
                }
            }
        }
        values.resize(frame.firstValue);
        keys.resize(frame.firstKey);
        values.push_back(Value::ofMap(members, std::uint32_t(kept)));
        return true;
    }

    void skipSpace()
    {
        while (p < end && (*p == ' ' || *p == '\n' || *p == '\r' || *p == '\t')) {
            ++p;
        }
    }

    // A map key and the colon after it.
    bool readKey()
    {
        skipSpace();
        if (p == end || *p != '"') {
            return false;
        }
        std::string_view key;
        if (!readText(key)) {
            return false;
        }
        keys.push_back(key);
        skipSpace();
        if (p == end || *p != ':') {
            return false;
        }
        ++p;
        return true;
    }

    bool literal(std::string_view word)
    {
        if (std::size_t(end - p) < word.size() || std::string_view(p, word.size()) != word) {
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
            const char c = *p++;
            int digit;
            if (c >= '0' && c <= '9') {
                digit = c - '0';
            } else if (c >= 'a' && c <= 'f') {
                digit = c - 'a' + 10;
            } else if (c >= 'A' && c <= 'F') {
                digit = c - 'A' + 10;
            } else {
                return false;
            }
            value = value * 16 + char32_t(digit);
        }
        return true;
    }

    // The end of the run of bytes from `from` that a string's reader takes as they are: anything
    // but a quote, a backslash or a control character, and with `asciiOnly` no byte from 0x80 on
    // either (a string read only takes those as well: a byte that is not UTF-8 is replaced, never
    // refused). Sixteen bytes at a time where SSE2 is at hand.
    template <bool asciiOnly>
    static const char *runEnd(const char *from, const char *to)
    {
#if defined(__SSE2__)
        const __m128i quote = _mm_set1_epi8('"');
        const __m128i backslash = _mm_set1_epi8('\\');
        const __m128i space = _mm_set1_epi8(0x20);
        const __m128i lastControl = _mm_set1_epi8(0x1F);
        while (to - from >= 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
            // Signed, below 0x20 is a control character or a byte from 0x80 on; unsigned,
            // min(b, 0x1F) == b holds for the control characters alone.
            const __m128i stop = asciiOnly ? _mm_cmplt_epi8(bytes, space)
                                           : _mm_cmpeq_epi8(_mm_min_epu8(bytes, lastControl), bytes);
            const __m128i special =
                _mm_or_si128(stop, _mm_or_si128(_mm_cmpeq_epi8(bytes, quote), _mm_cmpeq_epi8(bytes, backslash)));
            const int mask = _mm_movemask_epi8(special);
            if (mask != 0) {
                return from + __builtin_ctz(unsigned(mask));
            }
            from += 16;
        }
#endif
        while (from < to && *from != '"' && *from != '\\' && static_cast<unsigned char>(*from) >= 0x20
               && (!asciiOnly || static_cast<unsigned char>(*from) < 0x80)) {
            ++from;
        }
        return from;
    }

    static bool isContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

    // Whether the bytes are well-formed UTF-8 (no overlong forms, surrogates or values beyond
    // U+10FFFF).
    static bool isWellFormed(const unsigned char *from, const unsigned char *to)
    {
        while (from < to) {
            const unsigned char b = *from;
            std::ptrdiff_t length;
            unsigned char low = 0x80; // the range of the second byte
            unsigned char high = 0xBF;
            if (b < 0x80) {
                length = 1;
            } else if (b >= 0xC2 && b <= 0xDF) {
                length = 2;
            } else if (b >= 0xE0 && b <= 0xEF) {
                length = 3;
                if (b == 0xE0) {
                    low = 0xA0;
                } else if (b == 0xED) {
                    high = 0x9F;
                }
            } else if (b >= 0xF0 && b <= 0xF4) {
                length = 4;
                if (b == 0xF0) {
                    low = 0x90;
                } else if (b == 0xF4) {
                    high = 0x8F;
                }
            } else {
                return false;
            }
            if (to - from < length) {
                return false;
            }
            if (length > 1 && (from[1] < low || from[1] > high)) {
                return false;
            }
            for (std::ptrdiff_t i = 2; i < length; ++i) {
                if (!isContinuation(from[i])) {
                    return false;
                }
            }
            from += length;
        }
        return true;
    }

    // The escape after a backslash (`p` is past the backslash): the character it stands for.
    bool readEscape(char32_t &code)
    {
        if (p == end) {
            return false;
        }
        switch (*p++) {
        case '"': code = '"'; return true;
        case '\\': code = '\\'; return true;
        case '/': code = '/'; return true;
        case 'b': code = '\b'; return true;
        case 'f': code = '\f'; return true;
        case 'n': code = '\n'; return true;
        case 'r': code = '\r'; return true;
        case 't': code = '\t'; return true;
        case 'u':
            if (!hex4(code)) {
                return false;
            }
            if (isHighSurrogate(code)) {
                char32_t low;
                if (end - p < 2 || p[0] != '\\' || p[1] != 'u') {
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
            return true;
        default:
            return false;
        }
    }

    // A string from its opening quote, as UTF-8 in the document's memory.
    bool readText(std::string_view &out)
    {
        ++p;
        // Most strings are one run of plain ASCII: copied from where they lie.
        const char *start = p;
        p = runEnd<true>(p, end);
        if (p != end && *p == '"') {
            const std::size_t size = std::size_t(p - start);
            if (!fits(size)) {
                return false;
            }
            ++p;
            out = std::string_view(arena.copy(start, size), size);
            return true;
        }
        unescaped.assign(start, std::size_t(p - start));
        if (!readStringRest(unescaped) || !fits(unescaped.size())) {
            return false;
        }
        out = std::string_view(arena.copy(unescaped.data(), unescaped.size()), unescaped.size());
        return true;
    }

    // The rest of a string from `p` (inside it), appended to `out` as UTF-8.
    bool readStringRest(std::string &out)
    {
        while (true) {
            // A run of plain ASCII is copied in one go.
            const char *run = p;
            p = runEnd<true>(p, end);
            out.append(run, std::size_t(p - run));
            if (p == end) {
                return false;
            }
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c >= 0x80) {
                // A run of bytes from 0x80 on: kept when it is UTF-8; otherwise each fault
                // becomes a replacement character exactly as decoding the page as text would
                // make it (the run ends at an ASCII byte, where every decoder starts afresh).
                const char *from = p;
                while (p < end && static_cast<unsigned char>(*p) >= 0x80) {
                    ++p;
                }
                const auto *first = reinterpret_cast<const unsigned char *>(from);
                if (isWellFormed(first, first + (p - from))) {
                    out.append(from, std::size_t(p - from));
                } else {
                    QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless |
                                                                     QStringConverter::Flag::ConvertInitialBom);
                    const QString text = decoder.decode(QByteArrayView(from, qsizetype(p - from)));
                    out += text.toStdString();
                }
                continue;
            }
            ++p;
            if (c == '"') {
                return true;
            }
            if (c < 0x20) {
                return false; // control characters must be escaped
            }
            char32_t code;
            if (!readEscape(code)) {
                return false;
            }
            appendUtf8(out, code);
        }
    }

    // A string from its opening quote, checked as readText checks it, nothing kept.
    bool skipString()
    {
        ++p;
        while (true) {
            p = runEnd<false>(p, end);
            if (p == end) {
                return false;
            }
            const char c = *p++;
            if (c == '"') {
                return true;
            }
            if (c != '\\') {
                return false; // a control character
            }
            char32_t code;
            if (!readEscape(code)) {
                return false;
            }
        }
    }

    // A value from its first byte, checked as read() checks it (the nesting limit counted from
    // the containers open around it), nothing built.
    bool skipValue()
    {
        bool *open = skippedOpen.data(); // whether each container open here is a map
        std::size_t depth = 0;
        while (true) {
            // A value starts here.
            skipSpace();
            if (p == end) {
                return false;
            }
            const char c = *p;
            if (c == '[' || c == '{') {
                if (frames.size() + depth >= std::size_t(kJsonNestingLimit)) {
                    return false;
                }
                ++p;
                skipSpace();
                const bool isMap = c == '{';
                if (p == end || *p != (isMap ? '}' : ']')) {
                    open[depth++] = isMap;
                    if (isMap && !skipKey()) {
                        return false;
                    }
                    continue;
                }
                ++p;
            } else if (c == '"') {
                if (!skipString()) {
                    return false;
                }
            } else if (c == 't' || c == 'f' || c == 'n') {
                if (!literal(c == 't' ? "true" : c == 'f' ? "false" : "null")) {
                    return false;
                }
            } else if (!skipNumber()) {
                return false;
            }

            // The value is complete: close every container it ends.
            while (true) {
                if (depth == 0) {
                    return true;
                }
                skipSpace();
                if (p == end) {
                    return false;
                }
                const bool isMap = open[depth - 1];
                if (*p == ',') {
                    ++p;
                    if (isMap && !skipKey()) {
                        return false;
                    }
                    break;
                }
                if (*p != (isMap ? '}' : ']')) {
                    return false;
                }
                ++p;
                --depth;
            }
        }
    }

    // A map key and the colon after it, nothing kept.
    bool skipKey()
    {
        skipSpace();
        if (p == end || *p != '"' || !skipString()) {
            return false;
        }
        skipSpace();
        if (p == end || *p != ':') {
            return false;
        }
        ++p;
        return true;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // A number by the JSON grammar from `p`, moved past it: whether it has a fraction or an
    // exponent, and whether an exponent.
    bool scanNumber(bool &integer, bool &exponent)
    {
        integer = true;
        exponent = false;
        if (*p == '-') {
            ++p;
        }
        if (p == end || !isDigit(*p)) {
            return false;
        }
        if (*p == '0') {
            ++p;
        } else {
            while (p < end && isDigit(*p)) {
                ++p;
            }
        }
        if (p < end && *p == '.') {
            integer = false;
            ++p;
            if (p == end || !isDigit(*p)) {
                return false;
            }
            while (p < end && isDigit(*p)) {
                ++p;
            }
        }
        if (p < end && (*p == 'e' || *p == 'E')) {
            integer = false;
            exponent = true;
            ++p;
            if (p < end && (*p == '+' || *p == '-')) {
                ++p;
            }
            if (p == end || !isDigit(*p)) {
                return false;
            }
            while (p < end && isDigit(*p)) {
                ++p;
            }
        }
        return true;
    }

    // A number checked as readNumber checks it, nothing kept.
    bool skipNumber()
    {
        const char *start = p;
        bool integer;
        bool exponent;
        if (!scanNumber(integer, exponent)) {
            return false;
        }
        if (!exponent && p - start <= 300) {
            return true; // under 1e300 and written without an exponent: always in range
        }
        p = start;
        if (!readNumber()) {
            return false;
        }
        values.pop_back();
        return true;
    }

    // A number by the JSON grammar: an integer becomes unsigned (not negative) or signed when it
    // fits in 64 bits, anything else a real.
    bool readNumber()
    {
        const char *start = p;
        const bool negative = *p == '-';
        bool integer;
        bool exponent;
        if (!scanNumber(integer, exponent)) {
            return false;
        }

        // Up to 18 digits always fit in 64 bits: read straight from the text.
        const char *digits = negative ? start + 1 : start;
        if (integer && p - digits <= 18) {
            std::uint64_t n = 0;
            for (const char *d = digits; d != p; ++d) {
                n = n * 10 + std::uint64_t(*d - '0');
            }
            if (negative) {
                values.emplace_back(-std::int64_t(n));
            } else {
                values.emplace_back(std::uint64_t(n));
            }
            return true;
        }

        const char *first = start;
        const char *last = p;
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
            token.assign(first, last);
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

    const char *p;
    const char *end;
    std::vector<Frame> &frames;
    std::vector<Value> &values;
    std::vector<std::string_view> &keys;
    std::string &token;
    std::string &unescaped;
    std::array<bool, std::size_t(kJsonNestingLimit)> &skippedOpen;
    Document::Arena &arena;
    const Selection *selection;
    std::unordered_map<std::string_view, std::size_t> places; // of the keys of a large map
    static constexpr std::size_t kSmallMap = 16;
};

} // namespace

Decoder::Decoder() : scratch(std::make_unique<Scratch>()) {}
Decoder::~Decoder() = default;

std::optional<Document> Decoder::readDocument(std::string_view utf8, const Selection *selection)
{
    scratch->clear();
    Document document;
    std::optional<Value> root = Reader(utf8, *scratch, *document.arena, selection).read();
    scratch->clearAfterRead(); // what a refused text left open
    if (!root) {
        return std::nullopt;
    }
    document.rootValue = *root;
    return document;
}

std::optional<Json> Decoder::read(std::string_view utf8)
{
    const std::optional<Document> document = readDocument(utf8);
    return document ? std::optional<Json>(document->toJson()) : std::nullopt;
}

std::optional<Json> Decoder::read(std::string_view utf8, const Selection &selection)
{
    const std::optional<Document> document = readDocument(utf8, &selection);
    return document ? std::optional<Json>(document->toJson()) : std::nullopt;
}

Document::Document() : arena(std::make_unique<Arena>()) {}
Document::~Document() = default;
Document::Document(Document &&other) noexcept = default;
Document &Document::operator=(Document &&other) noexcept = default;

Value Value::ofText(const char *text, std::uint32_t size)
{
    Value value(Kind::Text, size);
    value.s = text;
    return value;
}

Value Value::ofList(const Value *items, std::uint32_t size)
{
    Value value(Kind::List, size);
    value.a = items;
    return value;
}

Value Value::ofMap(const Member *members, std::uint32_t size)
{
    Value value(Kind::Map, size);
    value.m = members;
    return value;
}

double Value::number() const
{
    switch (k) {
    case Kind::Signed: return double(i);
    case Kind::Unsigned: return double(u);
    case Kind::Real: return d;
    default: return 0;
    }
}

const Value *Value::find(std::string_view key) const
{
    if (k != Kind::Map) {
        return nullptr;
    }
    for (const Member &member : map()) {
        if (member.key == key) {
            return &member.value;
        }
    }
    return nullptr;
}

// Recursion is bounded: a document is never nested deeper than kJsonNestingLimit.
Json Value::toJson() const
{
    switch (k) {
    case Kind::Null: return Json(nullptr);
    case Kind::Boolean: return Json(b);
    case Kind::Signed: return Json(i);
    case Kind::Unsigned: return Json(u);
    case Kind::Real: return Json(d);
    case Kind::Text: return Json(std::string(text()));
    case Kind::List: {
        Json::array_t items;
        items.reserve(n);
        for (const Value &item : list()) {
            items.push_back(item.toJson());
        }
        return Json(std::move(items));
    }
    case Kind::Map: {
        Json::object_t members;
        members.reserve(n);
        for (const Member &member : map()) {
            members.emplace_back(std::string(member.key), member.value.toJson());
        }
        return Json(std::move(members));
    }
    }
    return Json(nullptr);
}

Decoder &Decoder::ofThisThread()
{
    thread_local Decoder decoder;
    return decoder;
}

Selection::Selection(std::initializer_list<std::initializer_list<int>> paths)
    : Selection(std::vector<std::vector<int>>(paths.begin(), paths.end()))
{
}

Selection::Selection(const std::vector<std::vector<int>> &paths)
{
    nodes.emplace_back(); // the root
    for (const auto &path : paths) {
        int node = 0;
        for (const int step : path) {
            node = add(node, step);
        }
        nodes[std::size_t(node)].whole = true;
    }
    spreadEvery(0);
}

int Selection::add(int node, int step)
{
    for (const auto &[known, next] : nodes[std::size_t(node)].children) {
        if (known == step) {
            return next;
        }
    }
    nodes.emplace_back();
    const int added = int(nodes.size()) - 1;
    nodes[std::size_t(node)].children.emplace_back(step, added);
    return added;
}

// What every child takes also goes to each child that a path names.
void Selection::spreadEvery(int node)
{
    const auto children = nodes[std::size_t(node)].children;
    for (const auto &[step, every] : children) {
        if (step != kEvery) {
            continue;
        }
        for (const auto &[other, named] : children) {
            if (other != kEvery) {
                merge(named, every);
            }
        }
    }
    for (std::size_t i = 0; i < nodes[std::size_t(node)].children.size(); ++i) {
        spreadEvery(nodes[std::size_t(node)].children[i].second);
    }
}

void Selection::merge(int into, int from)
{
    if (nodes[std::size_t(from)].whole) {
        nodes[std::size_t(into)].whole = true;
    }
    for (std::size_t i = 0; i < nodes[std::size_t(from)].children.size(); ++i) {
        const auto [step, next] = nodes[std::size_t(from)].children[i];
        merge(add(into, step), next);
    }
}

int Selection::child(int node, std::size_t index) const
{
    if (node < 0) {
        return node;
    }
    int chosen = kNone;
    for (const auto &[step, next] : nodes[std::size_t(node)].children) {
        if (step == kEvery) {
            chosen = next;
        } else if (std::size_t(step) == index) {
            chosen = next; // what every child takes is part of it
            break;
        }
    }
    if (chosen == kNone) {
        return kNone;
    }
    return nodes[std::size_t(chosen)].whole ? kWhole : chosen;
}

int Selection::root() const
{
    return nodes.front().whole ? kWhole : 0;
}

std::optional<Json> Decoder::read(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    return read(std::string_view(utf8.constData(), std::size_t(utf8.size())));
}

std::optional<Json> read(std::string_view utf8)
{
    return Decoder().read(utf8);
}

std::optional<Json> read(QStringView text)
{
    return Decoder().read(text);
}

} // namespace play_json
