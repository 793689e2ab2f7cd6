#pragma once

#include "data/team_invite.h"
#include "data/team_member.h"
#include "utils/json.h"

#include <QList>

// A team's members and invitations, as the team's own answer gives them.
class TeamDetails {
public:
    struct Fields {
        QList<TeamMember> members;
        QList<TeamInvite> invites;
    };

    TeamDetails() = default;
    explicit TeamDetails(Fields fields) : m(std::move(fields)) {}

    // "users" and "invites": lists of maps, missing or null for none; a value that is no map
    // has neither. Throws RecordParseException when either is no list or holds an element that
    // is no member or invitation.
    static TeamDetails fromMap(const Json &map);

    const QList<TeamMember> &members() const { return m.members; }
    const QList<TeamInvite> &invites() const { return m.invites; }

private:
    Fields m;
};
