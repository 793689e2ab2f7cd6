/*
 * Draws a turning arc by looping an animation from 0 to 360 degrees once a second, each step
 * storing the angle and asking for a repaint. Showing the widget starts the animation and hiding
 * it stops it, so a hidden spinner causes no repaints.
 */
#include "resources/widgets/shared/spinner.h"

#include <QPainter>
#include <QVariantAnimation>

Spinner::Spinner(int size, double stroke, QWidget *parent) : QWidget(parent), m_stroke(stroke)
{
    setFixedSize(size, size);
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0);
    m_animation->setEndValue(360);
    m_animation->setDuration(1000);
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_angle = v.toInt();
        update();
    });
}

void Spinner::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void Spinner::showEvent(QShowEvent *event)
{
    m_animation->start();
    QWidget::showEvent(event);
}

void Spinner::hideEvent(QHideEvent *event)
{
    m_animation->stop();
    QWidget::hideEvent(event);
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The pen straddles its path, so half a stroke of inset keeps the arc inside the widget: a
    // stroke of 1.5 needs 0.75 on each side.
    const double inset = m_stroke / 2.0;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    QPen pen(m_color, m_stroke, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // Angles are in sixteenths of a degree and grow counter-clockwise, so the minus turns the arc
    // clockwise.
    p.drawArc(r, -m_angle * 16, 270 * 16);
}
