#pragma once

#include "data/application.h"
#include "data/store_platform.h"
#include "utils/event_stream.h"
#include "services/engine/keyword_candidates.h"
#include "services/engine/pause_controller.h"
#include "services/engine/rank_result.h"
#include "services/stores/app_store/itunes_client.h"
#include "services/stores/store_http.h"
#include "services/stores/store_lookup_types.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

class AppStoreSuggestService;
class PlayStoreService;
class RateLimiter;

// A store whose check is not plugged in: ends the item at once, without retries.
class CheckUnavailableError : public std::runtime_error {
public:
    explicit CheckUnavailableError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Checks keyword ranks in the stores with pools of paced workers, estimates popularity and
// difficulty, looks applications up and extracts keyword candidates.
class AsoService : public QObject {
    Q_OBJECT
public:
    // One rank check: app id, keyword, country, known popularity; `cancel` (may be null) aborts
    // its store requests.
    using RankCheck = std::function<QCoro::Task<RankResult>(QString appId, QString keyword, QString country,
                                                            std::optional<int> knownPopularity,
                                                            std::shared_ptr<store_http::Cancel> cancel)>;
    // The popularity the keyword store holds under a rank id (nothing when none); may throw.
    using StoredPopularity = std::function<std::optional<int>(const QString &rankId)>;
    // True for a check failure that ends the item at once without a retry.
    using GiveUpTest = std::function<bool(std::exception_ptr)>;
    // Google Play's cached popularity of a keyword in a country (no request).
    using CachedPopularity = std::function<std::optional<int>(QString keyword, QString country)>;
    // The App Store search of one term in one country as the discovery scan sends it; `cancel`
    // aborts it when the scan is stopped.
    using ItunesSearch = std::function<QCoro::Task<store_http::Answer>(QString term, QString country,
                                                                       std::shared_ptr<store_http::Cancel> cancel)>;
    // Google Play's per-country lookup for lookupRegion.
    using PlayRegionLookup = std::function<QCoro::Task<RegionLookup>(QString appId, QString country)>;

    // Pacing of a pool. The values are clamped when a run starts: at least one worker and at
    // most kMaxWorkers, a pause of at least one second, 0 to kMaxRetries retries, no negative
    // stagger.
    struct PoolOptions {
        std::chrono::milliseconds keywordPause{8000};
        int maxRetries = 5;
        int workerCount = 4;
        std::chrono::milliseconds workerStagger{3000};
    };
    static constexpr int kMaxWorkers = 8;
    static constexpr int kMaxRetries = 10;
    static constexpr std::chrono::milliseconds kMinPause{1000};
    static PoolOptions clampedOptions(PoolOptions options);

    struct CandidateOptions {
        std::optional<QStringList> trackedKeywords;
        QString appName;
        std::optional<QString> keywordField;
        QString country;
        std::optional<Json> extraAsoFields;
        std::optional<Json> regionMetadata;
        StorePlatform platform = StorePlatform::ios;
        std::optional<QString> promotionalText;
        std::optional<QString> subtitle;
    };

    explicit AsoService(QObject *parent = nullptr);
    ~AsoService() override;

    // The App Store requests of the checks, the discovery scan and the lookups (its address,
    // time limit and size cap are set there).
    ItunesClient &itunes() { return m_itunes; }

    // The App Store suggestion source the checks ask (its caches shared with the screens) and
    // the limiter that spaces the App Store requests.
    AppStoreSuggestService *appStoreSuggest() const { return m_suggest; }
    RateLimiter *rateLimiter() const { return m_rateLimiter; }

    // Collaborators of the pools; each has a working default except Google Play.
    void setAppStoreRankCheck(RankCheck check) { m_appStoreCheck = std::move(check); }
    void setPlayRankCheck(RankCheck check) { m_playCheck = std::move(check); }
    void setGiveUpTest(GiveUpTest test) { m_giveUp = std::move(test); }
    void setStoredPopularity(StoredPopularity lookup) { m_storedPopularity = std::move(lookup); }
    void setPlayCachedPopularity(CachedPopularity lookup) { m_playCachedPopularity = std::move(lookup); }
    void setItunesSearch(ItunesSearch search) { m_itunesSearch = std::move(search); }
    void setPlayRegionLookup(PlayRegionLookup lookup) { m_playRegionLookup = std::move(lookup); }

    // Google Play: the client the rank checks, the picker and lookupRegion go through. Setting it
    // also sets the Google Play rank check, the failures that end an item at once, the cached
    // popularity of the discovery scan and the Google Play region lookup.
    void setPlayStore(std::shared_ptr<PlayStoreService> play);
    PlayStoreService *playStore() const { return m_play.get(); }
    // A Google Play failure that retrying cannot mend: a missing package, an unreadable answer,
    // a network the store keeps limiting after the transport's own waits.
    static bool isPlayGiveUp(std::exception_ptr failure);
    // A check failure that says the store is not answering: a server error (5xx), no connection,
    // no answer in time. A run stops asking a store after a row of these (paced_workers.h).
    static bool isStoreUnreachable(std::exception_ptr failure);
    QCoro::Task<QList<AppSearchResult>> searchPlayApps(QString term, QString country);
    QCoro::Task<std::optional<AppSearchResult>> lookupPlayApp(QString packageName, QString country);

    // Rank-check pools.
    std::shared_ptr<EventStream<RefreshEvent>> refreshApplication(Application application, QStringList keywords,
                                                                  PoolOptions options,
                                                                  PauseController *pauseController = nullptr);
    std::shared_ptr<EventStream<PairRefreshEvent>> refreshPairs(QList<RefreshPair> pairs, PoolOptions options);
    // Discovery scan.
    std::shared_ptr<EventStream<DiscoverEvent>> discoverKeywordsForApp(QString appId, QStringList candidates,
                                                                       QString country, StorePlatform platform,
                                                                       PoolOptions options,
                                                                       PauseController *pauseController = nullptr);

    // The popularity already held for the keyword in the country: the first positive one the
    // keyword store holds for it under one of `applications` (none when none does).
    std::optional<int> heldPopularity(const QList<Application> &applications, const QString &keyword,
                                      const QString &country) const;

    // One rank check in each store (what the pools run for a pair, and the engine tool on its own).
    QCoro::Task<RankResult> fetchAppStoreRank(QString appId, QString keyword, QString country,
                                              std::optional<int> knownPopularity,
                                              std::shared_ptr<store_http::Cancel> cancel = {});
    QCoro::Task<RankResult> fetchPlayRank(QString appId, QString keyword, QString country,
                                          std::optional<int> knownPopularity);

    // Interactive App Store search and lookups.
    QCoro::Task<QList<AppSearchResult>> searchApps(QString term);
    QCoro::Task<std::optional<AppSearchResult>> lookupApp(QString trackId);
    QCoro::Task<std::optional<AppSearchResult>> lookupByBundleId(QString bundleId);
    QCoro::Task<RegionLookup> lookupRegion(QString appId, QString country, StorePlatform platform);
    QCoro::Task<std::optional<Json>> fetchFullMetadata(QString appId, StorePlatform platform,
                                                       QString country = QStringLiteral("us"));

    // Candidate extraction.
    QCoro::Task<QStringList> extractCandidateKeywords(CandidateOptions options);

private:
    // The App Store popularity of a keyword in a country: `knownPopularity` when given (and then
    // remembered by the suggestion source), else estimated from the search hints.
    QCoro::Task<int> appStorePopularity(QString keyword, QString country, std::optional<int> knownPopularity,
                                        std::shared_ptr<store_http::Cancel> cancel = {});
    QCoro::Task<std::optional<AppSearchResult>> lookupOne(QString key, QString value);
    RankCheck checkFor(StorePlatform platform) const;
    GiveUpTest giveUpTest() const;
    // Gives a rank-check run the service's checks and the clamped options, and starts its workers.
    template <typename Run>
    void startRun(const std::shared_ptr<Run> &run, PoolOptions options);

    ItunesClient m_itunes;
    AppStoreSuggestService *m_suggest;
    RateLimiter *m_rateLimiter;
    RankCheck m_appStoreCheck;
    RankCheck m_playCheck;
    GiveUpTest m_giveUp;
    StoredPopularity m_storedPopularity;
    CachedPopularity m_playCachedPopularity;
    ItunesSearch m_itunesSearch;
    PlayRegionLookup m_playRegionLookup;
    std::shared_ptr<PlayStoreService> m_play;
};
