#include "resources/widgets/pieces/glyphs.h"

#include <QElapsedTimer>
#include <QPixmapCache>

#include <cmath>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <array>

namespace glyphs {
namespace {

QPainterPath stroked(const QPainterPath &line, double width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(line).simplified();
}

QPainterPath polyline(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF &pt : points) {
        if (first)
            path.moveTo(pt);
        else
            path.lineTo(pt);
        first = false;
    }
    return path;
}

QPainterPath circle(QPointF centre, double r)
{
    QPainterPath path;
    path.addEllipse(centre, r, r);
    return path;
}

QPainterPath roundRect(QRectF r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QPainterPath person(QPointF head, double headR, QRectF body)
{
    QPainterPath path = circle(head, headR);
    QPainterPath torso;
    torso.moveTo(body.left(), body.bottom());
    torso.lineTo(body.left(), body.top() + body.height() * 0.55);
    torso.cubicTo(body.left(), body.top(), body.right(), body.top(), body.right(), body.top() + body.height() * 0.55);
    torso.lineTo(body.right(), body.bottom());
    torso.closeSubpath();
    return path.united(torso);
}

QPainterPath build(Glyph glyph)
{
    switch (glyph) {
    case Glyph::pause:
        return roundRect(QRectF(6, 5, 4, 14), 1).united(roundRect(QRectF(14, 5, 4, 14), 1));
    case Glyph::arrowUp:
        return stroked(polyline({{12, 20}, {12, 4.5}}), 2.4).united(stroked(polyline({{5.5, 11}, {12, 4.5}, {18.5, 11}}), 2.4));
    case Glyph::arrowDown:
        return stroked(polyline({{12, 4}, {12, 19.5}}), 2.4).united(stroked(polyline({{5.5, 13}, {12, 19.5}, {18.5, 13}}), 2.4));
    case Glyph::appsGrid: {
        QPainterPath path;
        for (double y : {4.0, 10.0, 16.0})
            for (double x : {4.0, 10.0, 16.0})
                path.addRoundedRect(QRectF(x, y, 4, 4), 1.2, 1.2);
        return path;
    }
    case Glyph::apple: {
        QPainterPath body;
        body.addEllipse(QRectF(3.6, 7.0, 9.6, 15.0));
        body.addEllipse(QRectF(10.8, 7.0, 9.6, 15.0));
        body = body.simplified();
        body = body.subtracted(circle(QPointF(21.2, 12.2), 3.4));
        QPainterPath notch;
        notch.addEllipse(QPointF(12.0, 6.9), 2.0, 1.3);
        body = body.subtracted(notch);
        QPainterPath leaf;
        leaf.moveTo(11.8, 6.0);
        leaf.cubicTo(11.6, 3.6, 13.4, 1.6, 16.2, 1.2);
        leaf.cubicTo(16.4, 3.8, 14.6, 5.8, 11.8, 6.0);
        leaf.closeSubpath();
        return body.united(leaf);
    }
    case Glyph::android: {
        QPainterPath head;
        head.moveTo(2.5, 18.5);
        head.arcTo(QRectF(2.5, 8.5, 19, 20), 180, -180);
        head.closeSubpath();
        head = head.subtracted(circle(QPointF(8.2, 14.2), 1.25)).subtracted(circle(QPointF(15.8, 14.2), 1.25));
        const QPainterPath antennas =
            stroked(polyline({{7.2, 10.0}, {5.0, 6.2}}), 1.4).united(stroked(polyline({{16.8, 10.0}, {19.0, 6.2}}), 1.4));
        return head.united(antennas);
    }
    case Glyph::unfoldMore:
        return stroked(polyline({{7, 9.5}, {12, 4.5}, {17, 9.5}}), 2.2).united(stroked(polyline({{7, 14.5}, {12, 19.5}, {17, 14.5}}), 2.2));
    case Glyph::mail: {
        QPainterPath frame = roundRect(QRectF(2.5, 4.5, 19, 15), 2).subtracted(roundRect(QRectF(4.5, 6.5, 15, 11), 1));
        return frame.united(stroked(polyline({{4, 7.5}, {12, 13}, {20, 7.5}}), 2));
    }
    case Glyph::groupAdd: {
        QPainterPath people = person(QPointF(9, 8), 3.4, QRectF(2.5, 13, 13, 8));
        people = people.united(stroked(polyline({{19, 6}, {19, 14}}), 2)).united(stroked(polyline({{15, 10}, {23, 10}}), 2));
        return people;
    }
    case Glyph::people:
        return person(QPointF(8.5, 8), 3.2, QRectF(2, 13, 13, 8)).united(person(QPointF(16.5, 8.5), 2.8, QRectF(12.5, 13.5, 10, 7.5)));
    case Glyph::block: {
        QPainterPath ring = circle(QPointF(12, 12), 9.5).subtracted(circle(QPointF(12, 12), 7.5));
        return ring.united(stroked(polyline({{6.2, 6.2}, {17.8, 17.8}}), 2));
    }
    case Glyph::brokenImage: {
        QPainterPath frame = roundRect(QRectF(3, 3, 18, 18), 2).subtracted(roundRect(QRectF(5, 5, 14, 14), 1));
        QPainterPath crack = stroked(polyline({{3, 14}, {8, 10}, {12, 14}, {16, 10}, {21, 14}}), 2.2);
        return frame.united(crack);
    }
    case Glyph::plus:
        return stroked(polyline({{12, 5}, {12, 19}}), 2.4).united(stroked(polyline({{5, 12}, {19, 12}}), 2.4));
    case Glyph::close:
        return stroked(polyline({{6, 6}, {18, 18}}), 2.2).united(stroked(polyline({{18, 6}, {6, 18}}), 2.2));
    case Glyph::chevronDown:
        return stroked(polyline({{6.5, 9.5}, {12, 15}, {17.5, 9.5}}), 2.2);
    case Glyph::chevronUp:
        return stroked(polyline({{6.5, 14.5}, {12, 9}, {17.5, 14.5}}), 2.2);
    case Glyph::moreHorizontal:
        return circle(QPointF(5.5, 12), 2).united(circle(QPointF(12, 12), 2)).united(circle(QPointF(18.5, 12), 2));
    case Glyph::pencil: {
        QPainterPath body;
        body.moveTo(4, 20);
        body.lineTo(5, 15.5);
        body.lineTo(15.5, 5);
        body.lineTo(19, 8.5);
        body.lineTo(8.5, 19);
        body.closeSubpath();
        QPainterPath tip;
        tip.moveTo(16.8, 3.7);
        tip.lineTo(18.2, 2.3);
        tip.quadTo(19, 1.6, 19.8, 2.3);
        tip.lineTo(21.7, 4.2);
        tip.quadTo(22.4, 5, 21.7, 5.8);
        tip.lineTo(20.3, 7.2);
        tip.closeSubpath();
        return body.united(tip);
    }
    }
    return {};
}

constexpr int kGlyphCount = int(Glyph::pencil) + 1;

const QPainterPath &path(Glyph glyph)
{
    static const std::array<QPainterPath, kGlyphCount> paths = [] {
        std::array<QPainterPath, kGlyphCount> all;
        for (int i = 0; i < kGlyphCount; ++i)
            all[std::size_t(i)] = build(Glyph(i));
        return all;
    }();
    return paths[std::size_t(glyph)];
}

} // namespace

namespace {
void paintPath(QPainter &p, Glyph glyph, const QRectF &square, const QColor &color)
{
    const double side = std::min(square.width(), square.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(square.center().x() - side / 2, square.center().y() - side / 2);
    p.scale(side / 24.0, side / 24.0);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(path(glyph));
    p.restore();
}
} // namespace

void paint(QPainter &p, Glyph glyph, const QRectF &square, const QColor &color)
{
    const double side = std::min(square.width(), square.height());
    if (side <= 0)
        return;
    if (p.transform().type() > QTransform::TxTranslate) {
        paintPath(p, glyph, square, color);
        return;
    }
    // Rows repeat the same few glyphs: rasterise each size and colour once.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QString key = QStringLiteral("tf-glyph/%1/%2/%3/%4").arg(int(glyph)).arg(side, 0, 'f', 2).arg(color.rgba(), 0, 16).arg(dpr, 0, 'f', 2);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        const int px = int(std::ceil(side * dpr));
        pixmap = QPixmap(px, px);
        pixmap.setDevicePixelRatio(dpr);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintPath(painter, glyph, QRectF(0, 0, side, side), color);
        painter.end();
        QPixmapCache::insert(key, pixmap);
    }
    const double x = square.center().x() - side / 2;
    const double y = square.center().y() - side / 2;
    p.drawPixmap(QPointF(std::round(x * dpr) / dpr, std::round(y * dpr) / dpr), pixmap);
}

void paintSpinner(QPainter &p, const QRectF &square, double stroke, const QColor &color, int angle)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double inset = stroke / 2.0;
    p.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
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
    return int((clock.elapsed() % 1000) * 360 / 1000);
}

} // namespace glyphs
