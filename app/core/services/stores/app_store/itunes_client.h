#pragma once

#include "data/competitor_app.h"
#include "services/stores/store_http.h"
#include "services/stores/store_lookup_types.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

// An App Store answer other than 200 (retried by the pools).
class ItunesHttpError : public std::runtime_error {
public:
    ItunesHttpError(const QString &message, int status) : std::runtime_error(message.toStdString()), status(status) {}
    int status;
};

// An App Store answer whose shape is not what a search gives ("results" not a list, a result
// that is not an object).
class ItunesAnswerError : public std::runtime_error {
public:
    explicit ItunesAnswerError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// The requests to the iTunes search and lookup service and the reading of its answers. Each
// request is one GET with the client's time limit and size cap; the answer comes back whatever
// its status, except for the rank search, which reads it.
class ItunesClient {
public:
    static const QUrl &defaultBaseUrl();

    // The base address is the one in TALLYFOX_ITUNES_BASE when that is set.
    ItunesClient();

    QUrl baseUrl;
    std::chrono::milliseconds timeout{20000};
    qint64 maxBodyBytes = store_http::kDefaultMaxBodyBytes;

    // Apps matching the term in a country's store, up to `limit` of them.
    QCoro::Task<store_http::Answer> search(QString term, QString country, int limit,
                                           std::shared_ptr<store_http::Cancel> cancel = {}) const;
    // The lookup of one app (by "id" or "bundleId", with a "country" when given).
    QCoro::Task<store_http::Answer> lookup(store_http::Query query) const;

    // Reading a search answer: the store ids of its results, the place of the app among them
    // and the competitors.
    struct SearchReading {
        int rank = 0; // 1-based; 0 when the app is not among the results
        QStringList ids;
        QList<CompetitorApp> competitors;
    };
    // The search a rank check sends (the first 200 hits), read for the app. A status other than
    // 200 fails as ItunesHttpError (a server error reported first); an unreadable answer fails
    // as StoreFormatError (reported) or ItunesAnswerError.
    QCoro::Task<SearchReading> rankSearch(QString term, QString country, QString appId,
                                          std::shared_ptr<store_http::Cancel> cancel = {}) const;

    // An answer read as a JSON object (StoreFormatError when it is not, reported to crash
    // reporting), and the report of a server error's status (500 and above; others are not).
    static Json decodeAnswer(const store_http::Answer &answer);
    static void reportStatus(const store_http::Answer &answer);
    static SearchReading readSearchResults(const Json &answer, const QString &appId);
    // The text form of a "trackId" (digits for a number), empty when absent or null.
    static QString idText(const Json *value);
    // One result as a hit of the app picker, and as the metadata of its region.
    static AppSearchResult appSearchResultFrom(const Json &result);
    static Json regionMetadataFrom(const Json &result);
    // A lookup answer read as the app's availability in its country and its metadata there.
    static RegionLookup readRegionLookup(const Json &answer);
    // A date text as "dd.mm.yyyy"; empty for none, other text as it is.
    static QString formatDateDdMmYyyy(const std::optional<QString> &text);
};
