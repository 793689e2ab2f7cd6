/*
 * Joins an application's live ranks with the set of tracked ids to make table rows, and sorts
 * keywords by how old their checks are. Both methods read the live rank list afresh on each call
 * and keep nothing between calls. Row building makes two passes: the first turns ranks into rows
 * and notes which pairs have a rank, the second uses those notes to add rows for tracked pairs
 * without one.
 */
#include "services/portfolio/display_row_service.h"

#include "services/portfolio/live_service.h"
#include "services/portfolio/team_tracked_keyword_service.h"
#include "data/json_map_reader.h"

#include <QHash>

#include <algorithm>

namespace {

// The value of the first key, else of the fallback key, else the empty text.
QString firstText(const Json &map, const char *key, const char *fallbackKey)
{
    if (auto value = JsonMapReader::textFormIn(map, key)) return *value;
    return JsonMapReader::textFormInOrEmpty(map, fallbackKey);
}

} // namespace

DisplayRowService::DisplayRowService(LiveService *liveService, TeamTrackedKeywordService *trackedKeywords)
    : m_liveService(liveService), m_trackedKeywords(trackedKeywords)
{
}

QList<KeywordRankDisplayRow> DisplayRowService::buildDisplayRows(const Application &application,
                                                                 std::chrono::microseconds period,
                                                                 const QStringList &keywords,
                                                                 const std::optional<QString> &countryFilter) const
{
    QList<KeywordRankDisplayRow> rows;
    // The QPointer turns null once the service is destroyed; without a rank list no placeholders
    // are built either.
    if (!m_liveService) return rows;
    const LiveService::RankList ranks = m_liveService->getRanksForApplication(application.id());
    // Without the tracking service the set is empty, which rules out rank rows and placeholders
    // alike.
    const OrderedSet tracked =
        m_trackedKeywords ? m_trackedKeywords->trackedRankIdsForApplication(application.id()) : OrderedSet();

    QSet<QString> pairsWithRank; // keyword + ":" + country, as held
    for (const KeywordRank &rank : *ranks) {
        // Noted before the filters below, so a rank that gets no row still counts as a rank in the
        // placeholder pass.
        pairsWithRank.insert(rank.keyword() + QLatin1Char(':') + rank.country());
        if (countryFilter && rank.country() != *countryFilter) continue;
        const QString id = application.id() + QLatin1Char(':') + rank.keyword() + QLatin1Char(':') + rank.country();
        if (!tracked.contains(id)) continue;

        // Points at this rank's own entries, so it is rebuilt for each rank. When an id occurs
        // twice, the later entry wins.
        QHash<QString, const Json *> topById;
        for (const Json &entry : rank.topCompetitors()) {
            const QString competitorId = firstText(entry, "appId", "app_id");
            if (!competitorId.isEmpty()) topById.insert(competitorId, &entry);
        }
        QList<CompetitorApp> competitors;
        competitors.reserve(rank.competitorAppIds().size());
        int competitorCount = 0;
        for (const QString &competitorId : rank.competitorAppIds()) {
            QString icon;
            if (competitorId == application.appId()) {
                icon = application.iconUrl();
            } else {
                // The application itself stays in the list but is not counted: ids a, own, b give
                // three entries and a count of 2.
                ++competitorCount;
                // The cache is asked only when the rank has no entry for the competitor; an entry
                // without an icon leaves the icon empty.
                if (const Json *entry = topById.value(competitorId)) {
                    icon = firstText(*entry, "iconUrl", "icon_url");
                } else if (const auto cached = m_liveService->getCachedCompetitorApp(competitorId)) {
                    icon = cached->iconUrl();
                }
            }
            competitors << CompetitorApp(competitorId, icon);
        }
        const KeywordRank::PeriodMetrics metrics = rank.metricsForPeriod(period);
        KeywordRankDisplayRow::Options options;
        options.competitorCount = competitorCount;
        options.isDropped = metrics.isDropped;
        options.isNewEntry = metrics.isNewEntry;
        rows << KeywordRankDisplayRow::fromKeywordRank(rank, metrics.change, std::move(competitors), options);
    }

    // Placeholder rows: tracked pairs of the given keywords that have no rank yet (a pair
    // imported or added elsewhere before its first check).
    if (!keywords.isEmpty() && !tracked.empty()) {
        // The colon belongs to the prefix, so "app1" does not also match the ids of "app10".
        const QString prefix = application.id() + QLatin1Char(':');
        QHash<QString, QStringList> trackedCountries; // lower-case keyword -> countries, in tracked order
        for (const QString &id : tracked) {
            if (!id.startsWith(prefix)) continue;
            const QString rest = id.mid(prefix.size());
            // Split at the last colon, because a keyword may contain colons itself: "a:b:us" gives
            // keyword "a:b" and country "us".
            const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
            if (colon < 0) continue;
            trackedCountries[rest.left(colon)] << rest.mid(colon + 1);
        }
        QSet<QString> added;
        for (const QString &keyword : keywords) {
            const QString lowerKeyword = keyword.toLower();
            for (const QString &country : trackedCountries.value(lowerKeyword)) {
                if (countryFilter && country != *countryFilter) continue;
                const QString pair = lowerKeyword + QLatin1Char(':') + country;
                // Spellings that differ only in case share a pair: given "Foo" and "foo", only the
                // first gets the placeholder, shown as it was typed.
                if (added.contains(pair)) continue;
                // Ranks were noted in their own spelling, so "Foo" is looked up both as "Foo:us"
                // and as "foo:us".
                if (pairsWithRank.contains(keyword + QLatin1Char(':') + country) || pairsWithRank.contains(pair)) {
                    continue;
                }
                added.insert(pair);
                KeywordRankDisplayRow::Fields fields;
                fields.keyword = keyword;
                fields.country = country;
                rows << KeywordRankDisplayRow(fields);
            }
        }
    }
    return rows;
}

QStringList DisplayRowService::prioritizeKeywords(const QString &applicationId, const QStringList &countries,
                                                  const QStringList &keywords) const
{
    // Check times per keyword and country from the live list; a later rank of the same pair
    // replaces an earlier one.
    QHash<QString, QHash<QString, Timestamp>> checks;
    if (m_liveService) {
        const LiveService::RankList ranks = m_liveService->getRanksForApplication(applicationId);
        for (const KeywordRank &rank : *ranks) checks[rank.keyword()].insert(rank.country(), rank.checkedAt());
    }
    // One shared time for all keywords without a rank: they tie in the sort and so keep the order
    // they were given in.
    const Timestamp neverChecked = Timestamp::fromParts(2000, 1, 1).value_or(Timestamp());

    struct Key {
        int group;
        Timestamp oldest;
    };
    QHash<QString, Key> keys;
    for (const QString &keyword : keywords) {
        if (keys.contains(keyword)) continue;
        const auto found = checks.constFind(keyword);
        if (found == checks.constEnd() || found->isEmpty()) {
            keys.insert(keyword, Key{0, neverChecked});
            continue;
        }
        // Stays true when no countries are given, so any keyword with a rank then lands in group
        // 2.
        bool everyCountry = true;
        for (const QString &country : countries) {
            if (!found->contains(country)) {
                everyCountry = false;
                break;
            }
        }
        // Taken over all countries the keyword has ranks in, not just the requested ones: for "us"
        // checked on day 5 and "de" on day 2, day 2 counts even if only "us" was asked for.
        Timestamp oldest = found->cbegin().value();
        for (const Timestamp &checkedAt : *found) {
            if (checkedAt < oldest) oldest = checkedAt;
        }
        keys.insert(keyword, Key{everyCountry ? 2 : 1, oldest});
    }

    QStringList ordered = keywords;
    // Each keyword got its key above, so keys[] inserts nothing here and the two references stay
    // valid. Repeated keywords share a key and all remain in the result.
    std::stable_sort(ordered.begin(), ordered.end(), [&keys](const QString &a, const QString &b) {
        const Key &ka = keys[a];
        const Key &kb = keys[b];
        if (ka.group != kb.group) return ka.group < kb.group;
        return ka.oldest < kb.oldest;
    });
    return ordered;
}
