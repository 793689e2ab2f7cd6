#pragma once

#include "services/stores/store_http.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <coroutine>
#include <memory>
#include <optional>

class TimeSource;

// The requests to the Google Play web store, each over one HttpExchange: one queue (one exchange
// in flight, in the order the requests were made), a spacing between exchanges, an in-memory
// cookie jar for the store host, redirects followed here and only within the store, the store's
// rate limiting (429, its "sorry" page) waited out, and every final status other than 2xx raised
// as PlayHttpException. Requests already queued finish even when the transport is gone.
//
// Requests given a Cancel end at once with store_http::CancelledError when it is cancelled: the
// exchange on its way is aborted, and a wait for a turn, for the spacing or for the store's rate
// limiting ends.
class PlayTransport {
public:
    // `storeBase` is the store's own scheme, host and port: cookies and redirects stay on it
    // (https, or plain http on a loopback host).
    explicit PlayTransport(QUrl storeBase);
    ~PlayTransport();
    PlayTransport(const PlayTransport &) = delete;
    PlayTransport &operator=(const PlayTransport &) = delete;

    // Durations and limits; each default is the production value.
    std::chrono::milliseconds minInterval() const;
    void setMinInterval(std::chrono::milliseconds value);
    std::chrono::milliseconds rateLimitWait() const;
    void setRateLimitWait(std::chrono::milliseconds value);
    int maxRateLimitRetries() const;
    void setMaxRateLimitRetries(int value);
    std::chrono::milliseconds headTimeout() const;
    void setHeadTimeout(std::chrono::milliseconds value);
    std::chrono::milliseconds bodyTimeout() const;
    void setBodyTimeout(std::chrono::milliseconds value);
    qint64 maxBodyBytes() const;
    void setMaxBodyBytes(qint64 value);
    // The time source of the spacing and the rate-limit waits (the process-wide one when null).
    void setTimeSource(TimeSource *source);

    QUrl baseUrl() const;
    // The cookie jar in its order (name, value).
    QList<QPair<QString, QString>> cookies() const;
    // When the last exchange that returned an answer ended (monotonic milliseconds).
    std::optional<qint64> lastRequestAt() const;

    // Sends one request through the queue and returns the body of its 2xx answer, as text
    // (invalid UTF-8 replaced) or as it came. `form` marks the body as a URL-encoded form.
    QCoro::Task<QString> send(QString method, QUrl url, std::optional<QByteArray> body = std::nullopt,
                              bool form = false, std::shared_ptr<store_http::Cancel> cancel = {});
    QCoro::Task<QByteArray> sendBytes(QString method, QUrl url, std::optional<QByteArray> body = std::nullopt,
                                      bool form = false, std::shared_ptr<store_http::Cancel> cancel = {});

private:
    struct State;
    struct RawResponse;

    // The queue: a turn is taken at once when nothing runs, else after the requests before it.
    struct QueueTurn {
        State *state;
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> handle);
        void await_resume() const noexcept {}
    };
    struct QueueRelease {
        std::shared_ptr<State> state;
        ~QueueRelease();
    };

    static QCoro::Task<QByteArray> sendLoop(std::shared_ptr<State> state, QString method, QUrl url,
                                            std::optional<QByteArray> body, bool form,
                                            std::shared_ptr<store_http::Cancel> cancel);
    static QCoro::Task<RawResponse> sendOnce(std::shared_ptr<State> state, QString method, QUrl url,
                                             std::optional<QByteArray> body, bool form,
                                             std::shared_ptr<store_http::Cancel> cancel);
    static QCoro::Task<void> waitForSlot(std::shared_ptr<State> state, std::shared_ptr<store_http::Cancel> cancel);
    static void storeCookies(State &state, const QString &headerValue);

    std::shared_ptr<State> d;
};
