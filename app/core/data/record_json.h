/*
 * Turns field values into JSON for the records. The OrNull forms write an explicit null for an
 * empty optional, so the key stays in the map.
 */
#pragma once

#include "utils/json.h"
#include "utils/timestamp.h"

#include <QStringList>

#include <optional>

// Small writers the records' toMap share.
namespace recordjson {

inline Json time(const Timestamp &t) { return toJson(t.toIso8601()); }

inline Json timeOrNull(const std::optional<Timestamp> &t) { return t ? time(*t) : Json(nullptr); }

inline Json textOrNull(const std::optional<QString> &text) { return text ? toJson(*text) : Json(nullptr); }

// T must be a type that Json can be constructed from.
template <typename T>
Json valueOrNull(const std::optional<T> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

inline Json textList(const QStringList &list)
{
    // Starting from an array makes an empty list come out as [] and not as null.
    Json out = Json::array();
    for (const QString &item : list) {
        out.push_back(toJson(item));
    }
    return out;
}

} // namespace recordjson
