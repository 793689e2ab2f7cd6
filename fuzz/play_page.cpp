// A Play page as it arrives: the data blocks found and decoded (all of them, and only the keys
// the search and detail readers ask for), then read as a first search page and as a detail page.

#include "fuzz_target.h"

#include "services/stores/play_store/play_store_service.h"

#include <QString>

#include <cstdlib>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString page = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    const Json all = PlayStoreService::parseScriptData(page);
    const Json chosen =
        PlayStoreService::parseScriptData(page, {QStringLiteral("ds:4"), QStringLiteral("ds:5")});
    // The keyed read keeps exactly the entries the whole map has for those keys.
    for (const char *key : {"ds:4", "ds:5"}) {
        const auto inAll = all.find(key);
        const auto inChosen = chosen.find(key);
        if ((inAll == all.end()) != (inChosen == chosen.end()) || (inAll != all.end() && *inAll != *inChosen)) {
            std::abort();
        }
    }

    try {
        PlayStoreService::parseSearchFirstPage(chosen);
    } catch (const std::exception &) {
    }
    try {
        PlayStoreService::parseAppDetails(chosen, QStringLiteral("com.example.app"));
    } catch (const std::exception &) {
    }
    return 0;
}
