/*
 * Maps an appearance choice to its translated name; a value outside the enumerators also ends at
 * the system name.
 */
#include "system/theme/theme_type.h"

#include "system/extensions/build_context_extension.h"

QString themeTypeDisplayName(ThemeType type)
{
    switch (type) {
    case ThemeType::light:
        return translate(QStringLiteral("theme_light"));
    case ThemeType::dark:
        return translate(QStringLiteral("theme_dark"));
    case ThemeType::system:
        break;
    }
    return translate(QStringLiteral("theme_system"));
}
