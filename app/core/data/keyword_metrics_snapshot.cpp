/*
 * Reads one past measurement of a keyword, leaving the competitor positions to the reader in
 * KeywordRanksSnapshot so that both snapshots follow the same rules.
 */
#include "data/keyword_metrics_snapshot.h"

#include "data/json_map_reader.h"
#include "data/keyword_ranks_snapshot.h"

KeywordMetricsSnapshot KeywordMetricsSnapshot::fromMap(const Json &map)
{
    const JsonMapReader r(map, "KeywordMetricsSnapshot");
    // Both results are dropped; the calls make a record without these texts fail.
    r.requireText("keyword");
    r.requireText("country");
    Fields f;
    f.popularity = r.intOr("popularity", 0);
    f.difficulty = r.intOr("difficulty", 0);
    f.competitorPositions = KeywordRanksSnapshot::readCompetitorPositions(map, "KeywordMetricsSnapshot");
    f.checkedAt = r.requireTime("checkedAt");
    return KeywordMetricsSnapshot(std::move(f));
}
