#pragma once

#include "services/server_communication/exceptions.h"
#include "utils/json.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class AuthTokenProvider;

// One answer of the backend, whatever its status.
struct HttpAnswer {
    int statusCode = 0;
    QByteArray body;
    QByteArray contentType; // the Content-Type header as received (may be empty)
    QString method;         // the request's method
    QString path;           // the path of the request's address, percent-encoded ("/api/v1/...")
};

using JsonList = std::vector<Json>;
// Query parameters in the order they are sent; names are written as they travel.
using QueryParameters = QList<QPair<QString, QString>>;

// The one HTTP client of the backend's REST API; every endpoint class extends it.
//
// A request fetches the ID token once, then sends up to `maxAttempts` attempts, each bounded by
// `attemptTimeout`; only failures without an answer are tried again, after `retryWait` times the
// attempt number. A POST is tried again only when it surely never reached the server (no
// connection was made), so that a lost answer cannot create a record twice. Error statuses are
// answers: the handle...Response operations turn them into the BackendException classes.
class BaseServerService {
public:
    // `auth` null: the process-wide AuthTokenProvider at the time of each request.
    explicit BaseServerService(AuthTokenProvider *auth = nullptr);
    virtual ~BaseServerService();

    BaseServerService(const BaseServerService &) = delete;
    BaseServerService &operator=(const BaseServerService &) = delete;

    // Called by the data services (never by the client) with the text of a failed background
    // synchronisation with this endpoint.
    std::function<void(const QString &)> onSyncError;

    // Timing of one request.
    std::chrono::milliseconds attemptTimeout{60000};
    std::chrono::milliseconds retryWait{500};
    int maxAttempts = 3;
    // Answers larger than this fail as a transport failure.
    qint64 maxAnswerBytes = 256LL * 1024 * 1024;

    // The base address ("<origin>/api/v1"). By default BackendAddress::resolve() at each request;
    // setBaseUrl checks the address at once (https, or http to loopback only) and throws
    // BackendAddressException when it is not allowed.
    void setBaseUrl(const QString &address);
    QUrl baseUrl() const; // throws BackendAddressException

    // Sending: each returns the answer with its status unchecked, or fails with the error of the
    // last attempt. `path` is relative to the base address and never begins with "/".
    QCoro::Task<HttpAnswer> sendAuthorizedGet(QString path, QueryParameters queryParameters = {});
    // A map is sent as its snake_case copy; a list with each map element converted; anything
    // else unchanged.
    QCoro::Task<HttpAnswer> sendAuthorizedPost(QString path, Json body);
    // The JSON text is sent unchanged.
    QCoro::Task<HttpAnswer> sendAuthorizedPostRaw(QString path, QByteArray jsonText);
    QCoro::Task<HttpAnswer> sendAuthorizedPut(QString path, Json map);
    QCoro::Task<HttpAnswer> sendAuthorizedPatch(QString path, Json map);
    QCoro::Task<HttpAnswer> sendAuthorizedDelete(QString path, std::optional<Json> body = std::nullopt);

    // Reading an answer (static: an endpoint coroutine may read its answer after the endpoint
    // object was replaced). A status outside 200 to 299 throws the exception of the status.
    // handleResponse: empty body gives {}; a JSON object its camelCase copy; any other value {}.
    static Json handleResponse(const HttpAnswer &answer);
    // handleListResponse: empty body gives []; otherwise an array of objects (else WireTypeError),
    // each in camelCase.
    static JsonList handleListResponse(const HttpAnswer &answer);
    // handleListResponseEach: handleListResponse that hands each element to `element` as soon as
    // it is read, without holding the list: for large answers. Fails as handleListResponse, and
    // with the first failure of `element` only when the whole answer is a list of objects.
    static void handleListResponseEach(const HttpAnswer &answer, const std::function<void(Json &&)> &element);
    // handleListResponseEach off the window's thread: reads a successful answer's list on a pool
    // thread, `element` running there too, and gives its failure (if any) back to be rethrown on
    // the calling thread through rethrowListFailure, which reports unreadable text there.
    static std::exception_ptr readListEachUnreported(const HttpAnswer &answer,
                                                     const std::function<void(Json &&)> &element);
    [[noreturn]] static void rethrowListFailure(const HttpAnswer &answer, std::exception_ptr failure);
    // handleRawResponse: empty body gives nothing; otherwise the decoded value, keys unconverted.
    static std::optional<Json> handleRawResponse(const HttpAnswer &answer);

    // Key conversion between the program's camelCase and the backend's snake_case. The maps of
    // `kIdKeyedMaps` (keyed by store app ids) keep their own keys: those are data, not names.
    static Json toSnakeCaseMap(const Json &map);
    static Json toCamelCaseMap(Json map);
    static Json convertValueToSnake(const Json &value);
    static Json convertValueToCamel(Json value);
    static std::string toSnakeCase(std::string_view key);
    static std::string toCamelCase(std::string_view key);

    // An identifier as one path segment: percent-encoded (everything but A-Z a-z 0-9 - . _ ~).
    // Throws InvalidPathSegmentException for "", "." and "..".
    static QString pathSegment(const QString &id);
    static QString pathSegment(qint64 id);

    // The body decoded with the answer's character set and parsed as JSON. A malformed body is
    // reported as a parse error and fails with WireFormatError.
    static Json decodeBody(const HttpAnswer &answer);
    // decodeBody with every key converted to camelCase while parsing (id-keyed maps excepted).
    static Json decodeBodyCamel(const HttpAnswer &answer);
    // The same without a report (for answers an endpoint reads itself).
    static Json parseBodyText(const HttpAnswer &answer);
    // Method, one blank and the route of the request's path.
    static QString routeLabel(const HttpAnswer &answer);
    // Reports a 5xx status, then throws the exception of the status with the backend's message.
    [[noreturn]] static void throwForStatus(const HttpAnswer &answer);

    static bool isSuccess(const HttpAnswer &answer) { return answer.statusCode >= 200 && answer.statusCode <= 299; }

private:
    struct Plan;
    QCoro::Task<HttpAnswer> send(QByteArray method, QString path, QueryParameters query,
                                 std::optional<QByteArray> body);
    static QCoro::Task<HttpAnswer> run(Plan plan);
    static QCoro::Task<HttpAnswer> attempt(Plan plan, std::optional<QString> token);

    AuthTokenProvider *m_auth;
    std::optional<QUrl> m_baseUrl;
};
