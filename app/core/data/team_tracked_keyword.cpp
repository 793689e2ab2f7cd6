/*
 * Reads a tracked keyword from its map, accepting the id in several forms, and joins its parts
 * into the rank id.
 */
#include "data/team_tracked_keyword.h"

#include "data/json_map_reader.h"

#include <cstdint>

TeamTrackedKeyword TeamTrackedKeyword::fromMap(const Json &map)
{
    const JsonMapReader r(map, "TeamTrackedKeyword");
    Fields f;
    const auto id = map.find("id");
    const Json none(nullptr);
    const Json &idValue = id != map.end() ? *id : none;
    // Compared as unsigned before the cast, so a number above INT64_MAX cannot wrap to a negative
    // id.
    if (idValue.is_number_unsigned() && idValue.get<std::uint64_t>() <= std::uint64_t(INT64_MAX)) {
        f.id = std::int64_t(idValue.get<std::uint64_t>());
    } else if (idValue.is_number_integer() && !idValue.is_number_unsigned()) {
        // is_number_integer is also true for unsigned numbers; the second test keeps those too
        // large for the first branch out of this one.
        f.id = idValue.get<std::int64_t>();
    } else {
        const QString text = JsonMapReader::textForm(idValue);
        const auto parsed = JsonMapReader::parseIntLiteral(text);
        if (!parsed) {
            r.fail("id", QStringLiteral("is not an integer literal: \"%1\"").arg(text));
        }
        f.id = *parsed;
    }
    f.applicationId = r.requireText("applicationId");
    f.keyword = r.requireText("keyword").toLower();
    f.country = r.requireText("country").toLower();
    // Only checked: a text here is not kept.
    if (const Json *team = r.find("teamId"); !team || !team->is_string()) r.requireText("teamId");
    return TeamTrackedKeyword(std::move(f));
}

QString TeamTrackedKeyword::rankId() const
{
    QString id;
    // The 2 is room for the two colons.
    id.reserve(m.applicationId.size() + m.keyword.size() + m.country.size() + 2);
    id.append(m.applicationId).append(u':').append(m.keyword).append(u':').append(m.country);
    return id;
}
