/*
 * Tries the given session, then the process-wide one, which may be null too, and drops an empty
 * id.
 */
#include "services/portfolio/active_team.h"

#include "services/server_communication/auth_token_provider.h"

std::optional<QString> activeTeamOf(const AuthTokenProvider *session)
{
    if (!session) session = AuthTokenProvider::instance();
    if (!session) return std::nullopt;
    auto id = session->activeTeamId();
    if (id && id->isEmpty()) return std::nullopt;
    return id;
}
