#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

// The circular progress indicator of the display pieces (their icons are KitIcon, kit_icons.h).
namespace glyphs {

// An arc of 270 degrees turned by `angle` degrees: the circular progress indicator.
void paintSpinner(QPainter &p, const QRectF &square, double stroke, const QColor &color, int angle);

// The turn of every spinner right now (one turn a second), so all spinners move together.
int spinnerAngleNow();

} // namespace glyphs
