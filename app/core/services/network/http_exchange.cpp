#include "services/network/http_exchange.h"

#include "utils/app_run.h"
#include "utils/detached.h"
#include "utils/time_source.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

#include <QCoro/QCoroNetworkReply>

#include <algorithm>

namespace {

// The most of an answer taken from the reply in one turn of the event loop.
constexpr qint64 kAnswerPieceBytes = 128 * 1024;

// Cookies are the clients' own business: the manager neither keeps nor sends any.
class RefusingCookieJar final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl &) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie> &, const QUrl &) override { return false; }
};

QNetworkAccessManager *networkManager()
{
    // One manager per thread that sends. The application's thread's manager goes when the
    // application closes, after the exchanges still out were cut off, while Qt still works (as a
    // child of the application object it would go too late to end its connections).
    thread_local QPointer<QNetworkAccessManager> manager;
    if (!manager) {
        manager = new QNetworkAccessManager();
        manager->setCookieJar(new RefusingCookieJar(manager));
        manager->setAutoDeleteReplies(false);
        QCoreApplication *app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread()) {
            manager->setParent(app);
            app_run::atClose([closing = QPointer<QNetworkAccessManager>(manager)] { delete closing.data(); });
        }
    }
    return manager;
}

// Cuts the watch of the application's closing when the exchange's frame ends (the reply itself
// goes only later).
struct ClosingWatch {
    QMetaObject::Connection connection;
    ~ClosingWatch() { QObject::disconnect(connection); }
};

struct ReplyDeleter {
    void operator()(QNetworkReply *reply) const
    {
        reply->disconnect();
        reply->abort();
        reply->deleteLater();
    }
};

// The exchange's time limit: one wait at a time on the time source, ended at once when it is
// replaced or when this goes. `onTimeUp` runs only while this lives.
class Deadline {
public:
    Deadline(TimeSource &time, std::function<void()> onTimeUp) : m_time(time), m_onTimeUp(std::move(onTimeUp)) {}
    ~Deadline() { disarm(); }
    Deadline(const Deadline &) = delete;
    Deadline &operator=(const Deadline &) = delete;

    void arm(std::chrono::milliseconds limit)
    {
        disarm();
        if (limit.count() <= 0) return;
        m_guard = new QObject();
        spawnDetached(wait(m_time, limit, m_guard, m_onTimeUp));
    }
    void disarm() { delete std::exchange(m_guard, nullptr); }

private:
    static QCoro::Task<void> wait(TimeSource &time, std::chrono::milliseconds limit, QObject *guard,
                                  std::function<void()> onTimeUp)
    {
        auto sleep = time.sleepFor(limit, guard);
        if (co_await std::move(sleep)) onTimeUp();
    }

    TimeSource &m_time;
    std::function<void()> m_onTimeUp;
    QObject *m_guard = nullptr;
};

// What the reply's signals learn while the exchange waits.
struct Progress {
    bool headSeen = false;
    bool timedOut = false;
    bool tooLarge = false;
    bool cancelled = false;
    bool closing = false;
    bool refusedRedirect = false;
    QByteArray body;
};

// Takes the next piece of the answer that has arrived.
void takePiece(QNetworkReply *reply, Progress &progress, qint64 cap)
{
    const qint64 available = std::min<qint64>(reply->bytesAvailable(), kAnswerPieceBytes);
    if (available <= 0) return;
    QByteArray &body = progress.body;
    if (body.isEmpty()) {
        bool known = false;
        const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > available && length <= cap) body.reserve(length);
    }
    const qsizetype start = body.size();
    body.resize(start + available);
    const qint64 read = reply->read(body.data() + start, available);
    body.resize(start + std::max<qint64>(read, 0));
}

// True when the transport's error means the answer did not come whole. Content, protocol and
// server errors only mirror an error status; a refused redirect leaves the 3xx as the answer.
bool cutShort(HttpExchange::NetworkError error, int status)
{
    using E = QNetworkReply;
    if (error == E::NoError || error == E::TooManyRedirectsError || error == E::InsecureRedirectError) return false;
    const int code = int(error);
    if (code >= E::ConnectionRefusedError && code <= E::UnknownNetworkError) return true;
    if (code >= E::ProxyConnectionRefusedError && code <= E::UnknownProxyError)
        return !(error == E::ProxyAuthenticationRequiredError && status == 407);
    return status < 400;
}

QNetworkRequest::RedirectPolicy policyOf(HttpExchange::Redirects redirects)
{
    switch (redirects) {
    case HttpExchange::Redirects::Manual: return QNetworkRequest::ManualRedirectPolicy;
    case HttpExchange::Redirects::SameOrigin: return QNetworkRequest::SameOriginRedirectPolicy;
    case HttpExchange::Redirects::NoLessSafe: return QNetworkRequest::NoLessSafeRedirectPolicy;
    case HttpExchange::Redirects::Checked: return QNetworkRequest::UserVerifiedRedirectPolicy;
    }
    return QNetworkRequest::ManualRedirectPolicy;
}

using Failure = HttpExchange::Failure;

[[noreturn]] void throwClosing()
{
    throw Failure(Failure::Kind::Closing, QNetworkReply::OperationCanceledError,
                  QStringLiteral("The application is closing"));
}

[[noreturn]] void throwCancelled()
{
    throw Failure(Failure::Kind::Cancelled, QNetworkReply::OperationCanceledError, QStringLiteral("Cancelled"));
}

} // namespace

QByteArray HttpExchange::Answer::header(const QByteArray &name) const
{
    for (const auto &pair : headers) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0) return pair.second;
    }
    return {};
}

HttpExchange::Failure::Failure(Kind kind, NetworkError code, QString detail)
    : std::runtime_error(detail.toStdString()), m_kind(kind), m_code(code), m_detail(std::move(detail))
{
}

bool HttpExchange::isBeforeConnection(NetworkError code)
{
    switch (code) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::NetworkSessionFailedError:
        return true;
    default:
        return false;
    }
}

QCoro::Task<HttpExchange::Answer> HttpExchange::send(Request r)
{
    if (r.cancel && r.cancel->isCancelled()) throwCancelled();
    if (app_run::closing()) throwClosing();

    QNetworkRequest request(r.url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, policyOf(r.redirects));
    request.setMaximumRedirectsAllowed(r.maxRedirects);
    for (const auto &[name, value] : r.headers) request.setRawHeader(name, value);

    QNetworkAccessManager *manager = networkManager();
    QNetworkReply *sent = nullptr;
    if (r.method == "GET" && !r.body) {
        sent = manager->get(request);
    } else if (r.body) {
        sent = manager->sendCustomRequest(request, r.method, *r.body);
    } else {
        sent = manager->sendCustomRequest(request, r.method);
    }
    const std::unique_ptr<QNetworkReply, ReplyDeleter> reply(sent);

    // The watchers below refer to this frame: the reply is disconnected before the frame ends.
    Progress progress;
    const qint64 cap = r.maxBodyBytes;
    Deadline deadline(r.timeSource ? *r.timeSource : TimeSource::instance(),
                      [&progress, watched = QPointer<QNetworkReply>(sent)] {
                          progress.timedOut = true;
                          if (watched) watched->abort();
                      });
    QObject::connect(sent, &QNetworkReply::metaDataChanged, sent, [&progress, &deadline, &r, sent, cap] {
        if (!progress.headSeen) {
            progress.headSeen = true;
            if (r.bodyTimeout) deadline.arm(*r.bodyTimeout);
        }
        bool known = false;
        const qint64 length = sent->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (known && length > cap && !progress.tooLarge) {
            progress.tooLarge = true;
            sent->abort();
        }
    });
    QObject::connect(sent, &QNetworkReply::downloadProgress, sent, [&progress, sent, cap](qint64 received, qint64) {
        if (received > cap && !progress.tooLarge) {
            progress.tooLarge = true;
            sent->abort();
        }
    });
    QObject::connect(sent, &QNetworkReply::readyRead, sent, [&progress, sent, cap] {
        if (!progress.tooLarge) takePiece(sent, progress, cap);
    });
    if (r.redirects == Redirects::Checked) {
        QObject::connect(sent, &QNetworkReply::redirected, sent, [&progress, &r, sent](const QUrl &target) {
            if (r.allowRedirect && r.allowRedirect(target)) {
                emit sent->redirectAllowed();
            } else {
                progress.refusedRedirect = true;
                sent->abort();
            }
        });
    }
    const Cancel::Watch cancelWatch(r.cancel, [&progress, watched = QPointer<QNetworkReply>(sent)] {
        progress.cancelled = true;
        if (watched) watched->abort();
    });
    // The application closing cuts the exchange off (its answer would have nobody to go to).
    ClosingWatch closingWatch;
    if (QObject *run = app_run::scope()) {
        closingWatch.connection = QObject::connect(run, &QObject::destroyed, sent, [&progress, sent] {
            progress.closing = true;
            sent->abort();
        });
    }

    deadline.arm(r.timeout);
    co_await sent;
    deadline.disarm();

    if (progress.closing || app_run::closing()) throwClosing();
    if (progress.cancelled || progress.timedOut || progress.tooLarge || progress.refusedRedirect) {
        // The reply was aborted here, and its finished signal resumed this frame from inside
        // abort(): the frame ends (and the reply is let go) only on a later turn, once abort() has
        // also told the transport to drop the connection. Ended sooner, the connection would stay
        // open, still reading what the server sends. The owner's code after a cancel so also runs
        // after cancel() has returned, not inside it.
        auto turn = app_run::nextTurn();
        co_await std::move(turn);
        if (progress.closing || app_run::closing()) throwClosing();
    }
    if (progress.cancelled) throwCancelled();
    const QString path = r.url.path();
    if (progress.timedOut) {
        throw Failure(Failure::Kind::TimedOut, QNetworkReply::TimeoutError,
                      QStringLiteral("No answer from %1 within %2 ms").arg(path).arg(r.timeout.count()));
    }
    if (progress.tooLarge) {
        throw Failure(Failure::Kind::TooLarge, QNetworkReply::UnknownContentError,
                      QStringLiteral("The answer of %1 is larger than %2 bytes").arg(path).arg(cap));
    }
    if (progress.refusedRedirect) {
        throw Failure(Failure::Kind::Transport, QNetworkReply::InsecureRedirectError,
                      QStringLiteral("%1 redirected to an address that is not allowed").arg(path));
    }
    const QVariant status = sent->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int statusCode = status.isValid() ? status.toInt() : 0;
    if (statusCode <= 0 || cutShort(sent->error(), statusCode)) {
        throw Failure(Failure::Kind::Transport, sent->error(), sent->errorString());
    }

    Answer answer;
    answer.status = statusCode;
    // What is left is taken with the event loop turning between pieces.
    while (sent->bytesAvailable() > 0) {
        takePiece(sent, progress, cap);
        if (progress.body.size() > cap) {
            throw Failure(Failure::Kind::TooLarge, QNetworkReply::UnknownContentError,
                          QStringLiteral("The answer of %1 is larger than %2 bytes").arg(path).arg(cap));
        }
        if (sent->bytesAvailable() > 0) {
            auto turn = app_run::nextTurn();
            co_await std::move(turn);
            // Closing cuts the reply off (and empties it): no part of an answer goes out as one.
            if (app_run::closing()) throwClosing();
            if (progress.cancelled) throwCancelled();
        }
    }
    if (progress.body.size() > cap) {
        throw Failure(Failure::Kind::TooLarge, QNetworkReply::UnknownContentError,
                      QStringLiteral("The answer of %1 is larger than %2 bytes").arg(path).arg(cap));
    }
    answer.body = std::move(progress.body);
    answer.headers = sent->rawHeaderPairs();
    answer.url = sent->url();
    co_return answer;
}
