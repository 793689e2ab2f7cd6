/*
 * Paints a canvas in one colour except for a rounded opening; each painter works out its opening
 * in hole, and paint passes it to the shared fillAround.
 */
#include "resources/widgets/shared/hole_painters.h"

#include <QPainter>

namespace {

void fillAround(QPainter &p, const QSizeF &canvas, const QRectF &hole, double radius, const QColor &color)
{
    // Points in the hole lie within both shapes, an even count, so they stay unpainted.
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addRect(QRectF(QPointF(0, 0), canvas));
    path.addRoundedRect(hole, radius, radius);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(path, color);
    p.restore();
}

} // namespace

QRectF FullBackgroundPainter::hole(const QSizeF &canvas) const
{
    // A given left wins over right. With neither, a 1000 px canvas puts a 200 px hole at 790.
    const double x = left ? *left : canvas.width() - right.value_or(10.0) - width;
    return QRectF(x, top, width, canvas.height() - top - bottom);
}

void FullBackgroundPainter::paint(QPainter &p, const QSizeF &canvas) const
{
    fillAround(p, canvas, hole(canvas), radius, color);
}

QRectF SidebarMarginPainter::hole(const QSizeF &canvas) const
{
    // With margin 10, a canvas 240 wide gives a hole from 10 to 240, or mirrored from 0 to 230.
    const double x = mirrored ? 0 : margin;
    return QRectF(x, top, canvas.width() - margin, canvas.height() - top - bottom);
}

void SidebarMarginPainter::paint(QPainter &p, const QSizeF &canvas) const
{
    fillAround(p, canvas, hole(canvas), 10, color);
}
