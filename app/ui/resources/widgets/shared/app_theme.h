#pragma once

#include "system/theme/theme_data.h"

// Puts a theme into effect: makes it the current theme of the painted controls and gives the
// application the matching palette, font and tooltip look.
void applyTheme(const ThemeData &theme);

// Sets the application font (Inter) with the colour emoji face as the fallback for flags.
void installApplicationFonts();
