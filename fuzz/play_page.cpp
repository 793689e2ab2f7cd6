// A Play page as it arrives: the data blocks found and decoded (all of them, and only the keys
// the search and detail readers ask for), then read as a first search page and as a detail page.
// Read from the bytes, the page gives what it gives decoded as text, and the search path (which
// builds only the parts of "ds:4" it reads) gives the first search page of the decoded block, and
// the detail page read from the bytes that of the decoded "ds:5" block.

#include "fuzz_target.h"

#include "services/stores/play_store/play_store_service.h"

#include <QString>
#include <QStringList>

#include <cstdlib>
#include <exception>
#include <functional>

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

    const QByteArrayView bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    if (PlayStoreService::parseScriptData(bytes) != all) {
        std::abort();
    }

    // The first search page, or the error, as text.
    const auto firstPage = [](const std::function<PlaySearchPage()> &read) {
        QStringList lines;
        try {
            const PlaySearchPage result = read();
            for (const PlaySearchResult &hit : result.results) {
                lines << hit.appId << hit.title << hit.developer << hit.iconUrl;
            }
            lines << result.token.value_or(QStringLiteral("<none>"));
        } catch (const PlayParseException &error) {
            lines << QStringLiteral("error: ") + error.detail();
        }
        return lines;
    };
    if (firstPage([&] { return PlayStoreService::parseSearchFirstPage(chosen); }) !=
        firstPage([&] { return PlayStoreService::parseSearchFirstPage(bytes); })) {
        std::abort();
    }
    // The detail page, or the error, as text: read straight from the bytes it is the same.
    const auto detailPage = [](const std::function<PlayAppDetails()> &read) {
        try {
            const PlayAppDetails d = read();
            return QStringList{d.appName, d.appDescription, d.appDeveloper, d.appIconUrl, d.appInstalls,
                               d.appPrimaryGenre, d.appSummary, d.appVersion, d.released, d.appContentRating,
                               QString::number(d.price), d.appRating ? QString::number(*d.appRating) : QString(),
                               d.appRatingCount ? QString::number(*d.appRatingCount) : QString(),
                               d.updated ? QString::number(d.updated->millisSinceEpoch()) : QString()};
        } catch (const PlayParseException &error) {
            return QStringList{QStringLiteral("error: ") + error.detail()};
        }
    };
    if (detailPage([&] { return PlayStoreService::parseAppDetails(chosen, QStringLiteral("com.example.app")); }) !=
        detailPage([&] { return PlayStoreService::parseAppDetails(bytes, QStringLiteral("com.example.app")); })) {
        std::abort();
    }
    return 0;
}
