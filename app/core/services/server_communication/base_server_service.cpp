#include "services/server_communication/base_server_service.h"

#include "services/crash/crash_reporting_service.h"
#include "services/network/http_exchange.h"
#include "services/server_communication/auth_token_provider.h"
#include "services/server_communication/backend_address.h"
#include "services/server_communication/json_text_reader.h"
#include "services/server_communication/request_failure_reporter.h"
#include "services/server_communication/wire_errors.h"
#include "utils/app_run.h"
#include "utils/outside_json.h"
#include "utils/time_source.h"

#include <QStringDecoder>

#include <array>
#include <memory>
#include <unordered_map>

namespace {

// How a request cut off by the application closing fails.
[[noreturn]] void throwClosing()
{
    throw NetworkException(HttpExchange::NetworkError::OperationCanceledError, QStringLiteral("The application is closing"));
}

// Maps whose keys are store app ids: their keys are data and keep their exact text.
constexpr std::array<std::string_view, 2> kIdKeyedMaps{"competitorPositions", "competitor_positions"};

bool isIdKeyedMap(std::string_view key)
{
    for (auto name : kIdKeyedMaps) {
        if (key == name) {
            return true;
        }
    }
    return false;
}

// Converted keys repeat endlessly in large answers; remember them (bounded).
const std::string &cachedCamel(const std::string &key)
{
    thread_local std::unordered_map<std::string, std::string> cache;
    auto found = cache.find(key);
    if (found != cache.end()) {
        return found->second;
    }
    if (cache.size() > 4096) {
        cache.clear();
    }
    return cache.emplace(key, BaseServerService::toCamelCase(key)).first->second;
}

// Builds the parsed value with camelCase keys in one pass (the answer's keys are converted as
// they are read, not in a second copy of the whole tree). Keys inside id-keyed maps stay as sent.
class CamelCaseBuilder {
public:
    using number_integer_t = Json::number_integer_t;
    using number_unsigned_t = Json::number_unsigned_t;
    using number_float_t = Json::number_float_t;
    using string_t = Json::string_t;
    using binary_t = Json::binary_t;

    explicit CamelCaseBuilder(Json &root) : m_root(root) {}
    // With `each`: when the answer is a list, each element goes to `each` as soon as it is
    // complete and the root list stays empty (the elements are never all held at once).
    CamelCaseBuilder(Json &root, const std::function<void(Json &&)> *each) : m_root(root), m_each(each) {}

    bool null() { return value(nullptr); }
    bool boolean(bool v) { return value(v); }
    bool number_integer(number_integer_t v) { return value(v); }
    bool number_unsigned(number_unsigned_t v) { return value(v); }
    bool number_float(number_float_t v, const string_t &) { return value(v); }
    bool string(string_t &v) { return value(std::move(v)); }
    bool binary(binary_t &v) { return value(std::move(v)); }

    bool start_object(std::size_t)
    {
        const bool keep = m_keep.empty() ? false : (m_keep.back() || m_nextIsIdKeyed);
        // An element of the root list handed over one by one reuses the storage of the one
        // before (emptied by handOver).
        Json *object = startsElement() && m_element.is_object() ? &m_element : place(Json(Json::value_t::object));
        // Siblings of a list answer have the same shape: reserve what the last one at this
        // depth needed, so the entries are not moved again and again while the object grows.
        object->get_ref<Json::object_t &>().reserve(sizeHint());
        m_stack.push_back(object);
        m_keep.push_back(keep);
        m_nextIsIdKeyed = false;
        return true;
    }
    bool key(string_t &name)
    {
        const bool keep = m_keep.back();
        m_nextIsIdKeyed = !keep && isIdKeyedMap(name);
        m_slot = &(*m_stack.back())[keep ? name : camelOf(name)];
        return true;
    }
    bool end_object()
    {
        rememberSize(m_stack.back()->size());
        m_stack.pop_back();
        m_keep.pop_back();
        handOver();
        return true;
    }
    bool start_array(std::size_t)
    {
        const bool keep = !m_keep.empty() && m_keep.back();
        Json *array = place(Json(Json::value_t::array));
        array->get_ref<Json::array_t &>().reserve(sizeHint());
        m_stack.push_back(array);
        m_keep.push_back(keep);
        m_nextIsIdKeyed = false;
        return true;
    }
    bool end_array()
    {
        rememberSize(m_stack.back()->size());
        m_stack.pop_back();
        m_keep.pop_back();
        handOver();
        return true;
    }

private:
    // The converted key. Siblings of a list share their keys in the same order: the key at the
    // same depth and position as in the last object is checked first, before the cache.
    const std::string &camelOf(const std::string &name)
    {
        const std::size_t depth = m_stack.size();
        const std::size_t position = m_stack.back()->size();
        if (depth >= kPredictedDepths || position >= kPredictedKeys) {
            return cachedCamel(name);
        }
        if (m_predicted.size() <= depth) {
            m_predicted.resize(depth + 1);
        }
        auto &row = m_predicted[depth];
        if (row.size() <= position) {
            row.resize(position + 1);
        }
        Predicted &guess = row[position];
        if (guess.known && guess.raw == name) {
            return guess.camel;
        }
        guess.raw = name;
        guess.camel = cachedCamel(name);
        guess.known = true;
        return guess.camel;
    }

    std::size_t sizeHint() const
    {
        const std::size_t depth = m_stack.size();
        return depth < m_sizeHints.size() ? std::min<std::size_t>(m_sizeHints[depth], 64) : 0;
    }
    void rememberSize(std::size_t size)
    {
        const std::size_t depth = m_stack.size() - 1;
        if (m_sizeHints.size() <= depth) {
            m_sizeHints.resize(depth + 1, 0);
        }
        m_sizeHints[depth] = size;
    }

    template <typename V>
    bool value(V &&v)
    {
        place(Json(std::forward<V>(v)));
        m_nextIsIdKeyed = false;
        handOver();
        return true;
    }
    Json *place(Json &&v)
    {
        if (m_stack.empty()) {
            m_root = std::move(v);
            return &m_root;
        }
        Json &parent = *m_stack.back();
        if (parent.is_array()) {
            if (m_each && m_stack.size() == 1) {
                // An element of the root list: built on its own, handed over when complete.
                m_element = std::move(v);
                return &m_element;
            }
            parent.get_ref<Json::array_t &>().push_back(std::move(v));
            return &parent.get_ref<Json::array_t &>().back();
        }
        *m_slot = std::move(v);
        return m_slot;
    }
    bool startsElement() const { return m_each && m_stack.size() == 1 && m_root.is_array(); }
    // After a value is complete: an element of the root list goes to `each`.
    void handOver()
    {
        if (startsElement()) {
            (*m_each)(std::move(m_element));
            if (m_element.is_object()) {
                m_element.get_ref<Json::object_t &>().clear(); // keeps its capacity
            } else {
                m_element = Json();
            }
        }
    }

    struct Predicted {
        bool known = false;
        std::string raw;
        std::string camel;
    };
    static constexpr std::size_t kPredictedDepths = 8;
    static constexpr std::size_t kPredictedKeys = 64;

    Json &m_root;
    const std::function<void(Json &&)> *m_each = nullptr;
    std::vector<std::vector<Predicted>> m_predicted; // [depth][position in the object]
    Json m_element; // the root list's element being built, with `each`
    std::vector<Json *> m_stack;
    std::vector<bool> m_keep;
    std::vector<std::size_t> m_sizeHints; // per depth: the size of the last object or list closed there
    Json *m_slot = nullptr;
    bool m_nextIsIdKeyed = false;
};

struct BodyEncoding {
    enum Kind { Utf8, Latin1, Other } kind = Latin1;
    QByteArray name;
};

// The character set the answer names; UTF-8 for JSON without one; Latin-1 otherwise (and for
// a set nobody knows), as the HTTP client of the original product did.
BodyEncoding encodingOf(const QByteArray &contentType)
{
    const QList<QByteArray> parts = contentType.split(';');
    const QByteArray mediaType = parts.value(0).trimmed().toLower();
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray param = parts[i].trimmed();
        const qsizetype eq = param.indexOf('=');
        if (eq < 0 || param.left(eq).trimmed().toLower() != "charset") {
            continue;
        }
        QByteArray charset = param.mid(eq + 1).trimmed();
        if (charset.size() >= 2 && charset.startsWith('"') && charset.endsWith('"')) {
            charset = charset.mid(1, charset.size() - 2);
        }
        const QByteArray lower = charset.toLower();
        if (lower == "utf-8" || lower == "utf8") {
            return {BodyEncoding::Utf8, {}};
        }
        if (lower == "iso-8859-1" || lower == "latin1" || lower == "latin-1" || lower == "us-ascii") {
            return {BodyEncoding::Latin1, {}};
        }
        if (QStringDecoder(charset.constData()).isValid()) {
            return {BodyEncoding::Other, charset};
        }
        return {BodyEncoding::Latin1, {}};
    }
    if (mediaType == "application/json") {
        return {BodyEncoding::Utf8, {}};
    }
    return {BodyEncoding::Latin1, {}};
}

// The body as text; `malformed` tells whether the bytes did not fit the character set (the
// text then holds replacement characters).
QString bodyText(const HttpAnswer &answer, bool *malformed)
{
    const BodyEncoding encoding = encodingOf(answer.contentType);
    *malformed = false;
    if (encoding.kind == BodyEncoding::Latin1) {
        return QString::fromLatin1(answer.body);
    }
    QStringDecoder decoder = encoding.kind == BodyEncoding::Utf8
                                 ? QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless)
                                 : QStringDecoder(encoding.name.constData(), QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(answer.body);
    *malformed = decoder.hasError();
    return text;
}

// Decodes and parses; throws WireFormatError for malformed text or JSON.
Json parseBody(const HttpAnswer &answer)
{
    const BodyEncoding encoding = encodingOf(answer.contentType);
    try {
        if (encoding.kind == BodyEncoding::Utf8) {
            // nlohmann checks the UTF-8 of every string while it parses.
            return parseOutsideJson<Json>(std::string_view(answer.body.constData(), std::size_t(answer.body.size())));
        }
        bool malformed = false;
        const QString text = bodyText(answer, &malformed);
        if (malformed) {
            throw WireFormatError("The answer is not valid text in its character set");
        }
        const QByteArray utf8 = text.toUtf8();
        return parseOutsideJson<Json>(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    } catch (const Json::parse_error &error) {
        throw WireFormatError(std::string("Malformed JSON answer: ") + error.what());
    }
}

// As parseBody, with every key converted to camelCase while parsing.
Json parseBodyCamel(const HttpAnswer &answer, const std::function<void(Json &&)> *each = nullptr)
{
    const BodyEncoding encoding = encodingOf(answer.contentType);
    Json result;
    CamelCaseBuilder builder(result, each);
    try {
        if (encoding.kind == BodyEncoding::Utf8) {
            JsonTextReader<CamelCaseBuilder>(answer.body.constBegin(), answer.body.constEnd()).read(builder);
            return result;
        }
        bool malformed = false;
        const QString text = bodyText(answer, &malformed);
        if (malformed) {
            throw WireFormatError("The answer is not valid text in its character set");
        }
        const QByteArray utf8 = text.toUtf8();
        JsonTextReader<CamelCaseBuilder>(utf8.constBegin(), utf8.constEnd()).read(builder);
        return result;
    } catch (const JsonSyntaxError &error) {
        throw WireFormatError(std::string("Malformed JSON answer: ") + error.what());
    }
}

QByteArray encodeBody(const Json &value) { return QByteArray::fromStdString(value.dump()); }

} // namespace

struct BaseServerService::Plan {
    QByteArray method;
    QString path; // as the endpoint gave it
    QUrl url;
    std::optional<QByteArray> body;
    AuthTokenProvider *auth = nullptr;
    std::chrono::milliseconds attemptTimeout;
    std::chrono::milliseconds retryWait;
    int maxAttempts = 3;
    qint64 maxAnswerBytes = 0;
};

BaseServerService::BaseServerService(AuthTokenProvider *auth) : m_auth(auth) {}

BaseServerService::~BaseServerService() = default;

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
        converted = toSnakeCaseMap(body);
    } else if (body.is_array()) {
        converted = Json::array();
        for (const Json &element : body) {
            converted.push_back(element.is_object() ? toSnakeCaseMap(element) : element);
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
    return send("PUT", std::move(path), {}, encodeBody(toSnakeCaseMap(map)));
}

QCoro::Task<HttpAnswer> BaseServerService::sendAuthorizedPatch(QString path, Json map)
{
    return send("PATCH", std::move(path), {}, encodeBody(toSnakeCaseMap(map)));
}

QCoro::Task<HttpAnswer> BaseServerService::sendAuthorizedDelete(QString path, std::optional<Json> body)
{
    std::optional<QByteArray> encoded;
    if (body) {
        encoded = encodeBody(toSnakeCaseMap(*body));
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
    plan.auth = m_auth ? m_auth : AuthTokenProvider::instance();
    plan.attemptTimeout = attemptTimeout;
    plan.retryWait = retryWait;
    plan.maxAttempts = std::max(1, maxAttempts);
    plan.maxAnswerBytes = maxAnswerBytes;

    const QUrl base = baseUrl(); // throws for an address that is not allowed
    QByteArray address = base.toEncoded();
    address += '/';
    address += path.toUtf8();
    if (!query.isEmpty()) {
        QByteArray encoded;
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
        std::exception_ptr failure;
        try {
            auto pending = attempt(plan, token);
            HttpAnswer answer = co_await std::move(pending);
            co_return answer;
        } catch (...) {
            failure = std::current_exception();
        }
        bool again = n < plan.maxAttempts;
        if (again && plan.method == "POST") {
            // A POST may have reached the server even though no answer came back; sending it
            // again could create the record twice. Only a connection never made is retried.
            try {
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
            RequestFailureReporter::instance().requestFailure(failure, method, plan.path);
            std::rethrow_exception(failure);
        }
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
            throwClosing();
        case HttpExchange::Failure::Kind::TimedOut:
            throw TimeoutException(QStringLiteral("No answer within %1 ms").arg(plan.attemptTimeout.count()));
        case HttpExchange::Failure::Kind::TooLarge:
            throw NetworkException(failure.code(), QStringLiteral("The answer is too large"));
        case HttpExchange::Failure::Kind::Cancelled:
        case HttpExchange::Failure::Kind::Transport:
            break;
        }
        throw NetworkException(failure.code(), failure.detail());
    }
    HttpAnswer answer;
    answer.statusCode = received.status;
    answer.body = std::move(received.body);
    answer.contentType = received.header("Content-Type");
    answer.method = QString::fromLatin1(plan.method);
    answer.path = received.url.path(QUrl::FullyEncoded);
    co_return answer;
}

// ---------------------------------------------------------------------------------------------
// Reading answers

Json BaseServerService::handleResponse(const HttpAnswer &answer)
{
    if (!isSuccess(answer)) {
        throwForStatus(answer);
    }
    if (answer.body.isEmpty()) {
        return Json::object();
    }
    Json decoded = decodeBodyCamel(answer);
    if (decoded.is_object()) {
        return decoded;
    }
    return Json::object();
}

JsonList BaseServerService::handleListResponse(const HttpAnswer &answer)
{
    if (!isSuccess(answer)) {
        throwForStatus(answer);
    }
    JsonList result;
    if (answer.body.isEmpty()) {
        return result;
    }
    Json decoded = decodeBodyCamel(answer);
    if (!decoded.is_array()) {
        throw WireTypeError("Expected a list of objects in the answer");
    }
    auto &elements = decoded.get_ref<Json::array_t &>();
    result.reserve(elements.size());
    for (Json &element : elements) {
        if (!element.is_object()) {
            throw WireTypeError("Expected a list of objects in the answer");
        }
        result.push_back(std::move(element));
    }
    return result;
}

void BaseServerService::handleListResponseEach(const HttpAnswer &answer, const std::function<void(Json &&)> &element)
{
    if (!isSuccess(answer)) {
        throwForStatus(answer);
    }
    if (answer.body.isEmpty()) {
        return;
    }
    if (const std::exception_ptr failure = readListEachUnreported(answer, element)) {
        rethrowListFailure(answer, failure);
    }
}

void BaseServerService::rethrowListFailure(const HttpAnswer &answer, std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const WireFormatError &) {
        RequestFailureReporter::instance().parseError(std::current_exception(), routeLabel(answer));
        throw;
    }
}

std::exception_ptr BaseServerService::readListEachUnreported(const HttpAnswer &answer,
                                                             const std::function<void(Json &&)> &element)
{
    if (answer.body.isEmpty()) {
        return nullptr;
    }
    // The failures come in the order handleListResponse gives them: unreadable text first, then
    // a value that is not a list of objects, and only then the first failure of `element`.
    bool notAnObject = false;
    std::exception_ptr failed;
    const std::function<void(Json &&)> each = [&](Json &&value) {
        if (!value.is_object()) {
            notAnObject = true;
        }
        if (notAnObject || failed) {
            return;
        }
        try {
            element(std::move(value));
        } catch (...) {
            failed = std::current_exception();
        }
    };
    Json root;
    try {
        root = parseBodyCamel(answer, &each);
    } catch (...) {
        return std::current_exception();
    }
    if (!root.is_array() || notAnObject) {
        return std::make_exception_ptr(WireTypeError("Expected a list of objects in the answer"));
    }
    return failed;
}

std::optional<Json> BaseServerService::handleRawResponse(const HttpAnswer &answer)
{
    if (!isSuccess(answer)) {
        throwForStatus(answer);
    }
    if (answer.body.isEmpty()) {
        return std::nullopt;
    }
    return decodeBody(answer);
}

Json BaseServerService::parseBodyText(const HttpAnswer &answer) { return parseBody(answer); }

Json BaseServerService::decodeBodyCamel(const HttpAnswer &answer)
{
    try {
        return parseBodyCamel(answer);
    } catch (const WireFormatError &) {
        RequestFailureReporter::instance().parseError(std::current_exception(), routeLabel(answer));
        throw;
    }
}

Json BaseServerService::decodeBody(const HttpAnswer &answer)
{
    try {
        return parseBody(answer);
    } catch (const WireFormatError &) {
        RequestFailureReporter::instance().parseError(std::current_exception(), routeLabel(answer));
        throw;
    }
}

QString BaseServerService::routeLabel(const HttpAnswer &answer)
{
    return answer.method + QLatin1Char(' ') + CrashReportingService::routeOf(answer.path);
}

void BaseServerService::throwForStatus(const HttpAnswer &answer)
{
    const int status = answer.statusCode;
    if (status >= 500) {
        RequestFailureReporter::instance().serverError(status, answer.method, answer.path);
    }
    bool malformed = false;
    const QString text = bodyText(answer, &malformed);
    std::optional<QString> message;
    if (!malformed) {
        try {
            const Json decoded = parseBody(answer);
            if (decoded.is_object()) {
                Json chosen;
                if (auto it = decoded.find("message"); it != decoded.end() && !it->is_null()) {
                    chosen = *it;
                } else if (auto err = decoded.find("error"); err != decoded.end() && !err->is_null()) {
                    chosen = *err;
                } else {
                    chosen = "Unknown error";
                }
                if (chosen.is_string()) {
                    message = jsonString(chosen);
                }
            }
        } catch (const WireFormatError &) {
        }
    }
    if (!message) {
        message = text.isEmpty() ? QStringLiteral("Unknown error") : text;
    }
    switch (status) {
    case 401:
        throw UnauthorizedException(*message);
    case 403:
        throw ForbiddenException(*message);
    case 404:
        throw NotFoundException(*message);
    case 500:
        throw ServerException(*message);
    default:
        throw HttpException(*message, status);
    }
}

// ---------------------------------------------------------------------------------------------
// Key conversion

std::string BaseServerService::toSnakeCase(std::string_view key)
{
    std::string out;
    out.reserve(key.size() + 4);
    for (char c : key) {
        if (c >= 'A' && c <= 'Z') {
            out += '_';
            out += char(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

std::string BaseServerService::toCamelCase(std::string_view key)
{
    std::string out;
    out.reserve(key.size());
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        if (c == '_' && i + 1 < key.size()) {
            const char next = key[i + 1];
            if (next >= 'a' && next <= 'z') {
                out += char(next - 'a' + 'A');
                ++i;
                continue;
            }
            if (next >= '0' && next <= '9') {
                out += next;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

Json BaseServerService::toSnakeCaseMap(const Json &map)
{
    Json out = Json::object();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const std::string &key = it.key();
        std::string converted = key == "projectId" ? std::string("application_id") : toSnakeCase(key);
        if (isIdKeyedMap(key) && it->is_object()) {
            out[converted] = *it;
        } else {
            out[converted] = convertValueToSnake(*it);
        }
    }
    return out;
}

Json BaseServerService::toCamelCaseMap(Json map)
{
    Json out = Json::object();
    auto &target = out.get_ref<Json::object_t &>();
    for (auto &entry : map.get_ref<Json::object_t &>()) {
        const std::string &converted = cachedCamel(entry.first);
        Json value = isIdKeyedMap(entry.first) && entry.second.is_object()
                         ? std::move(entry.second)
                         : convertValueToCamel(std::move(entry.second));
        target[converted] = std::move(value);
    }
    return out;
}

Json BaseServerService::convertValueToSnake(const Json &value)
{
    if (value.is_object()) {
        return toSnakeCaseMap(value);
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json &element : value) {
            out.push_back(convertValueToSnake(element));
        }
        return out;
    }
    return value;
}

Json BaseServerService::convertValueToCamel(Json value)
{
    if (value.is_object()) {
        return toCamelCaseMap(std::move(value));
    }
    if (value.is_array()) {
        for (Json &element : value) {
            element = convertValueToCamel(std::move(element));
        }
    }
    return value;
}

// ---------------------------------------------------------------------------------------------
// Paths

QString BaseServerService::pathSegment(const QString &id)
{
    if (id.isEmpty() || id == QLatin1String(".") || id == QLatin1String("..")) {
        throw InvalidPathSegmentException(QStringLiteral("An identifier in a request path must not be empty, \".\" or \"..\""));
    }
    return QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QString BaseServerService::pathSegment(qint64 id) { return QString::number(id); }
