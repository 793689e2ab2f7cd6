/*
 * Builds the member and invitation lists from one map, handing each element to its record's own
 * fromMap, so a single bad element makes the whole read throw.
 */
#include "data/team_details.h"

#include "data/record_parse_exception.h"

namespace {

const Json &listUnder(const Json &details, const char *key)
{
    // The function returns a reference that the caller's loop keeps using, so the empty list must
    // outlive the call.
    static const Json none = Json::array();
    if (!details.is_object()) return none;
    const auto it = details.find(key);
    if (it == details.end() || it->is_null()) return none;
    if (!it->is_array()) throw RecordParseException(QStringLiteral("\"%1\" is not a list").arg(QLatin1String(key)));
    return *it;
}

} // namespace

TeamDetails TeamDetails::fromMap(const Json &map)
{
    Fields f;
    for (const Json &member : listUnder(map, "users")) {
        if (!member.is_object()) throw RecordParseException(QStringLiteral("a member is not a map"));
        f.members << TeamMember::fromMap(member);
    }
    for (const Json &invite : listUnder(map, "invites")) {
        if (!invite.is_object()) throw RecordParseException(QStringLiteral("an invite is not a map"));
        f.invites << TeamInvite::fromMap(invite);
    }
    return TeamDetails(std::move(f));
}
