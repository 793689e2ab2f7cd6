#pragma once

#include "utils/json.h"

#include <QtGlobal>

#include <vector>

namespace standin {

// The period figures of a rank row, worked out from the rank history as a refresh stores a new
// rank: for 24 hours, 7 days and 28 days ("change24h", "change7d", "change28d" and the
// "is_new_entry…" and "is_dropped…" flags), the row's rank against the newest check of its
// application, keyword and country made at least that long before `nowSecs`. An unranked place
// counts as `unranked` (201 on the App Store, 31 on Google Play), so a fall out of the results is a
// large drop; a keyword that came into the results is a new entry, one that left them dropped.
// Without a check that old, the period has no change and no flag.
void applyRankPeriods(Json &rank, const std::vector<Json> &snapshots, qint64 nowSecs, int unranked);

} // namespace standin
