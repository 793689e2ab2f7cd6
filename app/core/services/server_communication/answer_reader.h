#pragma once

#include "services/server_communication/http_answer.h"
#include "utils/json.h"

#include <exception>
#include <functional>
#include <optional>
#include <vector>

using JsonList = std::vector<Json>;

// Reading the backend's answers: the status checked (the exception of an error status thrown),
// the body decoded with its character set and parsed, keys turned into camelCase.
class AnswerReader {
public:
    // Static: an endpoint coroutine may read its answer after the endpoint object was replaced. A status outside 200 to 299 throws the exception of the status.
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
};
