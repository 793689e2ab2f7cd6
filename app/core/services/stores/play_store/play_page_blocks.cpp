// The block scan works on plain substring searches and one pass of the key search, so its cost
// grows with the page's length only: no pattern can backtrack across the page, and no search
// starts over on text an earlier one has already passed.

#include "services/stores/play_store/play_page_blocks.h"

#include <cstring>
#include <string>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TALLYFOX_SCAN_AVX2 1
#endif

namespace {

constexpr std::string_view kBlockStart = ">AF_initDataCallback";
constexpr std::string_view kScriptEnd = "</script";
constexpr std::string_view kKeyStart = "ds:";
constexpr std::string_view kDataStart = "data:";
constexpr std::string_view kDataEnd = ", sideChannel: {}});</";

constexpr std::size_t kNone = std::string_view::npos;

// The first place of `needle` (two bytes or more) in `text` at or after `from`, byte by byte.
std::size_t findBytewise(std::string_view text, std::string_view needle, std::size_t from)
{
    const std::size_t n = needle.size();
    if (from > text.size() || text.size() - from < n) {
        return kNone;
    }
    for (std::size_t at = from; at <= text.size() - n; ++at) {
        if (text[at] == needle.front() && std::memcmp(text.data() + at + 1, needle.data() + 1, n - 1) == 0) {
            return at;
        }
    }
    return kNone;
}

// Of the places in `mask` (bit i: the place `at + i`), the first where the whole needle stands; its
// first, second and last bytes are known to match there.
std::size_t firstFull(const char *data, std::string_view needle, std::size_t at, unsigned mask)
{
    while (mask != 0) {
        const std::size_t candidate = at + std::size_t(__builtin_ctz(mask));
        if (std::memcmp(data + candidate + 1, needle.data() + 1, needle.size() - 2) == 0) {
            return candidate;
        }
        mask &= mask - 1;
    }
    return kNone;
}

#if defined(__SSE2__)
// The same, sixteen places at a time: only places where the needle's first, second and last bytes
// all match are compared in full. Four rows of sixteen are tested with one branch.
std::size_t findSse2(std::string_view text, std::string_view needle, std::size_t from)
{
    const std::size_t n = needle.size();
    if (from > text.size() || text.size() - from < n) {
        return kNone;
    }
    const std::size_t last = text.size() - n; // the last place the needle can start
    const char *data = text.data();
    const __m128i first = _mm_set1_epi8(needle[0]);
    const __m128i second = _mm_set1_epi8(needle[1]);
    const __m128i lastByte = _mm_set1_epi8(needle.back());
    const auto matches = [&](std::size_t at) {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at));
        const __m128i seconds = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at + 1));
        const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + at + n - 1));
        return _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(seconds, second)),
                             _mm_cmpeq_epi8(ends, lastByte));
    };
    std::size_t at = from;
    while (last - at >= 64) {
        const __m128i a = matches(at);
        const __m128i b = matches(at + 16);
        const __m128i c = matches(at + 32);
        const __m128i d = matches(at + 48);
        if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) {
            for (const auto &[row, offset] : {std::pair{a, 0}, std::pair{b, 16}, std::pair{c, 32}, std::pair{d, 48}}) {
                const std::size_t found = firstFull(data, needle, at + std::size_t(offset), unsigned(_mm_movemask_epi8(row)));
                if (found != kNone) {
                    return found;
                }
            }
        }
        at += 64;
    }
    while (last - at >= 16) {
        const std::size_t found = firstFull(data, needle, at, unsigned(_mm_movemask_epi8(matches(at))));
        if (found != kNone) {
            return found;
        }
        at += 16;
    }
    return findBytewise(text, needle, at);
}
#endif

#if defined(TALLYFOX_SCAN_AVX2)
// The same, thirty-two places at a time, for processors with AVX2 (chosen when the program runs).
__attribute__((target("avx2"))) std::size_t findAvx2(std::string_view text, std::string_view needle, std::size_t from)
{
    const std::size_t n = needle.size();
    if (from > text.size() || text.size() - from < n) {
        return kNone;
    }
    const std::size_t last = text.size() - n;
    const char *data = text.data();
    const __m256i first = _mm256_set1_epi8(needle[0]);
    const __m256i second = _mm256_set1_epi8(needle[1]);
    const __m256i lastByte = _mm256_set1_epi8(needle.back());
    std::size_t at = from;
    while (last - at >= 64) {
        const __m256i a = _mm256_and_si256(
            _mm256_and_si256(
                _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + at)), first),
                _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + at + 1)), second)),
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + at + n - 1)), lastByte));
        const __m256i b = _mm256_and_si256(
            _mm256_and_si256(
                _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + at + 32)), first),
                _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + at + 33)), second)),
            _mm256_cmpeq_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(data + at + 31 + n)), lastByte));
        if (!_mm256_testz_si256(_mm256_or_si256(a, b), _mm256_or_si256(a, b))) {
            std::size_t found = firstFull(data, needle, at, unsigned(_mm256_movemask_epi8(a)));
            if (found == kNone) {
                found = firstFull(data, needle, at + 32, unsigned(_mm256_movemask_epi8(b)));
            }
            if (found != kNone) {
                return found;
            }
        }
        at += 64;
    }
    return findSse2(text, needle, at);
}
#endif

using FindFunction = std::size_t (*)(std::string_view, std::string_view, std::size_t);

FindFunction chooseFind()
{
#if defined(TALLYFOX_SCAN_AVX2)
    if (__builtin_cpu_supports("avx2")) {
        return findAvx2;
    }
#endif
#if defined(__SSE2__)
    return findSse2;
#else
    return findBytewise;
#endif
}

// The first place of `needle` (two bytes or more) in `text` at or after `from`, by the widest
// search the processor runs.
std::size_t findIn(std::string_view text, std::string_view needle, std::size_t from)
{
    static const FindFunction find = chooseFind();
    return find(text, needle, from);
}

// The length of the line terminator at `i` (line feed, carriage return, U+2028 or U+2029), or 0.
std::size_t lineTerminatorAt(std::string_view text, std::size_t i)
{
    const char c = text[i];
    if (c == '\n' || c == '\r') {
        return 1;
    }
    if (c == '\xE2' && i + 2 < text.size() && text[i + 1] == '\x80' && (text[i + 2] == '\xA8' || text[i + 2] == '\xA9')) {
        return 3;
    }
    return 0;
}

// The block key: the text from the first "ds:" that is followed by a quote on the same line, up
// to that quote.
std::optional<std::string_view> blockKey(std::string_view chunk)
{
    std::size_t from = 0;
    while (true) {
        const std::size_t start = findIn(chunk, kKeyStart, from);
        if (start == kNone) {
            return std::nullopt;
        }
        std::size_t i = start + kKeyStart.size();
        std::size_t terminator = 0;
        while (i < chunk.size()) {
            if (chunk[i] == '\'') {
                return chunk.substr(start, i - start);
            }
            terminator = lineTerminatorAt(chunk, i);
            if (terminator != 0) {
                break;
            }
            ++i;
        }
        if (i == chunk.size()) {
            return std::nullopt; // no quote after this "ds:", so none after a later one either
        }
        // Every "ds:" before this line's end runs into it as well: the search goes on after it.
        from = i + terminator;
    }
}

// The data text: from the first "data:" to the first ", sideChannel: {}});</" after it.
std::optional<std::string_view> blockData(std::string_view chunk)
{
    const std::size_t start = findIn(chunk, kDataStart, 0);
    if (start == kNone) {
        return std::nullopt;
    }
    const std::size_t begin = start + kDataStart.size();
    const std::size_t end = findIn(chunk, kDataEnd, begin);
    if (end == kNone) {
        return std::nullopt;
    }
    return chunk.substr(begin, end - begin);
}

// The key as text, as it reads once the page is decoded.
QString keyText(std::string_view key)
{
    return QString::fromUtf8(key.data(), qsizetype(key.size()));
}

} // namespace

PlayPageBlocks::PlayPageBlocks(std::string_view page)
{
    std::size_t from = 0;
    while (true) {
        const std::size_t start = findIn(page, kBlockStart, from);
        if (start == kNone) {
            break;
        }
        const std::size_t end = findIn(page, kScriptEnd, start + kBlockStart.size());
        if (end == kNone) {
            break;
        }
        const std::size_t chunkEnd = end + kScriptEnd.size();
        const std::string_view chunk = page.substr(start, chunkEnd - start);
        from = chunkEnd;
        if (const auto key = blockKey(chunk)) {
            blocks.push_back({*key, chunk});
        }
    }
}

std::optional<play_json::Document> PlayPageBlocks::decode(const QString &key, play_json::Decoder &decoder,
                                                          const play_json::Selection *selection) const
{
    for (auto it = blocks.crbegin(); it != blocks.crend(); ++it) {
        if (keyText(it->key) != key) {
            continue;
        }
        if (const auto data = blockData(it->chunk)) {
            if (auto decoded = decoder.readDocument(*data, selection)) {
                return decoded;
            }
        }
    }
    return std::nullopt;
}

std::vector<PlayPageBlocks::Data> PlayPageBlocks::decodeEvery(play_json::Decoder &decoder) const
{
    std::vector<Data> every;
    every.reserve(blocks.size());
    std::unordered_map<std::string, std::size_t> places; // of each key in `every`
    for (const Block &block : blocks) {
        const auto data = blockData(block.chunk);
        if (!data) {
            continue;
        }
        auto decoded = decoder.readDocument(*data);
        if (!decoded) {
            continue;
        }
        std::string key = keyText(block.key).toStdString();
        const auto [place, isNew] = places.try_emplace(key, every.size());
        if (isNew) {
            every.push_back({std::move(key), std::move(*decoded)});
        } else {
            every[place->second].data = std::move(*decoded);
        }
    }
    return every;
}

Json PlayPageBlocks::decodeAll(play_json::Decoder &decoder) const
{
    Json map = Json::object();
    auto &entries = map.get_ref<Json::object_t &>();
    const std::vector<Data> every = decodeEvery(decoder);
    entries.reserve(every.size());
    for (const Data &block : every) {
        entries.emplace_back(block.key, block.data.toJson());
    }
    return map;
}
