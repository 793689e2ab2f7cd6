#pragma once

#include "utils/json.h"

#include <QString>

#include <cstdint>

// One keyword and country the active team tracks for one application.
class TeamTrackedKeyword {
public:
    struct Fields {
        std::int64_t id = 0;
        QString applicationId;
        QString keyword; // lower case
        QString country; // lower case
    };

    TeamTrackedKeyword() = default;
    explicit TeamTrackedKeyword(Fields fields) : m(std::move(fields)) {}

    // "id" is an integer or anything whose text form is an integer literal (decimal or 0x hex);
    // keyword and country are lower-cased; "teamId" must be text (not kept).
    // Throws RecordParseException otherwise.
    static TeamTrackedKeyword fromMap(const Json &map);

    // applicationId:keyword:country - the rank id of the same application, keyword and country.
    QString rankId() const;

    std::int64_t id() const { return m.id; }
    const QString &applicationId() const { return m.applicationId; }
    const QString &keyword() const { return m.keyword; }
    const QString &country() const { return m.country; }
    const Fields &fields() const { return m; }

private:
    Fields m;
};
