/*
 * Ranks countries by how much an application's keywords could still gain there. Each keyword gets
 * a room score, the scores are averaged per country, and the countries are sorted by that average.
 * Sorting is stable at both levels, so ties keep the order of the input.
 */
#include "data/country_opportunity.h"

#include <QHash>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A rank of 0 or below is outside the top ten, so such a keyword still offers room.
bool inTopTen(const KeywordRank &rank) { return rank.rank() >= 1 && rank.rank() <= 10; }

// std::round rounds halves away from zero.
int roundedMean(double sum, qsizetype count) { return int(std::round(sum / double(count))); }

} // namespace

int CountryOpportunity::room(const KeywordRank &rank)
{
    if (inTopTen(rank)) {
        return 0;
    }
    // Widened to 64 bits before multiplying, so large inputs can't overflow int. Popularity 60
    // with difficulty 30 gives 60 * 70 = 4200, and so a room of 42.
    const std::int64_t product = std::int64_t(rank.popularity()) * (100 - std::int64_t(rank.difficulty()));
    return int(std::round(double(product) / 100.0));
}

QList<CountryOpportunity> CountryOpportunity::fromRanks(const QList<KeywordRank> &ranks)
{
    // Group by exact country text, keeping first-seen order of countries and input order within.
    QStringList order;
    // The pointers refer into ranks, which outlives them as they stay within this call. The hash
    // has no order of its own, hence the separate list.
    QHash<QString, std::vector<const KeywordRank *>> groups;
    for (const KeywordRank &rank : ranks) {
        auto it = groups.find(rank.country());
        if (it == groups.end()) {
            order.append(rank.country());
            it = groups.insert(rank.country(), {});
        }
        it->push_back(&rank);
    }

    QList<CountryOpportunity> out;
    out.reserve(order.size());
    for (const QString &country : order) {
        const auto &group = groups[country];
        // At least 1, because a group is created only when a rank is about to be added, so the
        // means never divide by zero.
        const qsizetype count = qsizetype(group.size());
        std::vector<std::pair<int, const KeywordRank *>> candidates;
        double popularity = 0;
        double difficulty = 0;
        double roomSum = 0;
        int top10 = 0;
        for (const KeywordRank *rank : group) {
            const int r = room(*rank);
            if (r > 0) {
                candidates.emplace_back(r, rank);
            }
            if (inTopTen(*rank)) {
                ++top10;
            }
            popularity += rank->popularity();
            difficulty += rank->difficulty();
            // Top-ten keywords add 0 but still count in the mean: rooms of 42, 15 and 0 give 57 /
            // 3 = 19, so a country already doing well sinks in the list.
            roomSum += r;
        }
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const auto &a, const auto &b) { return a.first > b.first; });
        Fields f;
        f.country = country;
        f.keywordCount = int(count);
        f.top10Count = top10;
        f.avgPopularity = roundedMean(popularity, count);
        f.avgDifficulty = roundedMean(difficulty, count);
        f.opportunity = roundedMean(roomSum, count);
        for (std::size_t i = 0; i < candidates.size() && i < 3; ++i) {
            f.topKeywords.append(candidates[i].second->keyword());
        }
        out.append(CountryOpportunity(std::move(f)));
    }
    std::stable_sort(out.begin(), out.end(), [](const CountryOpportunity &a, const CountryOpportunity &b) {
        return a.opportunity() > b.opportunity();
    });
    return out;
}
