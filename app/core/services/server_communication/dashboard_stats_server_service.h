#pragma once

#include "services/server_communication/base_server_service.h"

// Dashboard statistics ("dashboard-stats/..."). The answers keep the backend's snake_case keys
// (DashboardStats reads them so).
class DashboardStatsServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;

    QCoro::Task<Json> getOverview();
    QCoro::Task<Json> getChanges();

private:
    static Json readObject(const HttpAnswer &answer);
};
