#pragma once

#include "data/team_tracked_keyword.h"
#include "utils/json.h"

#include <QList>

// The answer to adding several tracked keywords at once: the pairs the backend created and the
// ones it already tracked.
class TrackedKeywordsAdded {
public:
    struct Fields {
        QList<TeamTrackedKeyword> created;
        QList<TeamTrackedKeyword> existing;
    };

    TrackedKeywordsAdded() = default;
    explicit TrackedKeywordsAdded(Fields fields) : m(std::move(fields)) {}

    // "created" and "existing": lists of tracked-keyword maps, missing or null for none; a value
    // that is no map gives two empty lists. Throws RecordParseException when either is no list
    // or holds a map that is no tracked keyword.
    static TrackedKeywordsAdded fromMap(const Json &map);

    const QList<TeamTrackedKeyword> &created() const { return m.created; }
    const QList<TeamTrackedKeyword> &existing() const { return m.existing; }

private:
    Fields m;
};
