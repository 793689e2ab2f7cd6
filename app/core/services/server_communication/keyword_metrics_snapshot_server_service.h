#pragma once

#include "data/store_platform.h"
#include "services/server_communication/base_server_service.h"

// The history of a keyword's popularity and difficulty ("keyword-metrics-snapshots").
class KeywordMetricsSnapshotServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;

    // Metrics-snapshot maps (camelCase), read by KeywordMetricsSnapshot.
    QCoro::Task<JsonList> getAll(QString country, QString keyword, StorePlatform platform);
};
