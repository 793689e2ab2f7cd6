#pragma once

#include "services/refresh/refresh_data_port.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class ApplicationService;
class CompetitorAppServerService;
class DisplayRowService;
class KeywordRankServerService;
class KeywordService;
class LiveService;
class SyncQueue;

// The refresh services' view of the active team's data services and endpoints.
class DataServicesRefreshPort final : public RefreshDataPort {
public:
    struct Services {
        QPointer<KeywordService> keywords;
        QPointer<LiveService> live;
        QPointer<ApplicationService> applications;
        std::shared_ptr<DisplayRowService> displayRows;
        std::shared_ptr<CompetitorAppServerService> competitorEndpoint;
        std::shared_ptr<KeywordRankServerService> rankEndpoint;
        // The background writes go through it when set.
        QPointer<SyncQueue> queue;
        // The signed-in user and the active team at the moment of asking.
        std::function<std::optional<QString>()> signedInUser;
        std::function<std::optional<QString>()> activeTeam;
    };

    explicit DataServicesRefreshPort(Services services);

    QList<Application> applications() const override;
    QCoro::Task<void> loadAllRanksPaginated(std::function<void(int, int)> progress) override;
    QList<UnreadableRankRecord> unreadableRanks() const override;
    QCoro::Task<void> loadRanksForApplication(QString applicationId) override;
    QList<KeywordRank> ranksForApplication(const QString &applicationId) const override;
    std::optional<KeywordRank> getLatestRank(const QString &applicationId, const QString &keyword,
                                             const QString &country) const override;
    int computeChangeAndAppendSnapshot(const QString &applicationId, const QString &keyword, const QString &country,
                                       int newRank, const QMap<QString, int> &competitorPositions, int difficulty,
                                       int popularity) override;
    void saveRankLocal(const KeywordRank &rank) override;
    void updateRankInCache(const KeywordRank &rank) override;
    void cacheCompetitorApp(const CompetitorApp &competitor) override;
    QCoro::Task<void> saveCompetitorsBulk(std::vector<Json> competitors) override;
    QCoro::Task<std::optional<Json>> refreshFromResults(QString country, int difficulty, QString keyword, StorePlatform platform,
                                         int popularity, std::vector<Json> rawResults,
                                         QString applicationId) override;
    QStringList getKeywordsForApplication(const QString &applicationId, const QString &country) const override;
    QStringList getAllKeywordsForApplication(const QString &applicationId) const override;
    QStringList prioritizeKeywords(const QString &applicationId, const QStringList &countries,
                                   const QStringList &keywords) const override;
    void updateLastRefreshed(const Application &application) override;
    void onSyncError(Endpoint endpoint, const QString &message) override;
    QString owner() const override;

private:
    // False once another user is signed in than the one the port was bound for: the port then
    // loads and writes nothing, neither into its services nor to the backend.
    bool forTheSignedInUser() const;
    // Where a background write goes: the bound queue, or the endpoint when the port was bound
    // without one. None once the bound queue has closed (its user signed out).
    enum class WriteRoute { queue, endpoint, none };
    WriteRoute writeRoute() const;

    Services m;
    std::optional<QString> m_user; // signed in when bound
    bool m_queued = false;          // bound with a queue
};
