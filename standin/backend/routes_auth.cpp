// The signed-in user's routes: "auth/sync", "auth/me" and the account's invitations.
#include "backend/standin_backend_impl.h"

namespace standin {

// Matches the path segments in p and the verb against one block per route; the first match
// answers, and a request that fits none ends in the 404 at the bottom. Teams, their members and
// their invitations are shared state that the blocks read and change directly. An invitation
// belongs to a user through its e-mail address, while membership goes by user id, so accepting one
// turns the former into the latter. The code after each call of fail relies on that call not
// returning.
HttpReply StandinBackend::Impl::authRoutes(const HttpRequest &request, User &user, const QStringList &p, const QByteArray &m)
{
    if (p.size() == 2 && p[1] == QLatin1String("sync") && m == "POST") {
        // Makes sure the user has a team to work in; a repeated sync finds that team and creates
        // no second one. A user named Ann gets "Ann's team", one without a name "My team".
        if (teamsOf(user).empty()) {
            createTeam(user, user.name.isEmpty() ? QStringLiteral("My team") : user.name + QStringLiteral("'s team"), Json());
        }
        Json answer = Json::object();
        answer["user"] = Json{{"id", user.id}, {"email", s(user.email)}, {"name", s(user.name)}};
        return json(200, answer);
    }
    if (p.size() == 2 && p[1] == QLatin1String("invites") && m == "GET") {
        Json list = Json::array();
        for (auto &team : teams) {
            for (const Invite &invite : team->invites) {
                // The empty-address test matters because two empty texts compare as equal: without
                // it a user with no e-mail would see invitations that have none either. Accepted
                // invitations stay stored in the team, so they are filtered out here.
                if (!invite.acceptedAt && invite.email.compare(user.email, Qt::CaseInsensitive) == 0 && !user.email.isEmpty()) {
                    Json map = Json::object();
                    map["id"] = s(invite.id);
                    map["team_name"] = s(team->name);
                    map["team_avatar"] = team->avatar;
                    map["role"] = s(invite.role);
                    map["invited_by"] = s(invite.invitedBy);
                    map["expires_at"] = s(invite.expiresAt);
                    map["created_at"] = s(invite.createdAt);
                    list.push_back(map);
                }
            }
        }
        return json(200, list);
    }
    if (p.size() == 4 && p[1] == QLatin1String("invites") && m == "POST"
        && (p[3] == QLatin1String("accept") || p[3] == QLatin1String("decline"))) {
        for (auto &team : teams) {
            for (auto it = team->invites.begin(); it != team->invites.end(); ++it) {
                // An invitation that was accepted before is passed over like an unknown id, so
                // both end in the same 404.
                if (it->id != p[2] || it->acceptedAt || it->email.compare(user.email, Qt::CaseInsensitive) != 0) {
                    continue;
                }
                if (p[3] == QLatin1String("accept")) {
                    // Someone who already belongs to the team keeps the present role and gets no
                    // second member row; the invitation is still used up.
                    if (!team->member(user.id)) {
                        team->members.push_back({user.id, it->role, nowText()});
                    }
                    it->acceptedAt = nowText();
                } else {
                    // Erasing invalidates the iterator, so the return below must follow before the
                    // loop can advance it.
                    team->invites.erase(it);
                }
                return json(200, Json{{"ok", true}});
            }
        }
        fail(404, QStringLiteral("Invitation not found."));
    }
    if (p.size() == 2 && p[1] == QLatin1String("sole-owner-teams") && m == "GET") {
        Json list = Json::array();
        for (Team *team : teamsOf(user)) {
            // The member lookup is used without a null test: this relies on teamsOf giving only
            // teams the user belongs to.
            if (team->member(user.id)->role == QLatin1String("owner") && team->ownerCount() == 1) {
                list.push_back(teamMap(*team, user));
            }
        }
        return json(200, list);
    }
    if (p.size() == 2 && p[1] == QLatin1String("me") && m == "DELETE") {
        const Json body = objectBody(request);
        requiredText(body, "password");
        // The token is verified again here to read its sign-in time; mid(7) cuts off the seven
        // characters of "Bearer ".
        const auto claims = verifier.verify(request.header("authorization").mid(7).trimmed(), now());
        // A token without a sign-in time counts as too old. An age of exactly kRecentSignInSeconds
        // still passes.
        if (!claims || !claims->authTime || now() - *claims->authTime > kRecentSignInSeconds) {
            fail(401, QStringLiteral("Sign in again to delete the account."));
        }
        // The outside account goes first: when that fails, the 502 leaves the teams and the user
        // as they were. The function may be unset, and a returned value is the failure text.
        if (deleteSignInAccount) {
            if (const auto failure = deleteSignInAccount(user.uid)) {
                fail(502, QStringLiteral("The sign-in account could not be deleted: ") + *failure);
            }
        }
        // A team that loses its last member is removed too. The iterator comes from erase in that
        // case and from std::next otherwise, so no team is skipped.
        for (auto it = teams.begin(); it != teams.end();) {
            Team &team = **it;
            team.members.erase(std::remove_if(team.members.begin(), team.members.end(),
                                              [&user](const Member &mm) { return mm.userId == user.id; }),
                               team.members.end());
            it = team.members.empty() ? teams.erase(it) : std::next(it);
        }
        // The id is copied because remove_if moves elements within users, which could change what
        // the user reference shows in mid-search. Nothing may read user after this.
        const qint64 id = user.id;
        users.erase(std::remove_if(users.begin(), users.end(), [id](const User &u) { return u.id == id; }), users.end());
        return noContent();
    }
    fail(404, QStringLiteral("Not found."));
}

} // namespace standin
