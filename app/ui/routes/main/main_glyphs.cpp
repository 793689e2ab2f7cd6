/*
 * Draws the main window's icons with the painter, so they scale with their box. Glyphs and
 * platform marks fit a centred square as wide as the box's shorter edge. An application's icon is
 * the store's picture if there is an address for it, else a tile with its gradient, else a tile in
 * a colour derived from the name. The functions here that set pens, brushes or fonts save the
 * painter before and restore it after, so several can draw on the same painter in a row.
 */
#include "routes/main/main_glyphs.h"

#include "resources/widgets/pieces/row_pieces.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

void drawMainGlyph(QPainter &p, const QRectF &box, MainGlyph glyph, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    // The stroke grows with the square but does not fall below 1.2: a side of 22 gives 2, a side
    // of 11 would give 1 and is raised.
    QPen pen(color, std::max(1.2, s / 11.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Maps fractions of the square to painter coordinates, with y growing downwards. In a square
    // of 20 whose corner is at (10, 10), at(0.5, 0.14) is (20, 12.8).
    auto at = [&r](qreal x, qreal y) { return QPointF(r.left() + x * r.width(), r.top() + y * r.height()); };
    switch (glyph) {
    case MainGlyph::house: {
        QPainterPath path;
        path.moveTo(at(0.12, 0.5));
        path.lineTo(at(0.5, 0.14));
        path.lineTo(at(0.88, 0.5));
        p.drawPath(path);
        p.drawRect(QRectF(at(0.24, 0.44), at(0.76, 0.88)));
        break;
    }
    case MainGlyph::gear: {
        p.drawEllipse(QRectF(at(0.36, 0.36), at(0.64, 0.64)));
        // Eight teeth, one each 45 degrees. They run from 0.26 to 0.42 of the side, clear of the
        // hub, whose radius is 0.14.
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * M_PI / 4;
            p.drawLine(QPointF(r.center().x() + std::cos(a) * s * 0.26, r.center().y() + std::sin(a) * s * 0.26),
                       QPointF(r.center().x() + std::cos(a) * s * 0.42, r.center().y() + std::sin(a) * s * 0.42));
        }
        break;
    }
    case MainGlyph::person:
        p.drawEllipse(QRectF(at(0.34, 0.1), at(0.66, 0.42)));
        // Qt counts arc angles in sixteenths of a degree, so this is the upper half of the
        // ellipse. Its rectangle reaches below the square, but the drawn half ends at its middle,
        // 0.85 of the height.
        p.drawArc(QRectF(at(0.16, 0.52), at(0.84, 1.18)), 0, 180 * 16);
        break;
    case MainGlyph::chat:
        p.drawRoundedRect(QRectF(at(0.08, 0.14), at(0.7, 0.58)), s * 0.1, s * 0.1);
        p.drawRoundedRect(QRectF(at(0.34, 0.44), at(0.92, 0.84)), s * 0.1, s * 0.1);
        break;
    case MainGlyph::folderClosed:
    case MainGlyph::folderOpen: {
        QPainterPath path;
        path.moveTo(at(0.08, 0.82));
        path.lineTo(at(0.08, 0.2));
        path.lineTo(at(0.38, 0.2));
        path.lineTo(at(0.48, 0.32));
        path.lineTo(at(0.92, 0.32));
        path.lineTo(at(0.92, 0.82));
        path.closeSubpath();
        p.drawPath(path);
        if (glyph == MainGlyph::folderOpen) {
            p.drawLine(at(0.08, 0.48), at(0.92, 0.48));
        }
        break;
    }
    case MainGlyph::chevronRight: {
        QPainterPath path;
        path.moveTo(at(0.38, 0.22));
        path.lineTo(at(0.66, 0.5));
        path.lineTo(at(0.38, 0.78));
        p.drawPath(path);
        break;
    }
    case MainGlyph::chevronLeft: {
        QPainterPath path;
        path.moveTo(at(0.62, 0.22));
        path.lineTo(at(0.34, 0.5));
        path.lineTo(at(0.62, 0.78));
        p.drawPath(path);
        break;
    }
    case MainGlyph::chevronDown: {
        QPainterPath path;
        path.moveTo(at(0.22, 0.38));
        path.lineTo(at(0.5, 0.66));
        path.lineTo(at(0.78, 0.38));
        p.drawPath(path);
        break;
    }
    case MainGlyph::ellipsis:
        // The dots are filled without a pen, as a stroke around them would enlarge them.
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (qreal x : {0.2, 0.5, 0.8}) {
            p.drawEllipse(at(x, 0.5), s * 0.08, s * 0.08);
        }
        break;
    case MainGlyph::plus:
        p.drawLine(at(0.5, 0.16), at(0.5, 0.84));
        p.drawLine(at(0.16, 0.5), at(0.84, 0.5));
        break;
    case MainGlyph::flag:
        p.drawLine(at(0.22, 0.1), at(0.22, 0.92));
        // Set after the pole, for the cloth alone; restore() below takes the brush back.
        p.setBrush(color);
        p.drawPolygon(QPolygonF({at(0.22, 0.12), at(0.84, 0.3), at(0.22, 0.5)}));
        break;
    case MainGlyph::cross:
        p.drawLine(at(0.25, 0.25), at(0.75, 0.75));
        p.drawLine(at(0.75, 0.25), at(0.25, 0.75));
        break;
    case MainGlyph::check: {
        QPainterPath path;
        path.moveTo(at(0.2, 0.52));
        path.lineTo(at(0.42, 0.74));
        path.lineTo(at(0.82, 0.28));
        p.drawPath(path);
        break;
    }
    case MainGlyph::warning: {
        QPainterPath path;
        path.moveTo(at(0.5, 0.1));
        path.lineTo(at(0.93, 0.86));
        path.lineTo(at(0.07, 0.86));
        path.closeSubpath();
        p.drawPath(path);
        p.drawLine(at(0.5, 0.38), at(0.5, 0.6));
        // With the round cap a single point comes out as a dot as wide as the stroke.
        p.drawPoint(at(0.5, 0.73));
        break;
    }
    case MainGlyph::refresh:
        // Starts at 40 degrees and runs 280 degrees counterclockwise to 320, which leaves a gap of
        // 80 degrees on the right. The two lines below form the arrowhead at the starting end.
        p.drawArc(QRectF(at(0.16, 0.16), at(0.84, 0.84)), 40 * 16, 280 * 16);
        p.drawLine(at(0.78, 0.12), at(0.8, 0.34));
        p.drawLine(at(0.8, 0.34), at(0.58, 0.32));
        break;
    }
    p.restore();
}

namespace {

// The same name gives the same colour wherever it is drawn. The remainder picks the entry: with
// eight colours a hash of 10 takes index 2, the third. The count comes from the array itself, so
// the palette can grow without a change here, though existing names then change colour.
QColor tileColorOf(const QString &name)
{
    static const QRgb palette[] = {0xFF7B6FEE, 0xFF0A84FF, 0xFF32D74B, 0xFFFF9F0A, 0xFFFF453A, 0xFF00BFA5, 0xFFBF5AF2,
                                   0xFFFF375F};
    const uint hash = qHash(name);
    return QColor::fromRgba(palette[hash % (sizeof(palette) / sizeof(palette[0]))]);
}

void drawTile(QPainter &p, const QRectF &box, const QBrush &fill, const QString &name)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(box, box.width() / 4.0, box.height() / 4.0);
    // Blanks around the name are skipped. An empty name leaves the tile without a letter.
    const QString letter = name.trimmed().left(1).toUpper();
    if (!letter.isEmpty()) {
        QFont font = p.font();
        // The letter takes 58 percent of the height and at least 6 pixels: a tile of 32 gives 18.
        font.setPixelSize(std::max(6, int(box.height() * 0.58)));
        font.setBold(true);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(box, Qt::AlignCenter, letter);
    }
    p.restore();
}

} // namespace

void drawLetterIcon(QPainter &p, const QRectF &box, const QString &name)
{
    drawTile(p, box, tileColorOf(name), name);
}

void drawApplicationIcon(QPainter &p, const QRectF &box, const Application &application)
{
    if (!application.iconUrl().isEmpty()) {
        // The store's picture (through the shared picture cache; its placeholder while it loads).
        pieces::AppIconLook look;
        look.iconUrl = application.iconUrl();
        pieces::paintAppIcon(p, box, look);
        return;
    }
    // Both ends of the gradient are needed; with one alone the icon falls back to the letter tile.
    if (application.gradientStart() && application.gradientEnd()) {
        QLinearGradient gradient(box.topLeft(), box.bottomRight());
        // fromRgba reads the top byte as opacity, so a stored colour has to carry it: 0x007B6FEE
        // would be fully transparent.
        gradient.setColorAt(0, QColor::fromRgba(QRgb(*application.gradientStart())));
        gradient.setColorAt(1, QColor::fromRgba(QRgb(*application.gradientEnd())));
        drawTile(p, box, gradient, application.appName());
        return;
    }
    drawLetterIcon(p, box, application.appName());
}

void drawPlatformMark(QPainter &p, const QRectF &box, StorePlatform platform, const QColor &color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    if (platform == StorePlatform::android) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPolygon(QPolygonF({QPointF(r.left() + s * 0.18, r.top() + s * 0.1), QPointF(r.right() - s * 0.08, r.center().y()),
                                 QPointF(r.left() + s * 0.18, r.bottom() - s * 0.1)}));
    } else {
        p.setPen(QPen(color, std::max(1.0, s / 9.0)));
        p.setBrush(Qt::NoBrush);
        // Half the stroke lies outside its path, so for a pen one pixel wide the inset of half a
        // pixel keeps the frame within the square.
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), s * 0.25, s * 0.25);
        QFont font = p.font();
        font.setPixelSize(std::max(6, int(s * 0.72)));
        font.setBold(true);
        p.setFont(font);
        p.setPen(color);
        p.drawText(r, Qt::AlignCenter, QStringLiteral("A"));
    }
    p.restore();
}
