#pragma once

#include "utils/json.h"
#include "utils/timestamp.h"

#include <QString>

#include <optional>

// One open invitation of a team as team management shows it.
class TeamInvite {
public:
    struct Fields {
        QString email; // the invited address
        QString role = QStringLiteral("member");
        Timestamp expiresAt;
        std::optional<Timestamp> acceptedAt;
    };

    TeamInvite() = default;
    explicit TeamInvite(Fields fields) : m(std::move(fields)) {}

    // "email" and "expiresAt" are required, as is a valid "createdAt" (not kept).
    // Throws RecordParseException otherwise.
    static TeamInvite fromMap(const Json &map);

    // Not accepted and expired before now. An invitation expiring exactly now is neither
    // expired nor pending.
    bool isExpired() const;
    // Not accepted and expiring after now.
    bool isPending() const;

    const QString &email() const { return m.email; }
    const QString &role() const { return m.role; }
    const Timestamp &expiresAt() const { return m.expiresAt; }
    const std::optional<Timestamp> &acceptedAt() const { return m.acceptedAt; }
    const Fields &fields() const { return m; }

private:
    Fields m;
};
