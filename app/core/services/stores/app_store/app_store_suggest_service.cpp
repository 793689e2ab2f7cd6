/*
 * Fetches search hints for a prefix and country and derives keyword popularity from them. A call
 * to popularity looks in its own cache first, then lets PlayMetrics ask for prefixes through
 * hints, which joins or starts a shared request; fetchHints sends it and parseHints reads the
 * property list. Transport, status and parse failures become an empty optional, while cancellation
 * reaches the caller as an exception. The two caches are the shared state, and an abandoned or
 * failed request must leave the hint cache so that the next caller asks anew.
 */
#include "services/stores/app_store/app_store_suggest_service.h"

#include "services/engine/engine_reports.h"
#include "services/engine/play_metrics.h"
#include "services/stores/store_http.h"
#include "utils/character_references.h"

#include <QPointer>
#include <QRegularExpression>

namespace {

const QHash<QString, int> &storefronts()
{
    // Built once, on first use. If the list held a code twice, the later entry would replace the
    // earlier one.
    static const QHash<QString, int> map = [] {
        const std::pair<const char *, int> entries[] = {
#include "services/stores/app_store/app_store_storefronts.inc"
        };
        QHash<QString, int> m;
        for (const auto &entry : entries) {
            m.insert(QString::fromLatin1(entry.first), entry.second);
        }
        return m;
    }();
    return map;
}

const QRegularExpression &hintsStart()
{
    // The captured slash tells a self-closing array, which has no content, from one whose content
    // follows the match.
    static const QRegularExpression re(QStringLiteral("<key>\\s*hints\\s*</key>\\s*<array\\s*(/?)>"));
    return re;
}
const QRegularExpression &arrayTag()
{
    static const QRegularExpression re(QStringLiteral("<array\\s*>|<array\\s*/>|</array\\s*>"));
    return re;
}
// White space as the patterns' \\s matches it.
bool isPatternSpace(QChar c)
{
    // Space, and the range from tab to carriage return. Wider Unicode spaces such as the no-break
    // space do not count, which QChar::isSpace would accept.
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

qsizetype skipSpace(QStringView text, qsizetype at)
{
    // The result is at most text.size(), where sliced() still gives a valid, empty view, so the
    // callers can test what follows without a bounds check.
    while (at < text.size() && isPatternSpace(text[at])) {
        ++at;
    }
    return at;
}

// The texts of every "<key>term</key><string>...</string>" (white space allowed around the key's
// word and between the tags), in order: each text runs to the first "</string>" after its start.
// One pass: once no "</string>" follows, no later entry can be complete either.
QList<QStringView> termTexts(QStringView body)
{
    // These are views into the body, not copies: the caller must keep the text behind it alive
    // while using them.
    QList<QStringView> texts;
    qsizetype from = 0;
    while (true) {
        const qsizetype key = body.indexOf(u"<key>", from);
        if (key < 0) {
            break;
        }
        // After a mismatch the search goes on just behind this tag's first character, so a later
        // key is not skipped.
        from = key + 1;
        qsizetype at = skipSpace(body, key + 5);
        if (!body.sliced(at).startsWith(u"term")) {
            continue;
        }
        at = skipSpace(body, at + 4);
        if (!body.sliced(at).startsWith(u"</key>")) {
            continue;
        }
        at = skipSpace(body, at + 6);
        if (!body.sliced(at).startsWith(u"<string>")) {
            continue;
        }
        // The offsets are the lengths of the tags. For "<key>term</key><string>ab</string>" the
        // text starts at 23, the closing tag is at 25, and the next search starts at 34.
        at += 8;
        const qsizetype close = body.indexOf(u"</string>", at);
        if (close < 0) {
            break;
        }
        texts.append(body.sliced(at, close - at));
        from = close + 9;
    }
    return texts;
}

// Gives the suggestion source, which is not a coroutine itself, a task to return when the service
// is gone.
QCoro::Task<std::optional<QStringList>> noHints() { co_return std::nullopt; }

} // namespace

AppStoreSuggestService::AppStoreSuggestService(QObject *parent)
    : QObject(parent)
    , baseUrl(store_http::baseFromEnvironment("TALLYFOX_HINTS_BASE", defaultBaseUrl()))
{
}

AppStoreSuggestService::~AppStoreSuggestService() = default;

const QUrl &AppStoreSuggestService::defaultBaseUrl()
{
    static const QUrl url(QStringLiteral("https://search.itunes.apple.com"));
    return url;
}

std::optional<int> AppStoreSuggestService::storefrontFor(const QString &country)
{
    auto it = storefronts().constFind(country);
    if (it == storefronts().constEnd()) {
        return std::nullopt;
    }
    return *it;
}

QCoro::Task<std::optional<QStringList>> AppStoreSuggestService::hints(QString prefix, QString country,
                                                                     std::shared_ptr<store_http::Cancel> cancel)
{
    const QString c = country.toLower();
    // A country outside the map ends here, without a request or a cache entry.
    const auto storefront = storefrontFor(c);
    if (!storefront) {
        co_return std::nullopt;
    }
    // For "US" and "photo" the key is "us|photo". Only the country is lower-cased, so prefixes
    // that differ in case are separate requests.
    const QString key = c + QLatin1Char('|') + prefix;
    QPointer<AppStoreSuggestService> self(this);
    std::shared_ptr<HintRequest> request = m_hintCache.value(key);
    if (!request) {
        // Only a caller that would start a new request is stopped here; one that finds an entry
        // has its Cancel tested after the wait.
        store_http::throwIfCancelled(cancel, QStringLiteral("App Store hints"));
        request = std::make_shared<HintRequest>();
        // Stored before the fetch starts, so that the completion callback finds the entry even if
        // the fetch fails at once. Stored afterwards, such a failure would stay in the cache.
        m_hintCache.insert(key, request);
        // The request owns the task and the task owns the callback, so a strong pointer in the
        // callback could keep the request alive in a cycle.
        std::weak_ptr<HintRequest> weak = request;
        // The fetch listens to the request's own abort, not to this caller's Cancel, because other
        // callers may be waiting for the same answer.
        auto fetch = fetchHints(prefix, *storefront, request->abort);
        // The outer optional may be empty, and so may the inner one, which is how fetchHints tells
        // of a failure. A successful but empty list passes both tests and stays cached.
        request->answer = SharedTask<std::optional<QStringList>>::start(
            std::move(fetch), [self, key, weak](const std::optional<std::optional<QStringList>> &outcome) {
                // A failed prefix is asked again later; only successful answers stay.
                if (self && !(outcome && *outcome)) {
                    self->forgetHintRequest(key, weak.lock().get());
                }
            });
    }
    // The count goes up before the watch below is set, because the watch's callback counts it
    // down.
    if (cancel) {
        ++request->cancellableWaiters;
    } else {
        ++request->steadfastWaiters;
    }
    std::weak_ptr<HintRequest> weak = request;
    store_http::Cancel::Watch leave(cancel, [self, key, weak] {
        const std::shared_ptr<HintRequest> held = weak.lock();
        // The order of the tests matters: a finished request is left alone before the count is
        // touched. With two cancellable callers the first cancel lowers 2 to 1 and returns, and
        // the second reaches 0 and goes on, unless a caller without a Cancel still waits.
        if (!held || held->answer.isDone() || --held->cancellableWaiters > 0 || held->steadfastWaiters > 0) {
            return;
        }
        // Nobody waits for the answer any more: the next caller asks anew, and the request is
        // aborted from the event loop (not from inside the caller's cancel()), which ends the
        // waits at once.
        if (self) {
            self->forgetHintRequest(key, held.get());
        }
        // The lambda's strong pointer keeps the request alive until the event loop runs it,
        // although the cache has already let go.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [held] { held->abort->cancel(); }, Qt::QueuedConnection);
    });
    auto outcome = request->answer.get();
    // The service may be destroyed during this wait, so nothing after it touches a member.
    std::optional<QStringList> answer = co_await std::move(outcome);
    // A caller that gave up meanwhile ends as its own cancelled request would.
    store_http::throwIfCancelled(cancel, QStringLiteral("App Store hints"));
    co_return answer;
}

void AppStoreSuggestService::forgetHintRequest(const QString &key, const HintRequest *request)
{
    auto it = m_hintCache.find(key);
    // After an abandoned request was dropped, a new one may stand under the same key. Comparing
    // the pointers keeps the old one's late end from removing its successor; a null request
    // removes nothing.
    if (it != m_hintCache.end() && it->get() == request) {
        m_hintCache.erase(it);
    }
}

QCoro::Task<std::optional<QStringList>> AppStoreSuggestService::fetchHints(QString prefix, int storefront,
                                                                           std::shared_ptr<store_http::Cancel> cancel)
{
    const QString path = QStringLiteral("/WebObjects/MZSearchHints.woa/wa/hints");
    const QUrl url = store_http::buildUrl(baseUrl, path,
                                          {{QStringLiteral("clientApplication"), QStringLiteral("Software")},
                                           {QStringLiteral("term"), prefix}});
    const store_http::Headers headers = {
        {"X-Apple-Store-Front", QByteArray::number(storefront) + "-1,29"},
        {"User-Agent", "iTunes/12.12 (Macintosh; OS X 10.15)"},
    };
    store_http::Answer answer;
    try {
        auto request = store_http::get(url, headers, requestTimeout, maxBodyBytes, std::move(cancel));
        answer = co_await std::move(request);
    } catch (...) {
        co_return std::nullopt; // time-out or connection error: not reported
    }
    if (answer.status == 200) {
        try {
            co_return parseHints(QString::fromUtf8(answer.body));
        } catch (...) {
            engine_reports::parseError(std::current_exception(), QStringLiteral("App Store hints"));
            co_return std::nullopt;
        }
    }
    // Other statuses, such as 404, give none without a report. A 503 is reported under
    // "appstore-hints:503".
    if (answer.status >= 500) {
        const QString status = QString::number(answer.status);
        engine_reports::serverError(QStringLiteral("App Store hints server error ") + status, path,
                                    QStringLiteral("appstore-hints:") + status,
                                    QStringLiteral("App Store hints answered ") + status);
    }
    co_return std::nullopt;
}

QStringList AppStoreSuggestService::parseHints(const QString &text)
{
    // The throws in this method keep a page of another kind, or a cut-off one, from passing as an
    // empty list, which hints would cache as a success.
    if (!text.contains(QLatin1String("<plist"))) {
        throw StoreFormatError(QStringLiteral("not a plist"));
    }
    const auto start = hintsStart().match(text);
    if (!start.hasMatch()) {
        throw StoreFormatError(QStringLiteral("no hints array"));
    }
    if (start.captured(1) == QLatin1String("/")) {
        return {};
    }
    const qsizetype bodyStart = start.capturedEnd();
    qsizetype bodyEnd = -1;
    // Counts the arrays open at this point, starting with the hints array itself. A nested array
    // raises it to 2 and its end lowers it to 1; the next end tag closes the hints. Self-closing
    // arrays change nothing.
    int depth = 1;
    auto tags = arrayTag().globalMatch(text, bodyStart);
    while (tags.hasNext()) {
        const auto tag = tags.next();
        const QString matched = tag.captured(0);
        if (matched.startsWith(QLatin1String("</"))) {
            if (depth == 1) {
                bodyEnd = tag.capturedStart();
                break;
            }
            --depth;
        } else if (!matched.endsWith(QLatin1String("/>"))) {
            ++depth;
        }
    }
    if (bodyEnd < 0) {
        throw StoreFormatError(QStringLiteral("hints array is not closed"));
    }
    // Has to be a named variable, since the views from termTexts point into it throughout the
    // loop.
    const QString body = text.mid(bodyStart, bodyEnd - bodyStart);
    QStringList hints;
    for (const QStringView term : termTexts(body)) {
        // Decoding comes before trimming, so white space written as a character reference is
        // trimmed as well.
        const QString hint = decodeEntities(term.toString()).trimmed();
        if (!hint.isEmpty()) {
            hints.append(hint);
        }
    }
    return hints;
}

QString AppStoreSuggestService::decodeEntities(const QString &text)
{
    return character_references::decode(text);
}

QCoro::Task<std::optional<int>> AppStoreSuggestService::popularity(QString term, QString country,
                                                                  std::shared_ptr<store_http::Cancel> cancel)
{
    const QString c = country.toLower();
    const QString key = PlayMetrics::popularityKey(term, c);
    auto cached = m_popularityCache.constFind(key);
    // A cached value is returned without looking at the Cancel.
    if (cached != m_popularityCache.constEnd()) {
        co_return *cached;
    }
    QPointer<AppStoreSuggestService> self(this);
    // Holds the service weakly, so a computation still running when the service goes away gets
    // none for its further prefixes. The caller's Cancel goes along with each hints call.
    PlayMetrics::SuggestionSource source = [self, c, cancel](QString prefix) -> QCoro::Task<std::optional<QStringList>> {
        if (!self) {
            return noHints();
        }
        return self->hints(prefix, c, cancel);
    };
    auto compute = PlayMetrics::computePopularity(term, source);
    const std::optional<int> result = co_await std::move(compute);
    // A missing result is not stored, so the next call computes it again.
    if (result && self) {
        self->m_popularityCache.insert(key, *result);
    }
    co_return result;
}

void AppStoreSuggestService::rememberPopularity(const QString &term, const QString &country, int popularity)
{
    // Zero and negative values are ignored and leave a stored value in place; a positive one
    // replaces it.
    if (popularity > 0) {
        m_popularityCache.insert(PlayMetrics::popularityKey(term, country), popularity);
    }
}

bool AppStoreSuggestService::hasCachedHints(const QString &country, const QString &prefix) const
{
    // True from the moment a request starts, not only once its answer has arrived.
    return m_hintCache.contains(country.toLower() + QLatin1Char('|') + prefix);
}

std::optional<int> AppStoreSuggestService::cachedPopularity(const QString &term, const QString &country) const
{
    auto it = m_popularityCache.constFind(PlayMetrics::popularityKey(term, country));
    if (it == m_popularityCache.constEnd()) {
        return std::nullopt;
    }
    return *it;
}
