#pragma once

#include "services/server_communication/base_server_service.h"

// The history of ranks ("keyword-ranks-snapshots").
class KeywordRanksSnapshotServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;

    struct GetAllOptions {
        std::optional<QString> country;
        std::optional<QString> keyword;
        std::optional<int> limit;
        std::optional<int> offset;
    };
    // Snapshot maps (camelCase) of one application, read by KeywordRanksSnapshot.
    QCoro::Task<JsonList> getAll(QString applicationId, GetAllOptions options = {});
    QCoro::Task<void> save(Json snapshot);
};
