/*
 * Reads the dashboard's changes answer into one value, period by period. The count maps are
 * required, while the mover lists may be absent; one bad entry rejects the whole answer, so a
 * caller never gets a partly read result.
 */
#include "data/dashboard_change_sets.h"

#include "data/json_map_reader.h"

namespace {

QList<DashboardMover> movers(const JsonMapReader &r, const char *key)
{
    QList<DashboardMover> out;
    // A null pointer stands for a missing or null key, which counts as an empty list and not as an
    // error.
    const Json *list = r.find(key);
    if (!list) {
        return out;
    }
    if (!list->is_array()) {
        r.fail(key, QStringLiteral("must be a list, got %1").arg(JsonMapReader::kindName(*list)));
    }
    out.reserve(qsizetype(list->size()));
    for (const Json &element : *list) {
        // Checked before DashboardMover reads the element, so the failure names the list's key.
        if (!element.is_object()) {
            r.fail(key, QStringLiteral("must hold only maps, got %1").arg(JsonMapReader::kindName(element)));
        }
        out.append(DashboardMover::fromMap(element));
    }
    return out;
}

} // namespace

DashboardChangeSets DashboardChangeSets::fromMap(const Json &map)
{
    // Failures name the dashboard's figures, which these complete.
    const JsonMapReader r(map, "DashboardStats");
    Fields f;
    f.changes24h = DashboardChanges::fromMap(r.requireMap("changes_24h"));
    f.changes7d = DashboardChanges::fromMap(r.requireMap("changes_7d"));
    f.changes28d = DashboardChanges::fromMap(r.requireMap("changes_28d"));
    f.topMovers24h = movers(r, "top_movers_24h");
    f.topMovers7d = movers(r, "top_movers_7d");
    f.topMovers28d = movers(r, "top_movers_28d");
    f.biggestDrops24h = movers(r, "biggest_drops_24h");
    f.biggestDrops7d = movers(r, "biggest_drops_7d");
    f.biggestDrops28d = movers(r, "biggest_drops_28d");
    return DashboardChangeSets(std::move(f));
}
