/*
 * Builds a table row by copying the rank's own values and adding what the caller worked out for
 * the selected period: the change, the two flags and the competitors.
 */
#include "data/keyword_rank_display_row.h"

KeywordRankDisplayRow KeywordRankDisplayRow::fromKeywordRank(const KeywordRank &rank, int change,
                                                             QList<CompetitorApp> competitors, const Options &options)
{
    Fields f;
    f.keyword = rank.keyword();
    f.rank = rank.rank();
    f.change = change;
    f.popularity = rank.popularity();
    f.difficulty = rank.difficulty();
    f.relevance = rank.relevance();
    f.country = rank.country();
    // The size must be read before the next line moves the list away.
    f.competitorCount = options.competitorCount.value_or(int(competitors.size()));
    f.competitors = std::move(competitors);
    f.checkedAt = rank.checkedAt();
    f.isNewEntry = options.isNewEntry;
    f.isDropped = options.isDropped;
    return KeywordRankDisplayRow(std::move(f));
}
