#pragma once

#include "data/application.h"
#include "services/server_communication/base_server_service.h"

#include <QList>

// The applications a team tracks ("teams/<team>/applications").
class TeamApplicationServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;

    // The team's applications (Application::fromTeamApplicationMap of each map); an answer element
    // that is no team application fails the call (RecordParseException).
    QCoro::Task<QList<Application>> getAll(QString teamId);
    // The added application as the backend stored it.
    QCoro::Task<Application> add(QString teamId, Json application);
    QCoro::Task<void> update(QString teamId, QString applicationId, Json application);
    QCoro::Task<void> remove(QString teamId, QString applicationId);
};
