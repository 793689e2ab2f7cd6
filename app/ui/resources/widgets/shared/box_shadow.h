#pragma once

#include <QColor>
#include <QPointF>
#include <QRectF>

class QPainter;

// Paints a soft shadow of a rounded box: the box grown by `spread`, filled with the colour and
// blurred over `blurRadius` (sigma = blurRadius * 0.577 + 0.5), moved by `offset`. Blurred
// pictures are cached by size, radius, blur, spread and colour, so repaints cost one blit.
void paintBoxShadow(QPainter &painter, const QRectF &box, qreal cornerRadius, const QColor &color,
                    qreal blurRadius, qreal spread = 0, const QPointF &offset = QPointF());
