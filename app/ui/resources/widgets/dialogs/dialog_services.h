#pragma once

#include "data/app_version.h"
#include "data/application.h"
#include "data/competitor_app.h"
#include "data/keyword_rank.h"
#include "data/keyword_ranks_snapshot.h"
#include "data/store_platform.h"
#include "services/engine/aso_service.h"
#include "services/portfolio/keyword_service.h"
#include "utils/event_stream.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class PauseController;
class QWidget;

// What the working dialogs take from the services, as replaceable functions. The defaults reach
// the registry (AllServices) at each call, so a dialog always talks to the current services;
// tests put their own functions in place.
struct DialogServices {
    // Store look-ups.
    std::function<QCoro::Task<QList<AppSearchResult>>(QString term)> searchApps;
    std::function<QCoro::Task<std::optional<AppSearchResult>>(QString trackId)> lookupApp;
    std::function<QCoro::Task<std::optional<AppSearchResult>>(QString bundleId)> lookupByBundleId;
    std::function<QCoro::Task<QList<AppSearchResult>>(QString term, QString country)> searchPlayApps;
    std::function<QCoro::Task<std::optional<AppSearchResult>>(QString packageName, QString country)> lookupPlayApp;
    std::function<QCoro::Task<RegionLookup>(QString appId, QString country, StorePlatform platform)> lookupRegion;
    std::function<QCoro::Task<std::optional<Json>>(QString appId, StorePlatform platform, QString country)>
        fetchFullMetadata;

    // Cached data.
    std::function<QStringList(QString applicationId, QString country)> keywordsForApplication;
    std::function<QList<CompetitorKeyword>(QString applicationId, QString competitorAppId)> keywordsForCompetitor;
    std::function<std::optional<KeywordRank>(QString applicationId, QString keyword, QString country)> latestRank;
    std::function<QCoro::Task<QList<KeywordRanksSnapshot>>(QString applicationId, QString keyword, QString country)>
        fetchHistory;
    std::function<QList<AppVersion>(QString applicationId)> versionsFor;
    std::function<bool(QString applicationId, QString versionString)> versionExists;
    std::function<std::optional<Application>(QString applicationId)> applicationById;
    std::function<void(Application application)> updateLocalApplication;
    std::function<QCoro::Task<void>(QString applicationId, QString appName, std::optional<QString> iconUrl)>
        updateApplicationMetadata;

    // The competitor cache and the backend's competitor records (LiveService).
    std::function<std::optional<CompetitorApp>(QString appId)> cachedCompetitor;
    // The cached record's name: "" when there is no record or it has no name.
    QString cachedCompetitorName(const QString &appId) const;
    // Kept in the cache and saved on the backend.
    std::function<void(CompetitorApp competitor)> cacheCompetitor;
    // Fetches the records of the ids the cache has no name for (fillCompetitorNames).
    std::function<QCoro::Task<int>(QStringList appIds)> fillCompetitorNames;

    // Discovery.
    std::function<QCoro::Task<QStringList>(AsoService::CandidateOptions options)> extractCandidates;
    std::function<std::shared_ptr<EventStream<DiscoverEvent>>(QString appId, QStringList keywords, QString country,
                                                               StorePlatform platform, AsoService::PoolOptions options,
                                                               PauseController *gate)>
        discover;
    // Posts one store result to the backend; failures never reach the caller.
    std::function<void(QString keyword, QString country, int popularity, int difficulty, StorePlatform platform,
                       QStringList ids)>
        postDiscoveryResult;

    // Worker tuning (the refresh preferences).
    std::function<int()> workerCount;
    std::function<int()> keywordPauseSeconds;
    std::function<int()> maxRetries;
    std::function<int()> workerStaggerSeconds;

    // The machine's locale country as an upper-case code (may be empty).
    std::function<QString()> localeCountry;

    // Files: the open dialog for one CSV file (nothing when cancelled); saving a CSV text under a
    // name made of the application name and the kind (the path written, nothing when cancelled;
    // a write failure throws).
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context)> chooseCsvFile;
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context, QString appName, QString csv, QString title,
                                                      QString kind)>
        saveCsv;

    // A notice with one "ok" button (AlertDialog); does not wait.
    std::function<void(QWidget *context, QString title, QString message)> alert;
    // A toast over the window of the context (warning or success look).
    std::function<void(QObject *context, QString text, bool warning)> toast;

    // The accent colour of the current theme (the chart keeps competitor colours apart from it).
    std::function<quint32()> accentArgb;

    // The functions in use; the registry-backed defaults until a test replaces them.
    static DialogServices &current();
    static DialogServices defaults();
    static void setCurrent(DialogServices services);
    static void reset();
};
