#pragma once

#include "utils/json.h"
#include "utils/timestamp.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

// The latest known position of one application for one keyword in one country's store search,
// with the keyword's metrics, the changes over the backend's periods and the competitors found.
class KeywordRank {
public:
    struct Fields {
        QString id; // the rank id, see makeId
        QString applicationId;
        QString keyword;
        QString country;
        int rank = 0; // 1-based; 0 = not ranked
        int popularity = 0;
        int difficulty = 0;
        int relevance = 0;
        int change = 0; // positions gained at the last check (negative: lost)
        Timestamp checkedAt;
        QStringList competitorAppIds; // in result order
        QList<Json> topCompetitors;   // maps; readers take "appId"/"app_id", "iconUrl"/"icon_url"
        int change24h = 0;
        int change7d = 0;
        int change28d = 0;
        bool isNewEntry24h = false;
        bool isNewEntry7d = false;
        bool isNewEntry28d = false;
        bool isDropped24h = false;
        bool isDropped7d = false;
        bool isDropped28d = false;
    };

    struct Changes {
        std::optional<int> relevance;
    };

    // The three values of one period set.
    struct PeriodMetrics {
        int change = 0;
        bool isDropped = false;
        bool isNewEntry = false;
    };

    KeywordRank() = default;
    explicit KeywordRank(Fields fields) : m(std::move(fields)) {}

    // applicationId + ":" + lower(keyword) + ":" + lower(country); nothing is trimmed.
    static QString makeId(const QString &applicationId, const QString &keyword, const QString &country);

    // Throws RecordParseException on a missing required key, a wrong kind or a bad time text.
    static KeywordRank fromMap(const Json &map);
    // The same from a map the caller gives up: the top competitors' maps are moved, not copied.
    static KeywordRank fromMap(Json &&map);
    // The 21 keys in the record's order.
    Json toMap() const;
    KeywordRank copyWith(const Changes &changes) const;

    // The change, dropped flag and new-entry flag of the set the period's whole days pick.
    PeriodMetrics metricsForPeriod(std::chrono::microseconds period) const;

    const QString &id() const { return m.id; }
    const QString &applicationId() const { return m.applicationId; }
    const QString &keyword() const { return m.keyword; }
    const QString &country() const { return m.country; }
    int rank() const { return m.rank; }
    int popularity() const { return m.popularity; }
    int difficulty() const { return m.difficulty; }
    int relevance() const { return m.relevance; }
    int change() const { return m.change; }
    const Timestamp &checkedAt() const { return m.checkedAt; }
    const QStringList &competitorAppIds() const { return m.competitorAppIds; }
    const QList<Json> &topCompetitors() const { return m.topCompetitors; }
    int change24h() const { return m.change24h; }
    int change7d() const { return m.change7d; }
    int change28d() const { return m.change28d; }
    bool isNewEntry24h() const { return m.isNewEntry24h; }
    bool isNewEntry7d() const { return m.isNewEntry7d; }
    bool isNewEntry28d() const { return m.isNewEntry28d; }
    bool isDropped24h() const { return m.isDropped24h; }
    bool isDropped7d() const { return m.isDropped7d; }
    bool isDropped28d() const { return m.isDropped28d; }
    const Fields &fields() const { return m; }

private:
    static KeywordRank read(const Json &map, bool takeCompetitors);

    Fields m;
};

// A rank record of the backend that could not be read: what of it could be (each field empty when
// it is not a text) and why not.
struct UnreadableRankRecord {
    QString id;
    QString applicationId;
    QString keyword;
    QString country;
    QString reason;

    // The rank id it stands for: its own, else the one its parts make; empty when neither is known.
    QString rankId() const;
    static UnreadableRankRecord from(const Json &map, QString reason);
};
