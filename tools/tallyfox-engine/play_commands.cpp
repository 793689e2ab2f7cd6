/*
 * Turns saved Google Play answers into JSON with the parsers of PlayStoreService, without any
 * request. Each function takes the raw bytes, builds a new value and keeps no state, so they can
 * be called in any order. What a parser throws goes on to the caller.
 */
#include "play_commands.h"

#include "services/stores/play_store/play_store_service.h"

namespace play_commands {

namespace {

std::string text(const QString &value) { return value.toStdString(); }

// Shared by search and rank, so both see the same hits in the same order. The view only borrows
// the bytes.
PlaySearchPage firstPage(const QByteArray &page)
{
    return PlayStoreService::parseSearchFirstPage(QByteArrayView(page));
}

} // namespace

Json search(const QByteArray &page)
{
    const PlaySearchPage result = firstPage(page);
    Json results = Json::array();
    for (const PlaySearchResult &hit : result.results) {
        results.push_back(Json{{"appId", text(hit.appId)},
                               {"title", text(hit.title)},
                               {"developer", text(hit.developer)},
                               {"iconUrl", text(hit.iconUrl)}});
    }
    // The token key is present even when the page has none; its value is then null.
    return Json{{"results", std::move(results)}, {"token", result.token ? Json(text(*result.token)) : Json(nullptr)}};
}

// Counts from 1 and stops at the first match: a hit at index 4 gives 5. 0 means not found.
Json rank(const QByteArray &page, const QString &appId)
{
    const PlaySearchPage result = firstPage(page);
    int position = 0;
    for (qsizetype i = 0; i < result.results.size(); ++i) {
        // An empty id is never looked for, so it cannot match a hit whose own id is empty.
        if (!appId.isEmpty() && result.results.at(i).appId == appId) {
            position = int(i) + 1;
            break;
        }
    }
    return Json{{"rank", position}};
}

Json details(const QByteArray &page, const QString &appId)
{
    const PlayAppDetails d = PlayStoreService::parseAppDetails(QByteArrayView(page), appId);
    Json map = Json::object();
    map["appId"] = text(d.appId);
    map["appName"] = text(d.appName);
    map["appDeveloper"] = text(d.appDeveloper);
    map["appIconUrl"] = text(d.appIconUrl);
    // An absent rating becomes null, which keeps it apart from a real 0.
    map["appRating"] = d.appRating ? Json(*d.appRating) : Json(nullptr);
    map["appRatingCount"] = d.appRatingCount ? Json(*d.appRatingCount) : Json(nullptr);
    map["appInstalls"] = text(d.appInstalls);
    map["appPrimaryGenre"] = text(d.appPrimaryGenre);
    map["appSummary"] = text(d.appSummary);
    map["appDescription"] = text(d.appDescription);
    map["appVersion"] = text(d.appVersion);
    map["updated"] = d.updated ? Json(text(d.updated->toIso8601())) : Json(nullptr);
    map["released"] = text(d.released);
    map["appContentRating"] = text(d.appContentRating);
    map["price"] = d.price;
    return map;
}

Json suggest(const QByteArray &answer)
{
    // No suggestions give [] and not null.
    Json list = Json::array();
    for (const QString &suggestion : PlayStoreService::parseSuggestResponse(QString::fromUtf8(answer))) {
        list.push_back(text(suggestion));
    }
    return list;
}

} // namespace play_commands
