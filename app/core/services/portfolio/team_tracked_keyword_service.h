#pragma once

#include "services/portfolio/sync_queue.h"
#include "data/team_tracked_keyword.h"
#include "services/portfolio/tracked_keyword_store.h"
#include "utils/ordered_map.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>
#include <unordered_map>

class AuthTokenProvider;
class TeamTrackedKeywordServerService;

// The keyword and country pairs the active team tracks per application, keyed by rank id
// (application id, lower-case keyword and country joined by ":"). A pair is added locally only
// after the backend has answered and removed locally before the request is sent; no operation
// but loadAll fails for the caller.
class TeamTrackedKeywordService : public QObject {
    Q_OBJECT
public:
    // One pair of a bulk import.
    struct KeywordPair {
        QString applicationId;
        QString country;
        QString keyword;
    };

    // `session` null: the process-wide AuthTokenProvider (the signed-in session) at each call.
    TeamTrackedKeywordService(std::shared_ptr<TeamTrackedKeywordServerService> endpoint,
                              AuthTokenProvider *session = nullptr, QObject *parent = nullptr);
    ~TeamTrackedKeywordService() override;

    QCoro::Task<void> loadAll();

    // New sets in insertion order. A pair whose add waits in the queue for the backend's answer
    // counts as tracked (after the stored ones).
    OrderedSet trackedRankIds() const;
    // The rank ids that begin with the application id and ":".
    OrderedSet trackedRankIdsForApplication(const QString &applicationId) const;
    // The pairs tracked for exactly this application, in the order they were stored.
    QList<TeamTrackedKeyword> trackedForApplication(const QString &applicationId) const;
    bool isTracked(const QString &applicationId, const QString &keyword, const QString &country) const;
    bool isTrackedRankId(const QString &rankId) const;
    std::size_t trackedCount() const { return m_trackedKeywords.size(); }

    QCoro::Task<void> trackKeyword(QString applicationId, QString keyword, QString country);
    // Completes with the number of pairs the backend created (0 on any failure).
    QCoro::Task<int> trackKeywordsBulk(QList<KeywordPair> pairs);
    QCoro::Task<void> untrackKeyword(QString applicationId, QString keyword, QString country);

    // Tracking changes go through the queue when one is set (kept on disk, in order, retried),
    // else straight to the backend.
    void setSyncQueue(SyncQueue *queue) { m_queue = queue; }

private:
    void applyWaitingWrites(const QString &teamId, const SyncQueue::LoadMark &mark);
    QStringList pendingAddsInOrder(const QString &prefix) const;
    void forgetWhenDropped(SyncQueue::Hooks &hooks, const QStringList &rankIds);
    std::optional<QString> activeTeamId() const;
    void store(const TeamTrackedKeyword &record);
    void store(TeamTrackedKeyword &&record);
    void remove(const QString &rankId);

    std::shared_ptr<TeamTrackedKeywordServerService> m_endpoint;
    AuthTokenProvider *m_session;
    TrackedKeywordStore m_trackedKeywords;
    QPointer<SyncQueue> m_queue;
    // Rank ids whose add is queued and not yet answered; an untrack meanwhile takes the id out
    // (the answer then stores nothing) and queues a removal that finds the record itself.
    QSet<QString> m_pendingAdds;
};
