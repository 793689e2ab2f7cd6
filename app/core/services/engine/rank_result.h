#pragma once

#include "data/application.h"
#include "data/competitor_app.h"
#include "data/store_platform.h"
#include "utils/json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// The result of one rank check.
struct RankResult {
    int rank = 0;        // 1-based position among the store's search results; 0 = not among them
    int popularity = 0;  // 0 to 100; 0 = unknown
    int difficulty = 0;  // 0 to 95
    QList<CompetitorApp> competitors; // one per result with a store id, in store order
    QStringList ids;     // the store ids of those results, in store order

    Json toMap() const;
};

// An event of AsoService::refreshApplication.
struct RefreshEvent {
    QString keyword;  // "" on a worker's start and end events
    QString country;  // "" on a worker's start and end events
    int completed = 0;
    std::optional<RankResult> result;
    bool isStatus = false;
    bool isWaiting = false;
    bool isWorkerDone = false;
    int workerIndex = 0;
    int seconds = 2;
    bool storeUnreachable = false; // a waiting event: the wait follows the store's not answering
};

// An event of AsoService::refreshPairs.
struct PairRefreshEvent {
    QString keyword;
    QString country;
    QList<Application> apps; // empty on a worker's start and end events
    int completed = 0;
    std::optional<RankResult> result;
    std::optional<QString> error; // the last failure of an item that ended without a result
    bool isStatus = false;
    bool isWaiting = false;
    bool isWorkerDone = false;
    int workerIndex = 0;
    int seconds = 2;
    bool storeUnreachable = false; // a waiting event: the wait follows the store's not answering
};

// One ranked candidate of a discovery scan.
struct DiscoveredKeyword {
    QString keyword;
    int rank = 0;
    QString country;
    int popularity = 0;
    int difficulty = 0;
    QList<CompetitorApp> competitors;
    QStringList ids;
};

// An event of AsoService::discoverKeywordsForApp.
struct DiscoverEvent {
    QString keyword; // empty on a worker's start event
    std::optional<DiscoveredKeyword> result;
    bool isStatus = false;
    bool isWaiting = false;
    int workerIndex = 0;
    int seconds = 2;
    bool failed = false; // a result event without a result
};

// One keyword and country shared by one or more applications of one platform, checked once.
struct RefreshPair {
    QString keyword;
    QString country;
    QList<Application> apps;
    StorePlatform platform = StorePlatform::ios;
};
