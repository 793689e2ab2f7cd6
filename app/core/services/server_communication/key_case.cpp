/*
 * Converts JSON keys between camelCase and snake_case through nested objects and arrays. Map and
 * value converters call each other: objects go to the map functions, arrays are walked element by
 * element, and scalars pass unchanged. The snake direction copies from its input, while the camel
 * direction consumes its argument and looks keys up in a per-thread cache.
 */
#include "services/server_communication/key_case.h"

#include <unordered_map>

// Bounded: the cache is emptied when it grows past a few thousand keys.
const std::string &KeyCase::cachedCamel(const std::string &key)
{
    thread_local std::unordered_map<std::string, std::string> cache;
    auto found = cache.find(key);
    if (found != cache.end()) {
        return found->second;
    }
    // The size is tested before the insertion, so the cache can reach 4097 keys; the next new key
    // empties it first.
    if (cache.size() > 4096) {
        cache.clear();
    }
    return cache.emplace(key, toCamelCase(key)).first->second;
}

std::string KeyCase::toSnakeCase(std::string_view key)
{
    std::string out;
    out.reserve(key.size() + 4);
    for (char c : key) {
        // Neighbouring letters are not considered: "appURL" becomes "app_u_r_l", and a leading
        // capital gives a leading underscore.
        if (c >= 'A' && c <= 'Z') {
            out += '_';
            out += char(c - 'A' + 'a');
        } else {
            out += c;
        }
    }
    return out;
}

std::string KeyCase::toCamelCase(std::string_view key)
{
    std::string out;
    out.reserve(key.size());
    for (std::size_t i = 0; i < key.size(); ++i) {
        const char c = key[i];
        // The underscore goes only before an ASCII lowercase letter or digit: "a__b" gives "a_B"
        // and a trailing one stays. "top_10" gives "top10", which toSnakeCase does not turn back.
        if (c == '_' && i + 1 < key.size()) {
            const char next = key[i + 1];
            if (next >= 'a' && next <= 'z') {
                out += char(next - 'a' + 'A');
                ++i;
                continue;
            }
            if (next >= '0' && next <= '9') {
                out += next;
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

Json KeyCase::toSnakeCaseMap(const Json &map)
{
    Json out = Json::object();
    for (auto it = map.begin(); it != map.end(); ++it) {
        const std::string &key = it.key();
        // This renaming has no inverse: toCamelCase turns "application_id" into "applicationId".
        std::string converted = key == "projectId" ? std::string("application_id") : toSnakeCase(key);
        // Only an object is copied whole here; any other value under such a name is converted as
        // usual.
        if (isIdKeyedMap(key) && it->is_object()) {
            out[converted] = *it;
        } else {
            out[converted] = convertValueToSnake(*it);
        }
    }
    return out;
}

Json KeyCase::toCamelCaseMap(Json map)
{
    Json out = Json::object();
    auto &target = out.get_ref<Json::object_t &>();
    for (auto &entry : map.get_ref<Json::object_t &>()) {
        const std::string &converted = cachedCamel(entry.first);
        Json value = isIdKeyedMap(entry.first) && entry.second.is_object()
                         ? std::move(entry.second)
                         : convertValueToCamel(std::move(entry.second));
        target[converted] = std::move(value);
    }
    return out;
}

Json KeyCase::convertValueToSnake(const Json &value)
{
    if (value.is_object()) {
        return toSnakeCaseMap(value);
    }
    if (value.is_array()) {
        Json out = Json::array();
        for (const Json &element : value) {
            out.push_back(convertValueToSnake(element));
        }
        return out;
    }
    return value;
}

Json KeyCase::convertValueToCamel(Json value)
{
    if (value.is_object()) {
        return toCamelCaseMap(std::move(value));
    }
    if (value.is_array()) {
        for (Json &element : value) {
            element = convertValueToCamel(std::move(element));
        }
    }
    return value;
}
