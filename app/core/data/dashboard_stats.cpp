#include "data/dashboard_stats.h"

#include "data/json_map_reader.h"
#include "data/period_pick.h"

namespace {

QList<DashboardMover> movers(const JsonMapReader &r, const char *key)
{
    QList<DashboardMover> out;
    const Json *list = r.find(key);
    if (!list) {
        return out;
    }
    if (!list->is_array()) {
        r.fail(key, QStringLiteral("must be a list, got %1").arg(JsonMapReader::kindName(*list)));
    }
    out.reserve(qsizetype(list->size()));
    for (const Json &element : *list) {
        if (!element.is_object()) {
            r.fail(key, QStringLiteral("must hold only maps, got %1").arg(JsonMapReader::kindName(element)));
        }
        out.append(DashboardMover::fromMap(element));
    }
    return out;
}

} // namespace

DashboardStats DashboardStats::fromOverview(const Json &overview)
{
    const JsonMapReader r(overview, "DashboardStats");
    Fields f;
    f.team = DashboardTeam::fromMap(r.requireMap("team"));
    f.ranking = DashboardRanking::fromMap(r.requireMap("ranking"));
    return DashboardStats(std::move(f));
}

DashboardStats DashboardStats::withChanges(const Json &changes) const
{
    const JsonMapReader r(changes, "DashboardStats");
    Fields f;
    f.team = m.team;
    f.ranking = m.ranking;
    f.changes24h = DashboardChanges::fromMap(r.requireMap("changes_24h"));
    f.changes7d = DashboardChanges::fromMap(r.requireMap("changes_7d"));
    f.changes28d = DashboardChanges::fromMap(r.requireMap("changes_28d"));
    f.topMovers24h = movers(r, "top_movers_24h");
    f.topMovers7d = movers(r, "top_movers_7d");
    f.topMovers28d = movers(r, "top_movers_28d");
    f.biggestDrops24h = movers(r, "biggest_drops_24h");
    f.biggestDrops7d = movers(r, "biggest_drops_7d");
    f.biggestDrops28d = movers(r, "biggest_drops_28d");
    return DashboardStats(std::move(f));
}

const DashboardChanges &DashboardStats::changesForPeriod(std::chrono::microseconds period) const
{
    return pickForPeriod(period, m.changes24h, m.changes7d, m.changes28d);
}

const QList<DashboardMover> &DashboardStats::topMoversForPeriod(std::chrono::microseconds period) const
{
    return pickForPeriod(period, m.topMovers24h, m.topMovers7d, m.topMovers28d);
}

const QList<DashboardMover> &DashboardStats::biggestDropsForPeriod(std::chrono::microseconds period) const
{
    return pickForPeriod(period, m.biggestDrops24h, m.biggestDrops7d, m.biggestDrops28d);
}
