/*
 * Shows one icon in a theme colour, with an optional tinted backdrop and optional mirroring.
 * Setters store a value and request a repaint, and the colour is looked up through the role at
 * paint time, so a theme change needs no stored colour.
 */
#include "resources/widgets/shared/kit_icon_view.h"

#include "system/theme/current_theme.h"

#include <QPainter>

KitIconView::KitIconView(KitIcon icon, int iconSize, Role role, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_iconSize(iconSize), m_role(role)
{
    setFixedSize(sizeHint());
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void KitIconView::setIcon(KitIcon icon)
{
    if (icon == m_icon)
        return;
    m_icon = icon;
    update();
}

void KitIconView::setRole(Role role)
{
    if (role == m_role)
        return;
    m_role = role;
    update();
}

void KitIconView::setBackdrop(double alpha, int side, qreal radius)
{
    m_backdropAlpha = alpha;
    m_side = side;
    m_radius = radius;
    // The size depends on m_side, so this must follow the assignments above.
    setFixedSize(sizeHint());
    update();
}

void KitIconView::setMirroredInRightToLeft(bool mirrored)
{
    m_mirrored = mirrored;
    update();
}

QSize KitIconView::sizeHint() const
{
    // The larger side wins: a 16-pixel icon on a 28-pixel backdrop gives a 28-pixel widget.
    const int side = std::max(m_iconSize, m_side);
    return QSize(side, side);
}

void KitIconView::paintEvent(QPaintEvent *)
{
    const QColor color = CurrentTheme::instance().colors().*m_role;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_backdropAlpha > 0) {
        QColor fill = color;
        fill.setAlphaF(m_backdropAlpha);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), m_radius, m_radius);
    }
    if (m_mirrored && layoutDirection() == Qt::RightToLeft) {
        // Moving by the width before flipping sends x to width - x, which keeps the mirrored icon
        // inside the widget.
        p.translate(width(), 0);
        p.scale(-1, 1);
    }
    const QRectF box((width() - m_iconSize) / 2.0, (height() - m_iconSize) / 2.0, m_iconSize, m_iconSize);
    paintKitIcon(p, m_icon, box, color);
}
