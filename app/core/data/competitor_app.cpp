/*
 * Builds competitor records from an id and icon or from a JSON map, and writes them back as a map.
 * Only the id is mandatory; it also serves to resolve the platform.
 */
#include "data/competitor_app.h"

#include "data/json_map_reader.h"
#include "data/record_json.h"

CompetitorApp::CompetitorApp(QString appId, QString iconUrl)
{
    // Must come before the move below, which leaves appId unspecified.
    m.platform = StorePlatform::resolve(std::nullopt, appId);
    m.appId = std::move(appId);
    m.iconUrl = std::move(iconUrl);
}

Json CompetitorApp::toMap() const
{
    Json out = Json::object();
    out["appId"] = toJson(m.appId);
    out["appName"] = toJson(m.appName);
    out["iconUrl"] = toJson(m.iconUrl);
    out["cachedAt"] = recordjson::time(m.cachedAt);
    out["platform"] = toJson(m.platform.value());
    return out;
}

CompetitorApp CompetitorApp::fromMap(const Json &map)
{
    QString appId;
    if (map.is_object()) {
        // The first key that is present and not null decides. An "appId" of true or "" ends the
        // loop without a usable id, and the map is refused even if "id" holds a good one.
        for (const char *key : {"appId", "id"}) {
            const auto value = map.find(key);
            if (value == map.end() || value->is_null()) continue;
            if (value->is_string()) {
                appId = jsonString(*value);
            } else if (value->is_number_integer()) {
                appId = QString::fromStdString(value->dump());
            }
            break;
        }
    }
    if (appId.isEmpty()) {
        throw RecordParseException(QStringLiteral("CompetitorApp: no \"appId\" in %1").arg(JsonMapReader::kindName(map)));
    }
    Fields f;
    f.appId = appId;
    f.appName = JsonMapReader::textInOrEmpty(map, "appName");
    f.iconUrl = JsonMapReader::textInOrEmpty(map, "iconUrl");
    if (const auto time = JsonMapReader::textIn(map, "cachedAt")) {
        if (const auto parsed = Timestamp::parse(*time)) f.cachedAt = *parsed;
    }
    // The map is known to be an object here, since any other kind left appId empty and threw
    // above.
    f.platform = StorePlatform::resolve(map.value("platform", Json()), appId);
    return CompetitorApp(std::move(f));
}
