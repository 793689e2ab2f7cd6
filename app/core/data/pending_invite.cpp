#include "data/pending_invite.h"

#include "data/json_map_reader.h"

PendingInvite PendingInvite::fromMap(const Json &map)
{
    const JsonMapReader r(map, "PendingInvite");
    Fields f;
    const auto id = map.find("id");
    f.id = JsonMapReader::textForm(id != map.end() ? *id : Json(nullptr));
    f.teamName = r.textOr("teamName");
    f.teamAvatar = r.optionalText("teamAvatar");
    f.role = r.textOr("role", QStringLiteral("member"));
    f.invitedBy = r.textOr("invitedBy");
    r.requireTime("expiresAt");
    r.requireTime("createdAt");
    return PendingInvite(std::move(f));
}
