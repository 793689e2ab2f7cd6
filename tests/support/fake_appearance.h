#pragma once

#include "system/theme/system_appearance.h"

namespace testkit {

// A desktop appearance the test switches: light or dark, with the fallback accent unless the test
// sets another.
class FakeAppearance final : public SystemAppearance {
public:
    bool dark = false;
    QColor accent = fallbackAccent();
    bool isDark() const override { return dark; }
    QColor accentColor() const override { return accent; }
    void change(bool d)
    {
        dark = d;
        emit changed();
    }
};

} // namespace testkit
