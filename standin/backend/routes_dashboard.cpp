// "dashboard-stats": the overview and the rank changes, figured from the team's ranks.
#include "backend/standin_backend_impl.h"

#include <climits>
#include <iterator>

namespace standin {

// A stored number's whole part; 0 for anything else, a number beyond 64 bits included.
qint64 StandinBackend::Impl::integer(const Json &map, const char *key)
{
    // find gives end() for a missing key and also for a value that is not an object, so a
    // malformed row reads as 0 here.
    const auto it = map.find(key);
    return it != map.end() ? jsonInt64(*it).value_or(0) : 0;
}

// Only a stored boolean true counts; the text "true" or the number 1 gives false. The type test
// must come before get<bool>(), which throws on other types.
bool StandinBackend::Impl::flag(const Json &map, const char *key)
{
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

Json StandinBackend::Impl::overview(const Team &team) const
{
    // A set, so that a country shared by several applications counts once: lists of us, de and of
    // us give 2 regions.
    QSet<QString> regions;
    for (const Json &entry : team.applications) {
        for (const Json &country : entry.value("countries", Json::array())) {
            regions.insert(textOf(country));
        }
    }
    Json teamMap = Json::object();
    teamMap["name"] = s(team.name);
    teamMap["member_count"] = team.members.size();
    teamMap["app_count"] = team.applications.size();
    teamMap["keyword_count"] = team.trackedKeywords.size();
    teamMap["region_count"] = regions.size();

    // Each bucket's key and its highest rank, in rising order (ranks beyond INT_MAX count in none).
    struct Bucket {
        // The key names the count in the answer, and last is inclusive. The lower bound is implied
        // by the bucket before it.
        const char *key;
        qint64 last;
    };
    static constexpr Bucket kBuckets[] = {{"r1", 1},      {"r2", 2},       {"r3", 3},       {"r4", 4},
                                          {"r5", 5},      {"r6_10", 10},   {"r11_20", 20},  {"r21_50", 50},
                                          {"r51_100", 100}, {"r100_plus", INT_MAX}};
    constexpr std::size_t kBucketCount = std::size(kBuckets);
    int counts[kBucketCount] = {};
    int ranked = 0;
    for (const Json &rank : team.ranks) {
        const qint64 r = integer(rank, "rank");
        // Rank 0 stands for not found, and integer also gives 0 for a missing or unreadable rank;
        // such rows end up in the unranked remainder.
        if (r <= 0) {
            continue;
        }
        // Counted before the buckets are tried, so a rank too large for the last bucket is still a
        // ranked one.
        ++ranked;
        for (std::size_t b = 0; b < kBucketCount; ++b) {
            // Takes the first bucket that reaches as far as the rank. Rank 7 is beyond r1 to r5
            // and stops at r6_10; without the break it would be counted in every later bucket as
            // well. This is why the table must stay in rising order.
            if (r <= kBuckets[b].last) {
                ++counts[b];
                break;
            }
        }
    }
    Json distribution = Json::object();
    for (std::size_t b = 0; b < kBucketCount; ++b) {
        distribution[kBuckets[b].key] = counts[b];
    }
    Json ranking = Json::object();
    ranking["total"] = team.ranks.size();
    ranking["ranked"] = ranked;
    // Figured as the remainder, so ranked and unranked add up to the total.
    ranking["unranked"] = int(team.ranks.size()) - ranked;
    ranking["distribution"] = distribution;
    return Json{{"team", teamMap}, {"ranking", ranking}};
}

// Works in two steps: one pass over the ranks collects the counts and the rising and falling rows
// of each period, then each period picks its largest movers and writes its three entries into the
// answer. A positive change is an improvement.
Json StandinBackend::Impl::changes(Team &team)
{
    static const char *const kPeriods[] = {"24h", "7d", "28d"};
    constexpr int kPeriodCount = 3;
    struct Period {
        // Field names of this period in a rank row, built once so the pass below need not join
        // strings for each row: for 7d they are change7d, is_new_entry7d and is_dropped7d.
        std::string change, isNew, dropped;
        int improved = 0, declined = 0, newEntries = 0, droppedCount = 0;
        // (change, place in the list) of every rank that rose, and of every one that fell.
        std::vector<std::pair<qint64, std::size_t>> rises;
        std::vector<std::pair<qint64, std::size_t>> falls;
    };
    Period periods[kPeriodCount];
    for (int p = 0; p < kPeriodCount; ++p) {
        periods[p].change = std::string("change") + kPeriods[p];
        periods[p].isNew = std::string("is_new_entry") + kPeriods[p];
        periods[p].dropped = std::string("is_dropped") + kPeriods[p];
    }
    // One pass over each rank's fields finds the values of every period.
    for (std::size_t i = 0; i < team.ranks.size(); ++i) {
        const Json &rank = team.ranks[i];
        // key() below works only on an object's fields, so other values are passed over.
        if (!rank.is_object()) continue;
        // Starts at 0 for each row, so a period whose change field is missing counts as neither a
        // rise nor a fall.
        qint64 change[kPeriodCount] = {};
        for (auto field = rank.begin(); field != rank.end(); ++field) {
            const std::string &key = field.key();
            // Quick rejection before the string comparisons: the wanted names begin with c or i,
            // and the shortest, change7d, has eight characters. A new field name with another
            // first letter would need this test widened. The length test comes first, so key[0]
            // exists.
            if (key.size() < 7 || (key[0] != 'c' && key[0] != 'i')) continue;
            for (int p = 0; p < kPeriodCount; ++p) {
                Period &period = periods[p];
                if (key == period.change) {
                    change[p] = jsonInt64(*field).value_or(0);
                } else if (key == period.isNew) {
                    period.newEntries += field->is_boolean() && field->get<bool>();
                } else if (key == period.dropped) {
                    period.droppedCount += field->is_boolean() && field->get<bool>();
                }
            }
        }
        for (int p = 0; p < kPeriodCount; ++p) {
            const qint64 c = change[p];
            periods[p].improved += c > 0;
            periods[p].declined += c < 0;
            if (c > 0) {
                // Keeps the row's index instead of a copy; ranks must not be reordered until the
                // movers are read below.
                periods[p].rises.emplace_back(c, i);
            } else if (c < 0) {
                periods[p].falls.emplace_back(c, i);
            }
        }
    }
    Json answer = Json::object();
    for (int p = 0; p < kPeriodCount; ++p) {
        const char *period = kPeriods[p];
        const std::string &change = periods[p].change;
        const int improved = periods[p].improved, declined = periods[p].declined;
        const int newEntries = periods[p].newEntries, droppedCount = periods[p].droppedCount;
        std::vector<std::pair<qint64, std::size_t>> &rises = periods[p].rises;
        std::vector<std::pair<qint64, std::size_t>> &falls = periods[p].falls;
        // The five largest rises (the earlier rank first among equal ones) and the five
        // largest falls (the later rank first among equal ones).
        const std::size_t kShown = 5;
        // The end of the shown part: five places in, or the list's end when it is shorter. Seven
        // rises show five, two rises show both.
        const auto topRises = rises.begin() + std::ptrdiff_t(std::min(kShown, rises.size()));
        std::partial_sort(rises.begin(), topRises, rises.end(), [](const auto &a, const auto &b) {
            return a.first != b.first ? a.first > b.first : a.second < b.second;
        });
        const auto topFalls = falls.begin() + std::ptrdiff_t(std::min(kShown, falls.size()));
        // Falls are negative, so the ascending order puts the largest first: -30 comes before -4.
        std::partial_sort(falls.begin(), topFalls, falls.end(), [](const auto &a, const auto &b) {
            return a.first != b.first ? a.first < b.first : a.second > b.second;
        });
        auto moverMap = [this, &team, &change](const Json &rank) {
            // The application can be absent from the team; the mover is then still listed, with
            // empty name and icon and the platform "ios".
            const Json *entry = application(team, field(rank, "application_id"));
            const Json app = entry ? (*entry)["application"] : Json::object();
            return Json{{"keyword", rank.value("keyword", Json(""))},
                        {"country", rank.value("country", Json(""))},
                        {"app_name", app.value("app_name", Json(""))},
                        {"icon_url", app.value("icon_url", Json(""))},
                        {"rank", integer(rank, "rank")},
                        {"change", integer(rank, change.c_str())},
                        {"platform", app.value("platform", Json("ios"))}};
        };
        Json top = Json::array();
        Json drops = Json::array();
        // Stops at topRises because partial_sort leaves the elements beyond it in no particular
        // order.
        for (auto it = rises.begin(); it != topRises; ++it) {
            top.push_back(moverMap(team.ranks[it->second]));
        }
        for (auto it = falls.begin(); it != topFalls; ++it) {
            drops.push_back(moverMap(team.ranks[it->second]));
        }
        answer[std::string("changes_") + period] =
            Json{{"improved", improved}, {"declined", declined}, {"new_entries", newEntries}, {"dropped", droppedCount}};
        answer[std::string("top_movers_") + period] = top;
        answer[std::string("biggest_drops_") + period] = drops;
    }
    return answer;
}

} // namespace standin
