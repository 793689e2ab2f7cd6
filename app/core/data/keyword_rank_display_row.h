#pragma once

#include "data/competitor_app.h"
#include "data/keyword_rank.h"
#include "utils/timestamp.h"

#include <QList>
#include <QString>

#include <optional>

// One row of the keyword tables.
class KeywordRankDisplayRow {
public:
    struct Fields {
        QString keyword;
        int rank = 0;   // 0 = not ranked
        int change = 0; // for the selected period
        int popularity = 0;
        int difficulty = 0;
        int relevance = 0;
        QString country;
        int competitorCount = 0;
        QList<CompetitorApp> competitors;
        std::optional<Timestamp> checkedAt; // none in placeholder rows and rows of dashboard movers
        bool isNewEntry = false;            // for the selected period
        bool isDropped = false;             // for the selected period
    };

    // The optional arguments of fromKeywordRank.
    struct Options {
        std::optional<int> competitorCount; // defaults to the length of the competitor list
        bool isDropped = false;
        bool isNewEntry = false;
    };

    KeywordRankDisplayRow() = default;
    explicit KeywordRankDisplayRow(Fields fields) : m(std::move(fields)) {}

    // Keyword, rank, metrics, country and check time come from the rank.
    static KeywordRankDisplayRow fromKeywordRank(const KeywordRank &rank, int change, QList<CompetitorApp> competitors,
                                                 const Options &options);
    static KeywordRankDisplayRow fromKeywordRank(const KeywordRank &rank, int change, QList<CompetitorApp> competitors)
    {
        return fromKeywordRank(rank, change, std::move(competitors), Options());
    }

    const QString &keyword() const { return m.keyword; }
    int rank() const { return m.rank; }
    int change() const { return m.change; }
    int popularity() const { return m.popularity; }
    int difficulty() const { return m.difficulty; }
    int relevance() const { return m.relevance; }
    const QString &country() const { return m.country; }
    int competitorCount() const { return m.competitorCount; }
    const QList<CompetitorApp> &competitors() const { return m.competitors; }
    const std::optional<Timestamp> &checkedAt() const { return m.checkedAt; }
    bool isNewEntry() const { return m.isNewEntry; }
    bool isDropped() const { return m.isDropped; }
    const Fields &fields() const { return m; }

private:
    Fields m;
};
