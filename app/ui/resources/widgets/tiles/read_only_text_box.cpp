/*
 * Draws a fixed-height text box that cannot be edited. The constructor reserves room for the full
 * line count, whatever the text length, and paintEvent wraps the text anew at each repaint, so a
 * change of width needs no stored layout.
 */
#include "resources/widgets/tiles/read_only_text_box.h"

#include "resources/widgets/pieces/row_pieces.h"
#include "system/theme/current_theme.h"

#include <QPainter>
#include <QTextLayout>

#include <cmath>

ReadOnlyTextBox::ReadOnlyTextBox(const QString &value, const QString &hint, int lines, QWidget *parent)
    : QWidget(parent), m_value(value), m_hint(hint), m_lines(std::max(1, lines))
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const double lineH = QFontMetricsF(pieces::font(12)).lineSpacing();
    // The 16 is the 8 px inset above and below the text in paintEvent; change both together. With
    // a line spacing of 14.5 and 3 lines, 43.5 + 16 = 59.5 becomes 60.
    setFixedHeight(int(std::ceil(lineH * m_lines + 16)));
    setAccessibleName(value.isEmpty() ? hint : value);
}

void ReadOnlyTextBox::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(c.border, 0.5));
    p.setBrush(c.fieldBackground);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25), 8, 8);
    const QFont f = pieces::font(12);
    const QFontMetricsF fm(f);
    p.setFont(f);
    p.setPen(m_value.isEmpty() ? c.textMuted : c.textPrimary);
    // Wrap into at most m_lines lines, the last cut with an ellipsis.
    const QRectF box = QRectF(rect()).adjusted(12, 8, -12, -8);
    QTextLayout layout(shownText(), f);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    double y = box.top();
    const QString text = shownText();
    for (int i = 0; i < m_lines; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        QString part = text.mid(line.textStart(), line.textLength());
        if (i == m_lines - 1 && line.textStart() + line.textLength() < text.size())
            part = fm.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, box.width());
        // AlignAbsolute stops Qt from mirroring left and right a second time in a right-to-left
        // layout.
        p.drawText(QRectF(box.left(), y, box.width(), fm.lineSpacing()),
                   int((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter),
                   part.trimmed());
        y += fm.lineSpacing();
    }
    layout.endLayout();
}
