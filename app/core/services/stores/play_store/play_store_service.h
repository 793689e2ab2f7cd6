#pragma once

#include "services/stores/play_store/play_app_details.h"
#include "services/stores/play_store/play_search_result.h"
#include "services/stores/play_store/play_store_exceptions.h"
#include "services/stores/play_store/play_transport.h"
#include "services/stores/store_http.h"
#include "utils/json.h"

#include <QByteArrayView>
#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>
#include <coroutine>
#include <deque>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

class TimeSource;

// One step of an index path: a list index (negative counts from the end) or a map key.
struct PlayPathStep {
    PlayPathStep(int i) : index(i) {}
    PlayPathStep(const char *k) : isKey(true), key(k) {}
    PlayPathStep(std::string_view k) : isKey(true), key(k) {}

    bool isKey = false;
    int index = 0;
    std::string_view key;
};

// A page of search hits and the token of the next page (none when there is no next page).
struct PlaySearchPage {
    QList<PlaySearchResult> results;
    std::optional<QString> token;
};

// The client of the Google Play web store: its search page, its app detail page and its batch
// RPC endpoint. Every request goes through its PlayTransport (one queue, the spacing, the cookie
// jar, redirects and the store's rate limiting). The service is a handle on shared state, so
// requests already queued finish even when the handle is dropped.
class PlayStoreService {
public:
    // The store address of the release, or the one in TALLYFOX_PLAY_BASE when that is set.
    static QUrl defaultBaseUrl();
    // The fixed session value sent with batch requests ("-" and 18 digits); TALLYFOX_PLAY_FSID
    // overrides it.
    static QString defaultFSid();

    explicit PlayStoreService(QUrl baseUrl = defaultBaseUrl());
    ~PlayStoreService();
    PlayStoreService(const PlayStoreService &) = delete;
    PlayStoreService &operator=(const PlayStoreService &) = delete;

    // ---- Requests -------------------------------------------------------------------------

    // Requests given a Cancel end at once with store_http::CancelledError when it is cancelled:
    // the exchange on its way is aborted, and a wait for a turn, for the spacing or for the
    // store's rate limiting ends.

    // Up to 30 hits for the term in the country, in store order.
    QCoro::Task<QList<PlaySearchResult>> search(QString term, QString country,
                                                std::shared_ptr<store_http::Cancel> cancel = {});
    // The store's suggestions for the term (cached for the life of the service; failures not).
    QCoro::Task<QStringList> suggest(QString term, QString country);
    // The keyword popularity estimated from suggestions; none when the store could not be asked.
    QCoro::Task<std::optional<int>> popularity(QString term, QString country,
                                               std::shared_ptr<store_http::Cancel> cancel = {});
    void rememberPopularity(const QString &term, const QString &country, int popularity);
    std::optional<int> cachedPopularity(const QString &term, const QString &country) const;
    // The detail page of a package; PlayNotFoundException when the store does not know it.
    QCoro::Task<PlayAppDetails> app(QString packageName, QString country);
    // As app(), with none for a package that does not exist.
    QCoro::Task<std::optional<PlayAppDetails>> lookup(QString packageName, QString country);

    // ---- Parsing (pure) -------------------------------------------------------------------

    // Every data block of a page (its UTF-8 bytes), keyed by its block key ("ds:4"); a later block
    // with the same key replaces an earlier one; blocks without key, data or valid JSON are skipped.
    static Json parseScriptData(QByteArrayView page);
    // The entries of parseScriptData for the given keys only; the other blocks are not decoded.
    static Json parseScriptData(QByteArrayView page, const QStringList &keys);
    // The same for a page already decoded as text.
    static Json parseScriptData(QStringView page);
    static Json parseScriptData(QStringView page, const QStringList &keys);
    // The value at an index path, or nullptr (none) when the path leads nowhere or to null.
    static const Json *path(const Json *value, std::span<const PlayPathStep> steps);
    static const Json *path(const Json &value, std::initializer_list<PlayPathStep> steps)
    {
        return path(&value, std::span<const PlayPathStep>(steps.begin(), steps.size()));
    }
    static const Json *path(const Json *value, std::initializer_list<PlayPathStep> steps)
    {
        return path(value, std::span<const PlayPathStep>(steps.begin(), steps.size()));
    }
    static PlaySearchPage parseSearchFirstPage(const Json &blocks);
    // The same read straight from the page (its UTF-8 bytes): of "ds:4", only the parts that
    // parseSearchFirstPage reads are built.
    static PlaySearchPage parseSearchFirstPage(QByteArrayView page);
    static PlaySearchPage parseSearchNextPage(const Json &payload);
    // The payload of a batch answer; none when the envelope carries none.
    static std::optional<Json> decodeBatchExecute(QStringView text);
    static QStringList parseSuggestResponse(QStringView text);
    static PlayAppDetails parseAppDetails(const Json &blocks, const QString &packageName);
    // The same read straight from the page (its UTF-8 bytes), "ds:5" decoded without Json.
    static PlayAppDetails parseAppDetails(QByteArrayView page, const QString &packageName);
    static QString htmlToText(const QString &html);
    // A value as text (a whole number as its digits, true/false, anything else as its JSON text;
    // empty for none or null), and as a number (none for anything but a number).
    static QString textAt(const Json *value);
    static std::optional<double> numberAt(const Json *value);

    // ---- Transport --------------------------------------------------------------------------

    // What every request above goes through (its spacing, time limits and rate-limit waits are
    // set there).
    PlayTransport &transport();

private:
    struct State;

    // The page language ("hl") for a country code; "en" for codes not in the table.
    static QString languageForCountry(const QString &country);
    // The request addresses and bodies.
    QUrl searchUrl(const QString &term, const QString &country) const;
    QUrl detailsUrl(const QString &packageName, const QString &country) const;
    QUrl batchUrl(const QString &rpcId, const QString &country) const;
    static QByteArray suggestBody(const QString &term);
    static QByteArray paginationBody(const QString &token);

    // Runs the task; reports unreadable answers and server errors (500 and above) to crash
    // reporting under "play:<operation>:parse" and "play:<operation>:<status>", then rethrows.
    template <typename T>
    static QCoro::Task<T> reported(QString operation, QCoro::Task<T> task)
    {
        std::exception_ptr failure;
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(task);
                co_return;
            } else {
                co_return co_await std::move(task);
            }
        } catch (...) {
            failure = std::current_exception();
        }
        reportFailure(operation, failure);
        std::rethrow_exception(failure);
    }

    // A second handle on the state of a running request.
    explicit PlayStoreService(std::shared_ptr<State> state) : d(std::move(state)) {}

    static void reportFailure(const QString &operation, std::exception_ptr failure);

    static QCoro::Task<QList<PlaySearchResult>> searchOn(std::shared_ptr<State> state, QString term,
                                                        QString country, std::shared_ptr<store_http::Cancel> cancel);
    static QCoro::Task<QStringList> suggestOn(std::shared_ptr<State> state, QString term, QString country,
                                              std::shared_ptr<store_http::Cancel> cancel = {});
    static QCoro::Task<std::optional<QStringList>> suggestOrNone(std::shared_ptr<State> state, QString prefix,
                                                                 QString country,
                                                                 std::shared_ptr<store_http::Cancel> cancel);
    static QCoro::Task<std::optional<int>> popularityOn(std::shared_ptr<State> state, QString term, QString country,
                                                        std::shared_ptr<store_http::Cancel> cancel);
    static QCoro::Task<PlayAppDetails> appOn(std::shared_ptr<State> state, QString packageName,
                                             QString country);

    std::shared_ptr<State> d;
};
