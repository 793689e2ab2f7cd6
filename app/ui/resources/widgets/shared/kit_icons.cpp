#include "resources/widgets/shared/kit_icons.h"

#include "resources/widgets/pieces/glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

// Every icon is drawn on a 24 x 24 grid.
constexpr qreal kGrid = 24.0;

void pinPath(QPainterPath &path)
{
    path.moveTo(9, 3);
    path.lineTo(15, 3);
    path.lineTo(14, 9);
    path.lineTo(17.5, 13);
    path.lineTo(6.5, 13);
    path.lineTo(10, 9);
    path.closeSubpath();
}

} // namespace

void paintKitIcon(QPainter &painter, KitIcon icon, const QRectF &box, const QColor &color)
{
    // The filled glyphs of the display pieces.
    switch (icon) {
    case KitIcon::pencil:
        glyphs::paint(painter, glyphs::Glyph::pencil, box, color);
        return;
    case KitIcon::mail:
        glyphs::paint(painter, glyphs::Glyph::mail, box, color);
        return;
    case KitIcon::groupAdd:
        glyphs::paint(painter, glyphs::Glyph::groupAdd, box, color);
        return;
    case KitIcon::people:
        glyphs::paint(painter, glyphs::Glyph::people, box, color);
        return;
    default:
        break;
    }
    if (icon == KitIcon::none || box.isEmpty())
        return;
    const qreal side = std::min(box.width(), box.height());
    const qreal scale = side / kGrid;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(box.center().x() - side / 2, box.center().y() - side / 2);
    painter.scale(scale, scale);
    // About 1.4 px of line at the usual 14 to 16 px sizes.
    const qreal stroke = std::max(1.6, 1.3 / scale);
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    switch (icon) {
    case KitIcon::none:
        break;
    case KitIcon::pinOutline:
    case KitIcon::pinFilled: {
        QPainterPath head;
        pinPath(head);
        if (icon == KitIcon::pinFilled)
            painter.setBrush(color);
        painter.drawPath(head);
        painter.drawLine(QPointF(12, 13), QPointF(12, 21));
        break;
    }
    case KitIcon::barChart:
        painter.drawLine(QPointF(4, 20), QPointF(20, 20));
        painter.drawLine(QPointF(7, 17), QPointF(7, 12));
        painter.drawLine(QPointF(12, 17), QPointF(12, 5));
        painter.drawLine(QPointF(17, 17), QPointF(17, 9));
        break;
    case KitIcon::minusCircle:
        painter.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        painter.drawLine(QPointF(8, 12), QPointF(16, 12));
        break;
    case KitIcon::bin:
        painter.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        painter.drawPolyline(QPolygonF({QPointF(9.5, 6.5), QPointF(9.5, 4), QPointF(14.5, 4), QPointF(14.5, 6.5)}));
        painter.drawPolyline(QPolygonF({QPointF(6, 6.5), QPointF(7, 20), QPointF(17, 20), QPointF(18, 6.5)}));
        painter.drawLine(QPointF(10.3, 10), QPointF(10.3, 16.5));
        painter.drawLine(QPointF(13.7, 10), QPointF(13.7, 16.5));
        break;
    case KitIcon::refresh:
    case KitIcon::history: {
        const QRectF circle(4.5, 4.5, 15, 15);
        if (icon == KitIcon::refresh) {
            painter.drawArc(circle, 60 * 16, 300 * 16);
            // Arrow head at the arc's open end (top right).
            painter.drawPolyline(QPolygonF({QPointF(15.2, 3.2), QPointF(16.3, 6.2), QPointF(13.2, 7.2)}));
        } else {
            painter.drawArc(circle, -200 * 16, 320 * 16);
            painter.drawPolyline(QPolygonF({QPointF(3.2, 8.5), QPointF(5.3, 11.2), QPointF(8, 9.2)}));
            painter.drawPolyline(QPolygonF({QPointF(12, 8), QPointF(12, 12), QPointF(15, 14)}));
        }
        break;
    }
    case KitIcon::search:
        painter.drawEllipse(QPointF(10.5, 10.5), 6, 6);
        painter.drawLine(QPointF(15, 15), QPointF(20, 20));
        break;
    case KitIcon::sparkle: {
        QPainterPath star;
        star.moveTo(11, 3);
        star.quadTo(12, 10, 19, 11);
        star.quadTo(12, 12, 11, 19);
        star.quadTo(10, 12, 3, 11);
        star.quadTo(10, 10, 11, 3);
        painter.setBrush(color);
        painter.drawPath(star);
        painter.drawLine(QPointF(18.5, 3.5), QPointF(18.5, 7.5));
        painter.drawLine(QPointF(16.5, 5.5), QPointF(20.5, 5.5));
        break;
    }
    case KitIcon::plus:
        painter.drawLine(QPointF(12, 5), QPointF(12, 19));
        painter.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case KitIcon::swap:
        painter.drawLine(QPointF(4, 8), QPointF(18, 8));
        painter.drawPolyline(QPolygonF({QPointF(15, 4.5), QPointF(18.5, 8), QPointF(15, 11.5)}));
        painter.drawLine(QPointF(20, 16), QPointF(6, 16));
        painter.drawPolyline(QPolygonF({QPointF(9, 12.5), QPointF(5.5, 16), QPointF(9, 19.5)}));
        break;
    case KitIcon::upload:
    case KitIcon::download:
        painter.drawPolyline(QPolygonF({QPointF(4, 15), QPointF(4, 20), QPointF(20, 20), QPointF(20, 15)}));
        painter.drawLine(QPointF(12, 4), QPointF(12, 15.5));
        if (icon == KitIcon::upload)
            painter.drawPolyline(QPolygonF({QPointF(7.5, 8.5), QPointF(12, 4), QPointF(16.5, 8.5)}));
        else
            painter.drawPolyline(QPolygonF({QPointF(7.5, 11), QPointF(12, 15.5), QPointF(16.5, 11)}));
        break;
    case KitIcon::checklist:
        painter.drawPolyline(QPolygonF({QPointF(3.5, 7), QPointF(5.5, 9), QPointF(9, 5)}));
        painter.drawPolyline(QPolygonF({QPointF(3.5, 16), QPointF(5.5, 18), QPointF(9, 14)}));
        painter.drawLine(QPointF(12, 7.5), QPointF(20.5, 7.5));
        painter.drawLine(QPointF(12, 16.5), QPointF(20.5, 16.5));
        break;
    case KitIcon::moveToFolder: {
        QPainterPath folder;
        folder.moveTo(3, 18.5);
        folder.lineTo(3, 5.5);
        folder.lineTo(9, 5.5);
        folder.lineTo(11, 7.5);
        folder.lineTo(21, 7.5);
        folder.lineTo(21, 18.5);
        folder.closeSubpath();
        painter.drawPath(folder);
        painter.drawLine(QPointF(8.5, 13), QPointF(15.5, 13));
        painter.drawPolyline(QPolygonF({QPointF(13, 10.5), QPointF(15.5, 13), QPointF(13, 15.5)}));
        break;
    }
    case KitIcon::check:
        painter.drawPolyline(QPolygonF({QPointF(5, 12.5), QPointF(10, 17.5), QPointF(19.5, 7)}));
        break;
    case KitIcon::filter:
        painter.drawLine(QPointF(4, 7), QPointF(20, 7));
        painter.drawLine(QPointF(7, 12), QPointF(17, 12));
        painter.drawLine(QPointF(10, 17), QPointF(14, 17));
        break;
    case KitIcon::ellipsis:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (qreal x : {5.5, 12.0, 18.5})
            painter.drawEllipse(QPointF(x, 12), 1.9, 1.9);
        break;
    case KitIcon::chevronUpDown:
        painter.drawPolyline(QPolygonF({QPointF(8, 9.5), QPointF(12, 5.5), QPointF(16, 9.5)}));
        painter.drawPolyline(QPolygonF({QPointF(8, 14.5), QPointF(12, 18.5), QPointF(16, 14.5)}));
        break;
    case KitIcon::chevronRight:
        painter.drawPolyline(QPolygonF({QPointF(9.5, 5.5), QPointF(16, 12), QPointF(9.5, 18.5)}));
        break;
    case KitIcon::pencil:
    case KitIcon::mail:
    case KitIcon::groupAdd:
    case KitIcon::people:
        break;
    case KitIcon::helpCircle: {
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath q;
        q.moveTo(9.3, 9.6);
        q.cubicTo(9.3, 6.4, 14.8, 6.4, 14.8, 9.6);
        q.cubicTo(14.8, 11.8, 12, 11.6, 12, 14);
        painter.drawPath(q);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(12, 17.3), 1.2, 1.2);
        break;
    }
    }
    painter.restore();
}
