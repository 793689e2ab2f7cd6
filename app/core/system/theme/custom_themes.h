#pragma once

#include <QColor>

// Base of the colour sets a theme carries; lets lerp() tell its own kind from others.
class ThemeExtension {
public:
    virtual ~ThemeExtension() = default;
};

// The colour roles every screen takes its colours from, one set per appearance.
class CustomThemes : public ThemeExtension {
public:
    QColor accent;
    QColor accentHover;
    QColor accentMuted;
    QColor blue;
    QColor blueHover;
    QColor blueMuted;
    QColor background;
    QColor fieldBackground;
    QColor surfaceVariant;
    QColor iconBackground;
    QColor dialogBackground;
    QColor border;
    QColor borderStrong;
    QColor textPrimary;
    QColor textSecondary;
    QColor textTertiary;
    QColor textMuted;
    QColor green;
    QColor yellow;
    QColor orange;
    QColor red;
    QColor teal;
    QColor goldStart;
    QColor goldMiddle;
    QColor goldEnd;
    QColor textOnColor;
    QColor cardBackground;
    QColor appStoreColor;
    QColor googlePlayColor;
    QColor iconBadgeBackground;
    QColor iconBadgeBorder;

    // Status colours, the same in both palettes.
    static const QColor colorError;
    static const QColor colorErrorLight;
    static const QColor colorWarning;
    static const QColor colorSuccess;

    static const CustomThemes &darkTheme();
    static const CustomThemes &lightTheme();

    // A copy with the accent replaced; every other role is kept.
    CustomThemes copyWith(const QColor &accent) const;
    // Channel-by-channel interpolation towards another colour set at t (0 gives this one);
    // anything that is not a CustomThemes gives this one unchanged.
    CustomThemes lerp(const ThemeExtension *other, double t) const;

    // The roles in their fixed order (for iteration in tests and the theme applier).
    static constexpr int roleCount = 31;
    QColor CustomThemes::*const *roles() const;
};

// Linear interpolation of two colours, channel by channel, alpha included.
QColor lerpColor(const QColor &a, const QColor &b, double t);
