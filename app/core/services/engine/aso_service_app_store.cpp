// The App Store side of AsoService: the rank check and its request helpers, the interactive
// search and lookups, and the discovery scan.
#include "services/engine/aso_service.h"
#include "services/errors/error_text.h"

#include "data/json_map_reader.h"
#include "services/stores/app_store/app_store_suggest_service.h"
#include "services/engine/engine_reports.h"
#include "services/engine/play_metrics.h"
#include "services/stores/rate_limiter.h"
#include "utils/detached.h"
#include "utils/outside_json.h"
#include "utils/time_source.h"
#include "utils/timestamp.h"

#include <QDebug>


using std::chrono::milliseconds;

namespace {

QString upscaledIcon(QString url)
{
    return url.replace(QLatin1String("60x60bb.jpg"), QLatin1String("100x100bb.jpg"));
}

QString statusText(int status) { return QString::number(status); }

const Json &resultsOf(const Json &answer)
{
    static const Json empty = Json::array();
    auto it = answer.find("results");
    if (it == answer.end() || it->is_null()) {
        return empty;
    }
    if (!it->is_array()) {
        throw ItunesAnswerError(QStringLiteral("The iTunes answer's results are not a list"));
    }
    return *it;
}

} // namespace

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

// ---- request helpers -------------------------------------------------------------------------

QCoro::Task<store_http::Answer> AsoService::itunesGet(QUrl url, std::shared_ptr<store_http::Cancel> cancel)
{
    auto request = store_http::get(url, {{"Accept", "application/json"}}, itunesTimeout, maxBodyBytes,
                                   std::move(cancel));
    co_return co_await std::move(request);
}

Json AsoService::decodeItunesAnswer(const store_http::Answer &answer)
{
    try {
        const QByteArray utf8 = store_http::decodeText(answer).toUtf8();
        Json decoded = parseOutsideJson<Json>(std::string_view(utf8.constData(), std::size_t(utf8.size())));
        if (!decoded.is_object()) {
            throw StoreFormatError(QStringLiteral("The iTunes answer is not a JSON object"));
        }
        return decoded;
    } catch (...) {
        engine_reports::parseError(std::current_exception(), QStringLiteral("iTunes ") + answer.path);
        throw;
    }
}

void AsoService::reportItunesStatus(const store_http::Answer &answer)
{
    if (answer.status < 500) {
        return;
    }
    const QString status = statusText(answer.status);
    engine_reports::serverError(QStringLiteral("iTunes server error ") + status, answer.path,
                                QStringLiteral("itunes:") + status + QLatin1Char(':') + answer.path,
                                QStringLiteral("iTunes answered ") + status);
}

QString AsoService::idText(const Json *value)
{
    if (!value || value->is_null()) {
        return {};
    }
    if (value->is_string()) {
        return QString::fromStdString(value->get<std::string>());
    }
    if (value->is_number_integer()) {
        return value->is_number_unsigned() ? QString::number(value->get<quint64>())
                                           : QString::number(value->get<qint64>());
    }
    return QString::fromStdString(value->dump());
}

AsoService::SearchReading AsoService::readSearchResults(const Json &answer, const QString &appId)
{
    SearchReading reading;
    const Json &results = resultsOf(answer);
    const Timestamp now = Timestamp::now();
    int position = 0;
    for (const Json &result : results) {
        ++position;
        if (!result.is_object()) {
            throw ItunesAnswerError(QStringLiteral("An iTunes result is not a JSON object"));
        }
        auto trackId = result.find("trackId");
        const QString id = idText(trackId == result.end() ? nullptr : &*trackId);
        if (id.isEmpty()) {
            continue;
        }
        reading.ids.append(id);
        if (reading.rank == 0 && id == appId) {
            reading.rank = position;
        }
        reading.competitors.append(CompetitorApp(CompetitorApp::Fields{
            id, JsonMapReader::textFormInOrEmpty(result, "trackName"), upscaledIcon(JsonMapReader::textFormInOrEmpty(result, "artworkUrl60")), now,
            StorePlatform::ios}));
    }
    return reading;
}

// ---- rank check ------------------------------------------------------------------------------

QCoro::Task<int> AsoService::appStorePopularity(QString keyword, QString country, std::optional<int> knownPopularity,
                                                 std::shared_ptr<store_http::Cancel> cancel)
{
    const int known = knownPopularity && *knownPopularity >= 1 ? *knownPopularity : 0;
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
        if (suggest) {
            suggest->rememberPopularity(keyword, country, known);
        }
        co_return known;
    } catch (...) {
        // A failed probe never fails the rank check: it keeps the popularity already known.
    }
    co_return known;
}

QCoro::Task<RankResult> AsoService::fetchAppStoreRank(QString appId, QString keyword, QString country,
                                                   std::optional<int> knownPopularity,
                                                   std::shared_ptr<store_http::Cancel> cancel)
{
    QPointer<AsoService> self(this);
    const QUrl url = store_http::buildUrl(itunesBaseUrl, QStringLiteral("/search"),
                                          {{QStringLiteral("term"), keyword},
                                           {QStringLiteral("entity"), QStringLiteral("software")},
                                           {QStringLiteral("limit"), QStringLiteral("200")},
                                           {QStringLiteral("country"), country}});
    auto request = itunesGet(url, cancel);
    const store_http::Answer answer = co_await std::move(request);
    if (answer.status != 200) {
        reportItunesStatus(answer);
        throw ItunesHttpError(QStringLiteral("iTunes Search HTTP ") + statusText(answer.status), answer.status);
    }
    const SearchReading reading = readSearchResults(decodeItunesAnswer(answer), appId);
    if (!self) {
        throw std::runtime_error("The rank-check service has gone away");
    }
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

AppSearchResult AsoService::appSearchResultFrom(const Json &result)
{
    AppSearchResult hit;
    auto trackId = result.find("trackId");
    hit.trackId = idText(trackId == result.end() ? nullptr : &*trackId);
    hit.trackName = JsonMapReader::textFormInOrEmpty(result, "trackName");
    hit.bundleId = JsonMapReader::textFormInOrEmpty(result, "bundleId");
    hit.iconUrl = upscaledIcon(JsonMapReader::textFormInOrEmpty(result, "artworkUrl60"));
    hit.artistName = JsonMapReader::textFormInOrEmpty(result, "artistName");
    hit.platform = StorePlatform::ios;
    return hit;
}

QCoro::Task<QList<AppSearchResult>> AsoService::searchApps(QString term)
{
    if (term.trimmed().isEmpty()) {
        co_return QList<AppSearchResult>{};
    }
    QPointer<AsoService> self(this);
    auto grant = m_rateLimiter->acquire();
    co_await std::move(grant);
    if (!self) {
        co_return QList<AppSearchResult>{};
    }
    const QUrl url = store_http::buildUrl(self->itunesBaseUrl, QStringLiteral("/search"),
                                          {{QStringLiteral("term"), term},
                                           {QStringLiteral("entity"), QStringLiteral("software")},
                                           {QStringLiteral("limit"), QStringLiteral("25")},
                                           {QStringLiteral("country"), QStringLiteral("us")}});
    auto request = self->itunesGet(url);
    const store_http::Answer answer = co_await std::move(request);
    QList<AppSearchResult> hits;
    if (answer.status != 200) {
        co_return hits;
    }
    const Json decoded = decodeItunesAnswer(answer);
    auto results = decoded.find("results");
    if (results == decoded.end() || !results->is_array()) {
        co_return hits;
    }
    for (const Json &result : *results) {
        if (!result.is_object()) {
            continue;
        }
        AppSearchResult hit = appSearchResultFrom(result);
        if (!hit.trackId.isEmpty()) {
            hits.append(std::move(hit));
        }
    }
    co_return hits;
}

QCoro::Task<std::optional<AppSearchResult>> AsoService::lookupOne(QString key, QString value)
{
    QPointer<AsoService> self(this);
    auto grant = m_rateLimiter->acquire();
    co_await std::move(grant);
    if (!self) {
        co_return std::nullopt;
    }
    const QUrl url = store_http::buildUrl(self->itunesBaseUrl, QStringLiteral("/lookup"), {{key, value}});
    auto request = self->itunesGet(url);
    const store_http::Answer answer = co_await std::move(request);
    if (answer.status != 200) {
        co_return std::nullopt;
    }
    const Json decoded = decodeItunesAnswer(answer);
    auto results = decoded.find("results");
    if (results == decoded.end() || !results->is_array() || results->empty() || !results->front().is_object()) {
        co_return std::nullopt;
    }
    co_return appSearchResultFrom(results->front());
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

QString AsoService::formatDateDdMmYyyy(const std::optional<QString> &value)
{
    if (!value || value->isEmpty()) {
        return {};
    }
    const std::optional<Timestamp> parsed = Timestamp::parse(*value);
    if (!parsed) {
        return *value;
    }
    const Timestamp::Parts parts = parsed->parts();
    return QStringLiteral("%1.%2.%3")
        .arg(parts.day, 2, 10, QLatin1Char('0'))
        .arg(parts.month, 2, 10, QLatin1Char('0'))
        .arg(parts.year);
}

Json AsoService::regionMetadataFrom(const Json &result)
{
    auto optionalText = [&result](const char *key) -> std::optional<QString> {
        auto it = result.find(key);
        if (it == result.end() || it->is_null()) {
            return std::nullopt;
        }
        return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
    };
    auto number = [&result](const char *key) -> std::optional<double> {
        auto it = result.find(key);
        if (it == result.end() || !it->is_number()) {
            return std::nullopt;
        }
        return it->get<double>();
    };
    Json genres = Json::array();
    auto genreList = result.find("genres");
    if (genreList != result.end() && genreList->is_array()) {
        for (const Json &genre : *genreList) {
            genres.push_back(genre.is_string() ? genre.get<std::string>() : genre.dump());
        }
    }
    // A count that is not a number, or does not fit in 64 bits, counts as none.
    auto ratingCount = result.find("userRatingCount");
    const std::int64_t count = ratingCount != result.end() ? jsonInt64(*ratingCount).value_or(0) : 0;
    const auto rating = number("averageUserRating");
    QString icon = JsonMapReader::textFormInOrEmpty(result, "artworkUrl100");
    icon.replace(QLatin1String("100x100bb"), QLatin1String("512x512bb"));

    Json map = Json::object();
    map["appName"] = JsonMapReader::textFormInOrEmpty(result, "trackName").toStdString();
    map["appDescription"] = JsonMapReader::textFormInOrEmpty(result, "description").toStdString();
    map["appVersion"] = JsonMapReader::textFormInOrEmpty(result, "version").toStdString();
    map["appDeveloper"] = JsonMapReader::textFormInOrEmpty(result, "artistName").toStdString();
    map["appPrimaryGenre"] = JsonMapReader::textFormInOrEmpty(result, "primaryGenreName").toStdString();
    map["appGenres"] = genres;
    map["appContentRating"] = JsonMapReader::textFormInOrEmpty(result, "contentAdvisoryRating").toStdString();
    map["appRating"] = rating ? Json(*rating) : Json(nullptr);
    map["appRatingCount"] = count;
    map["appReleaseDate"] = formatDateDdMmYyyy(optionalText("releaseDate")).toStdString();
    map["appCurrentVersionReleaseDate"] = formatDateDdMmYyyy(optionalText("currentVersionReleaseDate")).toStdString();
    map["appPrice"] = number("price").value_or(0.0);
    map["appStoreUrl"] = JsonMapReader::textFormInOrEmpty(result, "trackViewUrl").toStdString();
    map["appIconUrl"] = icon.toStdString();
    return map;
}

QCoro::Task<RegionLookup> AsoService::lookupRegion(QString appId, QString country, StorePlatform platform)
{
    if (platform == StorePlatform::android) {
        if (!m_playRegionLookup) {
            co_return RegionLookup::unknown();
        }
        try {
            auto lookup = m_playRegionLookup(appId, country);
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
    const QUrl url = store_http::buildUrl(self->itunesBaseUrl, QStringLiteral("/lookup"),
                                          {{QStringLiteral("id"), appId}, {QStringLiteral("country"), country}});
    store_http::Answer answer;
    bool answered = false;
    try {
        auto request = self->itunesGet(url);
        answer = co_await std::move(request);
        answered = true;
    } catch (...) {
        // Handled below with the statuses other than 200: the region stays unknown.
        qWarning().noquote() << "[ASO] App Store region lookup failed:" << errorLogText(std::current_exception());
    }
    if (!answered || answer.status != 200) {
        co_return RegionLookup::unknown();
    }
    const Json decoded = decodeItunesAnswer(answer);
    const Json &results = resultsOf(decoded);
    if (results.empty()) {
        co_return RegionLookup::unavailable();
    }
    if (!results.front().is_object()) {
        throw ItunesAnswerError(QStringLiteral("An iTunes result is not a JSON object"));
    }
    co_return RegionLookup{RegionAvailability::available, regionMetadataFrom(results.front())};
}

QCoro::Task<std::optional<Json>> AsoService::fetchFullMetadata(QString appId, StorePlatform platform, QString country)
{
    auto lookup = lookupRegion(appId, country, platform);
    const RegionLookup region = co_await std::move(lookup);
    co_return region.metadata;
}
