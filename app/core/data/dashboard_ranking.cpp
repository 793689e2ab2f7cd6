/*
 * Turns the "ranking" object into a record with strict checks: the counts go through
 * JsonMapReader, and each bucket of "distribution" is converted one by one, so a single bad value
 * rejects the whole record. The top-5 figure is not read but summed from the stored buckets on
 * request.
 */
#include "data/dashboard_ranking.h"

#include "data/json_map_reader.h"

#include <algorithm>
#include <limits>

DashboardRanking DashboardRanking::fromMap(const Json &map)
{
    const JsonMapReader r(map, "DashboardRanking");
    Fields f;
    f.total = r.intOr("total", 0);
    f.ranked = r.intOr("ranked", 0);
    f.unranked = r.intOr("unranked", 0);
    if (r.has("distribution")) {
        const Json &buckets = r.requireMap("distribution");
        for (auto it = buckets.begin(); it != buckets.end(); ++it) {
            // Buckets are more lenient than the counts above: 2.9 becomes 2, and 5000000000 is
            // clamped to 2147483647 below, where intOr would throw.
            const auto count = JsonMapReader::truncateNumber(it.value());
            if (!count) {
                r.fail("distribution",
                       QStringLiteral("must hold numbers, got %1").arg(JsonMapReader::kindName(it.value())));
            }
            f.distribution.insert(QString::fromStdString(it.key()),
                                  int(std::clamp<std::int64_t>(*count, std::numeric_limits<int>::min(),
                                                               std::numeric_limits<int>::max())));
        }
    }
    return DashboardRanking(std::move(f));
}

int DashboardRanking::top5() const
{
    // A missing bucket adds 0, so a partial distribution still gives a sum.
    return bucket(QStringLiteral("r1")) + bucket(QStringLiteral("r2")) + bucket(QStringLiteral("r3"))
        + bucket(QStringLiteral("r4")) + bucket(QStringLiteral("r5"));
}
