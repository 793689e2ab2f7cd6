#include "data/application.h"

#include "data/json_map_reader.h"
#include "data/record_json.h"
#include "utils/outside_text.h"


Application Application::fromMap(const Json &map)
{
    const JsonMapReader r(map, "Application");
    Fields f;
    f.id = r.requireText("id");
    f.appId = r.requireText("appId");
    // The stores allow names of a few dozen characters: a longer one from the backend is cut, so
    // that no label, log line or file name carries megabytes.
    f.appName = outside_text::bounded(r.requireText("appName"), kMaxAppNameChars);
    f.bundleId = r.textOr("bundleId");
    f.iconUrl = r.textOr("iconUrl");
    f.createdAt = r.requireTime("createdAt");
    f.lastRefreshedAt = r.optionalTime("lastRefreshedAt");
    f.countries = r.requireTextList("countries");
    f.category = r.textOr("category", QStringLiteral("myApps"));
    f.sortOrder = r.intOr("sortOrder", 0);
    f.gradientStart = r.optionalInt64("gradientStart");
    f.gradientEnd = r.optionalInt64("gradientEnd");
    f.folderId = r.optionalText("folderId");
    const auto platformIt = map.find("platform");
    f.platform = StorePlatform::resolve(platformIt != map.end() ? *platformIt : Json(nullptr), f.appId);
    return Application(std::move(f));
}

Json Application::toMap() const
{
    Json out = Json::object();
    out["id"] = toJson(m.id);
    out["appId"] = toJson(m.appId);
    out["appName"] = toJson(m.appName);
    out["bundleId"] = toJson(m.bundleId);
    out["iconUrl"] = toJson(m.iconUrl);
    out["createdAt"] = recordjson::time(m.createdAt);
    out["lastRefreshedAt"] = recordjson::timeOrNull(m.lastRefreshedAt);
    out["countries"] = recordjson::textList(m.countries);
    out["category"] = toJson(m.category);
    out["sortOrder"] = m.sortOrder;
    out["gradientStart"] = recordjson::valueOrNull(m.gradientStart);
    out["gradientEnd"] = recordjson::valueOrNull(m.gradientEnd);
    out["folderId"] = recordjson::textOrNull(m.folderId);
    out["platform"] = toJson(m.platform.value());
    return out;
}

Application Application::copyWith(const Changes &c) const
{
    Fields f = m;
    if (c.appName) f.appName = *c.appName;
    if (c.category) f.category = *c.category;
    if (c.countries) f.countries = *c.countries;
    if (c.folderId) f.folderId = *c.folderId;
    if (c.iconUrl) f.iconUrl = *c.iconUrl;
    if (c.lastRefreshedAt) f.lastRefreshedAt = *c.lastRefreshedAt;
    if (c.sortOrder) f.sortOrder = *c.sortOrder;
    return Application(std::move(f));
}
