#pragma once

#include "data/dashboard_changes.h"
#include "data/dashboard_mover.h"
#include "utils/json.h"

#include <QList>

// The dashboard's changes answer: the change counts and the mover lists of the three periods
// (read with the backend's snake_case keys).
class DashboardChangeSets {
public:
    struct Fields {
        DashboardChanges changes24h;
        DashboardChanges changes7d;
        DashboardChanges changes28d;
        QList<DashboardMover> topMovers24h;
        QList<DashboardMover> topMovers7d;
        QList<DashboardMover> topMovers28d;
        QList<DashboardMover> biggestDrops24h;
        QList<DashboardMover> biggestDrops7d;
        QList<DashboardMover> biggestDrops28d;
    };

    DashboardChangeSets() = default;
    explicit DashboardChangeSets(Fields fields) : m(std::move(fields)) {}

    // "changes_24h", "changes_7d", "changes_28d" must be maps; "top_movers_24h",
    // "biggest_drops_24h", ... lists of maps, or missing/null for none.
    // Throws RecordParseException otherwise.
    static DashboardChangeSets fromMap(const Json &map);

    const Fields &fields() const { return m; }

private:
    Fields m;
};
