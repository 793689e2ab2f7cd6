/*
 * Lays out and paints plain text in a limited number of lines. The setters store a value and ask
 * for a new layout or repaint; no lines are cached. Both the height calculation and the painting
 * go through linesForWidth and lineStep, so the room a layout reserves matches what is drawn. The
 * colour is either fixed or a theme role that is read again on each theme change.
 */
#include "resources/widgets/shared/elided_text_label.h"

#include "system/theme/current_theme.h"
#include "utils/outside_text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

ElidedTextLabel::ElidedTextLabel(QWidget *parent) : QWidget(parent)
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedTextLabel::setText(const QString &given)
{
    // Converted before the comparison, so two inputs with the same displayed form cause no new
    // layout.
    const QString text = outside_text::forDisplay(given);
    if (m_text == text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateGeometry();
    update();
}

void ElidedTextLabel::setMaxLines(int lines)
{
    // At least 1: linesForWidth compares its line count with this value minus one, and with 0 that
    // test would never match and the text would run on without a limit.
    m_maxLines = std::max(1, lines);
    updateGeometry();
    update();
}

void ElidedTextLabel::setLineHeight(double factor)
{
    m_lineHeight = factor;
    updateGeometry();
    update();
}

void ElidedTextLabel::setLetterSpacing(double pixels)
{
    m_letterSpacing = pixels;
    updateGeometry();
    update();
}

void ElidedTextLabel::setTextColor(const QColor &color)
{
    // Without a role, applyRole returns early, so a later theme change leaves this fixed colour
    // alone.
    m_role = nullptr;
    m_color = color;
    update();
}

void ElidedTextLabel::setTextRole(QColor CustomThemes::*role)
{
    m_role = role;
    // Connected once for the label's lifetime; applyRole reads the role current at that time, so
    // changing roles needs no new connection.
    if (!m_followsTheme) {
        m_followsTheme = true;
        connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, &ElidedTextLabel::applyRole);
    }
    applyRole();
}

void ElidedTextLabel::applyRole()
{
    if (!m_role)
        return;
    m_color = CurrentTheme::instance().colors().*m_role;
    QPalette palette = this->palette();
    palette.setColor(QPalette::WindowText, m_color);
    setPalette(palette);
    update();
}

QFont ElidedTextLabel::effectiveFont() const
{
    QFont f = font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, m_letterSpacing);
    return f;
}

// The distance between line tops, never less than the font's own height. A 14 px font with factor
// 1.2 gives 16.8, so at least 17. A font set in points has no pixel size; its height divided by
// 1.2 stands in, which gives the font height back at the default factor.
int ElidedTextLabel::lineStep() const
{
    const QFont f = effectiveFont();
    const double size = f.pixelSize() > 0 ? f.pixelSize() : QFontMetricsF(f).height() / 1.2;
    return int(std::ceil(std::max(size * m_lineHeight, QFontMetricsF(f).height())));
}

QStringList ElidedTextLabel::linesForWidth(int width) const
{
    QStringList lines;
    if (m_text.isEmpty() || width <= 0)
        return lines;
    const QFont f = effectiveFont();
    QString text = m_text;
    // One character replaces one, so the layout's text positions remain valid indexes into this
    // string.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(text, f);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTextDirection(layoutDirection());
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With a maximum of 3, two wrapped lines are already stored here and this one is the last.
        if (lines.size() == m_maxLines - 1) {
            // The last line we show takes the rest of its paragraph, cut with an ellipsis;
            // an ellipsis also marks paragraphs that follow it.
            const QFontMetrics fm(f);
            const QString ellipsis(QChar(0x2026));
            const QString rest = text.mid(line.textStart());
            const QString paragraph = rest.section(QChar::LineSeparator, 0, 0);
            const bool moreParagraphs =
                rest.contains(QChar::LineSeparator) && !rest.section(QChar::LineSeparator, 1).trimmed().isEmpty();
            QString shown = fm.elidedText(paragraph, Qt::ElideRight, width);
            // elidedText leaves a paragraph that fits unchanged, so the mark for hidden paragraphs
            // is added by hand: "One\nTwo" on one line becomes "One…". Characters are dropped
            // until the ellipsis fits too; blank paragraphs at the end add no mark.
            if (moreParagraphs && !shown.endsWith(ellipsis)) {
                QString cut = paragraph;
                while (!cut.isEmpty() && fm.horizontalAdvance(cut + ellipsis) > width)
                    cut.chop(1);
                shown = cut + ellipsis;
            }
            lines.append(shown);
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed());
    }
    layout.endLayout();
    return lines;
}

int ElidedTextLabel::heightForWidth(int width) const
{
    // An empty text still takes one line, so the label's row does not collapse.
    const int n = std::max<qsizetype>(1, linesForWidth(width).size());
    return n * lineStep();
}

QSize ElidedTextLabel::sizeHint() const
{
    const QFontMetrics fm(effectiveFont());
    const int natural = fm.horizontalAdvance(m_text) + 2;
    // The preferred width stops at 360 px; a longer text asks for the height it needs when wrapped
    // there.
    const int w = std::min(natural, 360);
    return QSize(w, heightForWidth(w));
}

QSize ElidedTextLabel::minimumSizeHint() const { return QSize(0, lineStep()); }

void ElidedTextLabel::changeEvent(QEvent *event)
{
    // The size hints depend on the font, and the wrapping on the direction, so the layout must ask
    // for them again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LayoutDirectionChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void ElidedTextLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setFont(effectiveFont());
    p.setPen(m_color);
    const int step = lineStep();
    const QStringList lines = displayedLines();
    // The page's direction decides the side; each line is laid out in its own direction, so a
    // Latin line on a right-to-left page keeps its ellipsis at its end.
    const Qt::Alignment align = (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
    for (int i = 0; i < lines.size(); ++i) {
        p.setLayoutDirection(lines.at(i).isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
        p.drawText(QRect(0, i * step, width(), step), align, lines.at(i));
    }
}
