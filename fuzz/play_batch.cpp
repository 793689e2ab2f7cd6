// A Play batch answer as it arrives: the envelope and its payload decoded, then read as a next
// search page and as a list of suggestions.

#include "fuzz_target.h"

#include "services/stores/play_store/play_store_service.h"

#include <QString>

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString answer = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        if (const std::optional<Json> payload = PlayStoreService::decodeBatchExecute(answer)) {
            try {
                PlayStoreService::parseSearchNextPage(*payload);
            } catch (const std::exception &) {
            }
        }
    } catch (const std::exception &) {
    }
    try {
        PlayStoreService::parseSuggestResponse(answer);
    } catch (const std::exception &) {
    }
    return 0;
}
