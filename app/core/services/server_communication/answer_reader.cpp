/*
 * Turns an HTTP answer into JSON or into an exception. The handle methods share one order: a
 * failed status goes to throwForStatus(), an empty body gives an empty value, and only then is the
 * body decoded. encodingOf() picks the character set; UTF-8 bodies are parsed in place, others are
 * converted to UTF-8 first. One parsing path converts the keys to camelCase, the other keeps them
 * as sent. Malformed bodies are reported before the exception goes on, except in parseBodyText()
 * and readListEachUnreported(), which leave that to their caller.
 */
#include "services/server_communication/answer_reader.h"

#include "services/crash/crash_reporting_service.h"
#include "services/server_communication/camel_case_builder.h"
#include "services/server_communication/exceptions.h"
#include "services/server_communication/json_text_reader.h"
#include "services/server_communication/key_case.h"
#include "services/server_communication/request_failure_reporter.h"
#include "services/server_communication/wire_errors.h"
#include "utils/outside_json.h"

#include <QStringDecoder>

namespace {

// The name is filled only for Other, where bodyText() needs it to create the decoder.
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
    // The first charset parameter decides, as every path after it returns. Case, spaces and quotes
    // do not matter: text/html; Charset="UTF-8" gives Utf8.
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
        // Creating a decoder is the test of whether Qt knows the set; bodyText() can then create
        // the same one.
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
    // Every byte is a valid Latin-1 character, so this path cannot be malformed.
    if (encoding.kind == BodyEncoding::Latin1) {
        return QString::fromLatin1(answer.body);
    }
    // Stateless makes a character cut off at the end of the body an error; otherwise the decoder
    // would hold it back for a next call that never comes.
    QStringDecoder decoder = encoding.kind == BodyEncoding::Utf8
                                 ? QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless)
                                 : QStringDecoder(encoding.name.constData(), QStringDecoder::Flag::Stateless);
    // decode() does its work only when its result is converted to a QString, so the type must be
    // spelled out here: with auto, hasError() would be asked before anything was decoded.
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
        // Both parsers read UTF-8 bytes, so text from another character set is encoded again
        // before parsing.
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
    // The builder writes into `result`, which therefore has to be declared first.
    // readListEachUnreported() passes `each` to receive the list elements while the text is still
    // being read.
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
        // Gives both parsing paths the same exception type, the one decodeBody() and
        // decodeBodyCamel() catch in order to report it.
        throw WireFormatError(std::string("Malformed JSON answer: ") + error.what());
    }
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Reading answers

Json AnswerReader::handleResponse(const HttpAnswer &answer)
{
    if (!isSuccess(answer)) {
        throwForStatus(answer);
    }
    if (answer.body.isEmpty()) {
        return Json::object();
    }
    Json decoded = decodeBodyCamel(answer);
    // A successful answer that is valid JSON but no object, such as a list or a number, gives an
    // empty object and no error. The list methods are stricter and throw.
    if (decoded.is_object()) {
        return decoded;
    }
    return Json::object();
}

JsonList AnswerReader::handleListResponse(const HttpAnswer &answer)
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
    // Taken by reference so that the elements can be moved out of the parsed list instead of
    // copied.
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

// Elements may already have been delivered when this throws: for an object, the number 5 and
// another object, `element` gets the first object only and then WireTypeError follows. The caller
// has to cope with a partly delivered list.
void AnswerReader::handleListResponseEach(const HttpAnswer &answer, const std::function<void(Json &&)> &element)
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

void AnswerReader::rethrowListFailure(const HttpAnswer &answer, std::exception_ptr failure)
{
    try {
        // Rethrowing is the way to learn the type of a stored exception. Only WireFormatError is
        // reported; one of another type, for instance from `element`, passes through unreported.
        std::rethrow_exception(failure);
    } catch (const WireFormatError &) {
        RequestFailureReporter::instance().parseError(std::current_exception(), routeLabel(answer));
        throw;
    }
}

// Returns the failure instead of throwing it, or null on success, so that the caller can choose
// when to pass it to rethrowListFailure(). The status is not looked at; the caller has to test it
// first.
std::exception_ptr AnswerReader::readListEachUnreported(const HttpAnswer &answer,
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
        // After a failure the remaining elements are skipped but still read, because a syntax
        // error further on takes precedence over it.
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
    // Tested before `failed` is returned, so a wrong element wins over an earlier exception from
    // `element`.
    if (!root.is_array() || notAnObject) {
        return std::make_exception_ptr(WireTypeError("Expected a list of objects in the answer"));
    }
    return failed;
}

std::optional<Json> AnswerReader::handleRawResponse(const HttpAnswer &answer)
{
    if (!isSuccess(answer)) {
        throwForStatus(answer);
    }
    if (answer.body.isEmpty()) {
        // Distinguishes an empty body from a body that holds the JSON value null.
        return std::nullopt;
    }
    return decodeBody(answer);
}

Json AnswerReader::parseBodyText(const HttpAnswer &answer) { return parseBody(answer); }

Json AnswerReader::decodeBodyCamel(const HttpAnswer &answer)
{
    try {
        return parseBodyCamel(answer);
    } catch (const WireFormatError &) {
        RequestFailureReporter::instance().parseError(std::current_exception(), routeLabel(answer));
        throw;
    }
}

Json AnswerReader::decodeBody(const HttpAnswer &answer)
{
    try {
        return parseBody(answer);
    } catch (const WireFormatError &) {
        RequestFailureReporter::instance().parseError(std::current_exception(), routeLabel(answer));
        throw;
    }
}

QString AnswerReader::routeLabel(const HttpAnswer &answer)
{
    return answer.method + QLatin1Char(' ') + CrashReportingService::routeOf(answer.path);
}

// Leaves by an exception on every path, which the handle methods depend on: they go on to decode
// the body right after calling it. Problems with the body itself only affect the message, so they
// cannot hide the status.
void AnswerReader::throwForStatus(const HttpAnswer &answer)
{
    const int status = answer.statusCode;
    if (status >= 500) {
        RequestFailureReporter::instance().serverError(status, answer.method, answer.path);
    }
    bool malformed = false;
    // Decoded apart from the JSON, so that a plain-text or HTML body can serve as the message when
    // parsing fails.
    const QString text = bodyText(answer, &malformed);
    std::optional<QString> message;
    if (!malformed) {
        try {
            const Json decoded = parseBody(answer);
            if (decoded.is_object()) {
                Json chosen;
                // A null "message" falls through to "error", but one of another type does not:
                // {"message": null, "error": "x"} gives x, while {"message": 5, "error": "x"}
                // gives the whole body as text, since the chosen value is no string.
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
    // Reached for malformed text, for JSON that is no object and for a chosen value that is no
    // string.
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
    // Only 500 has its own type; a 502 was reported above like any status from 500 up, but is
    // thrown as HttpException with its number.
    case 500:
        throw ServerException(*message);
    default:
        throw HttpException(*message, status);
    }
}
