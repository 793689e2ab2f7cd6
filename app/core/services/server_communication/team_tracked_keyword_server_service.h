#pragma once

#include "services/server_communication/base_server_service.h"

// The keywords a team tracks ("teams/<team>/tracked-keywords").
class TeamTrackedKeywordServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;

    // Tracked-keyword maps (TeamTrackedKeyword).
    QCoro::Task<JsonList> getAll(QString teamId);
    QCoro::Task<Json> add(QString teamId, QString applicationId, QString country, QString keyword);
    // Each element gives "applicationId", "keyword" and "country"; the answer holds the lists
    // "created" and "existing".
    QCoro::Task<Json> addBulk(QString teamId, JsonList keywords);
    QCoro::Task<void> remove(QString teamId, qint64 trackedKeywordId);
};
