#include "resources/widgets/progress/animated_fade_size.h"
#include "resources/widgets/shared/motion.h"

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QShowEvent>

#include <algorithm>
#include <cmath>

namespace {

QEasingCurve easeOut()
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

} // namespace

// --- Growing and fading box -------------------------------------------------------------------

AnimatedFadeSize::AnimatedFadeSize(QWidget *child, Start start, QWidget *parent)
    : QWidget(parent), m_child(child), m_start(start)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    child->setParent(this);
    child->installEventFilter(this);
    m_animation.setStartValue(0.0);
    m_animation.setEndValue(1.0);
    m_animation.setEasingCurve(easeOut());
    connect(&m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) { setValue(v.toDouble()); });
    // A bar's box stands open until it is shown (then it grows in); a slot starts closed.
    setValue(start == Start::onShow ? 1.0 : 0.0);
}

int AnimatedFadeSize::childHeight() const
{
    return std::max(0, m_child->sizeHint().height());
}

QSize AnimatedFadeSize::sizeHint() const
{
    return QSize(m_child->sizeHint().width(), int(std::round(childHeight() * m_value)));
}

QSize AnimatedFadeSize::minimumSizeHint() const
{
    return QSize(0, sizeHint().height());
}

bool AnimatedFadeSize::runsForward() const
{
    return m_animation.state() == QAbstractAnimation::Running && m_animation.direction() == QAbstractAnimation::Forward;
}

void AnimatedFadeSize::run(QAbstractAnimation::Direction direction)
{
    const int duration = Motion::ms(500);
    const double target = direction == QAbstractAnimation::Forward ? 1.0 : 0.0;
    if (duration <= 0) {
        m_animation.stop();
        setValue(target);
        return;
    }
    m_animation.setDuration(duration);
    if (m_animation.state() == QAbstractAnimation::Running) {
        if (m_animation.direction() != direction) {
            m_animation.setDirection(direction);
        }
        return;
    }
    if (m_value == target) {
        return;
    }
    m_animation.setDirection(direction);
    // From where the box stands: a slot refilled while it shrinks grows back from there.
    m_animation.start();
    m_animation.setCurrentTime(int(std::round(m_animation.duration() * m_value)));
}

void AnimatedFadeSize::setValue(double value)
{
    m_value = std::clamp(value, 0.0, 1.0);
    // The fade is an effect on the child only while it runs: an open box draws its child plainly.
    if (m_value > 0 && m_value < 1) {
        auto *effect = qobject_cast<QGraphicsOpacityEffect *>(m_child->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(m_child);
            m_child->setGraphicsEffect(effect);
        }
        effect->setOpacity(m_value);
    } else if (m_child->graphicsEffect()) {
        m_child->setGraphicsEffect(nullptr);
    }
    m_child->setVisible(m_value > 0);
    updateGeometry();
    placeChild();
}

void AnimatedFadeSize::placeChild()
{
    // The child keeps its own height, grown from the top and cut at the box's height.
    m_child->setGeometry(0, 0, width(), childHeight());
}

bool AnimatedFadeSize::event(QEvent *event)
{
    if (event->type() == QEvent::LayoutRequest) {
        placeChild();
        updateGeometry();
    }
    return QWidget::event(event);
}

bool AnimatedFadeSize::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_child && event->type() == QEvent::LayoutRequest) {
        placeChild();
        updateGeometry();
    }
    return QWidget::eventFilter(watched, event);
}

void AnimatedFadeSize::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_start == Start::onShow && !event->spontaneous()) {
        // Grows in once each time it appears; never plays backwards.
        m_animation.stop();
        setValue(0.0);
        run(QAbstractAnimation::Forward);
    }
}

void AnimatedFadeSize::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    placeChild();
}
