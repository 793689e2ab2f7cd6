#pragma once

#include "utils/json.h"

#include <QString>

#include <functional>
#include <optional>

// One team of the signed-in user, with the user's role in it ("owner", "member", "viewer").
class Team {
public:
    // Looks a translation key up in the current language.
    using Translate = std::function<QString(const QString &key)>;

    struct Fields {
        QString id;
        QString name;
        std::optional<QString> avatar;
        QString role = QStringLiteral("member");
        int memberCount = 1;
    };

    Team() = default;
    explicit Team(Fields fields) : m(std::move(fields)) {}

    // "id" is kept in text form whatever it holds; "name" is required text; a present
    // "createdAt" must be a valid time text (not kept). Throws RecordParseException otherwise.
    static Team fromMap(const Json &map);

    // The role in the current language: "team_role_owner", "team_role_member" or
    // "team_role_viewer" through `translate`; any other role text unchanged.
    QString localizedRole(const Translate &translate) const { return localizedRoleString(m.role, translate); }
    static QString localizedRoleString(const QString &role, const Translate &translate);

    const QString &id() const { return m.id; }
    const QString &name() const { return m.name; }
    const std::optional<QString> &avatar() const { return m.avatar; }
    const QString &role() const { return m.role; }
    int memberCount() const { return m.memberCount; }
    const Fields &fields() const { return m; }

private:
    Fields m;
};
