// "teams": teams, their members and invitations.
#include "backend/standin_backend_impl.h"

namespace standin {

// Paths without a team id are answered first. Everything after the memberTeam call can rely on the
// team existing and the user belonging to it, and adds only its own role check. A method that a
// path does not support falls through to the 404 at the end.
HttpReply StandinBackend::Impl::teamRoutes(const HttpRequest &request, User &user, const QStringList &p, const QByteArray &m)
{
    if (p.size() == 1 && m == "GET") {
        Json list = Json::array();
        for (Team *team : teamsOf(user)) {
            list.push_back(teamMap(*team, user));
        }
        return json(200, list);
    }
    if (p.size() == 1 && m == "POST") {
        const Json body = objectBody(request);
        // A missing avatar is stored as null. createTeam makes the caller a member, which teamMap
        // needs to find their role.
        Team &team = createTeam(user, requiredText(body, "name"), body.contains("avatar") ? body["avatar"] : Json());
        return json(201, teamMap(team, user));
    }
    // This must come before `p[1]` is read as a team id, or memberTeam would look for a team
    // called "reorder" and answer 404.
    if (p.size() == 2 && p[1] == QLatin1String("reorder") && m == "POST") {
        const Json body = objectBody(request);
        const auto ids = body.find("team_ids");
        if (ids == body.end() || !ids->is_array()) {
            fail(422, QStringLiteral("The team_ids field is required."));
        }
        QStringList order;
        // The ids are not matched against the teams: teamsOf only looks up positions in this list,
        // so an unknown id has no effect and a repeated one counts at its first place.
        for (const Json &id : *ids) {
            order << textOf(id);
        }
        user.teamOrder = order;
        return json(200, Json{{"ok", true}});
    }
    if (p.size() < 2) {
        fail(404, QStringLiteral("Not found."));
    }
    // Gives 404 for an unknown team and 403 for a user outside it, before any role is looked at.
    Team &team = memberTeam(p[1], user);
    // value() gives an empty string when there is no third segment, where p[2] would be out of
    // range.
    const QString sub = p.value(2);
    if (p.size() == 2) {
        if (m == "GET") {
            Json map = teamMap(team, user);
            Json members = Json::array();
            for (const Member &member : team.members) {
                // A member whose user record is not found is still listed, with a blank name and
                // email.
                const User *u = userById(member.userId);
                members.push_back(Json{{"id", member.userId},
                                       {"name", u ? s(u->name) : std::string()},
                                       {"email", u ? s(u->email) : std::string()},
                                       {"pivot", Json{{"role", s(member.role)}, {"joined_at", s(member.joinedAt)}}}});
            }
            Json invitations = Json::array();
            for (const Invite &invite : team.invites) {
                invitations.push_back(inviteMap(invite));
            }
            map["users"] = members;
            map["invites"] = invitations;
            return json(200, map);
        }
        if (m == "PUT") {
            requireOwner(team, user);
            const Json body = objectBody(request);
            // Only the fields sent are changed, but a name that is sent must pass the same check
            // as on creation.
            if (body.contains("name")) {
                team.name = requiredText(body, "name");
            }
            if (body.contains("avatar")) {
                team.avatar = body["avatar"];
            }
            return json(200, teamMap(team, user));
        }
        if (m == "DELETE") {
            requireOwner(team, user);
            // The id is copied because `team` refers to the very object that remove_if destroys
            // while it is still comparing the remaining teams.
            const QString id = team.id;
            teams.erase(std::remove_if(teams.begin(), teams.end(), [&id](const auto &t) { return t->id == id; }), teams.end());
            return noContent();
        }
    }
    if (p.size() == 3 && m == "POST" && sub == QLatin1String("invite")) {
        requireOwner(team, user);
        const Json body = objectBody(request);
        Invite invite;
        invite.id = newId();
        invite.email = requiredText(body, "email");
        // Without a role the invitation is for a plain member; a role that is sent has to be a
        // valid one.
        invite.role = body.contains("role") ? requiredText(body, "role") : QStringLiteral("member");
        if (!validRole(invite.role)) {
            fail(422, QStringLiteral("The role must be owner, member or viewer."));
        }
        invite.createdAt = nowText();
        // Seven days are 604800 seconds, counted from the backend's clock, so setClock moves the
        // expiry too.
        invite.expiresAt = QDateTime::fromSecsSinceEpoch(now() + 7 * 24 * 3600, Qt::UTC).toString(Qt::ISODateWithMs);
        invite.invitedBy = user.name.isEmpty() ? user.email : user.name;
        team.invites.push_back(invite);
        return json(201, inviteMap(invite));
    }
    // Both actions share the owner check and the search for the member, and part ways only after
    // that.
    if (p.size() == 3 && m == "POST" && (sub == QLatin1String("remove-member") || sub == QLatin1String("update-member-role"))) {
        requireOwner(team, user);
        const Json body = objectBody(request);
        const qint64 userId = requiredInteger(body, "user_id");
        auto it = std::find_if(team.members.begin(), team.members.end(), [userId](const Member &mm) { return mm.userId == userId; });
        if (it == team.members.end()) {
            fail(404, QStringLiteral("Member not found."));
        }
        if (sub == QLatin1String("remove-member")) {
            // The caller is an owner here, so refusing to remove oneself also ensures that an
            // owner remains after any removal.
            if (userId == user.id) {
                fail(422, QStringLiteral("Use leave to leave a team."));
            }
            team.members.erase(it);
        } else {
            const QString role = requiredText(body, "role");
            if (!validRole(role)) {
                fail(422, QStringLiteral("The role must be owner, member or viewer."));
            }
            // Only a change that takes the last owner's role away is refused. With two owners one
            // may become a member, as the count is 2, and setting an owner to owner again passes.
            if (it->role == QLatin1String("owner") && role != QLatin1String("owner") && team.ownerCount() == 1) {
                fail(422, QStringLiteral("A team needs at least one owner."));
            }
            it->role = role;
        }
        return json(200, Json{{"ok", true}});
    }
    if (p.size() == 3 && m == "POST" && sub == QLatin1String("leave")) {
        // The pointer is not null, since memberTeam has found this user in the team.
        const Member *me = team.member(user.id);
        // A sole owner may leave only when nobody else is in the team: with two members and one
        // owner this gives 422, with one member it passes and the team is deleted below.
        if (me->role == QLatin1String("owner") && team.ownerCount() == 1 && team.members.size() > 1) {
            fail(422, QStringLiteral("Make another member an owner before leaving."));
        }
        team.members.erase(std::remove_if(team.members.begin(), team.members.end(),
                                          [&user](const Member &mm) { return mm.userId == user.id; }),
                           team.members.end());
        // No member could reach an empty team again, so it is deleted. The id is copied first for
        // the same reason as in DELETE above.
        if (team.members.empty()) {
            const QString id = team.id;
            teams.erase(std::remove_if(teams.begin(), teams.end(), [&id](const auto &t) { return t->id == id; }), teams.end());
        }
        return json(200, Json{{"ok", true}});
    }
    // The handlers get the whole path and check its length and the method themselves; membership
    // is already settled.
    if (sub == QLatin1String("applications")) {
        return teamApplicationRoutes(request, user, team, p, m);
    }
    if (sub == QLatin1String("tracked-keywords")) {
        return trackedKeywordRoutes(request, user, team, p, m);
    }
    if (sub == QLatin1String("report-subscriptions")) {
        return subscriptionRoutes(request, user, team, p, m);
    }
    fail(404, QStringLiteral("Not found."));
}

} // namespace standin
