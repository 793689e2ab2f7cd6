#pragma once

#include "data/dashboard_change_sets.h"
#include "data/dashboard_changes.h"
#include "data/dashboard_mover.h"
#include "data/dashboard_ranking.h"
#include "data/dashboard_team.h"
#include "utils/json.h"

#include <QList>

#include <chrono>

// The team-wide figures of the dashboard, built from the overview answer and then the changes
// answer (both read with the backend's snake_case keys).
class DashboardStats {
public:
    struct Fields {
        DashboardTeam team;
        DashboardRanking ranking;
        DashboardChangeSets changes; // none yet: all zero and no movers
    };

    DashboardStats() = default;
    explicit DashboardStats(Fields fields) : m(std::move(fields)) {}

    // "team" and "ranking" must be maps; the change sets are zero and the mover lists empty.
    // Throws RecordParseException otherwise.
    static DashboardStats fromOverview(const Json &overview);
    // The same team and ranking with the change sets ("changes_24h", ... each a map) and the mover
    // lists ("top_movers_24h", "biggest_drops_24h", ... each a list of maps or missing/null).
    // Throws RecordParseException otherwise.
    DashboardStats withChanges(const Json &changes) const;
    // The same team and ranking with the change sets and mover lists of `changes`.
    DashboardStats withChanges(const DashboardChangeSets &changes) const;

    // The value of the period's whole days: >27 the 28-day value, <7 the 24-hour value, else 7-day.
    const DashboardChanges &changesForPeriod(std::chrono::microseconds period) const;
    const QList<DashboardMover> &topMoversForPeriod(std::chrono::microseconds period) const;
    const QList<DashboardMover> &biggestDropsForPeriod(std::chrono::microseconds period) const;

    const DashboardTeam &team() const { return m.team; }
    const DashboardRanking &ranking() const { return m.ranking; }
    const DashboardChanges &changes24h() const { return m.changes.fields().changes24h; }
    const DashboardChanges &changes7d() const { return m.changes.fields().changes7d; }
    const DashboardChanges &changes28d() const { return m.changes.fields().changes28d; }
    const QList<DashboardMover> &topMovers24h() const { return m.changes.fields().topMovers24h; }
    const QList<DashboardMover> &topMovers7d() const { return m.changes.fields().topMovers7d; }
    const QList<DashboardMover> &topMovers28d() const { return m.changes.fields().topMovers28d; }
    const QList<DashboardMover> &biggestDrops24h() const { return m.changes.fields().biggestDrops24h; }
    const QList<DashboardMover> &biggestDrops7d() const { return m.changes.fields().biggestDrops7d; }
    const QList<DashboardMover> &biggestDrops28d() const { return m.changes.fields().biggestDrops28d; }
    const Fields &fields() const { return m; }

private:
    Fields m;
};
