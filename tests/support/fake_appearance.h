#pragma once

#include "system/theme/system_appearance.h"

namespace testkit {

// A desktop appearance the test switches: light or dark, with the fallback accent.
class FakeAppearance final : public SystemAppearance {
public:
    bool dark = false;
    bool isDark() const override { return dark; }
    QColor accentColor() const override { return fallbackAccent(); }
    void change(bool d)
    {
        dark = d;
        emit changed();
    }
};

} // namespace testkit
