/*
 * Converts a snapshot between the backend's map and the record. Reading goes through
 * JsonMapReader, with the competitor positions left to a static helper that takes the record's
 * name for its error text. The map written is narrower than the one read, so a snapshot sent out
 * and read back has default metrics and no positions.
 */
#include "data/keyword_ranks_snapshot.h"

#include "data/json_map_reader.h"
#include "data/record_json.h"

#include <algorithm>
#include <limits>

QMap<QString, int> KeywordRanksSnapshot::readCompetitorPositions(const Json &map, const char *record)
{
    QMap<QString, int> out;
    const auto it = map.find("competitorPositions");
    if (it == map.end() || !it->is_object()) {
        return out;
    }
    for (auto entry = it->begin(); entry != it->end(); ++entry) {
        const auto position = JsonMapReader::truncateNumber(entry.value());
        if (!position) {
            throw RecordParseException(QStringLiteral("%1: \"competitorPositions\" must hold numbers, got %2")
                                           .arg(QLatin1String(record), JsonMapReader::kindName(entry.value())));
        }
        // Values beyond the range of int are pinned to its limits, since the cast below would
        // change them: 3000000000 becomes 2147483647.
        const std::int64_t clamped = std::clamp<std::int64_t>(*position, std::numeric_limits<int>::min(),
                                                              std::numeric_limits<int>::max());
        out.insert(QString::fromStdString(entry.key()), int(clamped));
    }
    return out;
}

KeywordRanksSnapshot KeywordRanksSnapshot::fromMap(const Json &map)
{
    const JsonMapReader r(map, "KeywordRanksSnapshot");
    Fields f;
    // "projectId" is a fallback for maps without "applicationId". It is required in turn, so a map
    // with neither key throws.
    f.applicationId = r.has("applicationId") ? r.requireText("applicationId") : r.requireText("projectId");
    f.keyword = r.requireText("keyword");
    f.country = r.requireText("country");
    f.rank = r.intOr("rank", 0);
    f.popularity = r.intOr("popularity", 0);
    f.difficulty = r.intOr("difficulty", 0);
    f.checkedAt = r.requireTime("checkedAt");
    f.competitorPositions = readCompetitorPositions(map, "KeywordRanksSnapshot");
    return KeywordRanksSnapshot(std::move(f));
}

Json KeywordRanksSnapshot::toMap() const
{
    Json out = Json::object();
    out["applicationId"] = toJson(m.applicationId);
    out["keyword"] = toJson(m.keyword);
    out["country"] = toJson(m.country);
    out["rank"] = m.rank;
    out["checkedAt"] = recordjson::time(m.checkedAt);
    return out;
}
