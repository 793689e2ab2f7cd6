// The block scan works on plain substring searches and one pass of the key search, so its cost
// grows with the page's length only: no pattern can backtrack across the page, and no search
// starts over on text an earlier one has already passed.

#include "services/stores/play_store/play_page_blocks.h"

#include "services/stores/play_store/play_json_reader.h"

#include <cstring>
#include <string>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

constexpr std::string_view kBlockStart = ">AF_initDataCallback";
constexpr std::string_view kScriptEnd = "</script";
constexpr std::string_view kKeyStart = "ds:";
constexpr std::string_view kDataStart = "data:";
constexpr std::string_view kDataEnd = ", sideChannel: {}});</";

constexpr std::size_t kNone = std::string_view::npos;

// The first place of `needle` (two bytes or more) in `text` at or after `from`. Sixteen places are
// tried at a time where SSE2 is at hand: only those where the needle's first and last bytes both
// match are compared in full.
std::size_t findIn(std::string_view text, std::string_view needle, std::size_t from)
{
    const std::size_t n = needle.size();
    if (from > text.size() || text.size() - from < n) {
        return kNone;
    }
    const std::size_t last = text.size() - n; // the last place the needle can start
    std::size_t at = from;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(needle.front());
    const __m128i lastByte = _mm_set1_epi8(needle.back());
    while (last - at >= 16) {
        const __m128i starts = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + at));
        const __m128i ends = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text.data() + at + n - 1));
        const __m128i both = _mm_and_si128(_mm_cmpeq_epi8(starts, first), _mm_cmpeq_epi8(ends, lastByte));
        unsigned mask = unsigned(_mm_movemask_epi8(both));
        while (mask != 0) {
            const std::size_t candidate = at + std::size_t(__builtin_ctz(mask));
            if (std::memcmp(text.data() + candidate + 1, needle.data() + 1, n - 2) == 0) {
                return candidate;
            }
            mask &= mask - 1;
        }
        at += 16;
    }
#endif
    for (; at <= last; ++at) {
        if (text[at] == needle.front() && std::memcmp(text.data() + at + 1, needle.data() + 1, n - 1) == 0) {
            return at;
        }
    }
    return kNone;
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

std::optional<Json> PlayPageBlocks::decode(const QString &key, play_json::Decoder &decoder,
                                           const play_json::Selection *selection) const
{
    for (auto it = blocks.crbegin(); it != blocks.crend(); ++it) {
        if (keyText(it->key) != key) {
            continue;
        }
        if (const auto data = blockData(it->chunk)) {
            if (auto decoded = selection == nullptr ? decoder.read(*data) : decoder.read(*data, *selection)) {
                return decoded;
            }
        }
    }
    return std::nullopt;
}

Json PlayPageBlocks::decodeAll(play_json::Decoder &decoder) const
{
    // The map's entries are (const key, value) pairs, so growing it would copy every value
    // decoded so far rather than move it: room for every block is made first. A key's place is
    // looked up in a hash (the map itself searches its entries one by one).
    Json map = Json::object();
    auto &entries = map.get_ref<Json::object_t &>();
    entries.reserve(blocks.size());
    std::unordered_map<std::string, std::size_t> places;
    for (const Block &block : blocks) {
        const auto data = blockData(block.chunk);
        if (!data) {
            continue;
        }
        auto decoded = decoder.read(*data);
        if (!decoded) {
            continue;
        }
        std::string key = keyText(block.key).toStdString();
        const auto [place, isNew] = places.try_emplace(key, entries.size());
        if (isNew) {
            entries.emplace_back(std::move(key), std::move(*decoded));
        } else {
            (entries.begin() + std::ptrdiff_t(place->second))->second = std::move(*decoded);
        }
    }
    return map;
}
