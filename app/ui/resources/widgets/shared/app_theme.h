#pragma once

#include "system/theme/theme_data.h"

#include <chrono>

// Puts a theme into effect: makes it the current theme of the painted controls and gives the
// application the matching palette, font and tooltip look.
void applyTheme(const ThemeData &theme);

// Sets the application font (Inter) with the colour emoji face as the fallback for flags.
void installApplicationFonts();

class ThemeCustomCubit;
class SystemAppearance;

// The blend between two themes at t (0 gives `from`, 1 gives `to`): every colour interpolated,
// brightness and the other settings of `to` from the middle on.
ThemeData lerpTheme(const ThemeData &from, const ThemeData &to, double t);

// Keeps the application on the cubit's theme: every new state is blended in over `animation`
// (at once when zero), and the current mode is re-applied (picking up a new system appearance and
// accent) as soon as the desktop reports a change and when the application comes back to the
// front. appearance: SystemAppearance::instance() when none is given.
void bindThemeCubit(ThemeCustomCubit *cubit, SystemAppearance *appearance = nullptr,
                    std::chrono::milliseconds animation = std::chrono::milliseconds(200));
