#pragma once

#include <memory>

#include "data/application.h"
#include "data/keyword_rank.h"
#include "services/engine/rank_result.h"

#include <QCoro/QCoroTask>

class RefreshDataPort;
class RankAlertService;

namespace refresh_saving {

// Counters of the automatic refresh raised by a saved rank.
struct Counters {
    int improved = 0;
    int declined = 0;
    int newTop10 = 0;
};

// The rank of an application among the first `limit` store ids: 30 on Google Play, 200 on the
// App Store; 0 when it is not among them.
int rankAmongIds(const Application &application, const QStringList &ids);

// The local steps of one result for the given applications, in order: competitor cache entries,
// the background bulk save, positions, and per application the snapshot and change, counters,
// the rank alert and the saved rank. `fixedRank` replaces the search in the ids (manual refresh).
// Returns the saved ranks. Never throws for a failed background save; the save holds the port
// until it ends, so a failure reported after the services were replaced still finds it.
QList<KeywordRank> saveLocally(const std::shared_ptr<RefreshDataPort> &data, RankAlertService *alerts, const QList<Application> &apps,
                               const QString &keyword, const QString &country, const RankResult &result,
                               std::optional<int> fixedRank, Counters *counters);

// The backend's refresh from the raw results; a failure goes to the endpoint's error callback.
// The backend works out the rank's period figures (the 24-hour, 7-day and 28-day changes and the
// new-entry and dropped flags) against the stored history: when it answers with the first
// application's rank, those figures replace the held ones in `saved` (the rank just stored for
// it), unless a newer check replaced that rank meanwhile.
QCoro::Task<void> requestBackendRefresh(std::shared_ptr<RefreshDataPort> data, QString keyword, QString country, RankResult result,
                                        Application first, std::optional<KeywordRank> saved);

// `rank` with the period figures the backend's rank map holds (each one only when present).
KeywordRank withPeriodFigures(const KeywordRank &rank, const Json &backendRank);

} // namespace refresh_saving
