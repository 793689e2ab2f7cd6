/*
 * Carries every endpoint request from path and JSON to an HttpAnswer. The sendAuthorized functions
 * convert and encode the body, send gathers all settings into a Plan, run fetches the token and
 * loops over attempts, and attempt performs one exchange and translates its failures into this
 * layer's exceptions. An answer of any status ends the loop; only exceptions lead to a retry. run
 * and attempt are static and work on the Plan alone, so a request does not depend on the endpoint
 * object that started it.
 */
#include "services/server_communication/base_server_service.h"

#include "services/network/http_exchange.h"
#include "services/server_communication/auth_token_provider.h"
#include "services/server_communication/backend_address.h"
#include "services/server_communication/request_failure_reporter.h"
#include "utils/app_run.h"
#include "utils/time_source.h"

#include <algorithm>

namespace {

// How a request cut off by the application closing fails.
[[noreturn]] void throwClosing()
{
    throw NetworkException(HttpExchange::NetworkError::OperationCanceledError, QStringLiteral("The application is closing"));
}

QByteArray encodeBody(const Json &value) { return QByteArray::fromStdString(value.dump()); }

} // namespace

// Snapshot of one request. Later changes to the service's timing or address affect only requests
// started afterwards.
struct BaseServerService::Plan {
    QByteArray method;
    QString path; // as the endpoint gave it
    QUrl url;
    std::optional<QByteArray> body;
    // Not owned, and used again after suspensions, so the provider must outlive the request.
    AuthTokenProvider *auth = nullptr;
    std::chrono::milliseconds attemptTimeout;
    std::chrono::milliseconds retryWait;
    int maxAttempts = 3;
    qint64 maxAnswerBytes = 0;
};

BaseServerService::BaseServerService(AuthTokenProvider *auth) : m_auth(auth) {}

BaseServerService::~BaseServerService() = default;

// The check throws before the assignment, so a refused address leaves the former one in place.
void BaseServerService::setBaseUrl(const QString &address) { m_baseUrl = BackendAddress::checked(address); }

QUrl BaseServerService::baseUrl() const { return m_baseUrl ? *m_baseUrl : BackendAddress::resolve(); }

QCoro::Task<HttpAnswer> BaseServerService::sendAuthorizedGet(QString path, QueryParameters queryParameters)
{
    return send("GET", std::move(path), std::move(queryParameters), std::nullopt);
}

QCoro::Task<HttpAnswer> BaseServerService::sendAuthorizedPost(QString path, Json body)
{
    Json converted;
    if (body.is_object()) {
        converted = KeyCase::toSnakeCaseMap(body);
    } else if (body.is_array()) {
        converted = Json::array();
        // Converts only the elements that are objects: [{"appName": "x"}, 5] is sent as
        // [{"app_name": "x"}, 5].
        for (const Json &element : body) {
            converted.push_back(element.is_object() ? KeyCase::toSnakeCaseMap(element) : element);
        }
    } else {
        converted = std::move(body);
    }
    return send("POST", std::move(path), {}, encodeBody(converted));
}

QCoro::Task<HttpAnswer> BaseServerService::sendAuthorizedPostRaw(QString path, QByteArray jsonText)
{
    return send("POST", std::move(path), {}, std::move(jsonText));
}

QCoro::Task<HttpAnswer> BaseServerService::sendAuthorizedPut(QString path, Json map)
{
    return send("PUT", std::move(path), {}, encodeBody(KeyCase::toSnakeCaseMap(map)));
}

QCoro::Task<HttpAnswer> BaseServerService::sendAuthorizedPatch(QString path, Json map)
{
    return send("PATCH", std::move(path), {}, encodeBody(KeyCase::toSnakeCaseMap(map)));
}

QCoro::Task<HttpAnswer> BaseServerService::sendAuthorizedDelete(QString path, std::optional<Json> body)
{
    // Stays empty without a body, so the request then carries none rather than "{}".
    std::optional<QByteArray> encoded;
    if (body) {
        encoded = encodeBody(KeyCase::toSnakeCaseMap(*body));
    }
    return send("DELETE", std::move(path), {}, std::move(encoded));
}

QCoro::Task<HttpAnswer> BaseServerService::send(QByteArray method, QString path, QueryParameters query,
                                                std::optional<QByteArray> body)
{
    // Everything the request needs is copied here, before the first suspension: the endpoint
    // object may be replaced (and destroyed) while the request is in flight.
    Plan plan;
    plan.method = std::move(method);
    plan.path = path;
    plan.body = std::move(body);
    // A provider given to the constructor wins; otherwise the process-wide one is looked up now,
    // not at construction.
    plan.auth = m_auth ? m_auth : AuthTokenProvider::instance();
    plan.attemptTimeout = attemptTimeout;
    plan.retryWait = retryWait;
    // A setting of zero or less still gives one attempt.
    plan.maxAttempts = std::max(1, maxAttempts);
    plan.maxAnswerBytes = maxAnswerBytes;

    const QUrl base = baseUrl(); // throws for an address that is not allowed
    // Joined as encoded text because pathSegment has already escaped the ids; encoding the path
    // again would turn %2F into %252F.
    QByteArray address = base.toEncoded();
    address += '/';
    address += path.toUtf8();
    if (!query.isEmpty()) {
        QByteArray encoded;
        // Names and values are escaped separately, so a value cannot end its parameter: ("q",
        // "a&b") becomes q=a%26b.
        for (const auto &[name, value] : query) {
            if (!encoded.isEmpty()) {
                encoded += '&';
            }
            encoded += QUrl::toPercentEncoding(name);
            encoded += '=';
            encoded += QUrl::toPercentEncoding(value);
        }
        address += '?';
        address += encoded;
    }
    // Strict parsing makes a malformed path an invalid URL instead of quietly repairing it.
    plan.url = QUrl::fromEncoded(address, QUrl::StrictMode);
    if (!plan.url.isValid()) {
        throw InvalidPathSegmentException(QStringLiteral("Not a valid request address"));
    }
    auto running = run(std::move(plan));
    co_return co_await std::move(running);
}

QCoro::Task<HttpAnswer> BaseServerService::run(Plan plan)
{
    // The token once per request; a failure here fails the request without a report.
    std::optional<QString> token;
    if (plan.auth) {
        auto pending = plan.auth->getIdToken();
        token = co_await std::move(pending);
    }
    const QString method = QString::fromLatin1(plan.method);
    for (int n = 1;; ++n) {
        // Kept outside the handler because co_await is not allowed inside a catch block, and the
        // retry pause below has to wait.
        std::exception_ptr failure;
        try {
            // attempt receives copies, so the plan and token stay intact for the next round.
            auto pending = attempt(plan, token);
            HttpAnswer answer = co_await std::move(pending);
            co_return answer;
        } catch (...) {
            failure = std::current_exception();
        }
        // n counts from 1, so with three attempts the failures of n = 1 and n = 2 may be retried
        // and that of n = 3 is final.
        bool again = n < plan.maxAttempts;
        if (again && plan.method == "POST") {
            // A POST may have reached the server even though no answer came back; sending it
            // again could create the record twice. Only a connection never made is retried.
            try {
                // Rethrown only to learn its type; any other exception than a NetworkException
                // rules out a retry.
                std::rethrow_exception(failure);
            } catch (const NetworkException &error) {
                again = error.beforeConnection();
            } catch (...) {
                again = false;
            }
        }
        if (app_run::closing()) {
            // Cut off by the application closing: no retry, nothing to report.
            std::rethrow_exception(failure);
        }
        if (!again) {
            // Reached once per request, after the last attempt; failures that are retried are not
            // reported.
            RequestFailureReporter::instance().requestFailure(failure, method, plan.path);
            std::rethrow_exception(failure);
        }
        // The pause grows with the attempt number: at 500 ms it is 500 ms after the first failure
        // and 1000 ms after the second.
        auto pause = TimeSource::instance().sleep(plan.retryWait * n);
        co_await std::move(pause);
    }
}

QCoro::Task<HttpAnswer> BaseServerService::attempt(Plan plan, std::optional<QString> token)
{
    HttpExchange::Request request;
    request.method = plan.method;
    request.url = plan.url;
    request.body = plan.body;
    request.redirects = HttpExchange::Redirects::SameOrigin;
    request.timeout = plan.attemptTimeout;
    request.maxBodyBytes = plan.maxAnswerBytes;
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}, {"X-TLX-Platforms", "ios,android"}};
    // Every attempt of a request carries the same token, since run fetched it before the loop.
    if (token) {
        request.headers.emplaceBack("Authorization", "Bearer " + token->toUtf8());
    }
    if (plan.auth) {
        // The active team is read again for every attempt.
        if (const auto team = plan.auth->activeTeamId()) {
            request.headers.emplaceBack("X-Team-Id", team->toUtf8());
        }
    }

    HttpExchange::Answer received;
    try {
        auto exchange = HttpExchange::send(std::move(request));
        received = co_await std::move(exchange);
    } catch (const HttpExchange::Failure &failure) {
        switch (failure.kind()) {
        case HttpExchange::Failure::Kind::Closing:
            // Does not return, so control cannot fall into the next case.
            throwClosing();
        case HttpExchange::Failure::Kind::TimedOut:
            throw TimeoutException(QStringLiteral("No answer within %1 ms").arg(plan.attemptTimeout.count()));
        case HttpExchange::Failure::Kind::TooLarge:
            throw NetworkException(failure.code(), QStringLiteral("The answer is too large"));
        case HttpExchange::Failure::Kind::Cancelled:
        case HttpExchange::Failure::Kind::Transport:
            // Both kinds leave the switch for the throw below, which passes on the code and detail
            // of the failure.
            break;
        }
        throw NetworkException(failure.code(), failure.detail());
    }
    HttpAnswer answer;
    answer.statusCode = received.status;
    answer.body = std::move(received.body);
    answer.contentType = received.header("Content-Type");
    answer.method = QString::fromLatin1(plan.method);
    // Kept percent-encoded, so an escaped slash inside an id is not mistaken for a separator.
    answer.path = received.url.path(QUrl::FullyEncoded);
    co_return answer;
}

// ---------------------------------------------------------------------------------------------
// Paths

QString BaseServerService::pathSegment(const QString &id)
{
    // Percent-encoding leaves dots as they are, so "." and ".." would still act as path steps, and
    // an empty id would leave an empty segment that addresses something else.
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..")) {
        throw InvalidPathSegmentException(QStringLiteral("An identifier in a request path must not be empty, \".\" or \"..\""));
    }
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

// Digits and a minus sign need no escaping.
QString BaseServerService::pathSegment(qint64 id) { return QString::number(id); }
