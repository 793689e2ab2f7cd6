#pragma once

#include <QRectF>
#include <QString>
#include <Qt>

class QPainter;

// The direction to lay one text out in: right to left when it holds a right-to-left character,
// else left to right. A Latin name or a "4+" in a right-to-left layout so keeps its trailing "."
// or "+" at its end.
Qt::LayoutDirection textDirectionOf(const QString &text);

// QPainter::drawText(box, flags, text) in the text's own direction (textDirectionOf), the text in
// outside_text::forDisplay's form. `flags`
// should place the text absolutely (Qt::AlignAbsolute or a centred alignment), since the
// direction no longer follows the layout.
void drawDirectedText(QPainter *p, const QRectF &box, int flags, const QString &text);
