/*
 * Holds the rules of the keyword filter: when it counts as active, and how it goes to JSON text
 * and back. encode writes what toJson builds; decode parses the text, insists on an object and
 * hands it to fromJson, which fills in defaults for missing keys. Problems with the text reach the
 * caller as RecordParseException.
 */
#include "data/filter_state.h"

#include "data/json_map_reader.h"
#include "utils/outside_json.h"

#include <algorithm>
#include <limits>

namespace {

// Only the side facing into 0 to 100 counts: 10 to 100 narrows, while -5 to 120 does not.
bool narrows(const FilterRange &range)
{
    // A NaN compares false both ways, so it never narrows.
    return range.start() > 0 || range.end() < 100;
}

// Integers pass as well as reals, so 40 is read as 40.0. A null counts as missing, because find
// treats it so.
double realOr(const JsonMapReader &r, const char *key, double fallback)
{
    const Json *v = r.find(key);
    if (!v) {
        return fallback;
    }
    if (!v->is_number()) {
        r.fail(key, QStringLiteral("must be a number, got %1").arg(JsonMapReader::kindName(*v)));
    }
    return v->get<double>();
}

} // namespace

bool FilterState::isActive() const
{
    // A minimum of 0 or below leaves the filter inactive.
    return narrows(m.popularity) || narrows(m.difficulty) || narrows(m.relevance) || m.minCompetitors >= 1;
}

Json FilterState::toJson() const
{
    Json out = Json::object();
    out["popMin"] = m.popularity.start();
    out["popMax"] = m.popularity.end();
    out["difMin"] = m.difficulty.start();
    out["difMax"] = m.difficulty.end();
    out["relMin"] = m.relevance.start();
    out["relMax"] = m.relevance.end();
    out["minComp"] = m.minCompetitors;
    return out;
}

// A NaN or infinite bound is written as null by the JSON library, so decode reads it back as that
// key's default.
QString FilterState::encode() const { return QString::fromStdString(toJson().dump()); }

FilterState FilterState::decode(const QString &text)
{
    Json parsed;
    try {
        // Parser errors are turned into RecordParseException, so callers have one type to catch.
        parsed = parseOutsideJson<Json>(text.toStdString());
    } catch (const Json::exception &e) {
        throw RecordParseException(QStringLiteral("FilterState: not JSON: %1").arg(QString::fromUtf8(e.what())));
    }
    if (!parsed.is_object()) {
        throw RecordParseException(
            QStringLiteral("FilterState: expected a map, got %1").arg(JsonMapReader::kindName(parsed)));
    }
    return fromJson(parsed);
}

FilterState FilterState::fromJson(const Json &map)
{
    const JsonMapReader r(map, "FilterState");
    Fields f;
    f.popularity = FilterRange(realOr(r, "popMin", 0), realOr(r, "popMax", 100));
    f.difficulty = FilterRange(realOr(r, "difMin", 0), realOr(r, "difMax", 100));
    f.relevance = FilterRange(realOr(r, "relMin", 0), realOr(r, "relMax", 100));
    if (const Json *v = r.find("minComp")) {
        // Besides non-numbers, a number that isn't finite gives no count and fails below.
        const auto count = v->is_number() ? JsonMapReader::truncateNumber(*v) : std::nullopt;
        if (!count) {
            r.fail("minComp", QStringLiteral("must be a number, got %1").arg(JsonMapReader::kindName(*v)));
        }
        // Clamped before the cast, since int is narrower than the 64-bit count: 1e12 becomes
        // 2147483647 and 3.8 becomes 3.
        f.minCompetitors = int(std::clamp<std::int64_t>(*count, std::numeric_limits<int>::min(),
                                                        std::numeric_limits<int>::max()));
    }
    return FilterState(f);
}

FilterState FilterState::copyWith(const Changes &c) const
{
    // Starts from the present values, so a change left unset keeps its field.
    Fields f = m;
    if (c.difficulty) f.difficulty = *c.difficulty;
    if (c.minCompetitors) f.minCompetitors = *c.minCompetitors;
    if (c.popularity) f.popularity = *c.popularity;
    if (c.relevance) f.relevance = *c.relevance;
    return FilterState(f);
}
