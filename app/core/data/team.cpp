/*
 * Reads a team from its map and turns its role into a translated text.
 */
#include "data/team.h"

#include "data/json_map_reader.h"

Team Team::fromMap(const Json &map)
{
    const JsonMapReader r(map, "Team");
    Fields f;
    f.id = r.textFormOf("id");
    f.name = r.requireText("name");
    f.avatar = r.optionalText("avatar");
    f.role = r.textOr("role", QStringLiteral("member"));
    f.memberCount = r.intOr("memberCount", 1);
    r.optionalTime("createdAt");
    return Team(std::move(f));
}

QString Team::localizedRoleString(const QString &role, const Translate &translate)
{
    // Only these three roles are looked up, so another role is shown as its own text and not as an
    // unknown key.
    if (role == QLatin1String("owner") || role == QLatin1String("member") || role == QLatin1String("viewer")) {
        return translate(QStringLiteral("team_role_") + role);
    }
    return role;
}
