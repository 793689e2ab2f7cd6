#pragma once

#include "system/theme/theme_data.h"

// Puts a theme into effect: makes it the current theme of the painted controls and gives the
// application the matching palette, font and tooltip look.
void applyTheme(const ThemeData &theme);

// Sets the application font (Inter) with the colour emoji face as the fallback for flags.
void installApplicationFonts();

class ThemeCustomCubit;
class SystemAppearance;

// Keeps the application on the cubit's theme: applies every new state, and re-applies the
// current mode (picking up a new system appearance and accent) when the desktop reports a change
// and when the application comes back to the front. appearance: SystemAppearance::instance()
// when none is given.
void bindThemeCubit(ThemeCustomCubit *cubit, SystemAppearance *appearance = nullptr);
