#pragma once

#include "utils/json.h"

#include <QString>
#include <QStringList>

#include <optional>

// One country's store listing of a version: the metadata map kept per country, read and written
// through named fields instead of key texts. The map stays as it came: its keys, their order and
// the kind of every value (ratings and prices stay numbers, genres a list); keys without a field
// are kept untouched. A value that is not a map reads as a listing without fields.
class StoreListing {
public:
    enum class Field {
        name,
        developer,
        primaryGenre,
        genres,
        rating,
        ratingCount,
        price,
        version,
        description,
        iconUrl,
        storeUrl,
        releaseDate, // as the store or the user wrote it (ISO 8601 or day.month.year)
        contentRating,
    };
    // The key of a field in the stored map.
    static const char *key(Field field);

    StoreListing() = default;
    static StoreListing fromMap(const Json &map);
    // The map as read, with the writes made since (a new key goes to the end).
    const Json &toMap() const { return m_map; }

    // The stored value; null when the field is absent (or the listing is not a map).
    const Json &value(Field field) const;
    // Whether the key is present, whatever its value (null included).
    bool contains(Field field) const;
    // The value when it is a text; none otherwise.
    std::optional<QString> text(Field field) const;
    // As text, the empty text for none.
    QString textOrEmpty(Field field) const;
    // A number's value; none for anything else.
    std::optional<double> number(Field field) const;

    // Writes keep the field's place when the key exists; a listing that was not a map becomes one.
    void set(Field field, Json value);
    void setText(Field field, const QString &text) { set(field, toJson(text)); }

    std::optional<QString> name() const { return text(Field::name); }
    std::optional<QString> developer() const { return text(Field::developer); }
    std::optional<QString> primaryGenre() const { return text(Field::primaryGenre); }
    std::optional<QString> version() const { return text(Field::version); }
    std::optional<QString> description() const { return text(Field::description); }
    std::optional<QString> iconUrl() const { return text(Field::iconUrl); }
    std::optional<QString> storeUrl() const { return text(Field::storeUrl); }
    std::optional<QString> releaseDate() const { return text(Field::releaseDate); }
    std::optional<QString> contentRating() const { return text(Field::contentRating); }
    std::optional<double> rating() const { return number(Field::rating); }
    std::optional<double> ratingCount() const { return number(Field::ratingCount); }
    std::optional<double> price() const { return number(Field::price); }
    // The genres that are texts, in order; empty when the value is not a list.
    QStringList genres() const;

    void setName(const QString &text) { setText(Field::name, text); }
    void setDescription(const QString &text) { setText(Field::description, text); }
    void setReleaseDate(const QString &text) { setText(Field::releaseDate, text); }

private:
    explicit StoreListing(Json map) : m_map(std::move(map)) {}

    Json m_map = Json::object();
};
