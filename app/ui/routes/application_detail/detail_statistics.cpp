/*
 * Turns the shown rows into counts, a rank histogram and four row lists in a single pass, then
 * derives the unranked count and the ranked share and sorts the two lists of movers.
 */
#include "routes/application_detail/detail_statistics.h"

#include "resources/widgets/tables/keyword_table/keyword_table_state.h"

#include <algorithm>
#include <cmath>

DetailStatistics DetailStatistics::compute(const QList<KeywordRankDisplayRow> &rows)
{
    DetailStatistics s;
    s.total = int(rows.size());
    for (const KeywordRankDisplayRow &row : rows) {
        if (row.rank() > 0) ++s.ranked;
        const int b = KeywordTableState::bucketOf(row.rank());
        // A negative index means the rank belongs to no bucket and must not reach the array.
        if (b >= 0) ++s.buckets[size_t(b)];
        if (row.change() > 0) {
            ++s.improved;
            s.topMovers << row;
        } else if (row.change() < 0) {
            ++s.declined;
            s.biggestDrops << row;
        }
        if (row.isNewEntry()) {
            ++s.newEntries;
            s.newEntryRows << row;
        }
        if (row.isDropped()) {
            ++s.droppedOut;
            s.droppedRows << row;
        }
    }
    s.unranked = s.total - s.ranked;
    // Two ranked rows of three give 66.67, stored as 67; no rows give 0 instead of a division by
    // zero.
    s.rankedShare = s.total == 0 ? 0 : int(std::lround(double(s.ranked) * 100.0 / double(s.total)));
    // The stable sort leaves rows with the same change in the order they came in.
    std::stable_sort(s.topMovers.begin(), s.topMovers.end(),
                     [](const auto &a, const auto &b) { return a.change() > b.change(); });
    std::stable_sort(s.biggestDrops.begin(), s.biggestDrops.end(),
                     [](const auto &a, const auto &b) { return a.change() < b.change(); });
    return s;
}
