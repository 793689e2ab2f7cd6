#pragma once

#include "utils/json.h"

#include <QMap>
#include <QString>

// The ranking figures of the dashboard overview ("ranking" object, snake_case keys).
class DashboardRanking {
public:
    struct Fields {
        int total = 0;
        int ranked = 0;
        int unranked = 0;
        // bucket key ("r1".."r5", "r6_10", "r11_20", "r21_50", "r51_100", "r100_plus") -> count
        QMap<QString, int> distribution;
    };

    DashboardRanking() = default;
    explicit DashboardRanking(Fields fields) : m(std::move(fields)) {}

    // Counts are integers (missing or null: 0); "distribution" is a map (missing or null: empty)
    // whose values are numbers truncated toward zero. Throws RecordParseException otherwise.
    static DashboardRanking fromMap(const Json &map);

    // The count of one bucket, 0 when missing.
    int bucket(const QString &key) const { return m.distribution.value(key, 0); }
    // Ranks 1 to 5: the buckets r1 to r5 summed.
    int top5() const;

    int total() const { return m.total; }
    int ranked() const { return m.ranked; }
    int unranked() const { return m.unranked; }
    const QMap<QString, int> &distribution() const { return m.distribution; }
    const Fields &fields() const { return m; }

private:
    Fields m;
};
