/*
 * Holds the dark and light palettes and derives new colour sets from them. A table of member
 * pointers gives the roles one fixed order; the palette literals, lerp() and roles() all rely on
 * it, so a literal's meaning depends on its position.
 */
#include "system/theme/custom_themes.h"

#include <algorithm>
#include <cmath>

namespace {

// Slot i receives the i-th literal of each palette in make(): slot 0 is accent, slot 6 is
// background. Reordering the entries reassigns colours without a compile error, and a role left
// out would be neither filled nor interpolated.
constexpr QColor CustomThemes::*kRoles[CustomThemes::roleCount] = {
    &CustomThemes::accent,          &CustomThemes::accentHover,     &CustomThemes::accentMuted,
    &CustomThemes::blue,            &CustomThemes::blueHover,       &CustomThemes::blueMuted,
    &CustomThemes::background,      &CustomThemes::fieldBackground, &CustomThemes::surfaceVariant,
    &CustomThemes::iconBackground,  &CustomThemes::dialogBackground, &CustomThemes::border,
    &CustomThemes::borderStrong,    &CustomThemes::textPrimary,     &CustomThemes::textSecondary,
    &CustomThemes::textTertiary,    &CustomThemes::textMuted,       &CustomThemes::green,
    &CustomThemes::yellow,          &CustomThemes::orange,          &CustomThemes::red,
    &CustomThemes::teal,            &CustomThemes::goldStart,       &CustomThemes::goldMiddle,
    &CustomThemes::goldEnd,         &CustomThemes::textOnColor,     &CustomThemes::cardBackground,
    &CustomThemes::appStoreColor,   &CustomThemes::googlePlayColor, &CustomThemes::iconBadgeBackground,
    &CustomThemes::iconBadgeBorder,
};

// The array size in the parameter makes the compiler reject a list with too many values. A shorter
// list still compiles and fills the remaining roles with 0, which is transparent black.
CustomThemes make(const QRgb (&values)[CustomThemes::roleCount])
{
    CustomThemes t;
    for (int i = 0; i < CustomThemes::roleCount; ++i)
        t.*kRoles[i] = QColor::fromRgba(values[i]);
    return t;
}

} // namespace

const QColor CustomThemes::colorError = QColor::fromRgba(0xFFE53E3E);
const QColor CustomThemes::colorErrorLight = QColor::fromRgba(0xFFF56565);
const QColor CustomThemes::colorWarning = QColor::fromRgba(0xFFD69E2E);
const QColor CustomThemes::colorSuccess = QColor::fromRgba(0xFF38A169);

const CustomThemes &CustomThemes::darkTheme()
{
    // Values are 0xAARRGGBB in kRoles order, six to a row, so the first value of the second row is
    // background.
    static const CustomThemes theme = make({
        0xFF7B6FEE, 0xFF9B8FFF, 0xFF4A4080, 0xFF0A84FF, 0xFF409CFF, 0xFF064080,
        0xFF202020, 0xFF2B2B2B, 0xFF272727, 0xFF333333, 0xFF202020, 0xFF3D3D3D,
        0xFF484848, 0xFFE5E5E5, 0xFFAAAAAA, 0xFF808080, 0xFF606060, 0xFF32D74B,
        0xFFFFD60A, 0xFFFF9F0A, 0xFFFF453A, 0xFF00BFA5, 0xFFB87333, 0xFFCD8544,
        0xFFFFD700, 0xFF1B1B1F, 0xFF2A2A2A, 0xFFE5E5E5, 0xFF3DDC84, 0xFF333333,
        0xFF202020,
    });
    return theme;
}

const CustomThemes &CustomThemes::lightTheme()
{
    static const CustomThemes theme = make({
        0xFF7B6FEE, 0xFF6054CC, 0xFFB8B0F0, 0xFF007AFF, 0xFF0060CC, 0xFF80BCFF,
        0xFFFFFFFF, 0xFFFFFFFF, 0xFFF0F0F0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFD5D5D5,
        0xFFC0C0C0, 0xFF1D1D1F, 0xFF6E6E73, 0xFF8E8E93, 0xFFAEAEB2, 0xFF28CD41,
        0xFFFFCC00, 0xFFFF9500, 0xFFFF3B30, 0xFF009688, 0xFFD4944A, 0xFFE8AD5C,
        0xFFF5C96E, 0xFFFFFFFF, 0xFFF6F6F6, 0xFF1D1D1F, 0xFF1E9E5A, 0xFFFFFFFF,
        0xFFD5D5D5,
    });
    return theme;
}

QColor CustomThemes::*const *CustomThemes::roles() const { return kRoles; }

CustomThemes CustomThemes::copyWith(const QColor &newAccent) const
{
    CustomThemes copy = *this;
    copy.accent = newAccent;
    return copy;
}

CustomThemes CustomThemes::lerp(const ThemeExtension *other, double t) const
{
    // A null pointer also casts to null, so a missing theme is treated like one of another kind.
    const auto *that = dynamic_cast<const CustomThemes *>(other);
    if (!that)
        return *this;
    CustomThemes result;
    for (auto role : kRoles)
        result.*role = lerpColor(this->*role, that->*role, t);
    return result;
}

QColor lerpColor(const QColor &a, const QColor &b, double t)
{
    // The cast drops the fraction and the clamp absorbs a t outside 0..1. From 0 to 255, t = 0.5
    // gives 127.5 and is stored as 127, while t = 1.5 gives 382 and is held at 255.
    auto channel = [t](int x, int y) {
        return std::clamp(static_cast<int>(x + (y - x) * t), 0, 255);
    };
    const QRgb pa = a.rgba();
    const QRgb pb = b.rgba();
    return QColor(channel(qRed(pa), qRed(pb)), channel(qGreen(pa), qGreen(pb)),
                  channel(qBlue(pa), qBlue(pb)), channel(qAlpha(pa), qAlpha(pb)));
}
