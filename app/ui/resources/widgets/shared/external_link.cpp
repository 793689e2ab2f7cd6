/*
 * Paints a text with an arrow behind it and runs a callback on a left click or an activating key.
 * The hover flag set by the enter and leave events feeds textFont, which both the measuring and
 * the painting use. The colour is read from the theme at each paint, so a theme change needs only
 * a repaint.
 */
#include "resources/widgets/shared/external_link.h"

#include "resources/widgets/shared/kit_icons.h"
#include "system/theme/current_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kArrow = 12;
constexpr int kGap = 4;
} // namespace

ExternalLink::ExternalLink(const QString &text, std::function<void()> onTap, int pixelSize, QWidget *parent)
    : QWidget(parent), m_text(text), m_onTap(std::move(onTap)), m_pixelSize(pixelSize)
{
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    // Reached with Tab only; a click runs the action without taking the focus.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(text);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

QFont ExternalLink::textFont() const
{
    QFont f = font();
    f.setPixelSize(m_pixelSize);
    f.setWeight(QFont::Medium);
    f.setUnderline(m_hover);
    return f;
}

QSize ExternalLink::sizeHint() const
{
    // The fixed size policy makes this the widget's actual size in a layout, so it must cover
    // text, gap and arrow.
    return QSize(QFontMetrics(textFont()).horizontalAdvance(m_text) + kGap + kArrow + 2, 22);
}

void ExternalLink::paintEvent(QPaintEvent *)
{
    const QColor color = CurrentTheme::instance().colors().accent;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(textFont());
    p.setPen(color);
    // At a width of 100 the text gets 84 px and the arrow starts at 88; right to left, the arrow
    // starts at 0 and the text at 16. AlignAbsolute keeps Qt from mirroring the side chosen here a
    // second time.
    const int textWidth = width() - kArrow - kGap;
    p.drawText(QRect(rtl ? kArrow + kGap : 0, 0, textWidth, height()),
               int(Qt::AlignVCenter) | int(Qt::AlignAbsolute) | int(rtl ? Qt::AlignRight : Qt::AlignLeft), m_text);
    paintKitIcon(p, KitIcon::arrowUpRight, QRectF(rtl ? 0 : width() - kArrow, (height() - kArrow) / 2.0, kArrow, kArrow), color);
}

void ExternalLink::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void ExternalLink::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void ExternalLink::mouseReleaseEvent(QMouseEvent *event)
{
    // A release outside the link cancels the click, and an empty callback makes it do nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void ExternalLink::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && m_onTap) {
        m_onTap();
        return;
    }
    // Other keys go to the base class, which leaves them unaccepted so that the parent can handle
    // them.
    QWidget::keyPressEvent(event);
}
