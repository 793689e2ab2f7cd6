#pragma once

#include "system/theme/theme_data.h"
#include "system/theme/theme_type.h"
#include "utils/bloc.h"

#include <memory>

class SystemAppearance;

// States of the theme state machine; each carries the complete theme built for it.
class ThemeCustomState {
public:
    explicit ThemeCustomState(ThemeData data) : themeData(std::move(data)) {}
    virtual ~ThemeCustomState() = default;
    const ThemeData themeData;
};
class ThemeCustomLight final : public ThemeCustomState { using ThemeCustomState::ThemeCustomState; };
class ThemeCustomDark final : public ThemeCustomState { using ThemeCustomState::ThemeCustomState; };
class ThemeCustomSystemLight final : public ThemeCustomState { using ThemeCustomState::ThemeCustomState; };
class ThemeCustomSystemDark final : public ThemeCustomState { using ThemeCustomState::ThemeCustomState; };

using ThemeCustomStatePtr = std::shared_ptr<const ThemeCustomState>;

// Turns the chosen appearance into the current theme. Starts dark, then applies the saved
// choice. Every apply builds the theme afresh (reading the desktop's accent and brightness) and
// emits a new state object, so re-applying the same mode still rebuilds the screens.
class ThemeCustomCubit : public Cubit<ThemeCustomStatePtr> {
    Q_OBJECT
public:
    // appearance: where brightness and accent come from; SystemAppearance::instance() by default.
    explicit ThemeCustomCubit(SystemAppearance *appearance = nullptr, QObject *parent = nullptr);

    void initializeAppTheme();
    void changeTheme(ThemeType type);
    ThemeType getCurrentTheme() const;

    // The theme of the current state.
    const ThemeData &themeData() const { return state()->themeData; }

private:
    void setTheme(int mode);
    ThemeData buildDarkThemeData() const;
    ThemeData buildLightThemeData() const;
    SystemAppearance &appearance() const;

    SystemAppearance *m_appearance;
};
