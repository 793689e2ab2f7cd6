#pragma once

#include "services/portfolio/sync_queue.h"
#include "data/application.h"
#include "data/competitor_app.h"
#include "data/keyword_rank.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <unordered_map>

class ApplicationService;
class CompetitorAppServerService;
class KeywordService;

// The screens' view of the active team's data: the application list (announced on every
// load), the rank list of each application that the keyword tables show, and the competitor
// apps keyed by store id.
//
// The rank lists are shared and mutable: getRanksForApplication hands out the held list itself
// and updateRankInCache changes it in place.
class LiveService : public QObject {
    Q_OBJECT
public:
    using RankList = std::shared_ptr<QList<KeywordRank>>;

    LiveService(ApplicationService *applications, KeywordService *keywords,
                std::shared_ptr<CompetitorAppServerService> competitors, QObject *parent = nullptr);
    ~LiveService() override;

    QList<Application> applications() const { return m_applications; }

    // Loads the applications, then starts loading the competitor cache without waiting.
    QCoro::Task<void> initiate();
    QCoro::Task<void> loadApplications();
    // Takes the rank store's ranks of the application as its rank list (no backend request).
    QCoro::Task<void> loadRanksForApplication(QString applicationId);
    void notifyRanksChanged(const QString &applicationId);
    // The held list, or a new empty list that is not stored.
    RankList getRanksForApplication(const QString &applicationId) const;
    // Replaces the rank of the same id in its application's list, or appends it; nothing for an
    // application without a list.
    void updateRankInCache(const KeywordRank &rank);
    void saveRank(const KeywordRank &rank);
    void saveRankLocal(const KeywordRank &rank);
    void clearRanksCache();

    QCoro::Task<void> loadCompetitorApps();
    std::optional<CompetitorApp> getCachedCompetitorApp(const QString &competitorAppId) const;
    // Keeps the competitor under its id and saves it on the backend in the background.
    void cacheCompetitorApp(const CompetitorApp &competitor);
    // The local entry alone, without the backend save (a refresh saves its competitors in bulk).
    void storeCachedCompetitorApp(const CompetitorApp &competitor);
    QCoro::Task<std::optional<CompetitorApp>> fetchCompetitorApp(QString competitorAppId);
    // Asks the backend, in one bulk request, for those of `ids` the cache has no name for (not
    // cached, or cached without a name) and keeps every record it answers. Ids the backend does
    // not know, or whose part of the request failed, stay as they were. Gives the number of ids
    // asked for (0: nothing was missing, no request).
    QCoro::Task<int> fillCompetitorNames(QStringList ids);
    std::size_t competitorCount() const { return m_competitorApps.size(); }

    // Background writes go through the queue when one is set (kept on disk, in order, retried),
    // else straight to the backend.
    void setSyncQueue(SyncQueue *queue) { m_queue = queue; }

signals:
    // Every list stored as the application list (delivered after the storing call returned).
    void applicationsStream(const QList<Application> &applications);
    // An application id whose rank list was rebuilt (delivered after the call returned).
    void rankChanges(const QString &applicationId);

private:
    struct Held {
        RankList list;
        // Rank id -> position in the list, checked on every use: a holder of the list may sort
        // it or add to it, and a stale entry is then found again by a scan.
        std::unordered_map<QString, qsizetype> positions;
    };
    void setRankList(const QString &applicationId, QList<KeywordRank> ranks);

    QPointer<ApplicationService> m_applicationService;
    QPointer<KeywordService> m_keywordService;
    QPointer<SyncQueue> m_queue;
    std::shared_ptr<CompetitorAppServerService> m_competitorEndpoint;

    QList<Application> m_applications;
    std::unordered_map<QString, Held> m_ranksByApplication;
    std::unordered_map<QString, CompetitorApp> m_competitorApps;
};
