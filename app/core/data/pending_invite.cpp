/*
 * Reads an invitation through JsonMapReader and builds the object last, so a failing key throws
 * before any invitation exists.
 */
#include "data/pending_invite.h"

#include "data/json_map_reader.h"

PendingInvite PendingInvite::fromMap(const Json &map)
{
    const JsonMapReader r(map, "PendingInvite");
    Fields f;
    f.id = r.textFormOf("id");
    f.teamName = r.textOr("teamName");
    f.teamAvatar = r.optionalText("teamAvatar");
    f.role = r.textOr("role", QStringLiteral("member"));
    f.invitedBy = r.textOr("invitedBy");
    // These two calls are made only for the exception they may throw; their results are dropped.
    r.requireTime("expiresAt");
    r.requireTime("createdAt");
    return PendingInvite(std::move(f));
}
