#pragma once

#include "utils/json.h"

// The counts of improved, declined, new and dropped keywords over one period.
class DashboardChanges {
public:
    struct Fields {
        int improved = 0;
        int declined = 0;
        int newEntries = 0;
        int dropped = 0;
    };

    DashboardChanges() = default;
    explicit DashboardChanges(Fields fields) : m(fields) {}

    // The all-zero value.
    static const DashboardChanges &zero();

    // "improved", "declined", "new_entries", "dropped": integers, missing or null 0.
    // Throws RecordParseException otherwise.
    static DashboardChanges fromMap(const Json &map);

    int improved() const { return m.improved; }
    int declined() const { return m.declined; }
    int newEntries() const { return m.newEntries; }
    int dropped() const { return m.dropped; }
    const Fields &fields() const { return m; }

private:
    Fields m;
};
