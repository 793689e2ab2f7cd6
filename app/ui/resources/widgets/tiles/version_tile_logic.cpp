/*
 * Turns the version tile's JSON maps into what it displays: region codes, a release date, metadata
 * grid items and menu values. The functions keep no state, and those that need store fields read
 * them through StoreListing::fromMap, so raw key names stay out of this code. copyRegionTexts is
 * the one that writes: it changes the two maps its caller passes in.
 */
#include "resources/widgets/tiles/version_tile_logic.h"

#include "data/store_listing.h"

#include <QSet>


namespace version_tile {

QStringList allRegionCodes(const QStringList &regionOrder, const Json &regionMetadata, const Json &regionAsoFields)
{
    if (!regionOrder.isEmpty())
        return regionOrder;
    // With no given order, keys a, b in the metadata and b, c in the texts give a, b, c: `seen`
    // drops the second b. A map that is not an object adds nothing.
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
    // begin() of an empty object has no value to read, so this check must come first.
    if (!regionMetadata.is_object() || regionMetadata.empty())
        return std::nullopt;
    return parseDate(StoreListing::fromMap(regionMetadata.begin().value()).value(StoreListing::Field::releaseDate));
}

void copyRegionTexts(Json &regionAsoFields, Json &regionMetadata, const QString &source, const QString &target,
                     bool skipNull)
{
    const std::string s = source.toStdString();
    const std::string t = target.toStdString();
    if (!regionAsoFields.is_object())
        regionAsoFields = Json::object();
    // Replaces the target's whole text entry, unlike the metadata below, where only two fields are
    // merged in.
    regionAsoFields[t] = regionAsoFields.contains(s) ? regionAsoFields[s] : Json::object();
    if (!regionMetadata.is_object() || !regionMetadata.contains(s))
        return;
    // operator[] adds a null entry for an unknown target, which this turns into an object.
    if (!regionMetadata[t].is_object())
        regionMetadata[t] = Json::object();
    const StoreListing from = StoreListing::fromMap(regionMetadata[s]);
    StoreListing to = StoreListing::fromMap(regionMetadata[t]);
    for (const StoreListing::Field field : {StoreListing::Field::name, StoreListing::Field::description}) {
        if (from.contains(field) && !(skipNull && from.value(field).is_null()))
            to.set(field, from.value(field));
    }
    regionMetadata[t] = to.toMap();
}

QList<MetadataItem> metadataItems(const Json &region, const MetadataRules &rules, const Translate &translate)
{
    using Field = StoreListing::Field;
    const StoreListing listing = StoreListing::fromMap(region);
    const auto get = [&](Field field) -> const Json & { return listing.value(field); };
    QList<MetadataItem> items;
    if (rules.nameItem)
        items.append({translate(QStringLiteral("field_name")), textOf(get(Field::name))});
    // The fallback stands in only for null; a developer given as an empty string does not bring it
    // in.
    QString developer = textOf(get(Field::developer));
    if (get(Field::developer).is_null())
        developer = rules.developerFallback.value_or(QString());
    items.append({translate(QStringLiteral("field_developer")), developer});
    items.append({translate(QStringLiteral("field_version")),
                  get(Field::version).is_null() ? rules.versionFallback.value_or(QString()) : textOf(get(Field::version))});
    if (rules.releasedItem) {
        if (const std::optional<Timestamp> released = parseDate(get(Field::releaseDate)))
            items.append({translate(QStringLiteral("field_released")), formatDate(*released)});
    }
    // Rating and price need real numbers: a number held as a string gives no item.
    if (get(Field::rating).is_number())
        items.append({translate(QStringLiteral("field_rating")), formatRating(get(Field::rating), get(Field::ratingCount))});
    const Json &genres = get(Field::genres);
    if (genres.is_array() && !genres.empty())
        items.append({translate(QStringLiteral("field_categories")), store_listing_text::formatGenres(genres)});
    items.append({translate(QStringLiteral("field_content_rating")), textOf(get(Field::contentRating))});
    if (get(Field::price).is_number())
        items.append({translate(QStringLiteral("field_price")), formatPrice(get(Field::price))});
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
        // The divider goes in only after another entry: export and delete give "export", "",
        // "delete", while delete alone gives just "delete".
        if (!values.isEmpty())
            values.append(QString());
        values.append(QStringLiteral("delete"));
    }
    return values;
}

} // namespace version_tile
