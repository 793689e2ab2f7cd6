#pragma once

#include <QString>
#include <optional>

class PreferenceStore;

// Remembers the chosen appearance in the preference store. Until initialize() has run there is
// no store: reads answer nothing and writes are dropped.
class ThemeService {
public:
    static ThemeService &instance();

    // Takes the process-wide preference store (PreferenceStore::instance()).
    void initialize();
    // Forgets the store again (tests).
    void reset();

    std::optional<int> getSavedThemeModeCustom() const;
    void setSavedThemeModeCustom(int mode);

private:
    PreferenceStore *prefs() const;
    bool m_loaded = false;
};
