/*
 * Finds a direction from the characters of a text and draws the text with it, switching the
 * painter's layout direction for that one call.
 */
#include "resources/widgets/shared/text_direction.h"

#include "utils/outside_text.h"

#include <QPainter>

Qt::LayoutDirection textDirectionOf(const QString &text)
{
    // The first right-to-left character decides, even after Latin letters; digits, punctuation and
    // an empty text leave the result left to right.
    for (const QChar ch : text) {
        switch (ch.direction()) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirRLI:
            return Qt::RightToLeft;
        default:
            break;
        }
    }
    return Qt::LeftToRight;
}

void drawDirectedText(QPainter *p, const QRectF &box, int flags, const QString &text)
{
    const Qt::LayoutDirection before = p->layoutDirection();
    const QString shown = outside_text::forDisplay(text);
    // Taken from the display form, as that is the string drawn.
    p->setLayoutDirection(textDirectionOf(shown));
    p->drawText(box, flags, shown);
    p->setLayoutDirection(before);
}
