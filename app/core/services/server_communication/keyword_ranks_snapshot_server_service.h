#pragma once

#include "services/server_communication/base_server_service.h"

// The named, optional arguments of KeywordRanksSnapshotServerService::getAll.
struct KeywordRanksSnapshotGetAllOptions {
    std::optional<QString> country;
    std::optional<QString> keyword;
    std::optional<int> limit;
    std::optional<int> offset;
};

// The history of ranks ("keyword-ranks-snapshots").
class KeywordRanksSnapshotServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;
    using GetAllOptions = KeywordRanksSnapshotGetAllOptions;
    // Snapshot maps (camelCase) of one application, read by KeywordRanksSnapshot.
    QCoro::Task<JsonList> getAll(QString applicationId, GetAllOptions options = {});
    QCoro::Task<void> save(Json snapshot);
};
