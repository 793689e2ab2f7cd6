// The iTunes search and lookup requests and the reading of their answers.

#include "services/stores/app_store/itunes_client.h"

#include "data/json_map_reader.h"
#include "services/engine/engine_reports.h"
#include "utils/outside_json.h"
#include "utils/date_text.h"
#include "utils/timestamp.h"

namespace {

QString upscaledIcon(QString url)
{
    // An address without this size part comes back unchanged.
    return url.replace(QLatin1String("60x60bb.jpg"), QLatin1String("100x100bb.jpg"));
}

QString statusText(int status) { return QString::number(status); }

// The result refers into the answer, or to a shared empty list when "results" is missing or null,
// so the answer must outlive it. A value of another kind throws.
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

// A free coroutine that owns its request and app id, so it needs nothing from the client while it
// waits.
QCoro::Task<ItunesClient::SearchReading> readRankAnswer(QCoro::Task<store_http::Answer> request, QString appId)
{
    const store_http::Answer answer = co_await std::move(request);
    // The status is tested before decoding, so an error page is not reported as a parse error too.
    // Each status other than 200 throws, but reportStatus reports only those from 500 up.
    if (answer.status != 200) {
        ItunesClient::reportStatus(answer);
        throw ItunesHttpError(QStringLiteral("iTunes Search HTTP ") + statusText(answer.status), answer.status);
    }
    co_return ItunesClient::readSearchResults(ItunesClient::decodeAnswer(answer), appId);
}

} // namespace

const QUrl &ItunesClient::defaultBaseUrl()
{
    static const QUrl url(QStringLiteral("https://itunes.apple.com"));
    return url;
}

ItunesClient::ItunesClient() : baseUrl(store_http::baseFromEnvironment("TALLYFOX_ITUNES_BASE", defaultBaseUrl())) {}

// ---- Requests --------------------------------------------------------------------------------

// Not coroutines: each hands its settings to the request by value, so a request outlives the
// client that sent it.

QCoro::Task<store_http::Answer> ItunesClient::search(QString term, QString country, int limit,
                                                     std::shared_ptr<store_http::Cancel> cancel) const
{
    const QUrl url = store_http::buildUrl(baseUrl, QStringLiteral("/search"),
                                          {{QStringLiteral("term"), term},
                                           {QStringLiteral("entity"), QStringLiteral("software")},
                                           {QStringLiteral("limit"), QString::number(limit)},
                                           {QStringLiteral("country"), country}});
    return store_http::get(url, {{"Accept", "application/json"}}, timeout, maxBodyBytes, std::move(cancel));
}

// Takes no Cancel, so a lookup once sent cannot be called off through this client.
QCoro::Task<store_http::Answer> ItunesClient::lookup(store_http::Query query) const
{
    const QUrl url = store_http::buildUrl(baseUrl, QStringLiteral("/lookup"), query);
    return store_http::get(url, {{"Accept", "application/json"}}, timeout, maxBodyBytes);
}

QCoro::Task<ItunesClient::SearchReading> ItunesClient::rankSearch(QString term, QString country, QString appId,
                                                                  std::shared_ptr<store_http::Cancel> cancel) const
{
    // Asks for up to 200 results; an app that is not among those returned keeps rank 0.
    return readRankAnswer(search(std::move(term), std::move(country), 200, std::move(cancel)), std::move(appId));
}

// ---- Reading answers -------------------------------------------------------------------------

Json ItunesClient::decodeAnswer(const store_http::Answer &answer)
{
    // The check for an object stands inside the try, so that failure is reported like a syntax
    // error. The exception then goes on to the caller.
    try {
        // Kept in a variable because the string view handed to the parser points into its bytes.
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

void ItunesClient::reportStatus(const store_http::Answer &answer)
{
    if (answer.status < 500) {
        return;
    }
    const QString status = statusText(answer.status);
    // The key holds both status and path, so a 503 on one path is kept apart from a 503 on
    // another.
    engine_reports::serverError(QStringLiteral("iTunes server error ") + status, answer.path,
                                QStringLiteral("itunes:") + status + QLatin1Char(':') + answer.path,
                                QStringLiteral("iTunes answered ") + status);
}

// A missing or null value gives an empty text, which readSearchResults takes as no id. Kinds other
// than text and integer give their JSON text, so true becomes "true" and is not empty.
QString ItunesClient::idText(const Json *value)
{
    if (!value || value->is_null()) {
        return {};
    }
    if (value->is_string()) {
        return QString::fromStdString(value->get<std::string>());
    }
    if (value->is_number_integer()) {
        // Split by sign because an unsigned value such as 9223372036854775808 does not fit in
        // qint64 and would lose its digits.
        return value->is_number_unsigned() ? QString::number(value->get<quint64>())
                                           : QString::number(value->get<qint64>());
    }
    return QString::fromStdString(value->dump());
}

ItunesClient::SearchReading ItunesClient::readSearchResults(const Json &answer, const QString &appId)
{
    SearchReading reading;
    const Json &results = resultsOf(answer);
    // Taken once, so all competitors of one reading carry the same time.
    const Timestamp now = Timestamp::now();
    int position = 0;
    for (const Json &result : results) {
        // Counts before the id is checked, so results without an id still take up a place. With
        // ids 5, none and 9, the app "9" gets rank 3, although it is second in reading.ids.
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
        // Rank 0 means not found so far, so the first of several matches wins. An empty appId
        // never matches, since results with an empty id were skipped above.
        if (reading.rank == 0 && id == appId) {
            reading.rank = position;
        }
        reading.competitors.append(CompetitorApp(CompetitorApp::Fields{
            id, JsonMapReader::textFormInOrEmpty(result, "trackName"), upscaledIcon(JsonMapReader::textFormInOrEmpty(result, "artworkUrl60")), now,
            StorePlatform::ios}));
    }
    return reading;
}

AppSearchResult ItunesClient::appSearchResultFrom(const Json &result)
{
    AppSearchResult hit;
    auto trackId = result.find("trackId");
    // Unlike in readSearchResults, a result without a trackId is kept, with an empty id.
    hit.trackId = idText(trackId == result.end() ? nullptr : &*trackId);
    hit.trackName = JsonMapReader::textFormInOrEmpty(result, "trackName");
    hit.bundleId = JsonMapReader::textFormInOrEmpty(result, "bundleId");
    hit.iconUrl = upscaledIcon(JsonMapReader::textFormInOrEmpty(result, "artworkUrl60"));
    hit.artistName = JsonMapReader::textFormInOrEmpty(result, "artistName");
    hit.platform = StorePlatform::ios;
    return hit;
}

QString ItunesClient::formatDateDdMmYyyy(const std::optional<QString> &value)
{
    if (!value || value->isEmpty()) {
        return {};
    }
    const std::optional<Timestamp> parsed = Timestamp::parse(*value);
    // A text that cannot be read as a time is passed on unchanged instead of being lost; a missing
    // or empty one gives an empty text.
    if (!parsed) {
        return *value;
    }
    return dayMonthYear(*parsed);
}

Json ItunesClient::regionMetadataFrom(const Json &result)
{
    auto optionalText = [&result](const char *key) -> std::optional<QString> {
        auto it = result.find(key);
        if (it == result.end() || it->is_null()) {
            return std::nullopt;
        }
        return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
    };
    // Accepts JSON numbers only: a rating sent as the text "4.5" counts as missing.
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
            // An element that is not text is kept as its JSON text, so 12 becomes "12". A missing
            // genre list, or a value that is no list, leaves the array empty.
            genres.push_back(genre.is_string() ? genre.get<std::string>() : genre.dump());
        }
    }
    // A count that is not a number, or does not fit in 64 bits, counts as none.
    auto ratingCount = result.find("userRatingCount");
    const std::int64_t count = ratingCount != result.end() ? jsonInt64(*ratingCount).value_or(0) : 0;
    const auto rating = number("averageUserRating");
    QString icon = JsonMapReader::textFormInOrEmpty(result, "artworkUrl100");
    // The pattern leaves out the file ending, so "100x100bb.jpg" becomes "512x512bb.jpg" and a
    // .png address changes in the same way.
    icon.replace(QLatin1String("100x100bb"), QLatin1String("512x512bb"));

    Json map = Json::object();
    map["appName"] = JsonMapReader::textFormInOrEmpty(result, "trackName").toStdString();
    map["appDescription"] = JsonMapReader::textFormInOrEmpty(result, "description").toStdString();
    map["appVersion"] = JsonMapReader::textFormInOrEmpty(result, "version").toStdString();
    map["appDeveloper"] = JsonMapReader::textFormInOrEmpty(result, "artistName").toStdString();
    map["appPrimaryGenre"] = JsonMapReader::textFormInOrEmpty(result, "primaryGenreName").toStdString();
    map["appGenres"] = genres;
    map["appContentRating"] = JsonMapReader::textFormInOrEmpty(result, "contentAdvisoryRating").toStdString();
    // A missing rating stays null and so differs from a rating of 0, whereas the count and the
    // price fall back to 0.
    map["appRating"] = rating ? Json(*rating) : Json(nullptr);
    map["appRatingCount"] = count;
    map["appReleaseDate"] = formatDateDdMmYyyy(optionalText("releaseDate")).toStdString();
    map["appCurrentVersionReleaseDate"] = formatDateDdMmYyyy(optionalText("currentVersionReleaseDate")).toStdString();
    map["appPrice"] = number("price").value_or(0.0);
    map["appStoreUrl"] = JsonMapReader::textFormInOrEmpty(result, "trackViewUrl").toStdString();
    map["appIconUrl"] = icon.toStdString();
    return map;
}

RegionLookup ItunesClient::readRegionLookup(const Json &answer)
{
    const Json &results = resultsOf(answer);
    // Missing, null and empty results all end here as unavailable. Otherwise the first result
    // alone is checked and read, and later ones are ignored.
    if (results.empty()) {
        return RegionLookup::unavailable();
    }
    if (!results.front().is_object()) {
        throw ItunesAnswerError(QStringLiteral("An iTunes result is not a JSON object"));
    }
    return RegionLookup{RegionAvailability::available, regionMetadataFrom(results.front())};
}
