#pragma once

#include "data/keyword_ranks_snapshot.h"
#include "services/server_communication/base_server_service.h"

#include <QList>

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
    // The snapshots of one application, in the answer's order. A page holds thousands of them:
    // it is read into records on a pool thread. The first map that is no snapshot fails the call.
    QCoro::Task<QList<KeywordRanksSnapshot>> getAll(QString applicationId, GetAllOptions options = {});
    // The same list as the answer's maps (camelCase), for a caller that hands a map on as it came.
    QCoro::Task<JsonList> getAllMaps(QString applicationId, GetAllOptions options = {});
    QCoro::Task<void> save(Json snapshot);
};
