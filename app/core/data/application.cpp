/*
 * Converts tracked-app records between JSON maps and Application values, and builds changed copies
 * of them. A plain map goes through fromMap, which validates each key by its kind, and toMap
 * writes the same keys back. A team map takes a longer path: its inner record is read by fromMap
 * first, then the team's settings are gathered as Changes and laid over it by copyWith.
 */
#include "data/application.h"

#include "data/json_map_reader.h"
#include "data/record_json.h"
#include "data/record_parse_exception.h"
#include "utils/outside_json.h"
#include "utils/outside_text.h"

#include <limits>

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
    // Held in 64 bits because an opaque ARGB colour exceeds a signed 32-bit int: 0xFF000000 is
    // 4278190080.
    f.gradientStart = r.optionalInt64("gradientStart");
    f.gradientEnd = r.optionalInt64("gradientEnd");
    f.folderId = r.optionalText("folderId");
    const auto platformIt = map.find("platform");
    // Needs f.appId filled in above, because the id is what the platform is resolved from when the
    // map names none.
    f.platform = StorePlatform::resolve(platformIt != map.end() ? *platformIt : Json(nullptr), f.appId);
    return Application(std::move(f));
}

// Writes the keys fromMap reads, so a key renamed here must be renamed there too.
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
    // Starts from a full copy, so an empty optional in the changes means "keep", not "clear".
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

Application Application::fromTeamApplicationMap(const Json &map)
{
    if (!map.is_object()) throw RecordParseException(QStringLiteral("team application is not a map"));
    Json inner = Json::object();
    // A missing or null "application" leaves an empty map, which fromMap then refuses for lack of
    // its required keys.
    if (auto it = map.find("application"); it != map.end() && !it->is_null()) inner = *it;
    const Application record = Application::fromMap(inner);

    Application::Changes changes;
    // Anything but a list is passed over here and the inner record's countries stay, while a list
    // with one non-text element fails the whole record.
    if (auto it = map.find("countries"); it != map.end() && it->is_array()) {
        QStringList countries;
        for (const Json &element : *it) {
            if (!element.is_string()) throw RecordParseException(QStringLiteral("\"countries\" holds a non-text element"));
            countries << QString::fromStdString(element.get<std::string>());
        }
        changes.countries = countries;
    }
    // Set before the lookup, so a team map without a category yields "myApps" even if the inner
    // record names another. The sort order below likewise falls back to 0, whereas countries and
    // folderId fall back to the inner record.
    changes.category = QStringLiteral("myApps");
    if (auto it = map.find("category"); it != map.end() && !it->is_null()) {
        if (!it->is_string()) throw RecordParseException(QStringLiteral("\"category\" is not text"));
        changes.category = QString::fromStdString(it->get<std::string>());
    }
    changes.sortOrder = 0;
    if (auto it = map.find("sortOrder"); it != map.end() && !it->is_null()) {
        const std::optional<std::int64_t> sortOrder = it->is_number_integer() ? jsonInt64(*it) : std::nullopt;
        // The range is checked before narrowing to int: 3000000000 fits 64 bits but is refused
        // here instead of wrapping. A fraction such as 2.5 arrives as nullopt and fails too.
        if (!sortOrder || *sortOrder < std::numeric_limits<int>::min() || *sortOrder > std::numeric_limits<int>::max()) {
            throw RecordParseException(QStringLiteral("\"sortOrder\" is not an integer"));
        }
        changes.sortOrder = int(*sortOrder);
    }
    if (auto it = map.find("folderId"); it != map.end() && !it->is_null()) {
        if (!it->is_string()) throw RecordParseException(QStringLiteral("\"folderId\" is not text"));
        changes.folderId = QString::fromStdString(it->get<std::string>());
    }
    return record.copyWith(changes);
}
