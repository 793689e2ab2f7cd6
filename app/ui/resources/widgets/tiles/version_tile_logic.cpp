#include "resources/widgets/tiles/version_tile_logic.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>

namespace version_tile {

std::optional<Timestamp> parseDate(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    if (const std::optional<Timestamp> iso = Timestamp::parse(text))
        return iso;
    const QStringList parts = text.split(QLatin1Char('.'));
    if (parts.size() != 3)
        return std::nullopt;
    int values[3];
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        values[i] = parts[i].toInt(&ok);
        if (!ok)
            return std::nullopt;
    }
    return Timestamp::fromParts(values[2], values[1], values[0]);
}

std::optional<Timestamp> parseDate(const Json &value)
{
    if (!value.is_string())
        return std::nullopt;
    return parseDate(QString::fromStdString(value.get<std::string>()));
}

QString formatDate(const Timestamp &date)
{
    const Timestamp::Parts parts = date.parts();
    return QStringLiteral("%1.%2.%3")
        .arg(parts.day, 2, 10, QLatin1Char('0'))
        .arg(parts.month, 2, 10, QLatin1Char('0'))
        .arg(parts.year);
}

QString releaseDateText(const QString &text)
{
    static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}"));
    if (!iso.match(text).hasMatch())
        return text;
    const std::optional<Timestamp> parsed = Timestamp::parse(text);
    return parsed ? formatDate(*parsed) : text;
}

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

namespace {
QString wholeOrDecimal(const Json &value)
{
    if (value.is_number_integer())
        return QString::number(value.get<qint64>());
    if (value.is_number()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && d == std::floor(d) && std::abs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d);
    }
    return QStringLiteral("0");
}
} // namespace

QString formatRating(const Json &rating, const Json &count)
{
    const double r = rating.is_number() ? rating.get<double>() : 0.0;
    return QString::number(r, 'f', 1) + QStringLiteral(" (") + (count.is_number() ? wholeOrDecimal(count) : QStringLiteral("0"))
           + QLatin1Char(')');
}

QString formatPrice(const Json &price)
{
    return QStringLiteral("$") + QString::number(price.is_number() ? price.get<double>() : 0.0, 'f', 2);
}

QString textOf(const Json &value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number())
        return wholeOrDecimal(value);
    return QString();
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
