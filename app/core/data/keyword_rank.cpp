/*
 * Converts keyword ranks between JSON and records, and picks a rank's figures for a period. Both
 * fromMap overloads share read, which checks every field and either copies the competitor maps or
 * moves them out of a map the caller gives up. UnreadableRankRecord reads leniently instead: it
 * gathers the identifying texts it can find, together with a reason, and can rebuild the rank's id
 * with KeywordRank::makeId.
 */
#include "data/keyword_rank.h"

#include "data/json_map_reader.h"
#include "data/period_pick.h"
#include "data/record_json.h"

// Keyword and country are lowered so that spellings differing only in case share an id; the
// application id keeps its case. "App1", "Photo Editor" and "US" give "App1:photo editor:us".
QString KeywordRank::makeId(const QString &applicationId, const QString &keyword, const QString &country)
{
    const QString lowKeyword = keyword.toLower();
    const QString lowCountry = country.toLower();
    QString id;
    // The 2 is for the two colons.
    id.reserve(applicationId.size() + lowKeyword.size() + lowCountry.size() + 2);
    id.append(applicationId).append(u':').append(lowKeyword).append(u':').append(lowCountry);
    return id;
}

KeywordRank KeywordRank::fromMap(const Json &map) { return read(map, false); }

// Leaves the caller's map altered: its competitor elements are moved from, so don't read them
// afterwards.
KeywordRank KeywordRank::fromMap(Json &&map) { return read(map, true); }

KeywordRank KeywordRank::read(const Json &map, bool takeCompetitors)
{
    const JsonMapReader r(map, "KeywordRank");
    Fields f;
    f.id = r.requireText("id");
    f.keyword = r.requireText("keyword");
    f.country = r.requireText("country");
    // "projectId" stands in only when "applicationId" is missing or null; one of the wrong kind
    // throws instead. With neither, the error names "projectId".
    f.applicationId = r.has("applicationId") ? r.requireText("applicationId") : r.requireText("projectId");
    f.rank = r.intOr("rank", 0);
    f.popularity = r.intOr("popularity", 0);
    f.difficulty = r.intOr("difficulty", 0);
    f.relevance = r.intOr("relevance", 0);
    f.change = r.intOr("change", 0);
    f.checkedAt = r.requireTime("checkedAt");
    f.competitorAppIds = r.textListOr("competitorAppIds");
    if (const Json *top = r.find("topCompetitors")) {
        if (!top->is_array()) {
            r.fail("topCompetitors", QStringLiteral("must be a list, got %1").arg(JsonMapReader::kindName(*top)));
        }
        f.topCompetitors.reserve(qsizetype(top->size()));
        for (const Json &element : *top) {
            // Each element is checked before it is taken. When a later element or field throws in
            // moving mode, the earlier elements have already left the caller's map.
            if (!element.is_object()) {
                r.fail("topCompetitors",
                       QStringLiteral("must hold only maps, got %1").arg(JsonMapReader::kindName(element)));
            }
            if (takeCompetitors) {
                // Casting const away is valid only because this mode is reached solely through the
                // Json&& overload, whose map may be changed. Passing true from the const overload
                // would modify a caller's constant data.
                f.topCompetitors.append(std::move(const_cast<Json &>(element))); // the caller's map, given up
            } else {
                f.topCompetitors.append(element);
            }
        }
    }
    f.change24h = r.intOr("change24h", 0);
    f.change7d = r.intOr("change7d", 0);
    f.change28d = r.intOr("change28d", 0);
    f.isNewEntry24h = r.flagOr("isNewEntry24h", false);
    f.isNewEntry7d = r.flagOr("isNewEntry7d", false);
    f.isNewEntry28d = r.flagOr("isNewEntry28d", false);
    f.isDropped24h = r.flagOr("isDropped24h", false);
    f.isDropped7d = r.flagOr("isDropped7d", false);
    f.isDropped28d = r.flagOr("isDropped28d", false);
    return KeywordRank(std::move(f));
}

Json KeywordRank::toMap() const
{
    Json out = Json::object();
    // 21 is the number of keys written below; keep it in step when adding one.
    out.get_ref<Json::object_t &>().reserve(21); // ranks come in thousands: one allocation for the keys
    out["id"] = toJson(m.id);
    // Written under this key even when the value was read from "projectId".
    out["applicationId"] = toJson(m.applicationId);
    out["keyword"] = toJson(m.keyword);
    out["country"] = toJson(m.country);
    out["rank"] = m.rank;
    out["popularity"] = m.popularity;
    out["difficulty"] = m.difficulty;
    out["relevance"] = m.relevance;
    out["change"] = m.change;
    out["checkedAt"] = recordjson::time(m.checkedAt);
    out["competitorAppIds"] = recordjson::textList(m.competitorAppIds);
    // Starting from an array makes a rank without competitors give an empty list; a default Json
    // would give null.
    Json top = Json::array();
    for (const Json &competitor : m.topCompetitors) {
        top.push_back(competitor);
    }
    out["topCompetitors"] = std::move(top);
    out["change24h"] = m.change24h;
    out["change7d"] = m.change7d;
    out["change28d"] = m.change28d;
    out["isNewEntry24h"] = m.isNewEntry24h;
    out["isNewEntry7d"] = m.isNewEntry7d;
    out["isNewEntry28d"] = m.isNewEntry28d;
    out["isDropped24h"] = m.isDropped24h;
    out["isDropped7d"] = m.isDropped7d;
    out["isDropped28d"] = m.isDropped28d;
    return out;
}

KeywordRank KeywordRank::copyWith(const Changes &c) const
{
    Fields f = m;
    // Relevance is the only field that can be changed this way.
    if (c.relevance) f.relevance = *c.relevance;
    return KeywordRank(std::move(f));
}

KeywordRank::PeriodMetrics KeywordRank::metricsForPeriod(std::chrono::microseconds period) const
{
    switch (periodSetFor(period)) {
    case PeriodSet::hours24:
        // Filled by position: change, dropped, new entry. The last two are both flags, so swapping
        // them would compile unnoticed.
        return {m.change24h, m.isDropped24h, m.isNewEntry24h};
    case PeriodSet::days7:
        return {m.change7d, m.isDropped7d, m.isNewEntry7d};
    case PeriodSet::days28:
        // Leaves the switch for the return below, which gives the 28-day figures and ensures that
        // the function ends with a value.
        break;
    }
    return {m.change28d, m.isDropped28d, m.isNewEntry28d};
}

// The record's own id wins. Otherwise it is rebuilt only when all three parts are there, as a
// partial id would match no rank; the result is empty if one is lacking.
QString UnreadableRankRecord::rankId() const
{
    if (!id.isEmpty()) return id;
    if (applicationId.isEmpty() || keyword.isEmpty() || country.isEmpty()) return {};
    return KeywordRank::makeId(applicationId, keyword, country);
}

UnreadableRankRecord UnreadableRankRecord::from(const Json &map, QString reason)
{
    // Gives an empty text for a missing key, a wrong kind or a value that isn't a map, so a
    // malformed record can still be described.
    const auto textField = [&map](const char *key) {
        if (!map.is_object()) return QString();
        const auto it = map.find(key);
        return it != map.end() && it->is_string() ? jsonString(*it) : QString();
    };
    UnreadableRankRecord record;
    record.id = textField("id");
    record.applicationId = textField("applicationId");
    // Unlike KeywordRank::read, this also falls back when "applicationId" is an empty text or of
    // the wrong kind.
    if (record.applicationId.isEmpty()) record.applicationId = textField("projectId");
    record.keyword = textField("keyword");
    record.country = textField("country");
    record.reason = std::move(reason);
    return record;
}
