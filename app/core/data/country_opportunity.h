#pragma once

#include "data/keyword_rank.h"

#include <QList>
#include <QString>
#include <QStringList>

// One country's room for improvement of an application's keywords: keywords outside the top ten
// offer room in proportion to popularity and ease (100 - difficulty).
class CountryOpportunity {
public:
    struct Fields {
        QString country; // exactly as the ranks carry it
        int keywordCount = 0;
        int top10Count = 0;
        int avgPopularity = 0;
        int avgDifficulty = 0;
        int opportunity = 0;     // rounded mean room over all ranks of the country
        QStringList topKeywords; // up to three keywords with the most room, most room first
    };

    CountryOpportunity() = default;
    explicit CountryOpportunity(Fields fields) : m(std::move(fields)) {}

    // One summary per country (grouped by exact text, in first-seen order), sorted stably by
    // opportunity, largest first. Rounding is half away from zero throughout.
    static QList<CountryOpportunity> fromRanks(const QList<KeywordRank> &ranks);
    // 0 for ranks 1 to 10; otherwise round(popularity * (100 - difficulty) / 100).
    static int room(const KeywordRank &rank);

    const QString &country() const { return m.country; }
    int keywordCount() const { return m.keywordCount; }
    int top10Count() const { return m.top10Count; }
    int avgPopularity() const { return m.avgPopularity; }
    int avgDifficulty() const { return m.avgDifficulty; }
    int opportunity() const { return m.opportunity; }
    const QStringList &topKeywords() const { return m.topKeywords; }
    const Fields &fields() const { return m; }

private:
    Fields m;
};
