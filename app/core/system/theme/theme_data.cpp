/*
 * Assembles a complete theme from a brightness and an accent colour. The palette is chosen and
 * given the accent first, because the backgrounds and the tooltip's border and text colours are
 * then copied out of it.
 */
#include "system/theme/theme_data.h"

QString ThemeData::applicationFontFamily() { return QStringLiteral("Inter"); }

ThemeData ThemeData::build(Brightness brightness, const QColor &accent)
{
    const bool dark = brightness == Brightness::dark;
    ThemeData data;
    data.brightness = brightness;
    // Must stay ahead of the lines below that read data.colors.
    data.colors = (dark ? CustomThemes::darkTheme() : CustomThemes::lightTheme()).copyWith(accent);
    data.fontFamily = applicationFontFamily();
    data.scaffoldBackground = data.colors.background;
    data.canvasBackground = data.colors.background;
    data.tooltip.padding = QMargins(12, 8, 12, 8);
    data.tooltip.background = dark ? QColor::fromRgba(0xFF3B3B40) : QColor(Qt::white);
    data.tooltip.borderColor = data.colors.border;
    data.tooltip.shadowColor = QColor(0, 0, 0, dark ? 60 : 30);
    data.tooltip.shadowOffset = QPoint(0, 4);
    data.tooltip.textColor = data.colors.textPrimary;
    return data;
}
