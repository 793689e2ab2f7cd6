/*
 * Draws an icon in a fixed 24 x 24 box and runs a callback on a left click or a key press. Pointer
 * and theme changes only request a repaint; the colours are fetched by calling the stored
 * functions during painting, so no colour is kept here.
 */
#include "resources/widgets/shared/kit_icon_button.h"

#include "resources/widgets/shared/focus_ring.h"
#include "system/theme/current_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kBox = 24;
} // namespace

KitIconButton::KitIconButton(KitIcon icon, int iconSize, std::function<QColor()> color, std::function<void()> onPressed,
                             QWidget *parent)
    : QWidget(parent), m_icon(icon), m_iconSize(iconSize), m_color(std::move(color)), m_onPressed(std::move(onPressed))
{
    setFixedSize(kBox, kBox);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    focus_ring::enable(this, {.radius = 6});
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

QSize KitIconButton::sizeHint() const { return QSize(kBox, kBox); }

void KitIconButton::setHoverLook(HoverLook look)
{
    m_hoverLook = std::move(look);
    update();
}

QRectF KitIconButton::iconRect() const
{
    // QRectF gives the true centre (12, 12), where the integer QRect would give (11, 11). A
    // 16-pixel icon thus starts at (4, 4).
    const QPointF centre = QRectF(rect()).center();
    return QRectF(centre.x() - m_iconSize / 2.0, centre.y() - m_iconSize / 2.0, m_iconSize, m_iconSize);
}

void KitIconButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_hover && m_hoverLook.fill) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_hoverLook.fill());
        p.drawRoundedRect(QRectF(rect()), m_hoverLook.radius, m_hoverLook.radius);
    }
    // An unset hover colour falls back to m_color, which is called unchecked and so must hold a
    // function.
    const QColor color = m_hover && m_hoverLook.color ? m_hoverLook.color() : m_color();
    paintKitIcon(p, m_icon, iconRect(), color);
}

void KitIconButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void KitIconButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void KitIconButton::press()
{
    if (!m_onPressed)
        return;
    auto action = m_onPressed; // the action may delete this button
    action();
}

void KitIconButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the box does nothing, so a press can be abandoned by dragging away.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        press();
}

void KitIconButton::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        press();
        return;
    }
    // Other keys go to the base class, which lets them travel on to the parent.
    QWidget::keyPressEvent(event);
}
