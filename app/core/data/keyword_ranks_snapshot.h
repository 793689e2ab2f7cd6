#pragma once

#include "utils/json.h"
#include "utils/timestamp.h"

#include <QMap>
#include <QString>

// One past check of one application's rank for one keyword in one country.
class KeywordRanksSnapshot {
public:
    struct Fields {
        QString applicationId;
        QString keyword;
        QString country;
        int rank = 0; // 1-based; 0 = not ranked
        int popularity = 0;
        int difficulty = 0;
        Timestamp checkedAt;
        QMap<QString, int> competitorPositions; // competitor app id -> 1-based position among competitors
    };

    KeywordRanksSnapshot() = default;
    explicit KeywordRanksSnapshot(Fields fields) : m(std::move(fields)) {}

    // Throws RecordParseException on a missing required key, a wrong kind or a bad time text.
    static KeywordRanksSnapshot fromMap(const Json &map);
    // The map sent to create a snapshot: exactly "applicationId", "keyword", "country", "rank",
    // "checkedAt" (popularity, difficulty and positions are not sent).
    Json toMap() const;

    // Reads "competitorPositions" of a snapshot map: a map gives each key with its number
    // value truncated toward zero; missing, null or any non-map value gives an empty map; a
    // value that isn't a number fails. Shared with the metrics snapshot.
    static QMap<QString, int> readCompetitorPositions(const Json &map, const char *record);

    const QString &applicationId() const { return m.applicationId; }
    const QString &keyword() const { return m.keyword; }
    const QString &country() const { return m.country; }
    int rank() const { return m.rank; }
    int popularity() const { return m.popularity; }
    int difficulty() const { return m.difficulty; }
    const Timestamp &checkedAt() const { return m.checkedAt; }
    const QMap<QString, int> &competitorPositions() const { return m.competitorPositions; }
    const Fields &fields() const { return m; }

private:
    Fields m;
};
