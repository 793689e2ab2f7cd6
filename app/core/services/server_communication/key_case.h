#pragma once

#include "utils/json.h"

#include <array>
#include <string>
#include <string_view>

// Key conversion between the program's camelCase and the backend's snake_case. The maps of
// `kIdKeyedMaps` (keyed by store app ids) keep their own keys: those are data, not names.
class KeyCase {
public:
    static Json toSnakeCaseMap(const Json &map);
    static Json toCamelCaseMap(Json map);
    static Json convertValueToSnake(const Json &value);
    static Json convertValueToCamel(Json value);
    static std::string toSnakeCase(std::string_view key);
    static std::string toCamelCase(std::string_view key);

    // toCamelCase of a key, remembered: converted keys repeat endlessly in large answers.
    static const std::string &cachedCamel(const std::string &key);

    // Maps whose keys are store app ids: their keys are data and keep their exact text.
    static constexpr std::array<std::string_view, 2> kIdKeyedMaps{"competitorPositions", "competitor_positions"};
    static bool isIdKeyedMap(std::string_view key)
    {
        for (auto name : kIdKeyedMaps) {
            if (key == name) {
                return true;
            }
        }
        return false;
    }
};
