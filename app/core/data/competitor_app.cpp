#include "data/competitor_app.h"

#include "data/record_json.h"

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
