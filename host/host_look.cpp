/*
 * Helpers for fonts and window style; neither depends on which unit a font's size was set in.
 */
#include "host/host_look.h"

#include <QAbstractButton>
#include <QIcon>
#include <QWidget>

namespace HostLook {

QFont scaled(QFont font, qreal factor)
{
    // A font sized in pixels reports a point size of -1, so the unit in use is the one scaled:
    // small() turns 26 pixels into 22.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * factor)));
    return font;
}

QFont small(const QFont &font)
{
    return scaled(font, 11.0 / 13.0);
}

void applyWindowLook(QWidget *window)
{
    // The palette's roles follow the application's theme as it changes.
    window->setStyleSheet(QStringLiteral(
        "QPushButton { min-height: 30px; max-height: 30px; padding: 0 16px; border: none; border-radius: 15px;"
        " font-size: 12px; font-weight: 500; background: palette(button); color: palette(button-text); }"
        "QPushButton:default { background: palette(highlight); color: palette(highlighted-text); }"));
    // Reaches only the buttons that exist now, so call this after adding them.
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        button->setIcon(QIcon());
}

} // namespace HostLook
