#pragma once

#include "data/dashboard_change_sets.h"
#include "data/dashboard_stats.h"
#include "services/server_communication/base_server_service.h"

// Dashboard statistics ("dashboard-stats/..."), read with the backend's snake_case keys. An answer
// that is no such record fails the call (RecordParseException).
class DashboardStatsServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;

    // The team and ranking figures; no changes yet.
    QCoro::Task<DashboardStats> getOverview();
    QCoro::Task<DashboardChangeSets> getChanges();

private:
    static Json readObject(const HttpAnswer &answer);
};
