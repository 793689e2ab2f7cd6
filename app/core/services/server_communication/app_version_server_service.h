#pragma once

#include "services/server_communication/base_server_service.h"

// Versions of the tracked applications ("app-versions").
class AppVersionServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;

    // Version maps (AppVersion), of one application when given.
    QCoro::Task<JsonList> getAll(std::optional<QString> applicationId = std::nullopt);
    QCoro::Task<Json> save(Json version);
    QCoro::Task<void> deleteVersion(QString versionId);
};
