#pragma once

#include "utils/json.h"

#include <QString>

#include <cstdint>

// One member of a team as team management shows it.
class TeamMember {
public:
    struct Fields {
        std::int64_t id = 0; // the user's id
        QString name;
        QString email;
        QString role = QStringLiteral("member"); // from "pivot"."role"
    };

    TeamMember() = default;
    explicit TeamMember(Fields fields) : m(std::move(fields)) {}

    // "id" is a required integer; the role comes from the nested map "pivot" (whose present
    // "joinedAt" must be a valid time text). Throws RecordParseException otherwise.
    static TeamMember fromMap(const Json &map);

    std::int64_t id() const { return m.id; }
    const QString &name() const { return m.name; }
    const QString &email() const { return m.email; }
    const QString &role() const { return m.role; }
    const Fields &fields() const { return m; }

private:
    Fields m;
};
