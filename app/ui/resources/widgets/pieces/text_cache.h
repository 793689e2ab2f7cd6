#pragma once

#include <QColor>
#include <QFont>
#include <QPainter>
#include <QRectF>
#include <QString>

// Short texts drawn over and over in table rows (ranks, numbers, country labels with flags) are
// rendered once into a picture and then only copied: a painted row costs a few blits instead of
// a text layout per cell.
namespace text_cache {

// The text in one line in the rect (in outside_text::forDisplay's form), elided at the end when
// it does not fit. A horizontal
// alignment without Qt::AlignAbsolute follows the painter's layout direction.
void paintLine(QPainter &p, const QRectF &rect, const QString &text, const QFont &font, const QColor &color,
               Qt::Alignment alignment);

// The width the text takes in one line.
double advance(const QString &text, const QFont &font);

} // namespace text_cache
