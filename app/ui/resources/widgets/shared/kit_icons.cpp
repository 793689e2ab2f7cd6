/*
 * Paints the kit's icons from shapes described in code on a 24-unit grid. An icon takes one of two
 * routes, chosen by its place in the enum: filled shapes are built once as closed outlines and
 * usually drawn from a cached pixmap, while line icons are drawn afresh with a pen whose width
 * adapts to the size. Both routes centre the largest square that fits the given box and restore
 * the painter afterwards where they change it. The icon image function runs the same painting into
 * a pixmap of its own.
 */
#include "resources/widgets/shared/kit_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QPixmap>
#include <QPixmapCache>

#include <array>
#include <cmath>

namespace {

// Every icon is drawn on a 24 x 24 grid.
constexpr qreal kGrid = 24.0;

// Adds only the head of the pin. The caller draws the needle from (12, 13), the middle of the base
// that runs from 6.5 to 17.5.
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

// Turns a line into the closed outline of its stroke, so that it can be united with or cut out of
// other shapes. The width is in grid units: 2 comes out as about 1.3 pixels in a 16-pixel icon.
// Simplifying merges the places where the stroke overlaps itself.
QPainterPath stroked(const QPainterPath &line, double width)
{
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::RoundCap);
    stroker.setJoinStyle(Qt::RoundJoin);
    return stroker.createStroke(line).simplified();
}

// The result stays open; callers that want a closed shape call closeSubpath() themselves. An empty
// list gives an empty path.
QPainterPath polyline(std::initializer_list<QPointF> points)
{
    QPainterPath path;
    bool first = true;
    for (const QPointF &pt : points) {
        // The first point must be a move, since a line added to an empty path would start at (0,
        // 0).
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

// Joins a round head to a torso with straight lower sides and a domed top. The body rectangle
// bounds the torso, but the dome does not reach its top edge.
QPainterPath person(QPointF head, double headR, QRectF body)
{
    QPainterPath path = circle(head, headR);
    QPainterPath torso;
    torso.moveTo(body.left(), body.bottom());
    torso.lineTo(body.left(), body.top() + body.height() * 0.55);
    // The control points sit on the top corners, so the curve peaks lower than they do. For a body
    // from 13 to 21 the sides end at 17.4 and the dome peaks at 14.1.
    torso.cubicTo(body.left(), body.top(), body.right(), body.top(), body.right(), body.top() + body.height() * 0.55);
    torso.lineTo(body.right(), body.bottom());
    torso.closeSubpath();
    return path.united(torso);
}

// The outline of a filled shape, or an empty path for a line icon.
QPainterPath buildFilled(KitIcon icon)
{
    // A new filled icon needs a case here and an enum value that isFilled() accepts. With only the
    // second, it would paint nothing.
    switch (icon) {
    case KitIcon::pause:
        return roundRect(QRectF(6, 5, 4, 14), 1).united(roundRect(QRectF(14, 5, 4, 14), 1));
    case KitIcon::arrowUp:
        // Shaft and head meet at the tip (12, 4.5); uniting them leaves one outline without
        // overlaps.
        return stroked(polyline({{12, 20}, {12, 4.5}}), 2.4).united(stroked(polyline({{5.5, 11}, {12, 4.5}, {18.5, 11}}), 2.4));
    case KitIcon::arrowDown:
        return stroked(polyline({{12, 4}, {12, 19.5}}), 2.4).united(stroked(polyline({{5.5, 13}, {12, 19.5}, {18.5, 13}}), 2.4));
    case KitIcon::appsGrid: {
        QPainterPath path;
        // Squares of 4 units at steps of 6 leave gaps of 2 and fill the grid from 4 to 20. They
        // never touch, so no union is needed.
        for (double y : {4.0, 10.0, 16.0})
            for (double x : {4.0, 10.0, 16.0})
                path.addRoundedRect(QRectF(x, y, 4, 4), 1.2, 1.2);
        return path;
    }
    case KitIcon::apple: {
        QPainterPath body;
        body.addEllipse(QRectF(3.6, 7.0, 9.6, 15.0));
        body.addEllipse(QRectF(10.8, 7.0, 9.6, 15.0));
        // The two ellipses overlap between x = 10.8 and 13.2. A painter path fills by the odd-even
        // rule by default, so without this merge the overlap would be left hollow.
        body = body.simplified();
        // Takes the bite out of the right side: the circle reaches left to x = 17.8.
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
    case KitIcon::android: {
        QPainterPath head;
        head.moveTo(2.5, 18.5);
        // Starts at the left end (180 degrees) and sweeps clockwise, since negative angles run
        // that way, over the top to (21.5, 18.5). The rectangle is centred on y = 18.5, so the arc
        // joins the starting point exactly and forms a half dome.
        head.arcTo(QRectF(2.5, 8.5, 19, 20), 180, -180);
        head.closeSubpath();
        // The eyes are holes, so whatever lies behind the icon shows through them.
        head = head.subtracted(circle(QPointF(8.2, 14.2), 1.25)).subtracted(circle(QPointF(15.8, 14.2), 1.25));
        const QPainterPath antennas =
            stroked(polyline({{7.2, 10.0}, {5.0, 6.2}}), 1.4).united(stroked(polyline({{16.8, 10.0}, {19.0, 6.2}}), 1.4));
        return head.united(antennas);
    }
    case KitIcon::unfoldMore:
        return stroked(polyline({{7, 9.5}, {12, 4.5}, {17, 9.5}}), 2.2).united(stroked(polyline({{7, 14.5}, {12, 19.5}, {17, 14.5}}), 2.2));
    case KitIcon::mail: {
        // A frame is an outer rectangle minus one inset by 2 units on each side, which leaves a
        // border 2 units thick.
        QPainterPath frame = roundRect(QRectF(2.5, 4.5, 19, 15), 2).subtracted(roundRect(QRectF(4.5, 6.5, 15, 11), 1));
        return frame.united(stroked(polyline({{4, 7.5}, {12, 13}, {20, 7.5}}), 2));
    }
    case KitIcon::groupAdd: {
        QPainterPath people = person(QPointF(9, 8), 3.4, QRectF(2.5, 13, 13, 8));
        people = people.united(stroked(polyline({{19, 6}, {19, 14}}), 2)).united(stroked(polyline({{15, 10}, {23, 10}}), 2));
        return people;
    }
    case KitIcon::people:
        return person(QPointF(8.5, 8), 3.2, QRectF(2, 13, 13, 8)).united(person(QPointF(16.5, 8.5), 2.8, QRectF(12.5, 13.5, 10, 7.5)));
    case KitIcon::block: {
        // Radii 9.5 and 7.5 leave a ring 2 units thick, the same as the width of the bar across
        // it.
        QPainterPath ring = circle(QPointF(12, 12), 9.5).subtracted(circle(QPointF(12, 12), 7.5));
        return ring.united(stroked(polyline({{6.2, 6.2}, {17.8, 17.8}}), 2));
    }
    case KitIcon::brokenImage: {
        QPainterPath frame = roundRect(QRectF(3, 3, 18, 18), 2).subtracted(roundRect(QRectF(5, 5, 14, 14), 1));
        QPainterPath crack = stroked(polyline({{3, 14}, {8, 10}, {12, 14}, {16, 10}, {21, 14}}), 2.2);
        return frame.united(crack);
    }
    case KitIcon::plusBold:
        return stroked(polyline({{12, 5}, {12, 19}}), 2.4).united(stroked(polyline({{5, 12}, {19, 12}}), 2.4));
    case KitIcon::close:
        return stroked(polyline({{6, 6}, {18, 18}}), 2.2).united(stroked(polyline({{18, 6}, {6, 18}}), 2.2));
    case KitIcon::chevronDown:
        return stroked(polyline({{6.5, 9.5}, {12, 15}, {17.5, 9.5}}), 2.2);
    case KitIcon::chevronUp:
        return stroked(polyline({{6.5, 14.5}, {12, 9}, {17.5, 14.5}}), 2.2);
    case KitIcon::moreHorizontal:
        return circle(QPointF(5.5, 12), 2).united(circle(QPointF(12, 12), 2)).united(circle(QPointF(18.5, 12), 2));
    case KitIcon::stop:
        return roundRect(QRectF(6, 6, 12, 12), 2.5);
    case KitIcon::house:
        return stroked(polyline({{3.5, 11.5}, {12, 4}, {20.5, 11.5}}), 2)
            .united(stroked(polyline({{6, 10}, {6, 20}, {18, 20}, {18, 10}}), 2))
            .united(stroked(polyline({{10.2, 20}, {10.2, 14.5}, {13.8, 14.5}, {13.8, 20}}), 1.8));
    case KitIcon::gear: {
        QPainterPath teeth;
        // Eight teeth stand 45 degrees apart. Each starts at radius 6, inside the disc of radius
        // 7, so no gap can open between them; with its round cap of 1.5 a tooth reaches out to
        // radius 10.7.
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            teeth = teeth.united(stroked(polyline({{12 + 6 * std::cos(a), 12 + 6 * std::sin(a)},
                                                   {12 + 9.2 * std::cos(a), 12 + 9.2 * std::sin(a)}}),
                                         3));
        }
        return circle(QPointF(12, 12), 7).united(teeth).subtracted(circle(QPointF(12, 12), 3));
    }
    case KitIcon::person: {
        QPainterPath head = circle(QPointF(12, 8), 4).subtracted(circle(QPointF(12, 8), 2.1));
        QPainterPath shoulders;
        shoulders.moveTo(4.5, 20.5);
        shoulders.cubicTo(4.5, 13.5, 19.5, 13.5, 19.5, 20.5);
        // The shoulders are an open curve, so only its stroke is used and the bust stays hollow
        // like the head.
        return head.united(stroked(shoulders, 2));
    }
    case KitIcon::chat: {
        const QPainterPath front = roundRect(QRectF(8.5, 9.5, 13, 9), 3);
        QPainterPath tail;
        tail.moveTo(17, 17.5);
        tail.lineTo(20.5, 21.5);
        tail.lineTo(20.5, 16);
        tail.closeSubpath();
        QPainterPath back = roundRect(QRectF(2.5, 3.5, 13.5, 10), 3).subtracted(roundRect(QRectF(4.5, 5.5, 9.5, 6), 1.5));
        // Cuts away the front bubble's rectangle grown by 2 units on each side (8.5 becomes 6.5,
        // width 13 becomes 17). This keeps a clear gap between two bubbles of the same colour, and
        // it must happen before they are united.
        back = back.subtracted(roundRect(QRectF(6.5, 7.5, 17, 13), 4));
        return back.united(front).united(tail);
    }
    case KitIcon::folderClosed: {
        QPainterPath folder = polyline({{3, 18.5}, {3, 5.5}, {9.5, 5.5}, {11.5, 7.5}, {21, 7.5}, {21, 18.5}});
        folder.closeSubpath();
        return stroked(folder, 2);
    }
    case KitIcon::folderOpen: {
        QPainterPath front = polyline({{3, 18.5}, {6.5, 11}, {22, 11}, {18.5, 18.5}});
        front.closeSubpath();
        return stroked(polyline({{3, 18.5}, {3, 5.5}, {9.5, 5.5}, {11.5, 7.5}, {18.5, 7.5}, {18.5, 11}}), 2)
            .united(stroked(front, 2));
    }
    case KitIcon::chevronLeft:
        return stroked(polyline({{14.5, 6.5}, {9, 12}, {14.5, 17.5}}), 2.2);
    case KitIcon::flag: {
        // The banner is closed and used as a solid area, while the pole is a stroked line.
        QPainterPath banner = polyline({{6, 4}, {19.5, 8.5}, {6, 13}});
        banner.closeSubpath();
        return stroked(polyline({{6, 3}, {6, 21}}), 2).united(banner);
    }
    case KitIcon::warning: {
        QPainterPath triangle = polyline({{12, 3.5}, {21.5, 20}, {2.5, 20}});
        triangle.closeSubpath();
        return stroked(triangle, 2)
            .united(stroked(polyline({{12, 9.5}, {12, 14}}), 2.2))
            .united(circle(QPointF(12, 17.1), 1.3));
    }
    case KitIcon::pencil: {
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
    case KitIcon::play: {
        QPainterPath path;
        path.moveTo(7.5, 4.8);
        path.lineTo(19, 12);
        path.lineTo(7.5, 19.2);
        path.closeSubpath();
        // The stroke adds 0.8 units around the triangle and rounds its corners; the union fills
        // the middle.
        return stroked(path, 1.6).united(path);
    }
    case KitIcon::send: {
        QPainterPath plane;
        plane.moveTo(3, 4);
        plane.lineTo(21.5, 12);
        plane.lineTo(3, 20);
        plane.lineTo(5.2, 13);
        // The point at (13, 12) cuts a narrow notch from the tail into the plane, which reads as
        // its fold.
        plane.lineTo(13, 12);
        plane.lineTo(5.2, 11);
        plane.closeSubpath();
        return plane;
    }
    case KitIcon::openInNew: {
        // The short diagonals such as (5.5, 4.5) to (4.5, 5.5) bevel the corners of the open box.
        // Its top right is left out for the arrow.
        QPainterPath box = stroked(polyline({{11, 4.5}, {5.5, 4.5}, {4.5, 5.5}, {4.5, 18.5}, {5.5, 19.5}, {18.5, 19.5}, {19.5, 18.5}, {19.5, 13}}), 2);
        return box.united(stroked(polyline({{11, 13}, {19.5, 4.5}}), 2)).united(stroked(polyline({{14, 4.5}, {19.5, 4.5}, {19.5, 10}}), 2));
    }
    case KitIcon::logout: {
        QPainterPath door = stroked(polyline({{11, 4.5}, {5.5, 4.5}, {4.5, 5.5}, {4.5, 18.5}, {5.5, 19.5}, {11, 19.5}}), 2);
        return door.united(stroked(polyline({{10, 12}, {20, 12}}), 2)).united(stroked(polyline({{16, 8}, {20, 12}, {16, 16}}), 2));
    }
    case KitIcon::dragIndicator: {
        QPainterPath dots;
        // Three rows of two dots. A radius of 1.9 at a spacing of 6 leaves 2.2 units between
        // neighbours.
        for (double y : {6.0, 12.0, 18.0})
            for (double x : {9.0, 15.0})
                dots.addEllipse(QPointF(x, y), 1.9, 1.9);
        return dots;
    }
    case KitIcon::hourglass: {
        QPainterPath glass = stroked(polyline({{6, 3.5}, {18, 3.5}}), 2).united(stroked(polyline({{6, 20.5}, {18, 20.5}}), 2));
        // The two sides of the glass meet at (12, 12), which forms the narrow neck.
        glass = glass.united(stroked(polyline({{7.5, 3.5}, {7.5, 7}, {12, 12}, {7.5, 17}, {7.5, 20.5}}), 1.8));
        glass = glass.united(stroked(polyline({{16.5, 3.5}, {16.5, 7}, {12, 12}, {16.5, 17}, {16.5, 20.5}}), 1.8));
        QPainterPath sand;
        sand.moveTo(9, 19.5);
        sand.lineTo(12, 15.5);
        sand.lineTo(15, 19.5);
        sand.closeSubpath();
        return glass.united(sand);
    }
    case KitIcon::copy: {
        QPainterPath back = stroked(polyline({{15.5, 4.5}, {5.5, 4.5}, {4.5, 5.5}, {4.5, 16}}), 2);
        QPainterPath front = roundRect(QRectF(8, 8, 12, 13), 1.8).subtracted(roundRect(QRectF(10, 10, 8, 9), 0.8));
        return back.united(front);
    }
    case KitIcon::errorCircle: {
        QPainterPath ring = circle(QPointF(12, 12), 9.5);
        // The mark is cut out of a solid disc, so it takes the colour of the background and the
        // icon needs only one colour.
        ring = ring.subtracted(stroked(polyline({{12, 7}, {12, 13}}), 2.2)).subtracted(circle(QPointF(12, 16.6), 1.3));
        return ring;
    }
    case KitIcon::eye: {
        // The lid peaks at y = 6.75 and the inner opening at 8.3, because a quadratic curve rises
        // only halfway to its control point. The pupil starts at 8.7, which leaves a thin gap
        // below the lid.
        QPainterPath lid;
        lid.moveTo(2, 12);
        lid.quadTo(12, 1.5, 22, 12);
        lid.quadTo(12, 22.5, 2, 12);
        lid.closeSubpath();
        QPainterPath inner;
        inner.moveTo(4.6, 12);
        inner.quadTo(12, 4.6, 19.4, 12);
        inner.quadTo(12, 19.4, 4.6, 12);
        inner.closeSubpath();
        return lid.subtracted(inner).united(circle(QPointF(12, 12), 3.3));
    }
    case KitIcon::hashTag:
        return stroked(polyline({{10, 3.5}, {8, 20.5}}), 2)
            .united(stroked(polyline({{16, 3.5}, {14, 20.5}}), 2))
            .united(stroked(polyline({{4.5, 9}, {20, 9}}), 2))
            .united(stroked(polyline({{4, 15}, {19.5, 15}}), 2));
    case KitIcon::checkCircle:
        // The tick is an opening in the disc, not a second colour.
        return circle(QPointF(12, 12), 10).subtracted(stroked(polyline({{7.2, 12.3}, {10.5, 15.6}, {16.8, 8.8}}), 2.3));
    case KitIcon::arrowUpRight:
        return stroked(polyline({{6.5, 17.5}, {17, 7}}), 2).united(stroked(polyline({{8.5, 6.5}, {17.5, 6.5}, {17.5, 15.5}}), 2));
    case KitIcon::bolt: {
        QPainterPath flash;
        flash.moveTo(13.5, 2.5);
        flash.lineTo(5, 13.5);
        flash.lineTo(11, 13.5);
        flash.lineTo(10, 21.5);
        flash.lineTo(19, 10.5);
        flash.lineTo(13, 10.5);
        flash.closeSubpath();
        return flash;
    }
    // Line icons end here and get an empty path, because filledPath() asks for each value in its
    // range.
    default:
        break;
    }
    return {};
}


// The order of the enum decides the route: values from pencil onward are painted from a filled
// path, earlier ones with the pen. A line icon placed after pencil would come out blank.
bool isFilled(KitIcon icon) { return icon >= KitIcon::pencil; }

// bolt must stay the highest value. A value added behind it would index past the end of the path
// table.
constexpr int kIconCount = int(KitIcon::bolt) + 1;

// Builds the whole table on the first call, since uniting outlines is far costlier than drawing
// them. The language guarantees a single initialisation, and the returned reference stays valid
// for later paints.
const QPainterPath &filledPath(KitIcon icon)
{
    static const std::array<QPainterPath, kIconCount> paths = [] {
        std::array<QPainterPath, kIconCount> all;
        for (int i = 0; i < kIconCount; ++i)
            all[std::size_t(i)] = buildFilled(KitIcon(i));
        return all;
    }();
    return paths[std::size_t(icon)];
}

void paintFilledPath(QPainter &p, KitIcon icon, const QRectF &square, const QColor &color)
{
    const double side = std::min(square.width(), square.height());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Moves to the corner of the centred square first and scales second, so the offset stays in
    // the caller's units. With a side of 16 the scale is 2/3 and grid point 12 lands at 8.
    p.translate(square.center().x() - side / 2, square.center().y() - side / 2);
    p.scale(side / kGrid, side / kGrid);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPath(filledPath(icon));
    p.restore();
}

void paintFilled(QPainter &p, KitIcon icon, const QRectF &square, const QColor &color)
{
    // In a box of 20 x 16 the side is 16, and the icon sits 2 units in from the left.
    const double side = std::min(square.width(), square.height());
    if (side <= 0)
        return;
    // A scaled, mirrored or rotated painter would resample the pixmap, so the path is drawn
    // directly. An icon view mirrored for a right-to-left layout takes this way.
    if (p.transform().type() > QTransform::TxTranslate) {
        paintFilledPath(p, icon, square, color);
        return;
    }
    // Rows repeat the same few shapes: rasterise each size and colour once.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The key holds what the pixels depend on: shape, side, colour with its alpha, and pixel
    // ratio. Leaving one out would hand back a wrong picture. Sides are compared to two decimals,
    // so 16.001 and 16 share an entry.
    const QString key = QStringLiteral("tf-glyph/%1/%2/%3/%4").arg(int(icon)).arg(side, 0, 'f', 2).arg(color.rgba(), 0, 16).arg(dpr, 0, 'f', 2);
    QPixmap pixmap;
    if (!QPixmapCache::find(key, &pixmap)) {
        // Rounds up so that the last partial pixel is kept: 14 at a ratio of 1.25 is 17.5, which
        // gives 18.
        const int px = int(std::ceil(side * dpr));
        pixmap = QPixmap(px, px);
        // With the ratio set before painting starts, the painter below works in logical units, and
        // the square can be given as side x side.
        pixmap.setDevicePixelRatio(dpr);
        // A new pixmap has undefined content, so it is cleared before an antialiased shape is
        // blended onto it.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paintFilledPath(painter, icon, QRectF(0, 0, side, side), color);
        // Painting must be over before the pixmap is shared with the cache.
        painter.end();
        QPixmapCache::insert(key, pixmap);
    }
    const double x = square.center().x() - side / 2;
    const double y = square.center().y() - side / 2;
    // Snaps the corner to whole device pixels, counted in the painter's own coordinates, to keep
    // edges sharp. At a ratio of 1.25, x = 3.3 becomes 4.125, then 4, and is drawn at 3.2.
    p.drawPixmap(QPointF(std::round(x * dpr) / dpr, std::round(y * dpr) / dpr), pixmap);
}

} // namespace

// Filled shapes leave at once through the cached route; the rest is for line icons. The box may
// have any proportions, as the icon is fitted into it and centred.
void paintKitIcon(QPainter &painter, KitIcon icon, const QRectF &box, const QColor &color)
{
    if (isFilled(icon)) {
        paintFilled(painter, icon, box, color);
        return;
    }
    // An empty box must stop here, because a side of 0 would make the scale 0 and the stroke below
    // divides by it.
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
    // The width is in grid units and is scaled with the painter. At 16 pixels, 1.3 / 0.667 gives
    // 1.95 units, or 1.3 pixels on screen. From about 19.5 pixels the minimum of 1.6 units takes
    // over, so at 48 pixels the line is 3.2 pixels thick.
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
        // The pen stays on in both variants, so the filled pin has the same outer size as the
        // outline.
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
        // This rectangle hides the helper function circle() inside the block. Both icons use it as
        // the bounds of their arc.
        const QRectF circle(4.5, 4.5, 15, 15);
        if (icon == KitIcon::refresh) {
            // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three
            // o'clock. Starting at 60 and running 300 degrees leaves the gap between 0 and 60, at
            // the upper right.
            painter.drawArc(circle, 60 * 16, 300 * 16);
            // Arrow head at the arc's open end (top right).
            painter.drawPolyline(QPolygonF({QPointF(15.2, 3.2), QPointF(16.3, 6.2), QPointF(13.2, 7.2)}));
        } else {
            // -200 degrees is the same direction as 160, and 320 degrees further ends at 120. The
            // gap therefore lies at the upper left, with the arrow head near its lower end.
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
        // The control points lie close to the centre (11, 11), which pulls the sides inward and
        // leaves four sharp points.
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
        // Both icons share the tray and the shaft. Only the head differs: it sits at the top end
        // (12, 4) or at the bottom end (12, 15.5).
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
        // The pen is switched off because its stroke would enlarge the dots, more so at small
        // sizes.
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
    case KitIcon::globe:
        painter.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        painter.drawEllipse(QPointF(12, 12), 3.8, 8.5);
        painter.drawLine(QPointF(3.5, 12), QPointF(20.5, 12));
        break;
    case KitIcon::searchList:
        // A list with a magnifier over its last lines.
        painter.drawLine(QPointF(3.5, 6), QPointF(19, 6));
        // The lower lines stop at 9 and 8, short of the lens, whose left edge is at 10.7.
        painter.drawLine(QPointF(3.5, 11), QPointF(9, 11));
        painter.drawLine(QPointF(3.5, 16), QPointF(8, 16));
        painter.drawEllipse(QPointF(14.5, 14.5), 3.8, 3.8);
        painter.drawLine(QPointF(17.3, 17.3), QPointF(20.5, 20.5));
        break;
    case KitIcon::helpCircle: {
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        QPainterPath q;
        q.moveTo(9.3, 9.6);
        q.cubicTo(9.3, 6.4, 14.8, 6.4, 14.8, 9.6);
        q.cubicTo(14.8, 11.8, 12, 11.6, 12, 14);
        painter.drawPath(q);
        // The dot is filled without a pen to keep its radius at 1.2. This has to come after the
        // curve, which needs the pen.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(12, 17.3), 1.2, 1.2);
        break;
    }
    default: // the filled shapes, drawn above
        break;
    }
    // Undoes the scale, pen and brush, including changes made inside a case. A case must therefore
    // leave by break, not by return.
    painter.restore();
}

// Renders at two pixels per logical unit, so a size of 16 gives a 32 x 32 pixmap that still counts
// as 16 wide. The colour is fixed in the image, so after a theme change the caller has to ask for
// a new one.
QIcon kitIconImage(KitIcon icon, const QColor &color, int size)
{
    if (icon == KitIcon::none)
        return {};
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paintKitIcon(p, icon, QRectF(0, 0, size, size), color);
    // The painter is closed before the icon takes its copy of the pixmap.
    p.end();
    return QIcon(pixmap);
}
