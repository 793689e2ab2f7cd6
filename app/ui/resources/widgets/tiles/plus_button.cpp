/*
 * A round 24 x 24 button with a plus sign that runs its callback on a left click or an activating
 * key. Hover is tracked by hand and only changes the colours, from field background to accent.
 */
#include "resources/widgets/tiles/plus_button.h"

#include "resources/widgets/shared/focus_ring.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/tiles/version_tile_paint.h"
#include "system/theme/current_theme.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

PlusButton::PlusButton(std::function<void()> onTap, QWidget *parent) : QWidget(parent), m_onTap(std::move(onTap))
{
    setFixedSize(24, 24);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(QStringLiteral("+"));
    setFocusPolicy(Qt::StrongFocus);
    focus_ring::enable(this, {.radius = -1});
}

void PlusButton::enterEvent(QEnterEvent *)
{
    m_hovered = true;
    update();
}

void PlusButton::leaveEvent(QEvent *)
{
    m_hovered = false;
    update();
}

void PlusButton::mouseReleaseEvent(QMouseEvent *event)
{
    // Releasing outside the button's square after dragging off it does nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap) {
        // The callback may delete the button or whatever holds it, so a local copy is run and no
        // member is read afterwards.
        auto onTap = m_onTap;
        onTap();
    }
}

void PlusButton::keyPressEvent(QKeyEvent *event)
{
    if (activates(event) && m_onTap) {
        auto onTap = m_onTap;
        onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PlusButton::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_hovered ? c.accent : c.fieldBackground);
    p.drawEllipse(QRectF(rect()));
    // The 13 icon is centred: (24 - 13) / 2 = 5.5.
    paintKitIcon(p, KitIcon::plusBold, QRectF(5.5, 5.5, 13, 13), m_hovered ? QColor(Qt::white) : c.textTertiary);
}
