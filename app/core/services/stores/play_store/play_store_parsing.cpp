// Reading Google Play's answers: the data blocks of its pages (found by PlayPageBlocks), the
// index-path walker, search pages, batch answers, suggestions and the detail page.

#include "services/stores/play_store/play_store_service.h"

#include "services/stores/play_store/play_json_reader.h"
#include "services/stores/play_store/play_page_blocks.h"
#include "utils/character_references.h"
#include "utils/outside_json.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

namespace {

using play_json::Value;

// The readers below read either a Json value or a decoded document's Value through these.

const Json *nonNull(const Json *value)
{
    // A JSON null is treated as an absent value, so code that goes through this needs only one
    // pointer test.
    return (value == nullptr || value->is_null()) ? nullptr : value;
}

const Value *nonNull(const Value *value)
{
    return (value == nullptr || value->isNull()) ? nullptr : value;
}

bool isList(const Json *value) { return value != nullptr && value->is_array(); }
bool isList(const Value *value) { return value != nullptr && value->isList(); }

bool isNonEmptyList(const Json *value) { return isList(value) && !value->empty(); }
bool isNonEmptyList(const Value *value) { return isList(value) && !value->list().empty(); }

// The elements of a list.
const Json &elements(const Json &list) { return list; }
std::span<const Value> elements(const Value &list) { return list.list(); }

// The value of a map's key; none when the value is not a map or has no such key.
const Json *member(const Json &map, std::string_view key)
{
    if (!map.is_object()) {
        return nullptr;
    }
    const auto it = map.find(std::string(key));
    return it == map.end() ? nullptr : &*it;
}

const Value *member(const Value &map, std::string_view key) { return map.find(key); }

bool isMap(const Json &value) { return value.is_object(); }
bool isMap(const Value &value) { return value.isMap(); }

// Strict reading: a number or boolean gives none. It serves where only real text is acceptable,
// such as page tokens and the app title; textOf is the lenient counterpart.
std::optional<QString> stringAt(const Json *value)
{
    if (value != nullptr && value->is_string()) {
        return QString::fromStdString(value->get_ref<const std::string &>());
    }
    return std::nullopt;
}

std::optional<QString> stringAt(const Value *value)
{
    if (value != nullptr && value->isText()) {
        const std::string_view text = value->text();
        // The length is passed along because a string_view need not end in a zero byte.
        return QString::fromUtf8(text.data(), qsizetype(text.size()));
    }
    return std::nullopt;
}

// A whole number as its digits, true/false; none for anything else.
std::optional<QString> scalarText(const Json &value)
{
    if (value.is_number_integer()) {
        // Unsigned values are read as such, since one above the signed 64-bit maximum would come
        // out negative through `long long`. Fractions are not handled here and reach textOf's JSON
        // fallback.
        return value.is_number_unsigned() ? QString::number(value.get<unsigned long long>())
                                          : QString::number(value.get<long long>());
    }
    if (value.is_boolean()) {
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    }
    return std::nullopt;
}

std::optional<QString> scalarText(const Value &value)
{
    switch (value.kind()) {
    case Value::Kind::Unsigned: return QString::number(value.unsignedNumber());
    case Value::Kind::Signed: return QString::number(value.signedNumber());
    case Value::Kind::Boolean: return value.boolean() ? QStringLiteral("true") : QStringLiteral("false");
    default: return std::nullopt;
    }
}

std::string jsonText(const Json &value) { return value.dump(); }
std::string jsonText(const Value &value) { return value.toJson().dump(); }

// Text that looks like a number is not converted; it gives none.
std::optional<double> numberOf(const Json &value)
{
    return value.is_number() ? std::optional<double>(value.get<double>()) : std::nullopt;
}

std::optional<double> numberOf(const Value &value)
{
    return value.isNumber() ? std::optional<double>(value.number()) : std::nullopt;
}

// PlayStoreService::path, textAt and numberAt for either kind of value.
template <typename V>
const V *walk(const V *value, std::span<const PlayPathStep> steps)
{
    const V *current = nonNull(value);
    for (const PlayPathStep &step : steps) {
        if (current == nullptr) {
            return nullptr;
        }
        if (step.isKey) {
            current = nonNull(member(*current, step.key));
            continue;
        }
        // This test must come before the list test, which would end the walk on a map.
        if (isMap(*current)) {
            // Some blocks keep a few children in a map keyed by their index's text (the top
            // result card's {"12": [...]}): read the entry of that text.
            current = nonNull(member(*current, std::to_string(step.index)));
            continue;
        }
        if (!isList(current)) {
            return nullptr;
        }
        const auto &list = elements(*current);
        const auto length = static_cast<long long>(list.size());
        long long index = step.index;
        // Negative indexes count from the end: -1 in a list of 4 becomes 3. One that is still
        // negative, such as -5, fails the range check below.
        if (index < 0) {
            index += length;
        }
        if (index < 0 || index >= length) {
            return nullptr;
        }
        current = nonNull(&list[static_cast<std::size_t>(index)]);
    }
    return current;
}

template <typename V>
QString textOf(const V *value)
{
    // Lenient reading for display fields. Absent and null give an empty string, text is taken as
    // it is, and whole numbers and booleans are written out.
    value = nonNull(value);
    if (value == nullptr) {
        return {};
    }
    if (auto text = stringAt(value)) {
        return *std::move(text);
    }
    if (auto text = scalarText(*value)) {
        return *std::move(text);
    }
    // Fractions, lists and maps become their JSON text, so a path that ends on a container gives a
    // non-empty string.
    return QString::fromStdString(jsonText(*value));
}

QString textAt(const Json *value) { return textOf(value); }
QString textAt(const Value *value) { return textOf(value); }

template <typename V>
std::optional<double> numberAt(const V *value)
{
    return value != nullptr ? numberOf(*value) : std::nullopt;
}

template <typename V>
const V *at(const V *value, std::initializer_list<PlayPathStep> steps)
{
    // The step list lives only until the calling expression ends, which is long enough because
    // walk keeps nothing of it. The returned pointer refers to `value`'s document.
    return walk(value, std::span<const PlayPathStep>(steps.begin(), steps.size()));
}

// The first search page from a search page's "ds:4" block (none: the block holds null).
template <typename V>
PlaySearchPage readSearchFirstPage(const V *block)
{
    // An empty page without a token is a valid result here, meaning no hits; callers check
    // beforehand that the block exists.
    PlaySearchPage page;
    const V *sections = at(block, {0, 1});
    if (!isNonEmptyList(sections)) {
        return page;
    }

    const V *hits = nullptr;
    // The first section with a non-empty hit list wins. The token is taken from that same section,
    // so that the next page continues the list being read.
    for (const V &section : elements(*sections)) {
        const V *list = at(&section, {22, 0});
        if (isNonEmptyList(list)) {
            hits = list;
            // Read strictly, so anything but a string means there is no further page.
            page.token = stringAt(at(&section, {22, 1, 3, 1}));
            break;
        }
    }
    if (hits != nullptr) {
        for (const V &hit : elements(*hits)) {
            PlaySearchResult result;
            result.appId = textAt(at(&hit, {0, 0, 0}));
            if (result.appId.isEmpty()) {
                continue;
            }
            result.title = textAt(at(&hit, {0, 3}));
            result.developer = textAt(at(&hit, {0, 14}));
            result.iconUrl = textAt(at(&hit, {0, 1, 3, 2}));
            page.results.append(std::move(result));
        }
    }

    // The featured app is looked up in the first section, whichever section supplied the hits.
    if (const V *featured = at(block, {0, 1, 0, 23})) {
        PlaySearchResult result;
        result.appId = textAt(at(featured, {16, 3, 12, 0, 0}));
        // An app that is already among the hits keeps its place there. Otherwise the featured app
        // goes to the front, which makes the list one longer.
        const bool known = std::any_of(page.results.cbegin(), page.results.cend(),
                                       [&](const PlaySearchResult &r) { return r.appId == result.appId; });
        if (!result.appId.isEmpty() && !known) {
            result.title = textAt(at(featured, {16, 2, 0, 0}));
            result.developer = textAt(at(featured, {16, 2, 68, 0}));
            result.iconUrl = textAt(at(featured, {16, 2, 95, 0, 3, 2}));
            page.results.prepend(std::move(result));
        }
    }
    return page;
}

// Replaces every "<br", optional white space, optional "/", ">" (any letter case) with a line feed.
// Text is copied only where a break is replaced.
QString replaceBreaks(const QString &text)
{
    // For "a<BR />b", `lt` is 1 and `p` ends on the ">" at 6. "a" and a line feed are written,
    // `copied` becomes 7, and the final step adds "b".
    QString out;
    qsizetype copied = 0;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype lt = text.indexOf(u'<', i);
        if (lt < 0) {
            break;
        }
        // After a "<" that starts no break, the search resumes right behind it, so the break in
        // "<<br>" is still found.
        i = lt + 1;
        qsizetype p = lt + 1;
        if (!(p + 1 < n && text[p].toLower() == u'b' && text[p + 1].toLower() == u'r')) {
            continue;
        }
        p += 2;
        while (p < n && text[p].isSpace()) {
            ++p;
        }
        if (p < n && text[p] == u'/') {
            ++p;
        }
        if (p >= n || text[p] != u'>') {
            continue;
        }
        if (out.isEmpty()) {
            out.reserve(text.size());
        }
        out += QStringView(text).sliced(copied, lt - copied);
        out += u'\n';
        copied = p + 1;
        i = p + 1;
    }
    // The shortest break takes four characters and sets `copied` to at least 4, so 0 means that
    // nothing was replaced.
    if (copied == 0) {
        return text;
    }
    out += QStringView(text).sliced(copied);
    return out;
}

// Removes every "<", one or more characters other than ">", ">".
QString removeTags(const QString &text)
{
    // "x<b>y</b> 1<2" becomes "xy 1<2": both tags are dropped, and the last "<" stays because no
    // ">" follows it.
    QString out;
    out.reserve(text.size());
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        const qsizetype lt = text.indexOf(u'<', i);
        if (lt < 0) {
            break;
        }
        out += QStringView(text).sliced(i, lt - i);
        const qsizetype gt = text.indexOf(u'>', lt + 1);
        if (gt < 0) {
            // No ">" follows, so no later "<" is closed either: the rest is kept as text (looking
            // again from every later "<" would take time in the square of the length).
            i = lt;
            break;
        }
        if (gt > lt + 1) {
            i = gt + 1;
        } else {
            // "<>" is kept as text.
            out += u'<';
            i = lt + 1;
        }
    }
    // `i` can equal the length when the text ends in a tag; the slice is then empty.
    out += QStringView(text).sliced(i);
    return out;
}

} // namespace

Json PlayStoreService::parseScriptData(QByteArrayView page)
{
    return PlayPageBlocks(std::string_view(page.data(), std::size_t(page.size()))).decodeAll(play_json::Decoder::ofThisThread());
}

Json PlayStoreService::parseScriptData(QByteArrayView page, const QStringList &keys)
{
    // The same entries as the whole map has for these keys; only the blocks read for them are
    // decoded.
    const PlayPageBlocks blocks(std::string_view(page.data(), std::size_t(page.size())));
    Json map = Json::object();
    map.get_ref<Json::object_t &>().reserve(std::size_t(keys.size()));
    play_json::Decoder &decoder = play_json::Decoder::ofThisThread();
    for (const QString &key : keys) {
        // A key without a block is left out of the map, not stored as null, so callers can tell a
        // missing block from one that holds null.
        if (const auto decoded = blocks.decode(key, decoder)) {
            map[key.toStdString()] = decoded->toJson();
        }
    }
    return map;
}

Json PlayStoreService::parseScriptData(QStringView page)
{
    // The temporary UTF-8 copy lives until the end of this full expression, so the view stays
    // valid for the whole call.
    return parseScriptData(QByteArrayView(page.toUtf8()));
}

Json PlayStoreService::parseScriptData(QStringView page, const QStringList &keys)
{
    return parseScriptData(QByteArrayView(page.toUtf8()), keys);
}

const Json *PlayStoreService::path(const Json *value, std::span<const PlayPathStep> steps)
{
    return walk(value, steps);
}

QString PlayStoreService::textAt(const Json *value)
{
    return textOf(value);
}

std::optional<double> PlayStoreService::numberAt(const Json *value)
{
    return ::numberAt(value);
}

PlaySearchPage PlayStoreService::parseSearchFirstPage(const Json &blocks)
{
    // A missing "ds:4" is an unreadable page and throws, whereas a "ds:4" that holds null counts
    // as a search without hits.
    if (!blocks.is_object() || !blocks.contains("ds:4")) {
        throw PlayParseException(QStringLiteral("search page has no ds:4 block"));
    }
    return readSearchFirstPage(&*blocks.find("ds:4"));
}

PlaySearchPage PlayStoreService::parseSearchFirstPage(QByteArrayView page)
{
    // Every path readSearchFirstPage reads below "ds:4" (kept in step with it):
    // the hits and their fields are a small part of the block.
    using play_json::Selection;
    constexpr int every = Selection::kEvery;
    // Built once, on the first call, and shared by later ones. A new field in readSearchFirstPage
    // needs its path here too.
    static const Selection read{
        {0, 1, every, 22, 0, every, 0, 0, 0},
        {0, 1, every, 22, 0, every, 0, 3},
        {0, 1, every, 22, 0, every, 0, 14},
        {0, 1, every, 22, 0, every, 0, 1, 3, 2},
        {0, 1, every, 22, 1, 3, 1},
        {0, 1, 0, 23, 16, 3, 12, 0, 0},
        {0, 1, 0, 23, 16, 2, 0, 0},
        {0, 1, 0, 23, 16, 2, 68, 0},
        {0, 1, 0, 23, 16, 2, 95, 0, 3, 2},
    };
    const PlayPageBlocks blocks(std::string_view(page.data(), std::size_t(page.size())));
    const auto data = blocks.decode(QStringLiteral("ds:4"), play_json::Decoder::ofThisThread(), &read);
    if (!data) {
        throw PlayParseException(QStringLiteral("search page has no ds:4 block"));
    }
    // The page returned owns its strings, so `data` may go away when this function ends.
    return readSearchFirstPage(&data->root());
}

// Reads the unwrapped payload of a batch answer, whose hits are laid out differently from those on
// the first page. A missing hit list gives an empty page and no exception, which searchOn takes as
// the end of the results.
PlaySearchPage PlayStoreService::parseSearchNextPage(const Json &payload)
{
    PlaySearchPage page;
    const Json *items = path(payload, {0, 0, 0});
    if (items != nullptr && items->is_array()) {
        for (const Json &hit : *items) {
            PlaySearchResult result;
            result.appId = textAt(path(hit, {12, 0}));
            if (result.appId.isEmpty()) {
                continue;
            }
            result.title = textAt(path(hit, {2}));
            result.developer = textAt(path(hit, {4, 0, 0, 0}));
            result.iconUrl = textAt(path(hit, {1, 1, 0, 3, 2}));
            page.results.append(std::move(result));
        }
    }
    // The token sits beside the hit list, not inside it, so it is read even when there are no
    // hits.
    page.token = stringAt(path(payload, {0, 0, 7, 1}));
    return page;
}

// Unwraps an answer that holds JSON inside JSON. After the five leading characters,
// [["a","b","[1]"]] has the string "[1]" at {0, 2}, and decoding that gives [1]. None means the
// payload is null or absent, which callers treat as an empty answer; any other shape throws.
std::optional<Json> PlayStoreService::decodeBatchExecute(QStringView text)
{
    // The five leading characters are skipped without being looked at, so shorter text has to be
    // refused before slicing.
    if (text.size() < 5) {
        throw PlayParseException(QStringLiteral("empty batchexecute answer"));
    }
    const std::optional<Json> envelope = play_json::read(text.sliced(5));
    if (!envelope) {
        throw PlayParseException(QStringLiteral("batchexecute answer is not JSON"));
    }
    const Json *payload = path(*envelope, {0, 2});
    if (payload == nullptr) {
        return std::nullopt;
    }
    if (!payload->is_string()) {
        throw PlayParseException(QStringLiteral("batchexecute payload is not a string"));
    }
    Json decoded = parseOutsideJsonOrDiscarded<Json>(payload->get_ref<const std::string &>());
    // The parser reports bad input through a discarded value instead of throwing, so it is turned
    // into the client's own exception here.
    if (decoded.is_discarded()) {
        throw PlayParseException(QStringLiteral("batchexecute answer is not JSON"));
    }
    return decoded;
}

// In [[[["cat food"],["cat toys"]]]] the first step gives the outer list, the second the list of
// entries, and each entry's first element is its text: "cat food", "cat toys". Entries with empty
// text are left out.
QStringList PlayStoreService::parseSuggestResponse(QStringView text)
{
    const std::optional<Json> payload = decodeBatchExecute(text);
    if (!payload) {
        return {};
    }
    // The suggestions sit in a list inside a list; any other outer shape carries none.
    const Json *outer = path(*payload, {0});
    if (outer == nullptr || !outer->is_array()) {
        return {};
    }
    const Json *list = path(*outer, {0});
    if (list == nullptr) {
        return {};
    }
    // An absent or null list means no suggestions, but some other value in its place is treated as
    // an unreadable answer.
    if (!list->is_array()) {
        throw PlayParseException(QStringLiteral("suggest list missing"));
    }
    QStringList suggestions;
    for (const Json &entry : *list) {
        QString text = textAt(path(entry, {0}));
        if (!text.isEmpty()) {
            suggestions.append(std::move(text));
        }
    }
    return suggestions;
}

namespace {

// The detail page from its "ds:5" block (none: the page has none).
template <typename V>
PlayAppDetails readAppDetails(const V *block, const QString &packageName)
{
    const V *data = at(block, {1, 2});
    // A missing block, a block holding null and a block without a list at {1, 2} all end in this
    // same exception.
    if (!isList(data)) {
        throw PlayParseException(QStringLiteral("details page has no ds:5 block"));
    }
    // The fallback is used only when the primary path is absent or null. A primary value of
    // another type is still returned, and the reader applied to it decides.
    const auto firstOf = [&](std::initializer_list<PlayPathStep> primary,
                             std::initializer_list<PlayPathStep> fallback) -> const V * {
        if (const V *value = at(data, primary)) {
            return value;
        }
        return at(data, fallback);
    };

    PlayAppDetails details;
    details.appId = packageName;
    const auto title = stringAt(at(data, {0, 0}));
    // The title is the one required field. The others keep their default or become empty when the
    // page lacks them.
    if (!title || title->isEmpty()) {
        throw PlayParseException(QStringLiteral("app title missing"));
    }
    details.appName = *title;

    if (const auto description = stringAt(firstOf({12, 0, 0, 1}, {72, 0, 1}))) {
        details.appDescription = PlayStoreService::htmlToText(*description);
    }
    if (const auto micros = numberAt(at(data, {57, 0, 0, 0, 0, 1, 0, 0}))) {
        // The amount arrives in millionths: 4990000 becomes 4.99.
        details.price = *micros / 1000000.0;
    }
    // The fallback starts at the last element of `data`, a map whose keys are numbers written as
    // text.
    if (const auto seconds = numberAt(firstOf({145, 0, 1, 0}, {-1, "146", 0, 1, 0}))) {
        const double millis = *seconds * 1000.0;
        // Checked before the cast, because converting a double outside the qint64 range is
        // undefined. 1700000000 seconds become 1.7e12 milliseconds and pass; a refused value
        // leaves `updated` unset.
        if (std::isfinite(millis) && std::abs(millis) < 8.64e15) {
            details.updated = Timestamp::fromMillisSinceEpoch(static_cast<qint64>(millis), false);
        }
    }
    details.appVersion = textAt(firstOf({140, 0, 0, 0}, {-1, "141", 0, 0, 0}));
    // The store's marker for a version that varies is not a version number, so it is stored as no
    // version.
    if (details.appVersion == u"VARY") {
        details.appVersion.clear();
    }
    if (const auto count = numberAt(at(data, {51, 2, 1}))) {
        // The limit lies just under the qint64 maximum of about 9.22e18, so the cast below cannot
        // overflow.
        if (std::isfinite(*count) && std::abs(*count) < 9.2e18) {
            details.appRatingCount = static_cast<qint64>(*count);
        }
    }
    details.appDeveloper = textAt(at(data, {68, 0}));
    details.appIconUrl = textAt(at(data, {95, 0, 3, 2}));
    details.appRating = numberAt(at(data, {51, 0, 1}));
    details.appInstalls = textAt(at(data, {13, 0}));
    details.appPrimaryGenre = textAt(at(data, {79, 0, 0, 0}));
    details.appSummary = textAt(at(data, {73, 0, 1}));
    details.released = textAt(at(data, {10, 0}));
    details.appContentRating = textAt(at(data, {9, 0}));
    return details;
}

} // namespace

PlayAppDetails PlayStoreService::parseAppDetails(const Json &blocks, const QString &packageName)
{
    // When `blocks` has no "ds:5", path gives null and readAppDetails throws.
    return readAppDetails(path(blocks, {"ds:5"}), packageName);
}

PlayAppDetails PlayStoreService::parseAppDetails(QByteArrayView page, const QString &packageName)
{
    const PlayPageBlocks blocks(std::string_view(page.data(), std::size_t(page.size())));
    // The whole block is decoded here, without a selection of paths as in the search page, so a
    // new field needs a change in readAppDetails only.
    const auto data = blocks.decode(QStringLiteral("ds:5"), play_json::Decoder::ofThisThread());
    return readAppDetails(data ? &data->root() : nullptr, packageName);
}

QString PlayStoreService::htmlToText(const QString &html)
{
    // The order matters. Breaks are replaced first, or removeTags would drop them along with their
    // line feeds. References are decoded last, so "&lt;b&gt;" ends up as the visible text "<b>"
    // and is not removed as a tag.
    return character_references::decode(removeTags(replaceBreaks(html)), {.upperCaseHexMark = true, .noBreakSpace = true});
}
