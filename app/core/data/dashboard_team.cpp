/*
 * Reads the four team counts from the "team" object, and checks one further key without storing
 * it.
 */
#include "data/dashboard_team.h"

#include "data/json_map_reader.h"

DashboardTeam DashboardTeam::fromMap(const Json &map)
{
    const JsonMapReader r(map, "DashboardTeam");
    Fields f;
    f.memberCount = r.intOr("member_count", 0);
    f.appCount = r.intOr("app_count", 0);
    f.keywordCount = r.intOr("keyword_count", 0);
    f.regionCount = r.intOr("region_count", 0);
    // Called only for its check: a name that is a number throws, though the text is dropped.
    r.optionalText("name");
    return DashboardTeam(f);
}
