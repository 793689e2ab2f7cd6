#pragma once

#include "services/server_communication/base_server_service.h"

// The applications a team tracks ("teams/<team>/applications").
class TeamApplicationServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;

    // Application maps.
    QCoro::Task<JsonList> getAll(QString teamId);
    // The added application as the backend stored it.
    QCoro::Task<Json> add(QString teamId, Json application);
    QCoro::Task<void> update(QString teamId, QString applicationId, Json application);
    QCoro::Task<void> remove(QString teamId, QString applicationId);
};
