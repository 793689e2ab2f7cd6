#include "routes/application_detail/detail_keywords.h"

#include "services/portfolio/keyword_service.h"
#include "services/portfolio/live_service.h"
#include "services/preferences/filter_preferences_service.h"
#include "services/refresh/manual_refresh_service.h"

namespace detail_keywords {

// The keywords ("keyword:country") of the refresh's workers in the phase.
QSet<QString> slotIds(const ManualRefreshService *manual, WorkerPhase phase)
{
    QSet<QString> ids;
    for (const std::optional<WorkerState> &slot : manual->workers)
        if (slot && slot->phase == phase) ids.insert(slot->keyword + u':' + slot->country);
    return ids;
}

// Removes each keyword in each country.
void removeEverywhere(KeywordService *keywords, const QString &applicationId, const QSet<QString> &words,
                      const QStringList &countries)
{
    for (const QString &keyword : words)
        for (const QString &country : countries) keywords->removeKeyword(applicationId, keyword, country);
}

// Removes the rows named "keyword:country"; an id with nothing before its last colon is skipped.
void removeRows(KeywordService *keywords, const QString &applicationId, const QSet<QString> &rowIds)
{
    for (const QString &id : rowIds) {
        const qsizetype colon = id.lastIndexOf(u':');
        if (colon <= 0) continue;
        keywords->removeKeyword(applicationId, id.left(colon), id.mid(colon + 1));
    }
}

// The pins with the keyword pinned when it was not and unpinned when it was.
QSet<QString> toggled(QSet<QString> pins, const QString &keyword)
{
    if (pins.contains(keyword)) pins.remove(keyword);
    else pins.insert(keyword);
    return pins;
}

// The pins with the keywords added (pin) or taken away.
QSet<QString> withPins(QSet<QString> pins, const QSet<QString> &keywords, bool pin)
{
    if (pin) pins.unite(keywords);
    else pins.subtract(keywords);
    return pins;
}

// The stored pins of each country that has some.
QHash<QString, QSet<QString>> pinsByCountry(const FilterPreferencesService &filters, const QString &applicationId,
                                            const QStringList &countries)
{
    QHash<QString, QSet<QString>> byCountry;
    for (const QString &country : countries) {
        QSet<QString> pins = filters.getPinnedKeywordsForCountry(applicationId, country);
        if (!pins.isEmpty()) byCountry.insert(country, pins);
    }
    return byCountry;
}

// Saves the relevance on the keyword's latest rank in the country; false when it has no rank there.
bool saveRelevance(KeywordService *keywords, LiveService *live, const QString &applicationId, const QString &keyword,
                   const QString &country, int relevance)
{
    const std::optional<KeywordRank> rank = keywords->getLatestRank(applicationId, keyword, country);
    if (!rank) return false;
    live->saveRank(rank->copyWith({.relevance = relevance}));
    return true;
}

// The rows with the relevance set on the keyword's row in the country; nothing when no row shows it.
std::optional<QList<KeywordRankDisplayRow>> withRelevance(QList<KeywordRankDisplayRow> rows, const QString &keyword,
                                                          const QString &country, int relevance)
{
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].keyword() == keyword && rows[i].country() == country) {
            KeywordRankDisplayRow::Fields f = rows[i].fields();
            f.relevance = relevance;
            rows[i] = KeywordRankDisplayRow(f);
            return rows;
        }
    }
    return std::nullopt;
}

// The competitors as a row shows them: the id, and the icon when the competitor's entry is cached.
QList<CompetitorApp> withCachedIcons(const LiveService *live, const QList<CompetitorApp> &competitors)
{
    QList<CompetitorApp> minis;
    minis.reserve(competitors.size());
    for (const CompetitorApp &app : competitors) {
        QString icon;
        if (live) {
            if (const std::optional<CompetitorApp> cached = live->getCachedCompetitorApp(app.appId()))
                icon = cached->iconUrl();
        }
        minis.append(CompetitorApp(app.appId(), icon));
    }
    return minis;
}

} // namespace detail_keywords
