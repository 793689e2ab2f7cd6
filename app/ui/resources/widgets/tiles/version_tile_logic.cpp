#include "resources/widgets/tiles/version_tile_logic.h"

#include <QSet>


namespace version_tile {

QStringList allRegionCodes(const QStringList &regionOrder, const Json &regionMetadata, const Json &regionAsoFields)
{
    if (!regionOrder.isEmpty())
        return regionOrder;
    QStringList codes;
    QSet<QString> seen;
    for (const Json *map : {&regionMetadata, &regionAsoFields}) {
        if (!map->is_object())
            continue;
        for (auto it = map->begin(); it != map->end(); ++it) {
            const QString code = QString::fromStdString(it.key());
            if (!seen.contains(code)) {
                seen.insert(code);
                codes.append(code);
            }
        }
    }
    return codes;
}

std::optional<Timestamp> releaseDate(const Json &regionMetadata)
{
    if (!regionMetadata.is_object() || regionMetadata.empty())
        return std::nullopt;
    const Json &first = regionMetadata.begin().value();
    if (!first.is_object() || !first.contains("appCurrentVersionReleaseDate"))
        return std::nullopt;
    return parseDate(first["appCurrentVersionReleaseDate"]);
}

QList<MetadataItem> metadataItems(const Json &region, const MetadataRules &rules, const Translate &translate)
{
    const auto get = [&](const char *key) -> Json {
        return region.is_object() && region.contains(key) ? region[key] : Json();
    };
    QList<MetadataItem> items;
    if (rules.nameItem)
        items.append({translate(QStringLiteral("field_name")), textOf(get("appName"))});
    QString developer = textOf(get("appDeveloper"));
    if (get("appDeveloper").is_null())
        developer = rules.developerFallback.value_or(QString());
    items.append({translate(QStringLiteral("field_developer")), developer});
    items.append({translate(QStringLiteral("field_version")),
                  get("appVersion").is_null() ? rules.versionFallback.value_or(QString()) : textOf(get("appVersion"))});
    if (rules.releasedItem) {
        if (const std::optional<Timestamp> released = parseDate(get("appCurrentVersionReleaseDate")))
            items.append({translate(QStringLiteral("field_released")), formatDate(*released)});
    }
    if (get("appRating").is_number())
        items.append({translate(QStringLiteral("field_rating")), formatRating(get("appRating"), get("appRatingCount"))});
    const Json genres = get("appGenres");
    if (genres.is_array() && !genres.empty()) {
        QStringList names;
        for (const Json &g : genres)
            names.append(textOf(g));
        items.append({translate(QStringLiteral("field_categories")), names.join(QStringLiteral(", "))});
    }
    items.append({translate(QStringLiteral("field_content_rating")), textOf(get("appContentRating"))});
    if (get("appPrice").is_number())
        items.append({translate(QStringLiteral("field_price")), formatPrice(get("appPrice"))});
    return items;
}

QStringList moreMenuValues(bool hasExport, bool hasEdit, bool hasDelete)
{
    QStringList values;
    if (hasExport)
        values.append(QStringLiteral("export"));
    if (hasEdit)
        values.append(QStringLiteral("edit"));
    if (hasDelete) {
        if (!values.isEmpty())
            values.append(QString());
        values.append(QStringLiteral("delete"));
    }
    return values;
}

} // namespace version_tile
