#pragma once

#include "data/pending_invite.h"
#include "services/server_communication/base_server_service.h"

#include <QList>

// The signed-in user's account on the backend ("auth/...").
class AuthServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;

    QCoro::Task<Json> syncUser();
    // The invitations waiting for the user; an answer element that is no invitation fails the
    // call (RecordParseException).
    QCoro::Task<QList<PendingInvite>> getPendingInvites();
    QCoro::Task<void> acceptInvite(QString invitationId);
    QCoro::Task<void> declineInvite(QString invitationId);
    // The teams of which the user is the only owner.
    QCoro::Task<JsonList> getSoleOwnerTeams();
    // Deletes the account on the backend; the password confirms it.
    QCoro::Task<void> deleteAccount(QString password);
};
