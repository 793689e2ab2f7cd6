/*
 * Keeps the listing as the map it came in and reads fields on demand, so a value of the wrong kind
 * isn't noticed until a typed reader answers none or skips it. The readers share value for the
 * lookup, and key ties each Field to its name in the map for reading and writing alike.
 */
#include "data/store_listing.h"

const char *StoreListing::key(Field field)
{
    // With no default label, a compiler can warn about a Field that has no case.
    switch (field) {
    case Field::name: return "appName";
    case Field::developer: return "appDeveloper";
    case Field::primaryGenre: return "appPrimaryGenre";
    case Field::genres: return "appGenres";
    case Field::rating: return "appRating";
    case Field::ratingCount: return "appRatingCount";
    case Field::price: return "appPrice";
    case Field::version: return "appVersion";
    case Field::description: return "appDescription";
    case Field::iconUrl: return "appIconUrl";
    case Field::storeUrl: return "appStoreUrl";
    case Field::releaseDate: return "appCurrentVersionReleaseDate";
    case Field::contentRating: return "appContentRating";
    }
    return "";
}

StoreListing StoreListing::fromMap(const Json &map) { return StoreListing(map); }

const Json &StoreListing::value(Field field) const
{
    // Static because a reference to it is returned. A missing key and a stored null both read as
    // null here; contains tells them apart.
    static const Json none;
    if (!m_map.is_object())
        return none;
    const auto it = m_map.find(key(field));
    return it == m_map.end() ? none : *it;
}

bool StoreListing::contains(Field field) const { return m_map.is_object() && m_map.contains(key(field)); }

std::optional<QString> StoreListing::text(Field field) const
{
    const Json &v = value(field);
    if (!v.is_string())
        return std::nullopt;
    return QString::fromStdString(v.get<std::string>());
}

QString StoreListing::textOrEmpty(Field field) const { return text(field).value_or(QString()); }

std::optional<double> StoreListing::number(Field field) const
{
    const Json &v = value(field);
    // A number sent as text, such as "4.5", gives none.
    if (!v.is_number())
        return std::nullopt;
    return v.get<double>();
}

void StoreListing::set(Field field, Json value)
{
    // A value that isn't a map can't take keys, so it is replaced by an empty object and its
    // content is lost.
    if (!m_map.is_object())
        m_map = Json::object();
    m_map[key(field)] = std::move(value);
}

QStringList StoreListing::genres() const
{
    QStringList names;
    const Json &list = value(Field::genres);
    if (!list.is_array())
        return names;
    for (const Json &genre : list) {
        // Other kinds are skipped: ["Games", null, 5] gives one name.
        if (genre.is_string())
            names.append(QString::fromStdString(genre.get<std::string>()));
    }
    return names;
}
