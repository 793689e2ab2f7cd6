#pragma once

#include "services/server_communication/base_server_service.h"

// The signed-in user's account on the backend ("auth/...").
class AuthServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;

    QCoro::Task<Json> syncUser();
    // Invitation maps (PendingInvite).
    QCoro::Task<JsonList> getPendingInvites();
    QCoro::Task<void> acceptInvite(QString invitationId);
    QCoro::Task<void> declineInvite(QString invitationId);
    // The teams of which the user is the only owner.
    QCoro::Task<JsonList> getSoleOwnerTeams();
    // Deletes the account on the backend; the password confirms it.
    QCoro::Task<void> deleteAccount(QString password);
};
