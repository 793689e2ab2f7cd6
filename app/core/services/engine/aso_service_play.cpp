// The Google Play side of AsoService: the rank check the pools run for android items, the app
// picker's search and package lookup, and the per-country lookup of lookupRegion.

#include "services/engine/aso_service.h"

#include "services/engine/play_metrics.h"
#include "services/stores/play_store/play_store_service.h"

namespace {

// All parameters are taken by value, so they live in the coroutine's frame. The shared pointer
// keeps the store service alive until the check ends, even if setPlayStore replaces it meanwhile.
QCoro::Task<RankResult> playRankCheck(std::shared_ptr<PlayStoreService> play, QString appId, QString keyword,
                                      QString country, std::optional<int> knownPopularity,
                                      std::shared_ptr<store_http::Cancel> cancel)
{
    auto searching = play->search(keyword, country, cancel);
    const QList<PlaySearchResult> hits = co_await std::move(searching);
    RankResult result;
    for (const PlaySearchResult &hit : hits) {
        result.ids.append(hit.appId);
    }
    // The rank is worked out from the id list, which has to be filled in the order of the hits
    // before this call.
    result.rank = PlayMetrics::rankOf(result.ids, appId);
    int popularity = 0;
    // A stored popularity below 1 counts as missing: with 0 the store is asked, with 42 the value
    // is remembered and used as it is. No answer from the store becomes 0. An exception from this
    // request is not caught here and fails the whole check.
    if (!knownPopularity || *knownPopularity < 1) {
        auto asking = play->popularity(keyword, country, std::move(cancel));
        popularity = (co_await std::move(asking)).value_or(0);
    } else {
        play->rememberPopularity(keyword, country, *knownPopularity);
        popularity = *knownPopularity;
    }
    result.popularity = popularity;
    // Popularity 0 stands for no reading, so the difficulty is set to 0 without being calculated.
    result.difficulty = popularity < 1 ? 0 : PlayMetrics::difficulty(popularity);
    for (const PlaySearchResult &hit : hits) {
        result.competitors.append(hit.toCompetitor());
    }
    co_return result;
}

QCoro::Task<RegionLookup> playRegionLookup(std::shared_ptr<PlayStoreService> play, QString appId, QString country)
{
    auto looking = play->lookup(appId, country);
    const std::optional<PlayAppDetails> details = co_await std::move(looking);
    // An answer without details means that the country does not list the app, which is a definite
    // unavailable. Request failures pass through as exceptions, and lookupRegion turns those into
    // unknown.
    if (!details) {
        co_return RegionLookup::unavailable();
    }
    RegionLookup found;
    found.availability = RegionAvailability::available;
    found.metadata = details->toRegionMetadata(country);
    co_return found;
}

// The package name is the only identifier on Google Play, so it fills both trackId and bundleId.
AppSearchResult pickerResult(const QString &id, const QString &name, const QString &iconUrl, const QString &developer)
{
    AppSearchResult result;
    result.trackId = id;
    result.trackName = name;
    result.bundleId = id;
    result.iconUrl = iconUrl;
    result.artistName = developer;
    result.platform = StorePlatform::android;
    return result;
}

// Returns a shared copy for the coroutine to own. Its callers are coroutines themselves, so the
// exception reaches whoever awaits their task.
std::shared_ptr<PlayStoreService> requirePlay(const std::shared_ptr<PlayStoreService> &play)
{
    if (!play) {
        throw PlayStoreException(QStringLiteral("Google Play is not available."));
    }
    return play;
}

// Works on its own copy of the service pointer and uses no member of AsoService, so it needs no
// test after the await.
QCoro::Task<QList<AppSearchResult>> searchPlayAppsWith(std::shared_ptr<PlayStoreService> play, QString term,
                                                       QString country)
{
    auto searching = play->search(term, country);
    const QList<PlaySearchResult> hits = co_await std::move(searching);
    QList<AppSearchResult> results;
    for (const PlaySearchResult &hit : hits) {
        results.append(pickerResult(hit.appId, hit.title, hit.iconUrl, hit.developer));
    }
    co_return results;
}

QCoro::Task<std::optional<AppSearchResult>> lookupPlayAppWith(std::shared_ptr<PlayStoreService> play, QString packageName,
                                                              QString country)
{
    auto looking = play->lookup(packageName, country);
    const std::optional<PlayAppDetails> details = co_await std::move(looking);
    if (!details) {
        co_return std::nullopt;
    }
    co_return pickerResult(details->appId, details->appName, details->appIconUrl, details->appDeveloper);
}

} // namespace

// Sorts a failure by its type, which only rethrowing can reveal. True means that the item is given
// up without another attempt; failures of other types give false. The pointer must hold an
// exception, since rethrowing a null one is undefined.
bool AsoService::isPlayGiveUp(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const PlayNotFoundException &) {
        return true;
    } catch (const PlayParseException &) {
        return true;
    } catch (const PlayRateLimitedException &) {
        // The transport has already waited out the store's limit three times, holding every other
        // Google Play request meanwhile: another attempt would hold them all again. The item ends;
        // the next refresh checks it again.
        return true;
    } catch (...) {
        return false;
    }
}

void AsoService::setPlayStore(std::shared_ptr<PlayStoreService> play)
{
    m_play = play;
    m_giveUp = &AsoService::isPlayGiveUp;
    if (!play) {
        return;
    }
    // The hook is a plain lambda, not a coroutine. The arguments and a copy of play move into the
    // frame of playRankCheck, so the running task does not depend on the lambda staying alive.
    m_playCheck = [play](QString appId, QString keyword, QString country, std::optional<int> knownPopularity,
                         std::shared_ptr<store_http::Cancel> cancel) {
        return playRankCheck(play, std::move(appId), std::move(keyword), std::move(country), knownPopularity,
                             std::move(cancel));
    };
    m_playCachedPopularity = [play](QString keyword, QString country) { return play->cachedPopularity(keyword, country); };
    m_playRegionLookup = [play](QString appId, QString country) {
        return playRegionLookup(play, std::move(appId), std::move(country));
    };
}

QCoro::Task<QList<AppSearchResult>> AsoService::searchPlayApps(QString term, QString country)
{
    // The blank test comes before requirePlay, so an empty search box gives an empty list even
    // when no store is set.
    if (term.trimmed().isEmpty()) {
        co_return QList<AppSearchResult>{};
    }
    auto searching = searchPlayAppsWith(requirePlay(m_play), std::move(term), std::move(country));
    co_return co_await std::move(searching);
}

QCoro::Task<std::optional<AppSearchResult>> AsoService::lookupPlayApp(QString packageName, QString country)
{
    // Surrounding white space, as from a pasted package name, is removed before the lookup.
    // Without a store, requirePlay throws here.
    auto looking = lookupPlayAppWith(requirePlay(m_play), packageName.trimmed(), std::move(country));
    co_return co_await std::move(looking);
}
