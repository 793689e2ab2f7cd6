#pragma once

#include "backend/api_reply.h"
#include "utils/json.h"
#include "utils/outside_json.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace standin {

inline std::string s(const QString &text) { return text.toStdString(); }
inline QString q(const std::string &text) { return QString::fromStdString(text); }

// The text form of a JSON value (ids may come as numbers or texts).
inline QString textOf(const Json &value)
{
    if (value.is_string()) {
        return q(value.get<std::string>());
    }
    if (value.is_number_unsigned()) {
        return QString::number(value.get<quint64>());
    }
    if (value.is_number_integer()) {
        return QString::number(value.get<qint64>());
    }
    if (value.is_null()) {
        return {};
    }
    return q(value.dump());
}

inline QString field(const Json &object, const char *key)
{
    const auto it = object.find(key);
    return it == object.end() ? QString() : textOf(*it);
}

// Whether the field holds this text, in its text form (ids may come as numbers or texts).
inline bool sameText(const Json &object, const char *key, const std::string &text)
{
    const auto it = object.find(key);
    if (it != object.end() && it->is_string()) {
        return it->get_ref<const std::string &>() == text;
    }
    return it != object.end() && s(textOf(*it)) == text;
}

inline QString requiredText(const Json &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string() || it->get<std::string>().empty()) {
        fail(422, QStringLiteral("The %1 field is required.").arg(QLatin1String(key)));
    }
    return q(it->get<std::string>());
}

// A report's webhook must be a Slack incoming-webhook address, as the application requires; an
// empty one clears it.
inline void checkSlackWebhook(const QString &address)
{
    if (!address.isEmpty() && !address.startsWith(QLatin1String("https://hooks.slack.com/"))) {
        fail(422, QStringLiteral("The slack_webhook_url field must be a Slack webhook address."));
    }
}

inline void checkSlackWebhookIn(const Json &body)
{
    const auto url = body.find("slack_webhook_url");
    if (url != body.end()) {
        checkSlackWebhook(textOf(*url));
    }
}

inline qint64 requiredInteger(const Json &object, const char *key)
{
    const auto it = object.find(key);
    const std::optional<std::int64_t> value = it != object.end() && it->is_number_integer() ? jsonInt64(*it) : std::nullopt;
    if (!value) {
        fail(422, QStringLiteral("The %1 field must be an integer.").arg(QLatin1String(key)));
    }
    return *value;
}

inline bool validRole(const QString &role)
{
    return role == QLatin1String("owner") || role == QLatin1String("member") || role == QLatin1String("viewer");
}

inline Json *findById(std::vector<Json> &list, const QString &id)
{
    for (Json &item : list) {
        if (field(item, "id") == id) {
            return &item;
        }
    }
    return nullptr;
}

// Merges the keys of `patch` into `target` (later keys win, new keys go to the end).
inline void merge(Json &target, const Json &patch)
{
    for (auto it = patch.begin(); it != patch.end(); ++it) {
        target[it.key()] = *it;
    }
}

} // namespace standin
