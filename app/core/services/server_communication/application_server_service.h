#pragma once

#include "services/server_communication/base_server_service.h"

// Store metadata of an application ("applications/<id>/metadata").
class ApplicationServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;

    // Sends "app_name", and "icon_url" only when an icon address is given.
    QCoro::Task<void> updateMetadata(QString applicationId, QString appName, std::optional<QString> iconUrl = std::nullopt);
};
