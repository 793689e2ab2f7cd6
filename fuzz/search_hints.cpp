// The App Store's search-hints answer (a property list) as it arrives, and its entity decoding.

#include "fuzz_target.h"

#include "services/stores/app_store/app_store_suggest_service.h"

#include <QString>

#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    try {
        AppStoreSuggestService::parseHints(text);
    } catch (const std::exception &) {
    }
    AppStoreSuggestService::decodeEntities(text);
    return 0;
}
