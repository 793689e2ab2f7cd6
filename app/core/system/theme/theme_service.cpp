/*
 * Keeps one integer preference behind a flag: the store pointer is looked up again on each access
 * rather than held.
 */
#include "system/theme/theme_service.h"

#include "utils/preference_keys.h"
#include "utils/preference_store.h"

#include <limits>

ThemeService &ThemeService::instance()
{
    static ThemeService service;
    return service;
}

// Needs the store to exist already; otherwise the flag stays false until this is called again.
void ThemeService::initialize() { m_loaded = PreferenceStore::instance() != nullptr; }

void ThemeService::reset() { m_loaded = false; }

PreferenceStore *ThemeService::prefs() const { return m_loaded ? PreferenceStore::instance() : nullptr; }

std::optional<int> ThemeService::getSavedThemeModeCustom() const
{
    auto *store = prefs();
    if (!store)
        return std::nullopt;
    const auto value = store->getInt(prefkeys::selectedTheme);
    // A number outside the range of int counts as no saved choice, so the cast below cannot change
    // the value.
    if (!value || *value < std::numeric_limits<int>::min() || *value > std::numeric_limits<int>::max())
        return std::nullopt;
    return static_cast<int>(*value);
}

void ThemeService::setSavedThemeModeCustom(int mode)
{
    if (auto *store = prefs())
        store->setInt(prefkeys::selectedTheme, mode);
}
