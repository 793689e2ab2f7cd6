/*
 * Draws one line of text, shortened to the widget's width. Text goes through
 * outside_text::forDisplay before it is kept in m_text; measure() derives m_shown, m_cut and the
 * tooltip from text, font and width, and paintEvent() just draws the result. A change to one of
 * those three inputs therefore has to lead to measure().
 */
#include "resources/widgets/shared/settings/ellipsis_text.h"

#include "system/theme/current_theme.h"
#include "utils/outside_text.h"

#include <QEvent>
#include <QPainter>

EllipsisText::EllipsisText(const QString &text, QWidget *parent) : QWidget(parent), m_text(outside_text::forDisplay(text))
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    measure();
}

void EllipsisText::setText(const QString &given)
{
    const QString text = outside_text::forDisplay(given);
    if (text == m_text)
        return;
    m_text = text;
    // The size hint depends on the text, so the layout is told; measure() still runs here, since
    // an unchanged width brings no resize event.
    updateGeometry();
    measure();
}

void EllipsisText::setTextColor(const QColor &color)
{
    m_color = color;
    update();
}

void EllipsisText::setTextRole(QColor CustomThemes::*role)
{
    m_role = role;
    update();
}

QSize EllipsisText::sizeHint() const
{
    const QFontMetrics fm(font());
    return QSize(fm.horizontalAdvance(m_text) + 1, fm.height());
}

// Width 0 lets a layout squeeze the line below its full length.
QSize EllipsisText::minimumSizeHint() const { return QSize(0, QFontMetrics(font()).height()); }

void EllipsisText::measure()
{
    const QFontMetrics fm(font());
    const int available = width();
    // Text that fits, or a widget not yet laid out, shows plainly.
    m_cut = testAttribute(Qt::WA_Resized) && fm.horizontalAdvance(m_text) > available;
    m_shown = m_cut ? fm.elidedText(m_text, Qt::ElideRight, available) : m_text;
    setToolTip(m_cut ? outside_text::forToolTip(m_text) : QString());
    update();
}

void EllipsisText::resizeEvent(QResizeEvent *event)
{
    measure();
    QWidget::resizeEvent(event);
}

void EllipsisText::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange)
        measure();
    QWidget::changeEvent(event);
}

void EllipsisText::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const CustomThemes &colors = CurrentTheme::instance().colors();
    // A valid fixed colour wins over the role, whichever was set last.
    p.setPen(m_color.isValid() ? m_color : colors.*(m_role ? m_role : &CustomThemes::textPrimary));
    // The side is already chosen from the layout direction; AlignAbsolute keeps Qt from mirroring
    // it again.
    const int align = int(Qt::AlignVCenter) | int(Qt::AlignAbsolute) | int(layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    p.drawText(rect(), align, m_shown);
}
