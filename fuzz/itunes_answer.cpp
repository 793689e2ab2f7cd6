// An iTunes search or lookup answer as it arrives: decoded, read as a rank check's result list,
// and each result read as a search hit and as a region's metadata.

#include "fuzz_target.h"

#include "services/stores/app_store/itunes_client.h"

#include <QString>

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    store_http::Answer answer;
    answer.status = 200;
    answer.body = QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
    answer.contentType = "text/javascript; charset=utf-8";
    answer.path = QStringLiteral("/search");

    Json decoded;
    try {
        decoded = ItunesClient::decodeAnswer(answer);
    } catch (const std::exception &) {
        return 0;
    }
    try {
        ItunesClient::readSearchResults(decoded, QStringLiteral("284882215"));
    } catch (const std::exception &) {
    }
    const auto results = decoded.find("results");
    if (results != decoded.end() && results->is_array()) {
        for (const Json &result : *results) {
            if (!result.is_object()) {
                continue;
            }
            ItunesClient::appSearchResultFrom(result);
            ItunesClient::regionMetadataFrom(result);
        }
    }
    return 0;
}
