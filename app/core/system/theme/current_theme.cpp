/*
 * Starts with a dark theme, so widgets can paint before the first set() replaces it.
 */
#include "system/theme/current_theme.h"

CurrentTheme::CurrentTheme()
    : m_data(ThemeData::build(ThemeData::Brightness::dark, CustomThemes::darkTheme().accent))
{
}

CurrentTheme &CurrentTheme::instance()
{
    // Never deleted, so it outlives widgets destroyed during shutdown.
    static CurrentTheme *theme = new CurrentTheme;
    return *theme;
}

void CurrentTheme::set(const ThemeData &data)
{
    m_data = data;
    emit changed();
}
