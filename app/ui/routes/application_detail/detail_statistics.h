#pragma once

#include "data/keyword_rank_display_row.h"

#include <QList>

#include <array>

// The figures of the statistics tab over the shown rows.
struct DetailStatistics {
    int total = 0;
    int ranked = 0;
    int rankedShare = 0; // percent, rounded half away from zero
    int unranked = 0;
    int improved = 0;
    int declined = 0;
    int newEntries = 0;
    int droppedOut = 0;
    std::array<int, 10> buckets{}; // #1..#5, 6-10, 11-20, 21-50, 51-100, 100+
    QList<KeywordRankDisplayRow> topMovers;    // change > 0, largest first
    QList<KeywordRankDisplayRow> biggestDrops; // change < 0, largest drop first
    QList<KeywordRankDisplayRow> newEntryRows;
    QList<KeywordRankDisplayRow> droppedRows;

    static DetailStatistics compute(const QList<KeywordRankDisplayRow> &rows);
};
