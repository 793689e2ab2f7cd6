#pragma once

#include "data/pending_invite.h"
#include "data/team.h"
#include "services/server_communication/base_server_service.h"

#include <QList>

// The signed-in user's account on the backend ("auth/...").
class AuthServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;

    // Makes the backend's user (and its personal team) of the signed-in account, or brings it up
    // to date.
    QCoro::Task<void> syncUser();
    // The invitations waiting for the user; an answer element that is no invitation fails the
    // call (RecordParseException).
    QCoro::Task<QList<PendingInvite>> getPendingInvites();
    QCoro::Task<void> acceptInvite(QString invitationId);
    QCoro::Task<void> declineInvite(QString invitationId);
    // The teams of which the user is the only owner; an answer element that is no team fails the
    // call (RecordParseException).
    QCoro::Task<QList<Team>> getSoleOwnerTeams();
    // Deletes the account on the backend; the password confirms it.
    QCoro::Task<void> deleteAccount(QString password);
};
