#pragma once

#include "utils/json.h"

// The team figures of the dashboard overview ("team" object, snake_case keys).
class DashboardTeam {
public:
    struct Fields {
        int memberCount = 0;
        int appCount = 0;
        int keywordCount = 0;
        int regionCount = 0;
    };

    DashboardTeam() = default;
    explicit DashboardTeam(Fields fields) : m(fields) {}

    // Counts are integers (missing or null: 0); "name" must be text or null (not kept).
    // Throws RecordParseException otherwise.
    static DashboardTeam fromMap(const Json &map);

    int memberCount() const { return m.memberCount; }
    int appCount() const { return m.appCount; }
    int keywordCount() const { return m.keywordCount; }
    int regionCount() const { return m.regionCount; }
    const Fields &fields() const { return m; }

private:
    Fields m;
};
