/*
 * Turns the saved or chosen theme mode into an emitted state carrying freshly built theme data.
 * Start-up and the user's choice meet in setTheme(), which asks the desktop for light or dark only
 * in system mode, but for the accent in every mode.
 */
#include "system/theme/theme_custom_cubit.h"

#include "system/theme/system_appearance.h"
#include "system/theme/theme_service.h"

namespace {
// The base class needs a state before m_appearance is set, so this one uses the palette's own
// accent; the constructor body then emits the real one.
ThemeCustomStatePtr initialState()
{
    return std::make_shared<ThemeCustomDark>(ThemeData::build(ThemeData::Brightness::dark, CustomThemes::darkTheme().accent));
}
} // namespace

ThemeCustomCubit::ThemeCustomCubit(SystemAppearance *appearance, QObject *parent)
    : Cubit(initialState(), parent), m_appearance(appearance)
{
    initializeAppTheme();
}

SystemAppearance &ThemeCustomCubit::appearance() const
{
    // Resolved on each call, so without an injected reader a later setInstance() takes effect.
    return m_appearance ? *m_appearance : SystemAppearance::instance();
}

void ThemeCustomCubit::initializeAppTheme()
{
    // Without a saved mode the theme is dark; an unknown number also ends as dark in setTheme().
    setTheme(ThemeService::instance().getSavedThemeModeCustom().value_or(static_cast<int>(ThemeType::dark)));
}

void ThemeCustomCubit::changeTheme(ThemeType type)
{
    ThemeService::instance().setSavedThemeModeCustom(static_cast<int>(type));
    setTheme(static_cast<int>(type));
}

// The mode is read back from the state's type; both system states give system, whichever look they
// carry.
ThemeType ThemeCustomCubit::getCurrentTheme() const
{
    const ThemeCustomState *s = state().get();
    if (dynamic_cast<const ThemeCustomLight *>(s))
        return ThemeType::light;
    if (dynamic_cast<const ThemeCustomSystemLight *>(s) || dynamic_cast<const ThemeCustomSystemDark *>(s))
        return ThemeType::system;
    return ThemeType::dark;
}

void ThemeCustomCubit::setTheme(int mode)
{
    if (mode == static_cast<int>(ThemeType::system)) {
        if (appearance().isDark())
            emitState(std::make_shared<ThemeCustomSystemDark>(buildDarkThemeData()));
        else
            emitState(std::make_shared<ThemeCustomSystemLight>(buildLightThemeData()));
    } else if (mode == static_cast<int>(ThemeType::light)) {
        emitState(std::make_shared<ThemeCustomLight>(buildLightThemeData()));
    } else {
        emitState(std::make_shared<ThemeCustomDark>(buildDarkThemeData()));
    }
}

ThemeData ThemeCustomCubit::buildDarkThemeData() const
{
    return ThemeData::build(ThemeData::Brightness::dark, appearance().accentColor());
}

ThemeData ThemeCustomCubit::buildLightThemeData() const
{
    return ThemeData::build(ThemeData::Brightness::light, appearance().accentColor());
}
