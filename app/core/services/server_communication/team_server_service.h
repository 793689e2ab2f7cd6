#pragma once

#include "data/team.h"
#include "data/team_details.h"
#include "services/server_communication/base_server_service.h"

#include <QList>
#include <QStringList>

// Teams and their members ("teams"). Team ids are texts, user ids integers; roles are
// "owner", "member" and "viewer".
class TeamServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;

    // Every team of the user; an answer element that is no team fails the call
    // (RecordParseException).
    QCoro::Task<QList<Team>> getAll();
    // The new team's id (a number in its digits); none when the answer names none.
    QCoro::Task<std::optional<QString>> create(Json team);
    // The team's members and invitations.
    QCoro::Task<TeamDetails> getDetails(QString teamId);
    QCoro::Task<void> update(QString teamId, Json team);
    QCoro::Task<void> deleteTeam(QString teamId);
    QCoro::Task<void> invite(QString teamId, QString email, QString role);
    QCoro::Task<void> removeMember(QString teamId, qint64 userId);
    QCoro::Task<void> updateMemberRole(QString teamId, qint64 userId, QString role);
    QCoro::Task<void> leaveTeam(QString teamId);
    // The user's teams in the new order.
    QCoro::Task<void> reorder(QStringList teamIds);
};
