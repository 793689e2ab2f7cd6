#pragma once

#include "services/server_communication/base_server_service.h"

#include <functional>

// The keywords a team tracks ("teams/<team>/tracked-keywords").
class TeamTrackedKeywordServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;

    // Tracked-keyword maps (TeamTrackedKeyword).
    QCoro::Task<JsonList> getAll(QString teamId);
    // getAll that hands each map to `each` as soon as it is read (a team may track tens of
    // thousands): fails as getAll, after the whole answer was read.
    QCoro::Task<void> getAllEach(QString teamId, std::function<void(Json &&)> each);
    QCoro::Task<Json> add(QString teamId, QString applicationId, QString country, QString keyword);
    // Each element gives "applicationId", "keyword" and "country"; the answer holds the lists
    // "created" and "existing".
    QCoro::Task<Json> addBulk(QString teamId, JsonList keywords);
    QCoro::Task<void> remove(QString teamId, qint64 trackedKeywordId);
};
