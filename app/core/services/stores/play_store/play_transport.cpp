// The Google Play transport: the one-at-a-time queue, the spacing between exchanges, the cookie
// jar, redirects followed by hand, the head and body time-outs, the rate-limit waits and the
// status check.

#include "services/stores/play_store/play_transport.h"

#include "services/network/http_exchange.h"
#include "services/network/network_exceptions.h"
#include "services/stores/play_store/play_store_exceptions.h"
#include "utils/time_source.h"

#include "channel/web_address.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>

#include <deque>

namespace {

// Accepts ASCII letters and digits, "_" and "-" only, so white space, ";" and "," all end a name.
bool isCookieNameChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_' ||
           u == u'-';
}

// True when the comma at `comma` is followed by optional white space, a cookie name and "=".
bool startsNextCookie(const QString &text, qsizetype comma)
{
    // In "expires=Wed, 21 Oct" the name scan after the comma stops at the space behind "21", so
    // the comma belongs to the date. In "A=1, B=2" the scan reads "B" and meets "=", so a new
    // cookie starts there. An empty name or the end of the text also answers false.
    qsizetype p = comma + 1;
    while (p < text.size() && text[p].isSpace()) {
        ++p;
    }
    const qsizetype nameStart = p;
    while (p < text.size() && isCookieNameChar(text[p])) {
        ++p;
    }
    return p > nameStart && p < text.size() && text[p] == u'=';
}

// The answer to a single hop, before redirects or rate limiting are judged. setCookies holds one
// entry for each Set-Cookie line.
struct Exchange {
    int statusCode = 0;
    QByteArray body;
    QByteArray location;
    bool hasLocation = false;
    QStringList setCookies;
};

} // namespace

// Held by shared_ptr in the transport and in each running sendLoop, so a request can outlive the
// PlayTransport that started it. No lock guards the fields: the queue relies on its users sharing
// the application object's thread, where waiting requests are resumed.
struct PlayTransport::State {
    QUrl baseUrl;

    std::chrono::milliseconds minInterval{1000};
    std::chrono::milliseconds rateLimitWait{60000};
    // Counts repeats, not exchanges: with 3, a request is tried up to four times, with three waits
    // of rateLimitWait between the tries.
    int maxRateLimitRetries = 3;
    std::chrono::milliseconds headTimeout{20000};
    std::chrono::milliseconds bodyTimeout{30000};
    qint64 maxBodyBytes = 16 * 1024 * 1024;
    // Not owned. Null selects the shared TimeSource::instance(); a source set here must live as
    // long as any request that may still read the time or sleep.
    TimeSource *timeSource = nullptr;

    // The queue: whether a request holds the turn, and the requests waiting for it in order.
    bool busy = false;
    // Suspended sendLoop coroutines in order of arrival. A handle is in here only while busy is
    // true.
    std::deque<std::coroutine_handle<>> waiting;

    // Monotonic milliseconds at the end of the last exchange that returned an answer.
    std::optional<qint64> lastRequestAt;
    // Names are unique, because storeCookies overwrites the value of a known name. The order is
    // that of first arrival and is also the order in the Cookie header.
    QList<QPair<QString, QString>> cookies;

    TimeSource &time() const { return timeSource != nullptr ? *timeSource : TimeSource::instance(); }

    // The store's own scheme, host and port; https, or http on a loopback host.
    bool isStoreAddress(const QUrl &url) const
    {
        // Ports are compared as written: QUrl gives -1 for an address without a port, so one that
        // spells out ":443" does not match a base address that leaves it out.
        if (!url.isValid() || url.scheme() != baseUrl.scheme() ||
            url.host().compare(baseUrl.host(), Qt::CaseInsensitive) != 0 || url.port() != baseUrl.port()) {
            return false;
        }
        // Matching the base address is not enough: with a plain http base on a host that is not
        // loopback, every request is refused before it is sent.
        return web_address::isHttpsOrLoopback(url);
    }
};

// What is left once the redirects are followed. rateLimited is separate from the status because
// the store can also signal the limit by a redirect, whose status is a 3xx and not 429; the body
// is then left empty.
struct PlayTransport::RawResponse {
    int statusCode = 0;
    QByteArray body; // as it came (UTF-8)
    bool rateLimited = false;
};

// ---- Settings and state --------------------------------------------------------------------

PlayTransport::PlayTransport(QUrl storeBase) : d(std::make_shared<State>())
{
    d->baseUrl = std::move(storeBase);
}

PlayTransport::~PlayTransport() = default;

std::chrono::milliseconds PlayTransport::minInterval() const { return d->minInterval; }
// The send loop reads the settings from the shared state at the moment it needs them, so a new
// value also applies to requests that are already queued.
void PlayTransport::setMinInterval(std::chrono::milliseconds value) { d->minInterval = value; }
std::chrono::milliseconds PlayTransport::rateLimitWait() const { return d->rateLimitWait; }
void PlayTransport::setRateLimitWait(std::chrono::milliseconds value) { d->rateLimitWait = value; }
int PlayTransport::maxRateLimitRetries() const { return d->maxRateLimitRetries; }
void PlayTransport::setMaxRateLimitRetries(int value) { d->maxRateLimitRetries = value; }
std::chrono::milliseconds PlayTransport::headTimeout() const { return d->headTimeout; }
void PlayTransport::setHeadTimeout(std::chrono::milliseconds value) { d->headTimeout = value; }
std::chrono::milliseconds PlayTransport::bodyTimeout() const { return d->bodyTimeout; }
void PlayTransport::setBodyTimeout(std::chrono::milliseconds value) { d->bodyTimeout = value; }
qint64 PlayTransport::maxBodyBytes() const { return d->maxBodyBytes; }
void PlayTransport::setMaxBodyBytes(qint64 value) { d->maxBodyBytes = value; }
void PlayTransport::setTimeSource(TimeSource *source) { d->timeSource = source; }
QUrl PlayTransport::baseUrl() const { return d->baseUrl; }
QList<QPair<QString, QString>> PlayTransport::cookies() const { return d->cookies; }
std::optional<qint64> PlayTransport::lastRequestAt() const { return d->lastRequestAt; }

// ---- Queue -----------------------------------------------------------------------------------

bool PlayTransport::QueueTurn::await_ready() const noexcept
{
    // The turn has to be taken here, because await_suspend is not called when this returns true.
    if (!state->busy) {
        state->busy = true;
        return true;
    }
    return false;
}

void PlayTransport::QueueTurn::await_suspend(std::coroutine_handle<> handle)
{
    // busy stays untouched: it is still true when this handle is resumed, and the resumed request
    // then owns the turn.
    state->waiting.push_back(handle);
}

PlayTransport::QueueRelease::~QueueRelease()
{
    // Runs however sendLoop ends, by a result or by an exception, so a failed request cannot block
    // the queue. busy is cleared only when nobody waits. Otherwise it stays true during the
    // handover: if A finishes while B waits and C arrives before the event loop has resumed B, C
    // still finds the queue busy and lines up behind B.
    if (state->waiting.empty()) {
        state->busy = false;
        return;
    }
    // The turn passes straight to the next task; it resumes from the event loop, not from inside
    // the finishing task.
    const std::coroutine_handle<> next = state->waiting.front();
    state->waiting.pop_front();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [next]() { next.resume(); }, Qt::QueuedConnection);
}

// ---- Send loop -------------------------------------------------------------------------------

namespace {

// The task is taken by value so that it lives in this coroutine's frame until it has finished.
// Bytes that are not valid UTF-8 become replacement characters.
QCoro::Task<QString> asText(QCoro::Task<QByteArray> bytes)
{
    co_return QString::fromUtf8(co_await std::move(bytes));
}

} // namespace

QCoro::Task<QByteArray> PlayTransport::sendBytes(QString method, QUrl url, std::optional<QByteArray> body, bool form,
                                                  std::shared_ptr<store_http::Cancel> cancel)
{
    // Passing d gives the coroutine its own reference to the state, so nothing in it depends on
    // this object after the call.
    return sendLoop(d, std::move(method), std::move(url), std::move(body), form, std::move(cancel));
}

QCoro::Task<QString> PlayTransport::send(QString method, QUrl url, std::optional<QByteArray> body, bool form,
                                         std::shared_ptr<store_http::Cancel> cancel)
{
    return asText(sendBytes(std::move(method), std::move(url), std::move(body), form, std::move(cancel)));
}

QCoro::Task<QByteArray> PlayTransport::sendLoop(std::shared_ptr<State> state, QString method, QUrl url,
                                                std::optional<QByteArray> body, bool form,
                                                std::shared_ptr<store_http::Cancel> cancel)
{
    // The order of these two lines matters: the release may exist only once the turn is held, or
    // its destructor would give away another request's turn. The turn is then kept through
    // spacing, redirects and rate-limit waits until the coroutine ends.
    co_await QueueTurn{state.get()};
    QueueRelease release{state};
    int rateLimited = 0;
    RawResponse response;
    while (true) {
        {
            // Runs before repeats too, but after a rate-limit wait of 60000 ms the default spacing
            // of 1000 ms has already passed and adds nothing.
            auto slot = waitForSlot(state, cancel);
            co_await std::move(slot);
        }
        // sendOnce works on its own copies of method, address and body, which a redirect may
        // change, so a repeat starts again from the original request.
        auto exchange = sendOnce(state, method, url, body, form, cancel);
        response = co_await std::move(exchange);
        // Stamped before the rate-limit check, so refused answers count for the spacing as well.
        // When sendOnce throws, the earlier stamp stays. A chain of redirects gets a single stamp
        // at its end, and its hops are not spaced.
        state->lastRequestAt = state->time().monotonicMillis();
        if (!response.rateLimited) {
            break;
        }
        ++rateLimited;
        // With a maximum of 3, the first three refusals each lead to a wait and the fourth throws.
        // With 0, the first refusal throws.
        if (rateLimited > state->maxRateLimitRetries) {
            throw PlayRateLimitedException();
        }
        // The same wait after every rate-limited answer, whatever the answer asks for: the queue is
        // held for at most maxRateLimitRetries of them.
        auto wait = store_http::unlessCancelled(state->time().sleep(state->rateLimitWait), cancel);
        co_await std::move(wait);
    }
    // A redirect status that came without a usable Location also ends here.
    if (response.statusCode < 200 || response.statusCode > 299) {
        throw PlayHttpException(response.statusCode);
    }
    co_return response.body;
}

QCoro::Task<void> PlayTransport::waitForSlot(std::shared_ptr<State> state, std::shared_ptr<store_http::Cancel> cancel)
{
    // A request cancelled while it waited for its turn is not sent.
    store_http::throwIfCancelled(cancel, QStringLiteral("Google Play request"));
    // Nothing has been answered yet, so the first request goes out without a wait.
    if (!state->lastRequestAt) {
        co_return;
    }
    const qint64 elapsed = state->time().monotonicMillis() - *state->lastRequestAt;
    const qint64 wanted = state->minInterval.count();
    // Only the rest of the interval is waited: with 400 ms gone of 1000, the sleep is 600 ms. An
    // interval of 0 never waits.
    if (elapsed < wanted) {
        auto wait = store_http::unlessCancelled(state->time().sleep(std::chrono::milliseconds(wanted - elapsed)), cancel);
        co_await std::move(wait);
    }
}

// ---- One exchange ----------------------------------------------------------------------------

namespace {

// Sends one request (no redirect following) and reads its whole answer within the time limits.
// Every status is an answer; only an exchange without a whole answer fails here.
QCoro::Task<Exchange> exchangeOnce(HttpExchange::Request request)
{
    // sendOnce calls this once per hop, so a cancel that arrives between two redirects stops the
    // next hop here.
    store_http::throwIfCancelled(request.cancel, QStringLiteral("Google Play request"));
    HttpExchange::Answer answer;
    try {
        auto exchange = HttpExchange::send(std::move(request));
        answer = co_await std::move(exchange);
    } catch (const HttpExchange::Failure &failure) {
        // A closing application is reported as a cancellation, not as a store failure. Transport
        // is the one kind that leaves the switch, and it becomes PlayUnreachableException below.
        switch (failure.kind()) {
        case HttpExchange::Failure::Kind::Cancelled:
            throw store_http::CancelledError(QStringLiteral("Google Play request cancelled"));
        case HttpExchange::Failure::Kind::Closing:
            throw store_http::CancelledError(QStringLiteral("Google Play request cancelled: the application is closing"));
        case HttpExchange::Failure::Kind::TimedOut:
            throw TimeoutException(QStringLiteral("Google Play did not answer in time."));
        case HttpExchange::Failure::Kind::TooLarge:
            throw PlayStoreException(QStringLiteral("Google Play sent an answer that is too large."));
        case HttpExchange::Failure::Kind::Transport:
            break;
        }
        throw PlayUnreachableException(failure.detail());
    }

    Exchange result;
    result.statusCode = answer.status;
    for (const auto &[name, value] : answer.headers) {
        if (name.compare("set-cookie", Qt::CaseInsensitive) == 0) {
            // The transport joins repeated Set-Cookie headers with line feeds.
            for (const QByteArray &line : value.split('\n')) {
                if (!line.isEmpty()) {
                    result.setCookies.append(QString::fromUtf8(line));
                }
            }
        } else if (name.compare("location", Qt::CaseInsensitive) == 0) {
            result.location = value;
            result.hasLocation = true;
        }
    }
    result.body = std::move(answer.body);
    co_return result;
}

} // namespace

QCoro::Task<PlayTransport::RawResponse> PlayTransport::sendOnce(std::shared_ptr<State> state, QString method, QUrl url,
                                                                std::optional<QByteArray> body, bool form,
                                                                std::shared_ptr<store_http::Cancel> cancel)
{
    // Five redirects are followed, which makes six exchanges at most. A sixth redirect raises the
    // count to 6, and the check at the top of the loop throws before anything more is sent.
    static constexpr int kMaxRedirects = 5;
    QUrl current = url;
    int redirects = 0;
    while (true) {
        if (redirects > kMaxRedirects) {
            throw PlayStoreException(QStringLiteral("Google Play redirected too many times."));
        }
        // Checked on every pass, so the caller's own address is covered as well as each redirect
        // target, before any cookie is attached.
        if (!state->isStoreAddress(current)) {
            // Cookies and requests go only to the store's own host, over https (plain http only
            // for a loopback test server).
            throw PlayStoreException(QStringLiteral("Google Play redirected to an address outside the store."));
        }
        HttpExchange::Request request;
        request.method = method.toLatin1();
        request.url = current;
        // Copied, because a later hop may have to send the same body again.
        request.body = body;
        // Each redirect must come back to this loop, which stores its cookies, looks for the
        // rate-limit page and checks the new address before going on.
        request.redirects = HttpExchange::Redirects::Manual;
        request.timeout = state->headTimeout;
        request.bodyTimeout = state->bodyTimeout;
        request.maxBodyBytes = state->maxBodyBytes;
        request.cancel = cancel;
        if (form && request.body) {
            request.headers.emplaceBack("Content-Type", "application/x-www-form-urlencoded;charset=UTF-8");
        }
        // Built anew for each hop, so a cookie set by a redirect is already sent with the request
        // that follows it.
        if (!state->cookies.isEmpty()) {
            QStringList pairs;
            pairs.reserve(state->cookies.size());
            for (const auto &[name, value] : state->cookies) {
                pairs.append(name + u'=' + value);
            }
            request.headers.emplaceBack("Cookie", pairs.join(QStringLiteral("; ")).toUtf8());
        }
        auto pending = exchangeOnce(std::move(request));
        Exchange answer = co_await std::move(pending);
        // An answer's cookies are kept before anything else is done with it.
        if (!answer.setCookies.isEmpty()) {
            // storeCookies takes a single header value, so the lines are joined with commas here
            // and split again there.
            storeCookies(*state, answer.setCookies.join(QStringLiteral(", ")));
        }

        const int status = answer.statusCode;
        if (status == 429) {
            co_return RawResponse{429, QByteArray(), true};
        }
        if (status >= 300 && status <= 399) {
            const QString location = QString::fromUtf8(answer.location);
            if (!answer.hasLocation || location.isEmpty()) {
                co_return RawResponse{status, answer.body, false};
            }
            // Looked for in the raw Location, before the address check: a rate-limit page on
            // another host would otherwise end the request as a redirect outside the store instead
            // of leading to a wait and a repeat.
            if (location.contains(u"/sorry/")) {
                co_return RawResponse{status, QByteArray(), true};
            }
            // A relative Location is resolved against the current hop, not against the first
            // address.
            current = current.resolved(QUrl(location));
            // A 303 always turns into a GET, a 301 or 302 only after a POST. The other redirects,
            // such as 307 and 308, repeat the method with its body. Dropping the body also drops
            // the form Content-Type on the next pass.
            if (status == 303 || ((status == 301 || status == 302) && method == u"POST")) {
                method = QStringLiteral("GET");
                body.reset();
            }
            ++redirects;
            continue;
        }
        // Catches what the Location check cannot see: "sorry/index" has no leading slash, but
        // resolved against the current address its path can contain "/sorry/". Such a page counts
        // as rate limiting even with status 200.
        if (current.path().contains(u"/sorry/")) {
            co_return RawResponse{status, QByteArray(), true};
        }
        co_return RawResponse{status, answer.body, false};
    }
}

// ---- Cookie jar ------------------------------------------------------------------------------

void PlayTransport::storeCookies(State &state, const QString &headerValue)
{
    if (headerValue.isEmpty()) {
        return;
    }
    // Split at the commas that start another cookie ("name="), not at those inside attribute
    // values such as expiry dates.
    QList<QStringView> pieces;
    const QStringView text(headerValue);
    qsizetype start = 0;
    for (qsizetype i = 0; i < headerValue.size(); ++i) {
        // "A=1; expires=Wed, 21 Oct, B=2" splits only at the second comma, into "A=1; expires=Wed,
        // 21 Oct" and " B=2". The leading space goes with the trim below.
        if (headerValue[i] == u',' && startsNextCookie(headerValue, i)) {
            pieces.append(text.sliced(start, i - start));
            start = i + 1;
        }
    }
    pieces.append(text.sliced(start));

    for (const QStringView piece : pieces) {
        // Only the part before the first ";" is used; attributes such as path or expiry are not
        // kept.
        const qsizetype semicolon = piece.indexOf(u';');
        const QStringView pair = (semicolon < 0 ? piece : piece.first(semicolon)).trimmed();
        const qsizetype equals = pair.indexOf(u'=');
        // Skips a piece without "=" (-1) and one with an empty name (0).
        if (equals < 1) {
            continue;
        }
        const QString name = pair.first(equals).toString();
        // Only the first "=" separates: "k=a=b" gives the name "k" and the value "a=b".
        const QString value = pair.sliced(equals + 1).toString();
        bool replaced = false;
        for (auto &entry : state.cookies) {
            if (entry.first == name) {
                entry.second = value;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            state.cookies.append({name, value});
        }
    }
}
