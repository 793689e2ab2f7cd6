/*
 * Draws a spinner arc and derives its turn from one shared clock.
 */
#include "resources/widgets/pieces/glyphs.h"

#include <QElapsedTimer>

namespace glyphs {

void paintSpinner(QPainter &p, const QRectF &square, double stroke, const QColor &color, int angle)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double inset = stroke / 2.0;
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // QPainter counts in sixteenths of a degree, anticlockwise, so the minus turns the arc
    // clockwise.
    p.drawArc(square.adjusted(inset, inset, -inset, -inset), -angle * 16, 270 * 16);
    p.restore();
}

int spinnerAngleNow()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    // At 1250 ms: 250 * 360 / 1000 = 90 degrees.
    return int((clock.elapsed() % 1000) * 360 / 1000);
}

} // namespace glyphs
