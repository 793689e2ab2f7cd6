#pragma once

#include "data/app_version.h"
#include "services/server_communication/base_server_service.h"

#include <QList>

// Versions of the tracked applications ("app-versions").
class AppVersionServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;

    // The versions, of one application when given; an answer element that is no version fails
    // the call (RecordParseException).
    QCoro::Task<QList<AppVersion>> getAll(std::optional<QString> applicationId = std::nullopt);
    QCoro::Task<Json> save(Json version);
    QCoro::Task<void> deleteVersion(QString versionId);
};
