/*
 * Reads one moved keyword from its snake_case map, filling in defaults for absent keys.
 */
#include "data/dashboard_mover.h"

#include "data/json_map_reader.h"

DashboardMover DashboardMover::fromMap(const Json &map)
{
    const JsonMapReader r(map, "DashboardMover");
    Fields f;
    f.keyword = r.textOr("keyword");
    f.country = r.textOr("country");
    f.appName = r.textOr("app_name");
    f.iconUrl = r.textOr("icon_url");
    f.rank = r.intOr("rank", 0);
    f.change = r.intOr("change", 0);
    const Json *platform = r.find("platform");
    // A missing or null platform means ios; there is no store id here to infer it from.
    f.platform = platform ? StorePlatform::fromValue(*platform) : StorePlatform(StorePlatform::ios);
    return DashboardMover(std::move(f));
}
