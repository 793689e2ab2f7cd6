/*
 * Reads an invitation from its map and derives its state from the acceptance time and the clock at
 * each call, so an unchanged record can go from pending to expired.
 */
#include "data/team_invite.h"

#include "data/json_map_reader.h"

TeamInvite TeamInvite::fromMap(const Json &map)
{
    const JsonMapReader r(map, "TeamInvite");
    Fields f;
    f.email = r.requireText("email");
    f.role = r.textOr("role", QStringLiteral("member"));
    f.expiresAt = r.requireTime("expiresAt");
    f.acceptedAt = r.optionalTime("acceptedAt");
    r.requireTime("createdAt");
    return TeamInvite(std::move(f));
}

bool TeamInvite::isExpired() const { return !m.acceptedAt && m.expiresAt.isBefore(Timestamp::now()); }

bool TeamInvite::isPending() const { return !m.acceptedAt && m.expiresAt.isAfter(Timestamp::now()); }
