#pragma once

#include "data/keyword_rank.h"
#include "data/store_platform.h"
#include "services/server_communication/base_server_service.h"

#include <memory>

// The named, optional arguments of KeywordRankServerService::getAll.
struct KeywordRankGetAllOptions {
    std::optional<QString> applicationId;
    bool includeTopCompetitors = false;
    std::optional<int> limit;
    std::optional<int> offset;
};

// The named, optional arguments of KeywordRankServerService::refreshFromResults.
struct KeywordRankRefreshOptions {
    std::optional<QString> applicationId;
    bool updateOnly = false;
};

// Current ranks of the tracked keywords ("keyword-ranks").
class KeywordRankServerService : public BaseServerService {
public:
    using BaseServerService::BaseServerService;
    using GetAllOptions = KeywordRankGetAllOptions;
    using RefreshOptions = KeywordRankRefreshOptions;

    // The ranks, the answer read straight into records (KeywordRank::fromMap of each map,
    // without holding the list of maps) on a pool thread; a map that is no rank is left out and
    // logged (and added to `unreadable` when given), text that is no list of maps fails the call.
    QCoro::Task<std::vector<KeywordRank>> getAllRanks(GetAllOptions options = {},
                                                      std::shared_ptr<QList<UnreadableRankRecord>> unreadable = {});
    // One page of ranks as getAllRanks reads it from a successful answer: the ranks, the records
    // left out as no rank (how many, the first one's failure, and what could be read of each),
    // and the failure of the answer as a whole (text that is no list of maps). Logs and reports
    // nothing.
    struct RankPage {
        std::vector<KeywordRank> ranks;
        qsizetype skipped = 0;
        std::exception_ptr firstSkipped;
        std::exception_ptr failure;
        QList<UnreadableRankRecord> unreadable;
    };
    static RankPage readRankPage(const HttpAnswer &answer);
    // The answer's "count" (a real number cut to an integer; 0 when absent or null).
    QCoro::Task<qint64> getCount();
    // The saved rank: the answer object, or the first element of an answer array; camelCase.
    QCoro::Task<Json> save(Json rank);
    QCoro::Task<void> saveBulk(JsonList ranks);

    // Lets the backend refresh its data from the raw results of one rank check. `rawResults`
    // holds one {"appId": store id} per search result, in store order. The answer's object in
    // camelCase when it has an "id", else an empty map.
    QCoro::Task<Json> refreshFromResults(QString country, int difficulty, QString keyword, StorePlatform platform,
                                         int popularity, JsonList rawResults, RefreshOptions options = {});
};
