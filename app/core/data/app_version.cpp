/*
 * Converts app version records between JSON and a value object that holds its store data in two
 * JSON maps keyed by region. fromMap drops region entries that are not objects and turns the ASO
 * fields into text. asoField relies on that text form for its lookups, while toMap writes both
 * maps out as held.
 */
#include "data/app_version.h"

#include "data/json_map_reader.h"
#include "data/record_json.h"

namespace {

// For example, {"us": {...}, "de": null} keeps just "us"; input that is not an object gives an
// empty object.
Json regionMaps(const Json &regions)
{
    Json out = Json::object();
    if (!regions.is_object()) {
        return out;
    }
    for (auto it = regions.begin(); it != regions.end(); ++it) {
        if (it.value().is_object()) {
            out[it.key()] = it.value();
        }
    }
    return out;
}

std::string textFormOf(const Json &value)
{
    // A null store text is no text (its text form would be the word "null").
    if (value.is_null()) {
        return std::string();
    }
    return JsonMapReader::textForm(value).toStdString();
}

} // namespace

Json AppVersion::normaliseAsoFields(const Json &regions)
{
    Json out = Json::object();
    if (!regions.is_object()) {
        return out;
    }
    for (auto it = regions.begin(); it != regions.end(); ++it) {
        if (!it.value().is_object()) {
            continue;
        }
        Json fields = Json::object();
        // Each value becomes a JSON string, null becoming "", because asoField treats a value of
        // another type as missing.
        for (auto field = it.value().begin(); field != it.value().end(); ++field) {
            fields[field.key()] = textFormOf(field.value());
        }
        out[it.key()] = std::move(fields);
    }
    return out;
}

AppVersion AppVersion::fromMap(const Json &map)
{
    const JsonMapReader r(map, "AppVersion");
    Fields f;
    if (const Json *v = r.find("regionMetadata")) {
        f.regionMetadata = regionMaps(*v);
    }
    if (const Json *v = r.find("regionAsoFields")) {
        f.regionAsoFields = normaliseAsoFields(*v);
    }
    f.id = r.textOr("id");
    // "projectId" is read when "applicationId" is absent; toMap writes the id back under
    // "applicationId" either way.
    f.applicationId = r.has("applicationId") ? r.textOr("applicationId") : r.textOr("projectId");
    f.versionString = r.textOr("versionString");
    // Without a stored time the moment of reading stands in, so two reads of one record can
    // differ.
    f.createdAt = r.has("createdAt") ? r.requireTime("createdAt") : Timestamp::now();
    f.appDeveloper = r.optionalText("appDeveloper");
    f.appPrimaryGenre = r.optionalText("appPrimaryGenre");
    f.releasedAt = r.optionalTime("releasedAt");
    f.notes = r.optionalText("notes");
    f.source = r.textOr("source", QStringLiteral("automatic"));
    return AppVersion(std::move(f));
}

Json AppVersion::toMap() const
{
    Json out = Json::object();
    out["id"] = toJson(m.id);
    out["applicationId"] = toJson(m.applicationId);
    out["versionString"] = toJson(m.versionString);
    out["createdAt"] = recordjson::time(m.createdAt);
    out["appDeveloper"] = recordjson::textOrNull(m.appDeveloper);
    out["appPrimaryGenre"] = recordjson::textOrNull(m.appPrimaryGenre);
    out["regionMetadata"] = m.regionMetadata; // JSON values copy deeply
    out["regionAsoFields"] = m.regionAsoFields;
    out["releasedAt"] = recordjson::timeOrNull(m.releasedAt);
    out["notes"] = recordjson::textOrNull(m.notes);
    out["source"] = toJson(m.source);
    return out;
}

// The ASO map is replaced whole and not normalised here, so its values must already be strings for
// asoField to find them. Changes left unset keep the current value.
AppVersion AppVersion::copyWith(const Json &regionAsoFields, const Changes &c) const
{
    Fields f = m;
    f.regionAsoFields = regionAsoFields;
    if (c.versionString) f.versionString = *c.versionString;
    if (c.appDeveloper) f.appDeveloper = *c.appDeveloper;
    if (c.appPrimaryGenre) f.appPrimaryGenre = *c.appPrimaryGenre;
    if (c.regionMetadata) f.regionMetadata = *c.regionMetadata;
    if (c.releasedAt) f.releasedAt = *c.releasedAt;
    return AppVersion(std::move(f));
}

QString AppVersion::asoField(const QString &country, const QString &key) const
{
    // An unknown country, an unknown key and a stored empty text all give an empty string, so
    // callers cannot tell them apart.
    const auto region = m.regionAsoFields.find(country.toStdString());
    if (region == m.regionAsoFields.end() || !region->is_object()) {
        return QString();
    }
    const auto value = region->find(key.toStdString());
    if (value == region->end() || !value->is_string()) {
        return QString();
    }
    return QString::fromStdString(value->get<std::string>());
}
