/*
 * Saves the result of one keyword check locally, then completes it with what the backend answers.
 * saveLocally() writes a rank for each application to the rank store and the live cache without
 * waiting for the network; the competitor save it starts runs on by itself.
 * requestBackendRefresh() later sends the store ids and merges the answer through
 * withPeriodFigures(), provided the rank it belongs to is still the held one. The id and check
 * time of the saved rank link the two steps, so the second needs a rank returned by the first.
 */
#include "services/refresh/refresh_result_saving.h"
#include "services/errors/error_text.h"
#include "services/portfolio/background_sync.h"

#include "services/refresh/rank_alert_service.h"
#include "services/refresh/refresh_data_port.h"
#include "utils/detached.h"

#include <exception>

namespace refresh_saving {

// Ranks start at 1: an id at index 4 gives 5. An id past the limit counts as not found, so on
// Android index 29 gives 30 but index 30 gives 0.
int rankAmongIds(const Application &application, const QStringList &ids)
{
    const int limit = application.platform() == StorePlatform::android ? 30 : 200;
    const int n = std::min<int>(limit, ids.size());
    for (int i = 0; i < n; ++i) {
        if (ids.at(i) == application.appId()) {
            return i + 1;
        }
    }
    return 0;
}

QList<KeywordRank> saveLocally(const std::shared_ptr<RefreshDataPort> &port, RankAlertService *alerts, const QList<Application> &apps,
                               const QString &keyword, const QString &country, const RankResult &result,
                               std::optional<int> fixedRank, Counters *counters)
{
    RefreshDataPort &data = *port;
    std::vector<Json> competitorMaps;
    competitorMaps.reserve(result.competitors.size());
    QStringList competitorIds;
    for (const CompetitorApp &competitor : result.competitors) {
        data.cacheCompetitorApp(competitor);
        competitorMaps.push_back(competitor.toMap());
        competitorIds << competitor.appId();
    }
    spawnDetached(data.saveCompetitorsBulk(std::move(competitorMaps)), [port](std::exception_ptr error) {
        port->onSyncError(RefreshDataPort::Endpoint::Competitors, userErrorText(error));
    });

    // Positions start at 1 like ranks; the ids a, b, a give a = 3 and b = 2.
    QMap<QString, int> positions;
    for (int i = 0; i < competitorIds.size(); ++i) {
        positions.insert(competitorIds.at(i), i + 1); // a repeated id keeps its last position
    }

    QList<KeywordRank> saved;
    for (const Application &app : apps) {
        // A fixed rank applies to every application in the list, whatever its platform or place in
        // the ids.
        const int newRank = fixedRank ? *fixedRank : rankAmongIds(app, result.ids);
        const int change = data.computeChangeAndAppendSnapshot(app.id(), keyword, country, newRank, positions,
                                                               result.difficulty, result.popularity);
        // Has to come before saveRankLocal() below: the held rank supplies the old position for
        // the counters and the alert, and the fields carried over to the new rank.
        const std::optional<KeywordRank> held = data.getLatestRank(app.id(), keyword, country);
        const int oldRank = held ? held->rank() : 0;
        if (counters) {
            if (change > 0) ++counters->improved;
            if (change < 0) ++counters->declined;
            // Counts entries only: 14 to 8 and 0 to 10 raise it, 8 to 3 does not.
            if (newRank >= 1 && newRank <= 10 && (oldRank == 0 || oldRank > 10)) ++counters->newTop10;
        }
        if (alerts) {
            alerts->record(app, keyword, country, oldRank, newRank);
        }
        KeywordRank::Fields f;
        // Starting from the held fields carries over what a check does not measure, such as the
        // relevance and the period figures, until the backend's answer replaces the latter.
        if (held) {
            f = held->fields();
        }
        f.id = KeywordRank::makeId(app.id(), keyword, country);
        f.applicationId = app.id();
        f.keyword = keyword;
        f.country = country;
        f.rank = newRank;
        f.popularity = result.popularity;
        f.difficulty = result.difficulty;
        f.change = change;
        // This time also identifies the check: requestBackendRefresh() compares it to see whether
        // the rank was replaced meanwhile.
        f.checkedAt = Timestamp::now();
        f.competitorAppIds = competitorIds;
        if (!held) {
            f.relevance = 0;
            f.topCompetitors.clear();
        }
        KeywordRank rank(std::move(f));
        data.saveRankLocal(rank);
        data.updateRankInCache(rank);
        saved << rank;
    }
    return saved;
}

KeywordRank withPeriodFigures(const KeywordRank &rank, const Json &backendRank)
{
    KeywordRank::Fields f = rank.fields();
    // Copies a value only if the key is there with the right JSON type, so a null, a text or a
    // fraction leaves the field as it was. The type of the field picks the branch at compile time:
    // bool fields accept only booleans, the others only integers.
    auto take = [&backendRank](const char *key, auto &field) {
        const auto it = backendRank.find(key);
        if (it == backendRank.end()) return;
        using T = std::decay_t<decltype(field)>;
        if constexpr (std::is_same_v<T, bool>) {
            if (it->is_boolean()) field = it->template get<bool>();
        } else {
            if (it->is_number_integer()) field = it->template get<int>();
        }
    };
    take("change24h", f.change24h);
    take("change7d", f.change7d);
    take("change28d", f.change28d);
    take("isNewEntry24h", f.isNewEntry24h);
    take("isNewEntry7d", f.isNewEntry7d);
    take("isNewEntry28d", f.isNewEntry28d);
    take("isDropped24h", f.isDropped24h);
    take("isDropped7d", f.isDropped7d);
    take("isDropped28d", f.isDropped28d);
    return KeywordRank(std::move(f));
}

// The parameters are taken by value because the coroutine goes on using them after it has
// suspended, when the caller's objects may be gone.
QCoro::Task<void> requestBackendRefresh(std::shared_ptr<RefreshDataPort> data, QString keyword, QString country, RankResult result,
                                        Application first, std::optional<KeywordRank> saved)
{
    std::vector<Json> raw;
    raw.reserve(result.ids.size());
    // Only the ids are sent, in store order, since an id's place in the list is its rank.
    for (const QString &id : result.ids) {
        Json entry = Json::object();
        entry["appId"] = id.toStdString();
        raw.push_back(std::move(entry));
    }
    std::optional<Json> answer;
    try {
        auto request = data->refreshFromResults(country, result.difficulty, keyword, first.platform(),
                                                result.popularity, std::move(raw), first.id());
        answer = co_await std::move(request);
    } catch (...) {
        // The locally saved rank stays valid without the backend's figures, so a failure is passed
        // on to the callback and ends the task normally.
        data->onSyncError(RefreshDataPort::Endpoint::Ranks, userErrorText(std::current_exception()));
        co_return;
    }
    if (!saved || !answer || !answer->is_object()) co_return;
    const auto id = answer->find("id");
    // An answer about any other rank is ignored, as its figures would end up on the wrong keyword
    // or country.
    if (id == answer->end() || !id->is_string() || QString::fromStdString(id->get<std::string>()) != saved->id()) co_return;
    const std::optional<KeywordRank> held = data->getLatestRank(first.id(), saved->keyword(), saved->country());
    // Read again after the wait, because another check may have finished in between. The figures
    // are merged into the held rank, not into `saved`, so other changes made to it meanwhile are
    // kept.
    if (!held || !(held->checkedAt() == saved->checkedAt())) co_return;
    const KeywordRank updated = withPeriodFigures(*held, *answer);
    data->saveRankLocal(updated);
    data->updateRankInCache(updated);
}

} // namespace refresh_saving
