// The App Store side of AsoService: the rank check, the interactive search and lookups.
#include "services/engine/aso_service.h"
#include "services/errors/error_text.h"

#include "services/engine/play_metrics.h"
#include "services/stores/app_store/app_store_suggest_service.h"
#include "services/stores/rate_limiter.h"

#include <QDebug>

Json RankResult::toMap() const
{
    Json competitorMaps = Json::array();
    for (const CompetitorApp &competitor : competitors) {
        competitorMaps.push_back(competitor.toMap());
    }
    Json idList = Json::array();
    for (const QString &id : ids) {
        idList.push_back(id.toStdString());
    }
    return Json{{"rank", rank}, {"popularity", popularity}, {"difficulty", difficulty},
                {"competitors", competitorMaps}, {"ids", idList}};
}

Json AppSearchResult::toMap() const
{
    return Json{{"trackId", trackId.toStdString()},       {"trackName", trackName.toStdString()},
                {"bundleId", bundleId.toStdString()},     {"iconUrl", iconUrl.toStdString()},
                {"artistName", artistName.toStdString()}, {"platform", platform.value().toStdString()}};
}

// The unknown case leaves the switch and shares the last return, so a value outside the enum also
// reads as unknown.
QString regionAvailabilityText(RegionAvailability availability)
{
    switch (availability) {
    case RegionAvailability::available:
        return QStringLiteral("RegionAvailability.available");
    case RegionAvailability::unavailable:
        return QStringLiteral("RegionAvailability.unavailable");
    case RegionAvailability::unknown:
        break;
    }
    return QStringLiteral("RegionAvailability.unknown");
}

// Hands out one shared, immutable object built on first use. It lives until the program ends, so
// the reference stays valid, and a coroutine that returns it copies it into its own result.
const RegionLookup &RegionLookup::unavailable()
{
    static const RegionLookup lookup{RegionAvailability::unavailable, std::nullopt};
    return lookup;
}

const RegionLookup &RegionLookup::unknown()
{
    static const RegionLookup lookup{RegionAvailability::unknown, std::nullopt};
    return lookup;
}

// ---- rank check ------------------------------------------------------------------------------

QCoro::Task<int> AsoService::appStorePopularity(QString keyword, QString country, std::optional<int> knownPopularity,
                                                 std::shared_ptr<store_http::Cancel> cancel)
{
    // A stored popularity counts only from 1 up. With no value or with 0, known is 0 and the store
    // is asked; with 37, known is 37 and no request is made.
    const int known = knownPopularity && *knownPopularity >= 1 ? *knownPopularity : 0;
    // The suggest service may be null or be deleted during an await. The guarded pointer then
    // reads as null, and the answer falls back to what is already known.
    QPointer<AppStoreSuggestService> suggest(m_suggest);
    try {
        if (known < 1) {
            if (!suggest) {
                co_return 0;
            }
            auto lookup = suggest->popularity(keyword, country, std::move(cancel));
            const std::optional<int> popularity = co_await std::move(lookup);
            co_return popularity.value_or(0);
        }
        // The known value is handed to the suggest service, so both sources agree without a
        // request.
        if (suggest) {
            suggest->rememberPopularity(keyword, country, known);
        }
        co_return known;
    } catch (...) {
        // A failed probe never fails the rank check: it keeps the popularity already known.
    }
    // Reached only after an exception: a failed probe gives 0, while a failure to remember the
    // value still gives the known one.
    co_return known;
}

// Runs two requests in turn: the search yields the rank, the competitors and the ids, then the
// popularity is read. A failing search fails the whole check, whereas appStorePopularity absorbs
// its own failures and at worst yields 0.
QCoro::Task<RankResult> AsoService::fetchAppStoreRank(QString appId, QString keyword, QString country,
                                                   std::optional<int> knownPopularity,
                                                   std::shared_ptr<store_http::Cancel> cancel)
{
    // Taken before the first await, because the service can be destroyed while the coroutine is
    // suspended. After each await that is followed by a use of members, self has to be tested
    // first.
    QPointer<AsoService> self(this);
    auto search = m_itunes.rankSearch(keyword, country, appId, cancel);
    const ItunesClient::SearchReading reading = co_await std::move(search);
    // Throws rather than returning a default RankResult, which a caller could take for a real
    // reading.
    if (!self) {
        throw std::runtime_error("The rank-check service has gone away");
    }
    // The token was copied for the search and is moved here, its last use. Nothing after this
    // await touches the service, so no second test of self is needed.
    auto popularityTask = self->appStorePopularity(keyword, country, knownPopularity, std::move(cancel));
    const int popularity = co_await std::move(popularityTask);
    RankResult result;
    result.rank = reading.rank;
    result.popularity = popularity;
    result.difficulty = PlayMetrics::difficulty(popularity);
    result.competitors = reading.competitors;
    result.ids = reading.ids;
    co_return result;
}

// ---- interactive search and lookups ----------------------------------------------------------

QCoro::Task<QList<AppSearchResult>> AsoService::searchApps(QString term)
{
    // A blank term returns before the limiter is asked, so it uses up no turn.
    if (term.trimmed().isEmpty()) {
        co_return QList<AppSearchResult>{};
    }
    QPointer<AsoService> self(this);
    // Each request waits for the shared limiter first. The wait suspends, which is why self is
    // tested before m_itunes is used.
    auto grant = m_rateLimiter->acquire();
    co_await std::move(grant);
    if (!self) {
        co_return QList<AppSearchResult>{};
    }
    auto request = self->m_itunes.search(term, QStringLiteral("us"), 25);
    const store_http::Answer answer = co_await std::move(request);
    QList<AppSearchResult> hits;
    // A status other than 200 gives the same empty list as a search without matches. An exception
    // from the request is not caught and reaches the caller.
    if (answer.status != 200) {
        co_return hits;
    }
    const Json decoded = ItunesClient::decodeAnswer(answer);
    auto results = decoded.find("results");
    // Calling find on a JSON value that is not an object gives end(), so an answer of the wrong
    // shape also ends here with an empty list.
    if (results == decoded.end() || !results->is_array()) {
        co_return hits;
    }
    for (const Json &result : *results) {
        if (!result.is_object()) {
            continue;
        }
        AppSearchResult hit = ItunesClient::appSearchResultFrom(result);
        // A hit without a track id could not be looked up later through lookupApp, so it is left
        // out.
        if (!hit.trackId.isEmpty()) {
            hits.append(std::move(hit));
        }
    }
    co_return hits;
}

// Shared body of lookupApp and lookupByBundleId: key names the query parameter and value is what
// it must match. No match, an unexpected status and an answer of the wrong shape all give nullopt.
QCoro::Task<std::optional<AppSearchResult>> AsoService::lookupOne(QString key, QString value)
{
    QPointer<AsoService> self(this);
    auto grant = m_rateLimiter->acquire();
    co_await std::move(grant);
    if (!self) {
        co_return std::nullopt;
    }
    auto request = self->m_itunes.lookup({{key, value}});
    const store_http::Answer answer = co_await std::move(request);
    if (answer.status != 200) {
        co_return std::nullopt;
    }
    const Json decoded = ItunesClient::decodeAnswer(answer);
    auto results = decoded.find("results");
    // The order of the tests matters: front() may be called only on an array known to hold an
    // element.
    if (results == decoded.end() || !results->is_array() || results->empty() || !results->front().is_object()) {
        co_return std::nullopt;
    }
    co_return ItunesClient::appSearchResultFrom(results->front());
}

QCoro::Task<std::optional<AppSearchResult>> AsoService::lookupApp(QString trackId)
{
    auto lookup = lookupOne(QStringLiteral("id"), trackId);
    co_return co_await std::move(lookup);
}

QCoro::Task<std::optional<AppSearchResult>> AsoService::lookupByBundleId(QString bundleId)
{
    auto lookup = lookupOne(QStringLiteral("bundleId"), bundleId);
    co_return co_await std::move(lookup);
}

// Both stores answer through the same RegionLookup, and a failed request becomes unknown, never
// unavailable: a network failure says nothing about whether the app is sold in that country.
QCoro::Task<RegionLookup> AsoService::lookupRegion(QString appId, QString country, StorePlatform platform)
{
    if (platform == StorePlatform::android) {
        if (!m_playRegionLookup) {
            co_return RegionLookup::unknown();
        }
        try {
            auto lookup = m_playRegionLookup(appId, country);
            // The task is awaited inside the try block, so that an exception raised while it runs
            // is caught here too and not only one raised while it is created.
            co_return co_await std::move(lookup);
        } catch (...) {
            // A region Google Play cannot tell about stays unknown, as for an app it does not list.
            qWarning().noquote() << "[ASO] Google Play region lookup failed:" << errorLogText(std::current_exception());
        }
        co_return RegionLookup::unknown();
    }
    QPointer<AsoService> self(this);
    auto grant = m_rateLimiter->acquire();
    co_await std::move(grant);
    if (!self) {
        co_return RegionLookup::unknown();
    }
    store_http::Answer answer;
    // Tells a request that threw from one that was answered, so the default-built answer is never
    // read as a reply.
    bool answered = false;
    try {
        auto request = self->m_itunes.lookup({{QStringLiteral("id"), appId}, {QStringLiteral("country"), country}});
        answer = co_await std::move(request);
        answered = true;
    } catch (...) {
        // Handled below with the statuses other than 200: the region stays unknown.
        qWarning().noquote() << "[ASO] App Store region lookup failed:" << errorLogText(std::current_exception());
    }
    if (!answered || answer.status != 200) {
        co_return RegionLookup::unknown();
    }
    co_return ItunesClient::readRegionLookup(ItunesClient::decodeAnswer(answer));
}

// Keeps only the metadata of lookupRegion. The shared unknown and unavailable values both carry
// none, so a caller that must tell them apart has to use lookupRegion itself.
QCoro::Task<std::optional<Json>> AsoService::fetchFullMetadata(QString appId, StorePlatform platform, QString country)
{
    auto lookup = lookupRegion(appId, country, platform);
    const RegionLookup region = co_await std::move(lookup);
    co_return region.metadata;
}
