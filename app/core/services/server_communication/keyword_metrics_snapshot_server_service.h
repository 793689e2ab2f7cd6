#pragma once

#include "data/keyword_metrics_snapshot.h"
#include "data/store_platform.h"
#include "services/server_communication/base_server_service.h"

#include <QList>

// The history of a keyword's popularity and difficulty ("keyword-metrics-snapshots").
class KeywordMetricsSnapshotServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;

    // The metrics snapshots of one keyword in one country, in the answer's order; the first map
    // that is no metrics snapshot fails the call.
    QCoro::Task<QList<KeywordMetricsSnapshot>> getAll(QString country, QString keyword, StorePlatform platform);
};
