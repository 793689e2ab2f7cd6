/*
 * Gives the records one set of rules for reading JSON. The member reads look a key up through
 * find, which makes null equal to missing, then check the kind and report problems through fail,
 * which throws. The static reads take a value of any kind and give none, an empty text or false
 * instead of throwing. The conversions at the bottom of both paths (kindName, textForm,
 * truncateNumber) are static too, so records can use them directly.
 */
#include "data/json_map_reader.h"

#include <cmath>
#include <limits>

namespace {

// The size is passed along, so a text with a zero character inside is not cut short there.
QString fromStd(const std::string &s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

} // namespace

// The reader keeps a reference to the map and the bare pointer to the record name, so both must
// outlive it; don't pass a temporary map to a reader that is stored.
JsonMapReader::JsonMapReader(const Json &map, const char *record) : m_map(map), m_record(record)
{
    if (!map.is_object()) {
        throw RecordParseException(QStringLiteral("%1: expected a map, got %2")
                                       .arg(QLatin1String(record), kindName(map)));
    }
}

const Json *JsonMapReader::find(const char *key) const
{
    const auto it = m_map.find(key);
    // Folding null into missing here is what gives has and the reads built on find the same view
    // of a null.
    if (it == m_map.end() || it->is_null()) {
        return nullptr;
    }
    // Points into the map itself, so it holds only while that map is alive and the entry
    // unchanged.
    return &*it;
}

QString JsonMapReader::textFormOf(const char *key) const
{
    const Json *value = find(key);
    return value ? textForm(*value) : QStringLiteral("null");
}

// Never returns. The reads rely on this: after a failed check they go on to dereference the
// pointer without a return of their own.
void JsonMapReader::fail(const char *key, const QString &problem) const
{
    throw RecordParseException(
        QStringLiteral("%1: \"%2\" %3").arg(QLatin1String(m_record), QLatin1String(key), problem));
}

QString JsonMapReader::kindName(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::boolean:
        return QStringLiteral("a flag");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return QStringLiteral("an integer");
    case Json::value_t::number_float:
        return QStringLiteral("a real number");
    case Json::value_t::string:
        return QStringLiteral("text");
    case Json::value_t::array:
        return QStringLiteral("a list");
    case Json::value_t::object:
        return QStringLiteral("a map");
    default:
        return QStringLiteral("an unknown value");
    }
}

QString JsonMapReader::textForm(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string:
        // Taken directly because dump would add quotes and escapes: the text abc stays abc, not
        // "abc".
        return fromStd(value.get_ref<const std::string &>());
    case Json::value_t::null:
        return QStringLiteral("null");
    case Json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        return fromStd(value.dump());
    }
}

// The forgiving counterpart of optionalText: a number under the key gives none here, where
// optionalText throws.
std::optional<QString> JsonMapReader::textIn(const Json &map, const char *key)
{
    if (!map.is_object()) {
        return std::nullopt;
    }
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string()) {
        return std::nullopt;
    }
    return fromStd(it->get_ref<const std::string &>());
}

QString JsonMapReader::textInOrEmpty(const Json &map, const char *key)
{
    return textIn(map, key).value_or(QString());
}

// Differs from textForm on null: none rather than the word "null". The number 12 gives "12".
std::optional<QString> JsonMapReader::textFormIn(const Json &map, const char *key)
{
    if (!map.is_object()) {
        return std::nullopt;
    }
    const auto it = map.find(key);
    if (it == map.end() || it->is_null()) {
        return std::nullopt;
    }
    return textForm(*it);
}

QString JsonMapReader::textFormInOrEmpty(const Json &map, const char *key)
{
    return textFormIn(map, key).value_or(QString());
}

bool JsonMapReader::flagIn(const Json &map, const char *key)
{
    if (!map.is_object()) {
        return false;
    }
    const auto it = map.find(key);
    // The kind is tested before get, which would throw on anything but a boolean. The text "true"
    // and the number 1 therefore give false.
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

// Works in one pass: trim, take one sign, detect the base, then add digit by digit with an
// overflow check before each step. "-0x1F" gives -31, while "12a" and "1 2" give none.
std::optional<std::int64_t> JsonMapReader::parseIntLiteral(const QString &text)
{
    const QString t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    // Needs a character after the 0, so a lone "0" stays a decimal zero.
    if (i + 1 < t.size() && t[i] == QLatin1Char('0') && (t[i + 1] == QLatin1Char('x') || t[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    // Catches texts with no digits at all: empty, "+" or "0x".
    if (i >= t.size()) {
        return std::nullopt;
    }
    // Accumulate as a negative number so that the smallest 64-bit value fits.
    std::int64_t acc = 0;
    const std::int64_t limit = std::numeric_limits<std::int64_t>::min();
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        }
        if (digit < 0) {
            return std::nullopt;
        }
        // Tests whether acc * base - digit would pass below the limit, without computing it. In
        // base 10 with acc at -922337203685477580, digit 8 lands exactly on the limit and is
        // taken, while digit 9 makes the bound -922337203685477579 and is refused.
        if (acc < (limit + digit) / base) {
            return std::nullopt;
        }
        // For "12" acc goes 0, -1, -12; the sign is put right after the loop.
        acc = acc * base - digit;
    }
    if (!negative) {
        // The smallest value has no positive counterpart, so 9223372036854775808 gives none,
        // though it is accepted with a minus sign.
        if (acc == limit) {
            return std::nullopt;
        }
        acc = -acc;
    }
    return acc;
}

std::optional<std::int64_t> JsonMapReader::truncateNumber(const Json &value)
{
    // The JSON library counts unsigned values as integers too, so they are excluded here and
    // handled below, where they may exceed the signed range.
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        const auto u = value.get<std::uint64_t>();
        return u > std::uint64_t(std::numeric_limits<std::int64_t>::max()) ? std::numeric_limits<std::int64_t>::max()
                                                                              : std::int64_t(u);
    }
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // NaN and the infinities have no integer part to give.
        if (!std::isfinite(d)) {
            return std::nullopt;
        }
        const double t = std::trunc(d);
        // The largest 64-bit integer has no exact double, so the test is against 2 to the 63rd,
        // the first double past the range. Casting a value outside the range would be undefined,
        // hence both bounds are checked before the cast.
        if (t >= 9.2233720368547758e18) {
            return std::numeric_limits<std::int64_t>::max();
        }
        if (t <= -9.2233720368547758e18) {
            return std::numeric_limits<std::int64_t>::min();
        }
        // Truncation goes toward zero: 2.7 gives 2 and -2.7 gives -2.
        return std::int64_t(t);
    }
    return std::nullopt;
}

QString JsonMapReader::requireTextValue(const char *key, const Json &value) const
{
    if (!value.is_string()) {
        fail(key, QStringLiteral("must be text, got %1").arg(kindName(value)));
    }
    return fromStd(value.get_ref<const std::string &>());
}

QString JsonMapReader::requireText(const char *key) const
{
    const Json *v = find(key);
    if (!v) {
        fail(key, QStringLiteral("is missing"));
    }
    return requireTextValue(key, *v);
}

QString JsonMapReader::textOr(const char *key, const QString &fallback) const
{
    const Json *v = find(key);
    // The fallback replaces only a missing value: an empty text is returned as it is, and a wrong
    // kind still throws.
    return v ? requireTextValue(key, *v) : fallback;
}

std::optional<QString> JsonMapReader::optionalText(const char *key) const
{
    const Json *v = find(key);
    if (!v) {
        return std::nullopt;
    }
    return requireTextValue(key, *v);
}

std::int64_t JsonMapReader::requireInt(const char *key) const
{
    const Json *v = find(key);
    if (!v) {
        fail(key, QStringLiteral("is missing"));
    }
    // Unsigned values pass the integer test, so those above the signed range are refused
    // separately; get would convert them to a wrong value. A real such as 5.0 fails, even without
    // a fraction.
    if (!v->is_number_integer()
        || (v->is_number_unsigned() && v->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))) {
        fail(key, QStringLiteral("must be an integer, got %1").arg(kindName(*v)));
    }
    return v->get<std::int64_t>();
}

std::optional<std::int64_t> JsonMapReader::optionalInt64(const char *key) const
{
    if (!has(key)) {
        return std::nullopt;
    }
    return requireInt(key);
}

int JsonMapReader::intOr(const char *key, int fallback) const
{
    if (!has(key)) {
        return fallback;
    }
    const std::int64_t v = requireInt(key);
    // Fails rather than clamps or wraps: 2147483648 throws.
    if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) {
        fail(key, QStringLiteral("is out of range"));
    }
    return int(v);
}

int JsonMapReader::truncatedIntOr(const char *key, int fallback) const
{
    const Json *v = find(key);
    if (!v) {
        return fallback;
    }
    if (!v->is_number()) {
        fail(key, QStringLiteral("must be a number, got %1").arg(kindName(*v)));
    }
    const auto t = truncateNumber(*v);
    // truncateNumber clamps only to 64 bits, so a huge real still lies outside int and fails here,
    // as does one with no integer part. 7.9 gives 7.
    if (!t || *t < std::numeric_limits<int>::min() || *t > std::numeric_limits<int>::max()) {
        fail(key, QStringLiteral("is out of range"));
    }
    return int(*t);
}

bool JsonMapReader::flagOr(const char *key, bool fallback) const
{
    const Json *v = find(key);
    if (!v) {
        return fallback;
    }
    if (!v->is_boolean()) {
        fail(key, QStringLiteral("must be a flag, got %1").arg(kindName(*v)));
    }
    return v->get<bool>();
}

// Two checks in turn, the kind and then the format, so the message tells a number from an
// unreadable time text.
Timestamp JsonMapReader::timeValue(const char *key, const Json &value) const
{
    const QString text = requireTextValue(key, value);
    const auto time = Timestamp::parse(text);
    if (!time) {
        fail(key, QStringLiteral("is not a valid time text: \"%1\"").arg(text));
    }
    return *time;
}

Timestamp JsonMapReader::requireTime(const char *key) const
{
    const Json *v = find(key);
    if (!v) {
        fail(key, QStringLiteral("is missing"));
    }
    return timeValue(key, *v);
}

std::optional<Timestamp> JsonMapReader::optionalTime(const char *key) const
{
    const Json *v = find(key);
    if (!v) {
        return std::nullopt;
    }
    return timeValue(key, *v);
}

Timestamp JsonMapReader::timeOr(const char *key, const Timestamp &fallback) const
{
    const Json *v = find(key);
    return v ? timeValue(key, *v) : fallback;
}

// All or nothing: the first element that isn't a text throws, and no partial list is returned.
QStringList JsonMapReader::textList(const char *key, const Json &value) const
{
    if (!value.is_array()) {
        fail(key, QStringLiteral("must be a list, got %1").arg(kindName(value)));
    }
    QStringList out;
    out.reserve(qsizetype(value.size()));
    for (const Json &element : value) {
        if (!element.is_string()) {
            fail(key, QStringLiteral("must hold only texts, got %1").arg(kindName(element)));
        }
        out.append(fromStd(element.get_ref<const std::string &>()));
    }
    return out;
}

QStringList JsonMapReader::textListOr(const char *key) const
{
    const Json *v = find(key);
    // Only a missing list is forgiven; a value of another kind throws.
    return v ? textList(key, *v) : QStringList();
}

QStringList JsonMapReader::requireTextList(const char *key) const
{
    const Json *v = find(key);
    if (!v) {
        fail(key, QStringLiteral("is missing"));
    }
    return textList(key, *v);
}

const Json &JsonMapReader::requireMap(const char *key) const
{
    const Json *v = find(key);
    if (!v) {
        fail(key, QStringLiteral("is missing"));
    }
    if (!v->is_object()) {
        fail(key, QStringLiteral("must be a map, got %1").arg(kindName(*v)));
    }
    // A reference into the map being read, with the same lifetime as what find returns.
    return *v;
}
