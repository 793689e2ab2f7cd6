#include "data/dashboard_stats.h"

#include "data/json_map_reader.h"
#include "data/period_pick.h"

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
    return withChanges(DashboardChangeSets::fromMap(changes));
}

DashboardStats DashboardStats::withChanges(const DashboardChangeSets &changes) const
{
    const DashboardChangeSets::Fields &c = changes.fields();
    Fields f;
    f.team = m.team;
    f.ranking = m.ranking;
    f.changes24h = c.changes24h;
    f.changes7d = c.changes7d;
    f.changes28d = c.changes28d;
    f.topMovers24h = c.topMovers24h;
    f.topMovers7d = c.topMovers7d;
    f.topMovers28d = c.topMovers28d;
    f.biggestDrops24h = c.biggestDrops24h;
    f.biggestDrops7d = c.biggestDrops7d;
    f.biggestDrops28d = c.biggestDrops28d;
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
