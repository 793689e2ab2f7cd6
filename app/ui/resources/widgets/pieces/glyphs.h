#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>

// Small line and shape glyphs the display pieces draw, each filling the square it is given
// (a 24-unit design grid scaled to the square) in one colour.
namespace glyphs {

enum class Glyph {
    pause,
    arrowUp,
    arrowDown,
    appsGrid,
    apple,
    android,
    unfoldMore,
    mail,
    groupAdd,
    people,
    block,
    brokenImage,
    plus,
    close,
    chevronDown,
    chevronUp,
    moreHorizontal,
    pencil,
};

void paint(QPainter &p, Glyph glyph, const QRectF &square, const QColor &color);

// An arc of 270 degrees turned by `angle` degrees: the circular progress indicator.
void paintSpinner(QPainter &p, const QRectF &square, double stroke, const QColor &color, int angle);

// The turn of every spinner right now (one turn a second), so all spinners move together.
int spinnerAngleNow();

} // namespace glyphs
