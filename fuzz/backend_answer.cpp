// A backend answer as it arrives. The first byte picks the status and the declared character set
// (errors and odd charsets take their own paths); the rest is the body, read the ways the
// endpoints read it: as one object, as a list of objects (whole and element by element) and raw.

#include "fuzz_target.h"

#include "services/server_communication/base_server_service.h"

#include <exception>
#include <iterator>

namespace {

constexpr int kStatuses[] = {200, 201, 204, 400, 401, 403, 404, 409, 429, 500, 503, 302};
constexpr const char *kContentTypes[] = {
    "application/json",
    "application/json; charset=utf-8",
    "application/json; charset=\"ISO-8859-1\"",
    "",
    "text/plain; charset=utf-16",
    "application/json; charset=no-such-charset",
};

template <typename Read>
void attempt(Read read)
{
    try {
        read();
    } catch (const std::exception &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const unsigned pick = data[0];
    HttpAnswer answer;
    answer.statusCode = kStatuses[pick % std::size(kStatuses)];
    answer.contentType = kContentTypes[(pick / std::size(kStatuses)) % std::size(kContentTypes)];
    answer.body = QByteArray(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    answer.method = QStringLiteral("GET");
    answer.path = QStringLiteral("/api/v1/teams/7/applications");

    attempt([&] { AnswerReader::handleResponse(answer); });
    attempt([&] { AnswerReader::handleListResponse(answer); });
    attempt([&] {
        AnswerReader::handleListResponseEach(answer, [](Json &&element) {
            if (element.contains("fail")) {
                throw std::runtime_error("element refused");
            }
        });
    });
    attempt([&] { AnswerReader::handleRawResponse(answer); });
    return 0;
}
