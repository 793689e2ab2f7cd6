/*
 * Brings keywords into an application's tracking in two ways. Discovered keywords come with their
 * results: they are first written to the local data and the cache, then tracked, then saved to the
 * backend in chunks, and the change is announced last. Competitor keywords come as bare words:
 * those that already have a rank in the country have it sent again, and the others are added
 * locally and returned. In both, a failed bulk save of ranks is reported and the import carries
 * on.
 */
#include "routes/application_detail/keyword_import.h"
#include "services/portfolio/background_sync.h"

#include "data/keyword_rank.h"
#include "services/portfolio/keyword_service.h"
#include "services/portfolio/live_service.h"
#include "services/portfolio/team_tracked_keyword_service.h"
#include "services/server_communication/competitor_app_server_service.h"
#include "services/server_communication/keyword_rank_server_service.h"
#include "utils/detached.h"

#include <QMap>
#include <QSet>

#include <algorithm>

QCoro::Task<void> KeywordImport::importDiscovered(QString appId, QList<DiscoveredKeyword> keywords) const
{
    // Copies: the screen that started the import may be gone before the saves are done.
    const Services s = m_services;
    // At least 1, since a step of 0 would keep the saving loop below from ever advancing.
    const std::size_t chunk = std::size_t(std::max(1, chunkSize));
    QList<TeamTrackedKeywordService::KeywordPair> tracking;
    JsonList rankMaps;
    JsonList competitorMaps;
    for (const DiscoveredKeyword &found : keywords) {
        const QString keyword = found.keyword.trimmed().toLower();
        const QString country = found.country.toLower();
        tracking.append({appId, country, keyword});
        // Each competitor's position in the results; a repeated one keeps its last position.
        QMap<QString, int> positions;
        QStringList competitorIds;
        int position = 0;
        for (const CompetitorApp &app : found.competitors) {
            // Positions count from 1. For competitors A, B, A the map holds A at 3 and B at 2,
            // while the id list keeps all three entries.
            ++position;
            s.live->storeCachedCompetitorApp(app);
            competitorMaps.push_back(app.toMap());
            positions.insert(app.appId(), position);
            competitorIds << app.appId();
        }
        // This comes before the record is built because the record carries the resulting change.
        const int change = s.keywords->computeChangeAndAppendSnapshot(appId, keyword, country, found.rank, positions,
                                                                      found.difficulty, found.popularity);
        KeywordRank::Fields f;
        f.id = KeywordRank::makeId(appId, keyword, country);
        f.applicationId = appId;
        f.keyword = keyword;
        f.country = country;
        f.rank = found.rank;
        f.popularity = found.popularity;
        f.difficulty = found.difficulty;
        f.change = change;
        f.checkedAt = Timestamp::now();
        f.competitorAppIds = competitorIds;
        const KeywordRank rank(f);
        // Nothing in this loop suspends, so all local writes are done before the first request
        // goes out and do not depend on its outcome.
        s.keywords->saveRankLocal(rank);
        s.live->updateRankInCache(rank);
        rankMaps.push_back(rank.toMap());
    }
    if (s.tracked) {
        auto tracked = s.tracked->trackKeywordsBulk(tracking);
        co_await std::move(tracked);
    }
    // With 250 ranks and a chunk of 100, the parts start at 0, 100 and 200, and the minimum cuts
    // the last one to 50.
    for (std::size_t start = 0; start < rankMaps.size(); start += chunk) {
        JsonList part(rankMaps.begin() + std::ptrdiff_t(start),
                      rankMaps.begin() + std::ptrdiff_t(std::min(rankMaps.size(), start + chunk)));
        // Each part has its own handler, so a failed one does not stop the next from being sent.
        try {
            auto saving = s.rankEndpoint->saveBulk(std::move(part));
            co_await std::move(saving);
        } catch (...) {
            reportSyncError(s.rankEndpoint, std::current_exception());
        }
    }
    if (!competitorMaps.empty() && s.competitorEndpoint) {
        auto endpoint = s.competitorEndpoint;
        // This save is not awaited, so the notification below does not wait for the competitor
        // records.
        syncInBackground(endpoint, endpoint->saveBulk(std::move(competitorMaps)));
    }
    s.live->notifyRanksChanged(appId);
}

QStringList KeywordImport::normalized(const QStringList &keywords)
{
    QStringList out;
    for (const QString &raw : keywords) {
        const QString keyword = raw.trimmed().toLower();
        // The list " Chess", "chess", "" comes out as just "chess"; the first appearance decides
        // the order.
        if (!keyword.isEmpty() && !out.contains(keyword)) out << keyword;
    }
    return out;
}

QCoro::Task<QStringList> KeywordImport::importCompetitorKeywords(QString appId, QString country,
                                                                 QStringList keywords) const
{
    const Services s = m_services;
    QList<TeamTrackedKeywordService::KeywordPair> tracking;
    for (const QString &keyword : keywords) tracking.append({appId, country, keyword});
    if (s.tracked) {
        auto tracked = s.tracked->trackKeywordsBulk(tracking);
        co_await std::move(tracked);
    }
    JsonList maps;
    QSet<QString> withRank;
    for (const KeywordRank &rank : s.keywords->getAllForApplication(appId)) {
        // The comparison is exact, so the keywords and the country must already be written as the
        // stored ranks have them; unlike the other import, nothing is trimmed or lower-cased here.
        if (rank.country() == country && keywords.contains(rank.keyword())) {
            maps.push_back(rank.toMap());
            withRank.insert(rank.keyword());
        }
    }
    if (!maps.empty()) {
        try {
            auto saving = s.rankEndpoint->saveBulk(std::move(maps));
            co_await std::move(saving);
        } catch (...) {
            reportSyncError(s.rankEndpoint, std::current_exception());
        }
    }
    QStringList added;
    for (const QString &keyword : keywords) {
        // Words with a rank are already known locally. If "chess" has a rank and "go" has none,
        // only "go" is added and returned.
        if (withRank.contains(keyword)) continue;
        s.keywords->addKeyword(appId, keyword, country);
        added << keyword;
    }
    co_return added;
}
