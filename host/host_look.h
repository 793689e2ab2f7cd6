#pragma once

#include <QFont>

class QWidget;

// How the host's own windows and menus look.
namespace HostLook {

// The font scaled by `factor`, whether its size is given in points or in pixels.
QFont scaled(QFont font, qreal factor);
// The smaller text of secondary lines (credits, the tray menu's footer): 11 against the 13 of
// body text.
QFont small(const QFont &font);

// Gives one of the host's windows (the About window, a message) the application's look in place
// of the desktop's: capsule buttons without icons in the theme's colours, the default one in the
// accent colour.
void applyWindowLook(QWidget *window);

} // namespace HostLook
