// The requests of the Google Play client: search with paging, suggestions with their cache and
// the detail page, and the addresses and bodies they send.

#include "services/stores/play_store/play_store_service.h"
#include "services/network/network_exceptions.h"

#include "services/engine/play_metrics.h"
#include "services/stores/play_store/play_store_state.h"

#include <QHash>
#include <QUrlQuery>

namespace {

// Upper limit of hits returned by one search; searchOn stops paging once it is reached and cuts
// off the excess.
constexpr int kMaxSearchHits = 30;
constexpr int kPageSize = 100;

// Percent-encoding leaves only ASCII, so the Latin-1 conversion loses nothing. Characters such as
// "&" and "=" are encoded too, so a search term cannot add or end a query parameter.
QString encodeComponent(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

QUrl storeUrl(const QUrl &base, const QString &path, const QString &query)
{
    QUrl url = base;
    url.setPath(path);
    // The query arrives already percent-encoded, so strict mode is used and QUrl does not try to
    // repair it.
    url.setQuery(query, QUrl::StrictMode);
    return url;
}

// "f.req=" and the request value, written with the JSON writer and then percent-encoded as a
// whole, so that any text inside stays a JSON string.
QByteArray formRequest(const Json &request) { return "f.req=" + QUrl::toPercentEncoding(QString::fromStdString(request.dump())); }

} // namespace

// Gives the interface language to request for a country, in any letter case: "BR" becomes "br" and
// finds "pt". A country that is not in the table, such as "us", gets "en".
QString PlayStoreService::languageForCountry(const QString &country)
{
    // Each row: the language, then its countries separated by spaces.
    static const QHash<QString, QString> table = [] {
        static constexpr const char *rows[][2] = {
            {"de", "de at ch"}, {"fr", "fr be"}, {"es", "es mx ar co cl pe"}, {"pt", "pt br"}, {"it", "it"},
            {"nl", "nl"},       {"pl", "pl"},    {"ru", "ru"},                {"tr", "tr"},    {"ja", "jp ja"},
            {"ko", "kr ko"},    {"sr", "rs"},    {"hr", "hr"},                {"sl", "si sl"}, {"cs", "cz cs"},
            {"sk", "sk"},       {"hu", "hu"},    {"ro", "ro"},                {"bg", "bg"},    {"el", "gr"},
            {"sv", "se"},       {"da", "dk"},    {"nb", "no"},                {"fi", "fi"},    {"uk", "ua"},
            {"ar", "sa ae eg"}, {"he", "il"},    {"hi", "in"},                {"id", "id"},    {"th", "th"},
            {"vi", "vn"},       {"zh", "cn tw hk"},
        };
        QHash<QString, QString> map;
        for (const auto &row : rows) {
            const QString language = QString::fromLatin1(row[0]);
            for (const QString &code : QString::fromLatin1(row[1]).split(u' ')) {
                map.insert(code, language);
            }
        }
        return map;
    }();
    return table.value(country.toLower(), QStringLiteral("en"));
}

QUrl PlayStoreService::searchUrl(const QString &term, const QString &country) const
{
    // Lower-cased once so that the language lookup and the `gl` parameter agree, whatever case the
    // caller used.
    const QString gl = country.toLower();
    return storeUrl(d->transport.baseUrl(), QStringLiteral("/store/search"),
                    QStringLiteral("c=apps&q=") + encodeComponent(term) + QStringLiteral("&hl=") +
                        encodeComponent(languageForCountry(gl)) + QStringLiteral("&gl=") + encodeComponent(gl) +
                        QStringLiteral("&price=0"));
}

QUrl PlayStoreService::detailsUrl(const QString &packageName, const QString &country) const
{
    const QString gl = country.toLower();
    return storeUrl(d->transport.baseUrl(), QStringLiteral("/store/apps/details"),
                    QStringLiteral("id=") + encodeComponent(packageName) + QStringLiteral("&hl=") +
                        encodeComponent(languageForCountry(gl)) + QStringLiteral("&gl=") + encodeComponent(gl));
}

QUrl PlayStoreService::batchUrl(const QString &rpcId, const QString &country) const
{
    const QString gl = country.toLower();
    return storeUrl(d->transport.baseUrl(), QStringLiteral("/_/PlayStoreUi/data/batchexecute"),
                    QStringLiteral("rpcids=") + encodeComponent(rpcId) + QStringLiteral("&f.sid=") +
                        encodeComponent(d->fSid) + QStringLiteral("&bl=boq_playuiserver_20190903.08_p0&hl=") +
                        encodeComponent(languageForCountry(gl)) + QStringLiteral("&gl=") + encodeComponent(gl) +
                        QStringLiteral("&authuser&soc-app=121&soc-platform=1&soc-device=1&_reqid=1065213"));
}

QByteArray PlayStoreService::suggestBody(const QString &term)
{
    // The request is JSON written to a string, which is then placed in a second JSON array.
    // decodeBatchExecute undoes the same nesting in the answer. Quotes in the term are escaped by
    // the JSON writer at both levels.
    const Json inner = Json::array({Json::array({nullptr, Json::array({term.toStdString()}), Json::array({10}),
                                                 Json::array({2}), 4})});
    return formRequest(Json::array({Json::array({Json::array({"IJ4APc", inner.dump()})})}));
}

QByteArray PlayStoreService::paginationBody(const QString &token)
{
    const Json fields = Json::array({96, 27, 4, 8, 57, 30, 110, 79, 11, 16, 49, 1, 3, 9, 12, 104, 55, 56, 51, 10, 34, 77});
    // The token from the previous page is what makes the answer continue the same search; the term
    // itself is not sent again.
    const Json inner = Json::array({Json::array(
        {nullptr, Json::array({Json::array({10, Json::array({10, kPageSize})}), true, nullptr, fields}), nullptr,
         token.toStdString()})});
    return formRequest(Json::array({Json::array({Json::array({"qnKhOb", inner.dump(), nullptr, "generic"})})}));
}

// ---- Search ----------------------------------------------------------------------------------

QCoro::Task<QList<PlaySearchResult>> PlayStoreService::search(QString term, QString country,
                                                             std::shared_ptr<store_http::Cancel> cancel)
{
    // The work is a static coroutine that receives the shared state instead of `this`, so it can
    // finish even if this service object is destroyed while a request is running.
    auto work = searchOn(d, std::move(term), std::move(country), std::move(cancel));
    return reported<QList<PlaySearchResult>>(QStringLiteral("search"), std::move(work));
}

QCoro::Task<QList<PlaySearchResult>> PlayStoreService::searchOn(std::shared_ptr<State> state, QString term,
                                                               QString country,
                                                               std::shared_ptr<store_http::Cancel> cancel)
{
    term = term.trimmed();
    // A blank term ends here, without any request.
    if (term.isEmpty()) {
        co_return QList<PlaySearchResult>{};
    }
    // A service object over the same state, needed because the address builders are non-static
    // methods.
    PlayStoreService handle(state);
    const QString gl = country.toLower();

    auto firstRequest = state->transport.sendBytes(QStringLiteral("GET"), handle.searchUrl(term, gl), std::nullopt, false, cancel);
    const QByteArray firstPage = co_await std::move(firstRequest);
    PlaySearchPage page = parseSearchFirstPage(QByteArrayView(firstPage));
    QList<PlaySearchResult> hits = std::move(page.results);
    std::optional<QString> token = std::move(page.token);

    // Later pages are fetched one after another, since each token comes from the page before it.
    // An exception from any of these requests ends the whole search, and the hits collected so far
    // are not returned.
    while (hits.size() < kMaxSearchHits && token && !token->isEmpty()) {
        auto nextRequest =
            state->transport.send(QStringLiteral("POST"), handle.batchUrl(QStringLiteral("qnKhOb"), gl), paginationBody(*token), true,
                         cancel);
        const QString answer = co_await std::move(nextRequest);
        const std::optional<Json> payload = decodeBatchExecute(answer);
        // A null payload ends the paging but keeps the hits already found.
        if (!payload) {
            break;
        }
        PlaySearchPage next = parseSearchNextPage(*payload);
        // Stops even when the page offers another token; otherwise a run of empty pages could keep
        // the loop going.
        if (next.results.isEmpty()) {
            break;
        }
        hits.append(std::move(next.results));
        token = std::move(next.token);
    }
    // A page is appended whole, so the limit can be passed: 20 hits plus a page of 50 give 70,
    // which are cut to the first 30.
    if (hits.size() > kMaxSearchHits) {
        hits.resize(kMaxSearchHits);
    }
    co_return hits;
}

// ---- Suggestions -----------------------------------------------------------------------------

QCoro::Task<QStringList> PlayStoreService::suggest(QString term, QString country)
{
    auto work = suggestOn(d, std::move(term), std::move(country));
    return reported<QStringList>(QStringLiteral("suggest"), std::move(work));
}

QCoro::Task<QStringList> PlayStoreService::suggestOn(std::shared_ptr<State> state, QString term, QString country,
                                                     std::shared_ptr<store_http::Cancel> cancel)
{
    const QString gl = country.toLower();
    const QString hl = languageForCountry(gl);
    // The term enters the key exactly as given, so "Cat" and "cat" are cached separately.
    const QString key = gl + u'|' + hl + u'|' + term;
    if (const auto cached = state->suggestCache.constFind(key); cached != state->suggestCache.cend()) {
        // The list is copied out before anything is awaited, so a later insert into the cache
        // cannot invalidate the iterator while it is in use.
        co_return *cached;
    }
    PlayStoreService handle(state);
    auto request = state->transport.send(QStringLiteral("POST"), handle.batchUrl(QStringLiteral("IJ4APc"), gl), suggestBody(term), true,
                                std::move(cancel));
    const QString answer = co_await std::move(request);
    QStringList suggestions = parseSuggestResponse(answer);
    // Reached only after a readable answer. An empty list is cached too, while a failure throws
    // earlier and leaves the next call free to ask again.
    state->suggestCache.insert(key, suggestions);
    co_return suggestions;
}

// ---- Popularity ------------------------------------------------------------------------------

QCoro::Task<std::optional<QStringList>> PlayStoreService::suggestOrNone(std::shared_ptr<State> state, QString prefix,
                                                                       QString country,
                                                                       std::shared_ptr<store_http::Cancel> cancel)
{
    // Here none means that the request failed, while an empty list means that the store had no
    // suggestions. Other kinds of exception pass through to the caller.
    try {
        auto work = suggestOn(state, std::move(prefix), std::move(country), std::move(cancel));
        auto watched = reported<QStringList>(QStringLiteral("suggest"), std::move(work));
        // The task has to be awaited inside the try block; if it were handed back unawaited, its
        // exception would surface outside these handlers.
        co_return co_await std::move(watched);
    } catch (const PlayStoreException &) {
        co_return std::nullopt;
    } catch (const TimeoutException &) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<int>> PlayStoreService::popularity(QString term, QString country,
                                                            std::shared_ptr<store_http::Cancel> cancel)
{
    // Not wrapped in reported, because suggestOrNone already wraps each suggestion request it
    // makes.
    return popularityOn(d, std::move(term), std::move(country), std::move(cancel));
}

QCoro::Task<std::optional<int>> PlayStoreService::popularityOn(std::shared_ptr<State> state, QString term,
                                                              QString country,
                                                              std::shared_ptr<store_http::Cancel> cancel)
{
    const QString gl = country.toLower();
    const QString key = PlayMetrics::popularityKey(term, gl);
    if (const auto cached = state->popularityCache.constFind(key); cached != state->popularityCache.cend()) {
        co_return *cached;
    }
    // Everything is captured by value, since the source is called while the computation is
    // suspended and resumed. The copy of `state` also keeps the caches and the transport alive.
    PlayMetrics::SuggestionSource source = [state, gl, cancel](QString prefix) {
        return suggestOrNone(state, std::move(prefix), gl, cancel);
    };
    auto computing = PlayMetrics::computePopularity(term, std::move(source));
    const std::optional<int> result = co_await std::move(computing);
    // A missing result is not cached, so a later call computes it again. Suggestions that were
    // fetched successfully on the way are still in their own cache.
    if (result) {
        state->popularityCache.insert(key, *result);
    }
    co_return result;
}

void PlayStoreService::rememberPopularity(const QString &term, const QString &country, int popularity)
{
    // Zero and negative values are ignored, and an entry already cached for the term stays as it
    // is.
    if (popularity > 0) {
        d->popularityCache.insert(PlayMetrics::popularityKey(term, country), popularity);
    }
}

// Only looks into the cache and sends no request, so none means "not known yet" and says nothing
// about how popular the term is.
std::optional<int> PlayStoreService::cachedPopularity(const QString &term, const QString &country) const
{
    const auto cached = d->popularityCache.constFind(PlayMetrics::popularityKey(term, country));
    if (cached == d->popularityCache.cend()) {
        return std::nullopt;
    }
    return *cached;
}

// ---- Details ---------------------------------------------------------------------------------

QCoro::Task<PlayAppDetails> PlayStoreService::app(QString packageName, QString country)
{
    auto work = appOn(d, std::move(packageName), std::move(country));
    return reported<PlayAppDetails>(QStringLiteral("app details"), std::move(work));
}

QCoro::Task<PlayAppDetails> PlayStoreService::appOn(std::shared_ptr<State> state, QString packageName, QString country)
{
    PlayStoreService handle(state);
    const QString gl = country.toLower();
    QByteArray page;
    try {
        auto request = state->transport.sendBytes(QStringLiteral("GET"), handle.detailsUrl(packageName, gl));
        page = co_await std::move(request);
    } catch (const PlayHttpException &error) {
        // On the detail page a 404 means that the package does not exist, so it gets its own
        // class, which lookup relies on. Other statuses are rethrown unchanged with their code.
        if (error.statusCode() == 404) {
            throw PlayNotFoundException(packageName);
        }
        throw;
    }
    // Parsing stays outside the try block, which is there for the request's status only; a page
    // that cannot be read ends in PlayParseException.
    co_return parseAppDetails(QByteArrayView(page), packageName);
}

// The same request as app, with a missing package turned into none. Transport, status and parse
// failures still throw, so none can be taken as "no such app in this country's store".
QCoro::Task<std::optional<PlayAppDetails>> PlayStoreService::lookup(QString packageName, QString country)
{
    try {
        auto request = app(std::move(packageName), std::move(country));
        co_return co_await std::move(request);
    } catch (const PlayNotFoundException &) {
        co_return std::nullopt;
    }
}
