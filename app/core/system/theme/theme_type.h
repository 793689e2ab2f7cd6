#pragma once

#include <QString>

// The appearance the user chose; the index is the stored value.
enum class ThemeType { light = 0, dark = 1, system = 2 };

// The translated name of the choice ("theme_light", "theme_dark", "theme_system").
QString themeTypeDisplayName(ThemeType type);
