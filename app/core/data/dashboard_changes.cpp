/*
 * Reads the four keyword counts of one period, and offers a single shared all-zero instance that
 * callers can hold by reference.
 */
#include "data/dashboard_changes.h"

#include "data/json_map_reader.h"

const DashboardChanges &DashboardChanges::zero()
{
    static const DashboardChanges value;
    return value;
}

DashboardChanges DashboardChanges::fromMap(const Json &map)
{
    const JsonMapReader r(map, "DashboardChanges");
    Fields f;
    f.improved = r.intOr("improved", 0);
    f.declined = r.intOr("declined", 0);
    f.newEntries = r.intOr("new_entries", 0);
    f.dropped = r.intOr("dropped", 0);
    return DashboardChanges(f);
}
