#pragma once

#include "data/application.h"
#include "data/competitor_app.h"
#include "data/keyword_rank.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

// What the two refresh services need from the data services (the rank store, the live cache and
// the competitor and rank endpoints). The registry binds it to the services of the active team;
// tests give it a fake.
class RefreshDataPort {
public:
    enum class Endpoint { Competitors, Ranks };

    virtual ~RefreshDataPort() = default;

    virtual QList<Application> applications() const = 0;
    virtual QCoro::Task<void> loadAllRanksPaginated(std::function<void(int, int)> progress) = 0;
    // The rank records of tracked keywords that the last whole load could not read (not held,
    // so not checked).
    virtual QList<UnreadableRankRecord> unreadableRanks() const { return {}; }
    virtual QCoro::Task<void> loadRanksForApplication(QString applicationId) = 0;
    // The held ranks of the application, sorted by keyword (code units).
    virtual QList<KeywordRank> ranksForApplication(const QString &applicationId) const = 0;
    virtual std::optional<KeywordRank> getLatestRank(const QString &applicationId, const QString &keyword,
                                                     const QString &country) const = 0;
    virtual int computeChangeAndAppendSnapshot(const QString &applicationId, const QString &keyword,
                                               const QString &country, int newRank,
                                               const QMap<QString, int> &competitorPositions, int difficulty,
                                               int popularity) = 0;
    // The rank store's local save, then the live cache's update.
    virtual void saveRankLocal(const KeywordRank &rank) = 0;
    virtual void updateRankInCache(const KeywordRank &rank) = 0;
    // The live cache's competitor entry alone: no backend call per entry.
    virtual void cacheCompetitorApp(const CompetitorApp &competitor) = 0;
    virtual QCoro::Task<void> saveCompetitorsBulk(std::vector<Json> competitors) = 0;
    // The backend's refresh from the raw results. Gives its answer (the application's refreshed
    // rank, camelCase) when the backend took the request now; nothing while it waits for a retry.
    virtual QCoro::Task<std::optional<Json>> refreshFromResults(QString country, int difficulty, QString keyword,
                                                                StorePlatform platform, int popularity,
                                                                std::vector<Json> rawResults,
                                                                QString applicationId) = 0;
    // The manual refresh's keyword choice and order, and the application's refresh time.
    virtual QStringList getKeywordsForApplication(const QString &applicationId, const QString &country) const = 0;
    virtual QStringList getAllKeywordsForApplication(const QString &applicationId) const = 0;
    virtual QStringList prioritizeKeywords(const QString &applicationId, const QStringList &countries,
                                           const QStringList &keywords) const = 0;
    virtual void updateLastRefreshed(const Application &application) = 0;
    // The endpoint's sync-error callback, when one is set.
    virtual void onSyncError(Endpoint endpoint, const QString &message) = 0;

    // Whose data this is now: the signed-in user and the active team as one text ("" when the
    // port does not tell). A refresh belongs to the owner it started with: it stops once the
    // owner is another (a sign-out, another account, another team).
    virtual QString owner() const { return {}; }
};
