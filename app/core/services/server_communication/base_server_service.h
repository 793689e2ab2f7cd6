#pragma once

#include "services/server_communication/answer_reader.h"
#include "services/server_communication/exceptions.h"
#include "services/server_communication/http_answer.h"
#include "services/server_communication/key_case.h"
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

// Query parameters in the order they are sent; names are written as they travel.
using QueryParameters = QList<QPair<QString, QString>>;

// The one HTTP client of the backend's REST API; every endpoint class extends it.
//
// A request fetches the ID token once, then sends up to `maxAttempts` attempts, each bounded by
// `attemptTimeout`; only failures without an answer are tried again, after `retryWait` times the
// attempt number. A POST is tried again only when it surely never reached the server (no
// connection was made), so that a lost answer cannot create a record twice. Error statuses are
// answers: AnswerReader's handle...Response operations turn them into the BackendException
// classes, and KeyCase converts the keys between the two cases.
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

    // An identifier as one path segment: percent-encoded (everything but A-Z a-z 0-9 - . _ ~).
    // Throws InvalidPathSegmentException for "", "." and "..".
    static QString pathSegment(const QString &id);
    static QString pathSegment(qint64 id);

private:
    struct Plan;
    QCoro::Task<HttpAnswer> send(QByteArray method, QString path, QueryParameters query,
                                 std::optional<QByteArray> body);
    static QCoro::Task<HttpAnswer> run(Plan plan);
    static QCoro::Task<HttpAnswer> attempt(Plan plan, std::optional<QString> token);

    AuthTokenProvider *m_auth;
    std::optional<QUrl> m_baseUrl;
};
