#include "resources/widgets/tiles/version_tile_paint.h"

#include "system/theme/current_theme.h"

#include <QKeyEvent>

// Enter, Return or Space: the keys that press a focused control.
bool activates(const QKeyEvent *event)
{
    return event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

QColor glass(int darkAlpha, int lightAlpha)
{
    return CurrentTheme::instance().isDark() ? QColor(255, 255, 255, darkAlpha) : QColor(0, 0, 0, lightAlpha);
}
