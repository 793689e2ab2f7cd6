#include "resources/widgets/shared/liquid_glass_toggle.h"
#include "resources/widgets/shared/motion.h"

#include "resources/widgets/shared/box_shadow.h"
#include "resources/widgets/shared/focus_ring.h"
#include "system/theme/current_theme.h"

#include <QEasingCurve>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 22;
constexpr int kKnob = 18;
constexpr int kInset = 2;

QColor offColor()
{
    return CurrentTheme::instance().isDark() ? QColor(255, 255, 255, 25) : QColor(0, 0, 0, 15);
}

QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

LiquidGlassToggle::LiquidGlassToggle(bool value, std::function<void(bool)> onChanged, QWidget *parent)
    : QWidget(parent), m_value(value), m_position(value ? 1.0 : 0.0), m_onChanged(std::move(onChanged))
{
    setFixedSize(kWidth, kHeight);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(QStringLiteral("switch"));
    focus_ring::enable(this, {.radius = -1});
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(1.0);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        // Linear progress for the fill, ease-out for the knob.
        const qreal t = v.toReal();
        static const QEasingCurve curve = easeOut();
        const qreal eased = curve.valueForProgress(t);
        m_position = m_value ? eased : 1.0 - eased;
        update();
    });
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void LiquidGlassToggle::setValue(bool value)
{
    if (value == m_value)
        return;
    m_value = value;
    m_animation->stop();
    if (Motion::ms(animationMs) <= 0 || !isVisible()) {
        m_position = value ? 1.0 : 0.0;
        update();
        return;
    }
    m_animation->setDuration(Motion::ms(animationMs));
    m_animation->start();
}

QColor LiquidGlassToggle::trackColor() const
{
    // The fill follows the knob's travel in a straight line between the two colours.
    const qreal t = m_animation->state() == QAbstractAnimation::Running ? m_animation->currentValue().toReal() : 1.0;
    const QColor on = CurrentTheme::instance().colors().accent;
    const QColor off = offColor();
    return m_value ? lerpColor(off, on, t) : lerpColor(on, off, t);
}

void LiquidGlassToggle::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor());
    p.drawRoundedRect(QRectF(0, 0, kWidth, kHeight), kHeight / 2.0, kHeight / 2.0);
    // The knob's end is physical: on the right when on, in either direction.
    const qreal x = kInset + m_position * (kWidth - 2 * kInset - kKnob);
    const QRectF knob(x, kInset, kKnob, kKnob);
    paintBoxShadow(p, knob, kKnob / 2.0, QColor(0, 0, 0, 25), 2, 0, QPointF(0, 1));
    p.setBrush(Qt::white);
    p.drawEllipse(knob);
}

void LiquidGlassToggle::report()
{
    if (m_onChanged) {
        auto callback = m_onChanged;
        callback(!m_value);
    }
}

void LiquidGlassToggle::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        report();
}

void LiquidGlassToggle::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        report();
        return;
    }
    QWidget::keyPressEvent(event);
}
