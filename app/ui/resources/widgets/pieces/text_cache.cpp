/*
 * Draws single lines of text by rendering each distinct mix of text, font, colour, pixel ratio and
 * direction into a pixmap once and copying it on later paints. paintLine converts the text for
 * display, picks its direction and fetches a picture through rendered, then a second, elided one
 * if the first is too wide, and finally aligns and copies it. advance answers width questions from
 * a separate table of numbers. Both stores are static and have no lock, and pixmaps belong to the
 * GUI thread, so calls must come from there.
 */
#include "resources/widgets/pieces/text_cache.h"

#include "utils/outside_text.h"

#include <QCache>
#include <QFontMetricsF>
#include <QHash>
#include <QPaintDevice>
#include <QPixmap>

#include <cmath>

namespace text_cache {
namespace {

// The measures are in logical pixels; the pixmap is two logical pixels wider than the advance.
struct Rendered {
    QPixmap pixmap;
    double advance = 0;
    double height = 0;
};

// Two calls share a picture only when these keys agree, so colour (with alpha), pixel ratio and
// direction count as much as the text. Letter spacing and ratio are compared to two decimals.
QString keyOf(const QString &text, const QFont &f, const QColor &color, qreal dpr, Qt::LayoutDirection dir)
{
    return text + QChar(0x1F) + f.family() + QChar(0x1F) + QString::number(f.pixelSize()) + QLatin1Char('/')
           + QString::number(int(f.weight())) + QLatin1Char('/') + QString::number(f.letterSpacing(), 'f', 2) + QLatin1Char('/')
           + QString::number(color.rgba(), 16) + QLatin1Char('/') + QString::number(dpr, 'f', 2) + (dir == Qt::RightToLeft ? u'r' : u'l');
}

QCache<QString, Rendered> &cache()
{
    // About 8 MB of small pictures.
    static QCache<QString, Rendered> pictures(8 * 1024);
    return pictures;
}

// The cache owns the result, and a later insert may evict it, so a caller must be done with one
// picture before asking for the next.
const Rendered *rendered(const QString &text, const QFont &f, const QColor &color, qreal dpr, Qt::LayoutDirection dir)
{
    const QString key = keyOf(text, f, color, dpr, dir);
    if (const Rendered *hit = cache().object(key))
        return hit;
    const QFontMetricsF fm(f);
    auto *r = new Rendered;
    r->advance = fm.horizontalAdvance(text);
    r->height = std::ceil(fm.height());
    // A pixel of room on either side for glyphs that reach past their advance.
    const QSize pixels(int(std::ceil((r->advance + 2) * dpr)), int(std::ceil(r->height * dpr)));
    r->pixmap = QPixmap(pixels.expandedTo(QSize(1, 1)));
    r->pixmap.setDevicePixelRatio(dpr);
    // A new pixmap's contents are undefined until filled.
    r->pixmap.fill(Qt::transparent);
    {
        QPainter painter(&r->pixmap);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setLayoutDirection(dir);
        painter.setFont(f);
        painter.setPen(color);
        // Text starts at 1, past the spare left pixel; paintLine sets the picture one pixel
        // further left to make up for it.
        painter.drawText(QRectF(1, 0, r->advance, r->height), int(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter),
                         text);
    }
    // Four bytes a pixel in whole KB: 100 x 20 device pixels cost 7. The minimum of 1 makes tiny
    // pictures count too.
    const int costKb = std::max(1, int(pixels.width() * pixels.height() * 4 / 1024));
    cache().insert(key, r, costKb);
    // Looked up again because insert deletes a picture that costs more than the whole cache; the
    // result is then null and paintLine draws nothing.
    return cache().object(key);
}

// The direction a line is laid out in: its first strong character's, else the page's. A Latin
// name cut short on a right-to-left page then keeps its ellipsis at its end.
Qt::LayoutDirection lineDirection(const QString &text, Qt::LayoutDirection page)
{
    for (const QChar ch : text) {
        switch (ch.direction()) {
        case QChar::DirL:
            return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL:
            return Qt::RightToLeft;
        default:
            break;
        }
    }
    return page;
}

} // namespace

double advance(const QString &given, const QFont &font)
{
    const QString text = outside_text::forDisplay(given);
    static QHash<QString, double> widths;
    // Colour and pixel ratio are left out, since the width is measured without them.
    const QString key = text + QChar(0x1F) + font.family() + QChar(0x1F) + QString::number(font.pixelSize()) + QLatin1Char('/')
                        + QString::number(int(font.weight())) + QLatin1Char('/') + QString::number(font.letterSpacing(), 'f', 2);
    const auto it = widths.constFind(key);
    if (it != widths.constEnd())
        return *it;
    const double w = QFontMetricsF(font).horizontalAdvance(text);
    if (widths.size() > 20000)
        widths.clear();
    widths.insert(key, w);
    return w;
}

void paintLine(QPainter &p, const QRectF &rect, const QString &given, const QFont &font, const QColor &color,
               Qt::Alignment alignment)
{
    const QString text = outside_text::forDisplay(given);
    if (text.isEmpty() || rect.width() <= 0)
        return;
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const Qt::LayoutDirection dir = p.layoutDirection();
    const Qt::LayoutDirection textDir = lineDirection(text, dir);
    const Rendered *r = rendered(text, font, color, dpr, textDir);
    // The small slack keeps a rect sized from the text's own advance from eliding it through
    // rounding.
    if (r && r->advance > rect.width() + 0.01) {
        const QString shown = QFontMetricsF(font).elidedText(text, Qt::ElideRight, rect.width());
        if (shown.isEmpty())
            return;
        r = rendered(shown, font, color, dpr, textDir);
    }
    if (!r)
        return;
    Qt::Alignment h = alignment & Qt::AlignHorizontal_Mask;
    // Left and right mean leading and trailing here, so they swap on a right-to-left page unless
    // the caller asked for absolute sides.
    if (!(alignment & Qt::AlignAbsolute) && dir == Qt::RightToLeft) {
        if (h & Qt::AlignLeft)
            h = Qt::AlignRight;
        else if (h & Qt::AlignRight)
            h = Qt::AlignLeft;
    }
    double x = rect.left();
    if (h & Qt::AlignRight)
        x = rect.right() - r->advance;
    else if (h & Qt::AlignHCenter)
        x = rect.center().x() - r->advance / 2;
    double y = rect.top();
    if (alignment & Qt::AlignVCenter)
        y = rect.center().y() - r->height / 2;
    else if (alignment & Qt::AlignBottom)
        y = rect.bottom() - r->height;
    // Whole device pixels keep the copied text as sharp as text drawn in place.
    const double px = std::round((x - 1) * dpr) / dpr;
    const double py = std::round(y * dpr) / dpr;
    p.drawPixmap(QPointF(px, py), r->pixmap);
}

} // namespace text_cache
