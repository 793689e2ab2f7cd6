#pragma once

#include "utils/json.h"
#include "utils/timestamp.h"

#include <QMap>
#include <QString>

// One past measurement of a keyword's popularity, difficulty and competitor positions in a
// country, independent of any application. Only read, never sent.
class KeywordMetricsSnapshot {
public:
    struct Fields {
        int popularity = 0;
        int difficulty = 0;
        QMap<QString, int> competitorPositions;
        Timestamp checkedAt;
    };

    KeywordMetricsSnapshot() = default;
    explicit KeywordMetricsSnapshot(Fields fields) : m(std::move(fields)) {}

    // "keyword" and "country" must be texts but are not kept (the caller asked for them).
    // Throws RecordParseException on a missing required key, a wrong kind or a bad time text.
    static KeywordMetricsSnapshot fromMap(const Json &map);

    int popularity() const { return m.popularity; }
    int difficulty() const { return m.difficulty; }
    const QMap<QString, int> &competitorPositions() const { return m.competitorPositions; }
    const Timestamp &checkedAt() const { return m.checkedAt; }
    const Fields &fields() const { return m; }

private:
    Fields m;
};
