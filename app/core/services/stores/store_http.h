#pragma once

#include "services/network/http_exchange.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoreApplication>
#include <QMetaObject>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>

// The plain GET that the App Store clients use: a total time limit, a size cap on the answer,
// and the answer handed back whatever its status (the caller decides what a status means).
namespace store_http {

using Headers = QList<QPair<QByteArray, QByteArray>>;
using Query = QList<QPair<QString, QString>>;

struct Answer {
    int status = 0;
    QByteArray body;
    Headers headers;
    QString path;        // the path of the request, for reports
    QByteArray contentType;

    QByteArray header(const QByteArray &name) const;
};

// A request that got no answer: connection error, time-out, an answer too large.
class RequestError : public std::runtime_error {
public:
    explicit RequestError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// A request that reached no server: refused, host not found, connection lost or cut short.
class UnreachableError : public RequestError {
public:
    explicit UnreachableError(const QString &message) : RequestError(message) {}
};

// A request its owner aborted through a Cancel.
class CancelledError : public RequestError {
public:
    explicit CancelledError(const QString &message) : RequestError(message) {}
};

// Lets the owner of running requests abort them at once (see HttpExchange::Cancel).
using Cancel = HttpExchange::Cancel;

// Throws CancelledError when `cancel` has been cancelled.
void throwIfCancelled(const std::shared_ptr<Cancel> &cancel, const QString &what);

namespace detail {

template <typename T>
struct Race {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    bool finished = false;
    bool cancelled = false;
    std::coroutine_handle<> waiter;

    void wake()
    {
        if (auto handle = std::exchange(waiter, nullptr)) {
            handle.resume();
        }
    }
};

// Awaits the race's end. It holds the race by pointer: the compiler may await a copy of the
// awaiter, and the waiter it keeps has to be the one wake() resumes.
template <typename T>
struct RaceEnd {
    std::shared_ptr<Race<T>> race;

    bool await_ready() const noexcept { return race->finished || race->cancelled; }
    void await_suspend(std::coroutine_handle<> handle) noexcept { race->waiter = handle; }
    void await_resume() const noexcept {}
};

template <typename T>
QCoro::Task<void> runRace(QCoro::Task<T> task, std::shared_ptr<Race<T>> race)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            race->value = true;
        } else {
            race->value.emplace(co_await std::move(task));
        }
    } catch (...) {
        race->error = std::current_exception();
    }
    race->finished = true;
    race->wake();
}

} // namespace detail

// Awaits `task` until `cancel` is cancelled: then the caller goes on at once (from the event
// loop) with CancelledError, and the task runs to its end unawaited. For work that cannot be
// aborted itself: a wait, or an answer that other callers share.
template <typename T>
QCoro::Task<T> unlessCancelled(QCoro::Task<T> task, std::shared_ptr<Cancel> cancel)
{
    if (!cancel) {
        co_return co_await std::move(task);
    }
    throwIfCancelled(cancel, QStringLiteral("Wait"));
    auto race = std::make_shared<detail::Race<T>>();
    auto running = detail::runRace<T>(std::move(task), race);
    Cancel::Watch watch(cancel, [race] {
        race->cancelled = true;
        // Not from inside cancel(): its caller is not to run the waiter's code.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [race] { race->wake(); }, Qt::QueuedConnection);
    });
    detail::RaceEnd<T> end{race}; // named: no temporary in co_await
    co_await end;
    if (!race->finished) {
        throw CancelledError(QStringLiteral("Wait cancelled"));
    }
    if (race->error) {
        std::rethrow_exception(race->error);
    }
    if constexpr (!std::is_void_v<T>) {
        co_return std::move(*race->value);
    }
}

constexpr qint64 kDefaultMaxBodyBytes = 16 * 1024 * 1024;

// Sends a GET of `url` with exactly the given headers, following redirects that are no less safe.
// Fails with TimeoutException when the whole exchange takes longer than `timeout`, with
// UnreachableError on a transport failure, with RequestError when the body grows beyond
// `maxBodyBytes`, with CancelledError when `cancel` aborted it or the application is closing.
QCoro::Task<Answer> get(QUrl url, Headers headers, std::chrono::milliseconds timeout,
                        qint64 maxBodyBytes = kDefaultMaxBodyBytes, std::shared_ptr<Cancel> cancel = {});

// Percent-encodes a query value completely: only letters, digits and "-._~" stay as they are,
// so "c++" arrives as "c++" and a space as a space.
QByteArray encodeComponent(const QString &value);

// base + path + "?" + the query in the given order, every value fully encoded.
QUrl buildUrl(const QUrl &base, const QString &path, const Query &query);


// The base address from the environment variable when it is set and allowed, else the default.
QUrl baseFromEnvironment(const char *variable, const QUrl &fallback);

// The body as text in the charset the answer declares (UTF-8 when it declares none);
// malformed sequences become replacement characters.
QString decodeText(const Answer &answer);

} // namespace store_http
