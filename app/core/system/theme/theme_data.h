#pragma once

#include "system/theme/custom_themes.h"

#include <QColor>
#include <QMargins>
#include <QPoint>
#include <QString>

// The complete look that the root applies to every screen: brightness, font, backgrounds,
// tooltips and the colour roles.
struct ThemeData {
    enum class Brightness { light, dark };

    Brightness brightness = Brightness::dark;
    QString fontFamily;
    QColor scaffoldBackground;
    QColor canvasBackground;

    struct Tooltip {
        QMargins padding;       // 12 horizontal, 8 vertical
        QColor background;
        QColor borderColor;
        double borderWidth = 0.5;
        double radius = 8;
        QColor shadowColor;
        QPoint shadowOffset;
        double shadowBlur = 12;
        QColor textColor;
        double textSize = 12;
        int waitMs = 500;
    } tooltip;

    // The theme's only extension.
    CustomThemes colors;

    bool isDark() const { return brightness == Brightness::dark; }

    // The application font (the desktop's sans-serif stand-in for the system text face).
    static QString applicationFontFamily();
    static ThemeData build(Brightness brightness, const QColor &accent);
};
