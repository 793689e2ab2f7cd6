#pragma once

#include "services/portfolio/sync_queue.h"
#include "data/daily_rank_row.h"
#include "data/daily_rank_summary.h"
#include "data/keyword_rank.h"
#include "data/keyword_ranks_snapshot.h"
#include "data/keyword_metrics_snapshot.h"
#include "data/store_platform.h"
#include "utils/ordered_map.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>

class ApplicationService;
class KeywordMetricsSnapshotServerService;
class KeywordRankServerService;
class KeywordRanksSnapshotServerService;
class TeamTrackedKeywordService;

// One keyword for which a competitor showed up in the application's search results.
class CompetitorKeyword {
public:
    CompetitorKeyword(QString keyword, QString country, int rank, int competitorPosition)
        : m_keyword(std::move(keyword)), m_country(std::move(country)), m_rank(rank),
          m_competitorPosition(competitorPosition)
    {
    }
    const QString &keyword() const { return m_keyword; }
    const QString &country() const { return m_country; }
    int rank() const { return m_rank; }                             // the application's own rank
    int competitorPosition() const { return m_competitorPosition; } // 1-based, in the same results

private:
    QString m_keyword;
    QString m_country;
    int m_rank;
    int m_competitorPosition;
};

// The in-memory store of the active team's keyword ranks and of the rank snapshots seen since
// it was created. Changes apply locally at once; their backend calls run in the background and
// hand failures to the endpoint's onSyncError. Ranks are indexed by application and snapshots
// by application and by application, keyword and country, so per-application queries and the
// change of a fresh check cost the same however many ranks the team holds.
class KeywordService : public QObject {
    Q_OBJECT
public:
    struct Endpoints {
        std::shared_ptr<KeywordRankServerService> ranks;
        std::shared_ptr<KeywordRanksSnapshotServerService> snapshots;
        std::shared_ptr<KeywordMetricsSnapshotServerService> metrics;
    };

    KeywordService(Endpoints endpoints, TeamTrackedKeywordService *trackedKeywords,
                   ApplicationService *applications, QObject *parent = nullptr);
    ~KeywordService() override;

    // Ranks requested per page.
    int rankPageSize = 5000;
    // Snapshots requested per page by the daily history and by the reload before an export.
    int historyPageSize = 10000;
    // Snapshots of the rank history read between two turns of the event loop.
    int historySliceSize = 2000;
    int snapshotPageSize = 5000;

    // --- Queries -------------------------------------------------------------------------
    // The application's ranks sorted by keyword (code units).
    QList<KeywordRank> getAllForApplication(const QString &applicationId) const;
    // Distinct keywords of the application's ranks in the country (compared in lower case).
    QStringList getKeywordsForApplication(const QString &applicationId, const QString &country) const;
    QStringList getAllKeywordsForApplication(const QString &applicationId) const;
    std::optional<KeywordRank> getLatestRank(const QString &applicationId, const QString &keyword,
                                             const QString &country) const;
    // The rank held under a rank id (KeywordRank::makeId), or nothing.
    std::optional<KeywordRank> getRankById(const QString &rankId) const;
    bool isApplicationLoaded(const QString &applicationId) const;
    // Held snapshots of the exact application, keyword and country, oldest first.
    QList<KeywordRanksSnapshot> getHistory(const QString &applicationId, const QString &keyword,
                                           const QString &country) const;
    QList<CompetitorKeyword> getKeywordsForCompetitor(const QString &applicationId,
                                                      const QString &competitorAppId) const;

    // --- Loads ---------------------------------------------------------------------------
    QCoro::Task<void> loadRanksForApplication(QString applicationId);
    // progress(page, pages): (0, n) first, then after every page.
    QCoro::Task<void> loadAllRanksPaginated(std::function<void(int, int)> progress);
    // The rank records the last whole load could not read, of tracked keywords (or of what it
    // could not tell): they are not held, so no refresh checks them.
    const QList<UnreadableRankRecord> &unreadableRanks() const { return m_unreadableRanks; }

    // --- Local-first changes -------------------------------------------------------------
    void saveRankLocal(const KeywordRank &rank);
    void saveRank(const KeywordRank &rank);
    void addKeyword(const QString &applicationId, const QString &keyword, const QString &country);
    void removeKeyword(const QString &applicationId, const QString &keyword, const QString &country);
    void deleteAllForApplication(const QString &applicationId);
    void clearLoadedApplicationIds();
    // The change against the previous check of the pair: the newest held snapshot, or the held
    // rank when it was checked later (0 without either); appends a snapshot of this check and
    // saves it on the backend in the background.
    int computeChangeAndAppendSnapshot(const QString &applicationId, const QString &keyword,
                                       const QString &country, int newRank,
                                       const QMap<QString, int> &competitorPositions, int difficulty,
                                       int popularity);

    // --- Rank history --------------------------------------------------------------------
    // Loads the pair's snapshots from the backend, merges the keyword's metrics at each time
    // and gives getHistory of the pair.
    QCoro::Task<QList<KeywordRanksSnapshot>> fetchHistory(QString applicationId, QString keyword, QString country);
    // Daily top-10 and top-50 counts of the application in the country over the last days.
    QCoro::Task<QList<DailyRankSummary>> fetchApplicationRankHistory(QString applicationId, QString country,
                                                                     int days);
    // Replaces the application's held snapshots with all of the backend's.
    QCoro::Task<void> loadSnapshotsForApplication(QString applicationId);
    // One row per held snapshot of the application, by keyword, country and time.
    QList<DailyRankRow> buildDailyHistory(const QString &applicationId) const;

    // Sizes, for logging.
    std::size_t rankCount() const { return m_ranks.size(); }
    std::size_t snapshotCount() const { return m_snapshots.size(); }

    static QString snapshotKey(const KeywordRanksSnapshot &snapshot);

    // Background writes go through the queue when one is set (kept on disk, in order, retried),
    // else straight to the backend.
    void setSyncQueue(SyncQueue *queue) { m_queue = queue; }

private:
    // The latest metrics snapshot at or before the time, else the earliest, else nothing.
    static std::optional<KeywordMetricsSnapshot> findLatestMetricAt(const QList<KeywordMetricsSnapshot> &sorted,
                                                                    const Timestamp &time);
    void putRank(const KeywordRank &rank);
    void putRank(KeywordRank &&rank);
    void eraseRank(const QString &rankId);
    // Stores a snapshot under the key, replacing an entry with that key.
    void putSnapshot(const QString &key, const KeywordRanksSnapshot &snapshot);
    void eraseSnapshot(const QString &key);
    void eraseSnapshotsOfApplication(const QString &applicationId);
    QList<const KeywordRanksSnapshot *> snapshotsOfPair(const QString &applicationId, const QString &keyword,
                                                        const QString &country) const;
    void _appendSnapshot(const KeywordRanksSnapshot &snapshot);
    StorePlatform _platformOf(const QString &applicationId) const;
    // How many ranks of a loaded page are stored between looks at the clock (a slice ends after
    // app_run::kSliceNanos).
    static constexpr std::size_t kRanksPerClockCheck = 32;
    // The most ranks the index makes room for ahead of a full load (a larger count is grown into).
    static constexpr qint64 kMaxReservedRanks = 1'000'000;

    static QString pairKey(const QString &applicationId, const QString &keyword, const QString &country);

    Endpoints m_endpoints;
    QPointer<TeamTrackedKeywordService> m_trackedKeywords;
    QPointer<ApplicationService> m_applications;
    QPointer<SyncQueue> m_queue;

    OrderedMap<KeywordRank> m_ranks;
    QSet<QString> m_loadedApplicationIds;
    // One journal per running load: the ids of the ranks saved or removed while it runs, which
    // it carries over in place of what its pages bring.
    class ChangeJournal;
    std::vector<QSet<QString> *> m_openJournals;
    QList<UnreadableRankRecord> m_unreadableRanks;
    OrderedMap<KeywordRanksSnapshot> m_snapshots;

    // Indexes: application id -> rank ids; application id -> snapshot keys; pair -> snapshot keys.
    std::unordered_map<QString, OrderedSet> m_rankIdsByApplication;
    std::unordered_map<QString, OrderedSet> m_snapshotKeysByApplication;
    std::unordered_map<QString, OrderedSet> m_snapshotKeysByPair;
};
