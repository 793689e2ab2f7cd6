#pragma once

#include <QColor>

class QKeyEvent;

// Enter, Return or Space: the keys that press a focused control.
bool activates(const QKeyEvent *event);
// The glass tint of the tile's strips and tabs: white in the dark theme, black in the light one.
QColor glass(int darkAlpha, int lightAlpha);
