#pragma once

#include "utils/json.h"

#include <QString>

#include <optional>

// An invitation addressed to the signed-in user.
class PendingInvite {
public:
    struct Fields {
        QString id; // used to accept or decline the invitation
        QString teamName;
        std::optional<QString> teamAvatar;
        QString role = QStringLiteral("member"); // the role offered
        QString invitedBy;
    };

    PendingInvite() = default;
    explicit PendingInvite(Fields fields) : m(std::move(fields)) {}

    // "id" is kept in text form whatever it holds; "expiresAt" and "createdAt" must be valid
    // time texts (not kept). Throws RecordParseException otherwise.
    static PendingInvite fromMap(const Json &map);

    const QString &id() const { return m.id; }
    const QString &teamName() const { return m.teamName; }
    const std::optional<QString> &teamAvatar() const { return m.teamAvatar; }
    const QString &role() const { return m.role; }
    const QString &invitedBy() const { return m.invitedBy; }
    const Fields &fields() const { return m; }

private:
    Fields m;
};
