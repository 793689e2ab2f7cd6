/*
 * Reads a team member from its map and its nested "pivot" map.
 */
#include "data/team_member.h"

#include "data/json_map_reader.h"

TeamMember TeamMember::fromMap(const Json &map)
{
    const JsonMapReader r(map, "TeamMember");
    Fields f;
    f.id = r.requireInt("id");
    f.name = r.textOr("name");
    f.email = r.textOr("email");
    // Without a pivot the role keeps the default from Fields, "member".
    if (r.has("pivot")) {
        const JsonMapReader pivot(r.requireMap("pivot"), "TeamMember.pivot");
        f.role = pivot.textOr("role", QStringLiteral("member"));
        pivot.optionalTime("joinedAt");
    }
    return TeamMember(std::move(f));
}
