/*
 * Builds the dashboard record in two steps: the overview answer gives team and ranking, then
 * withChanges makes a new record that adds the change sets. The period getters choose among the
 * three stored windows through pickForPeriod, so the period rule is shared by changes, movers and
 * drops.
 */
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
    // Works on a copy, so this record stays as it was; the change sets are replaced as a whole,
    // not merged.
    Fields f = m;
    f.changes = changes;
    return DashboardStats(std::move(f));
}

const DashboardChanges &DashboardStats::changesForPeriod(std::chrono::microseconds period) const
{
    // The arguments go from shortest to longest window; swapping them would still compile.
    return pickForPeriod(period, changes24h(), changes7d(), changes28d());
}

const QList<DashboardMover> &DashboardStats::topMoversForPeriod(std::chrono::microseconds period) const
{
    return pickForPeriod(period, topMovers24h(), topMovers7d(), topMovers28d());
}

const QList<DashboardMover> &DashboardStats::biggestDropsForPeriod(std::chrono::microseconds period) const
{
    return pickForPeriod(period, biggestDrops24h(), biggestDrops7d(), biggestDrops28d());
}
