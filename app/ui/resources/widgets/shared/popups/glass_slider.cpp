/*
 * Maps between values and pixels for both sliders and turns mouse and key input into snapped
 * values. The base class holds the range, the geometry and the painting; the subclasses hold the
 * values and pass user input through moveTo or moveThumb, which store a changed value, repaint and
 * then call back. The setters skip both the snapping and the callback, so an owner can write
 * values back from inside the callback without a loop.
 */
#include "resources/widgets/shared/popups/glass_slider.h"

#include "resources/widgets/shared/focus_ring.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

GlassSliderBase::GlassSliderBase(double minimum, double maximum, int divisions, QWidget *parent)
    : QWidget(parent), m_min(minimum), m_max(maximum), m_divisions(divisions)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(24);
    focus_ring::enable(this, {.radius = -1, .inside = true});
}

void GlassSliderBase::setLook(const Look &look)
{
    m_look = look;
    update();
}

// Returns 0 for a continuous slider, so callers check m_divisions before dividing by it.
double GlassSliderBase::step() const { return m_divisions > 0 ? (m_max - m_min) / m_divisions : 0.0; }

double GlassSliderBase::snap(double value) const
{
    value = std::clamp(value, m_min, m_max);
    if (m_divisions > 0)
        value = m_min + std::round((value - m_min) / step()) * step();
    return value;
}

// The track is inset by half a thumb on each side, so the thumb stays inside the widget at both
// ends. At width 214 the span is 200, so 25 of 0 to 100 lies at 7 + 50 = 57, or at 157 from right
// to left.
qreal GlassSliderBase::positionOf(double value) const
{
    const qreal left = kThumb / 2;
    const qreal span = std::max<qreal>(1, width() - kThumb);
    qreal t = m_max > m_min ? (value - m_min) / (m_max - m_min) : 0;
    if (layoutDirection() == Qt::RightToLeft)
        t = 1 - t;
    return left + t * span;
}

// The inverse of positionOf, with the same inset and mirroring; the two must change together.
// Positions beyond the track give the end values, which a drag leaving the widget relies on.
double GlassSliderBase::valueAt(qreal x) const
{
    const qreal span = std::max<qreal>(1, width() - kThumb);
    qreal t = std::clamp((x - kThumb / 2) / span, 0.0, 1.0);
    if (layoutDirection() == Qt::RightToLeft)
        t = 1 - t;
    return snap(m_min + t * (m_max - m_min));
}

void GlassSliderBase::paintTrack(QPainter &p, double from, double to) const
{
    const qreal h = m_look.trackHeight;
    const qreal y = height() / 2.0 - h / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(m_look.inactive);
    p.drawRoundedRect(QRectF(kThumb / 2, y, width() - kThumb, h), h / 2, h / 2);
    // From right to left the larger value lies further left, hence the min and abs below.
    const qreal a = positionOf(from);
    const qreal b = positionOf(to);
    p.setBrush(m_look.active);
    p.drawRoundedRect(QRectF(std::min(a, b), y, std::abs(b - a), h), h / 2, h / 2);
}

void GlassSliderBase::paintThumb(QPainter &p, double value, bool pressed) const
{
    const QPointF centre(positionOf(value), height() / 2.0);
    p.setPen(Qt::NoPen);
    if (pressed || hasFocus()) {
        p.setBrush(m_look.halo);
        p.drawEllipse(centre, 11, 11);
    }
    p.setBrush(m_look.active);
    p.drawEllipse(centre, kThumb / 2 - 1, kThumb / 2 - 1);
}

GlassSlider::GlassSlider(double value, double minimum, double maximum, int divisions,
                         std::function<void(double)> onChanged, QWidget *parent)
    : GlassSliderBase(minimum, maximum, divisions, parent), m_value(value), m_onChanged(std::move(onChanged))
{
}

void GlassSlider::setValue(double value)
{
    m_value = value;
    update();
}

// Takes user input only. A drag that stays within one step ends at the comparison and reports
// nothing.
void GlassSlider::moveTo(double value)
{
    value = snap(value);
    if (value == m_value)
        return;
    m_value = value;
    update();
    if (m_onChanged) {
        // The copy keeps the callable alive until its own call returns, even if the member is
        // replaced or destroyed meanwhile.
        auto callback = m_onChanged;
        callback(value);
    }
}

void GlassSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintTrack(p, m_min, m_value);
    paintThumb(p, m_value, m_pressed);
}

void GlassSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    moveTo(valueAt(event->position().x()));
    update();
}

void GlassSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (m_pressed)
        moveTo(valueAt(event->position().x()));
}

void GlassSlider::mouseReleaseEvent(QMouseEvent *)
{
    m_pressed = false;
    update();
}

void GlassSlider::keyPressEvent(QKeyEvent *event)
{
    // A continuous slider moves by a hundredth of its range: 0.05 for 0 to 5.
    const double delta = m_divisions > 0 ? step() : (m_max - m_min) / 100.0;
    // Left and Right follow the screen, so from right to left the Right key lowers the value. Up
    // and Down ignore the direction.
    const int sign = layoutDirection() == Qt::RightToLeft ? -1 : 1;
    switch (event->key()) {
    case Qt::Key_Right:
        moveTo(m_value + sign * delta);
        break;
    case Qt::Key_Left:
        moveTo(m_value - sign * delta);
        break;
    case Qt::Key_Up:
        moveTo(m_value + delta);
        break;
    case Qt::Key_Down:
        moveTo(m_value - delta);
        break;
    default:
        GlassSliderBase::keyPressEvent(event);
    }
}

GlassRangeSlider::GlassRangeSlider(double start, double end, double minimum, double maximum, int divisions,
                                   std::function<void(double, double)> onChanged, QWidget *parent)
    : GlassSliderBase(minimum, maximum, divisions, parent), m_start(start), m_end(end), m_onChanged(std::move(onChanged))
{
}

// Takes the values as they are; start must not exceed end, since moveThumb limits each thumb by
// the other.
void GlassRangeSlider::setValues(double start, double end)
{
    m_start = start;
    m_end = end;
    update();
}

// Snaps first, then stops at the other thumb: with 20 and 60 set, moving the start to 75 gives 60.
// The callback gets both values, whichever thumb moved.
void GlassRangeSlider::moveThumb(int thumb, double value)
{
    value = snap(value);
    // The thumbs may meet but not pass each other.
    if (thumb == 0)
        value = std::min(value, m_end);
    else
        value = std::max(value, m_start);
    double &target = thumb == 0 ? m_start : m_end;
    if (value == target)
        return;
    target = value;
    update();
    if (m_onChanged) {
        auto callback = m_onChanged;
        callback(m_start, m_end);
    }
}

void GlassRangeSlider::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintTrack(p, m_start, m_end);
    paintThumb(p, m_start, m_active == 0);
    paintThumb(p, m_end, m_active == 1);
}

// Takes the nearer thumb and moves it to the pointer at once. With thumbs at 20 and 60, a press at
// 35 moves the start (15 away against 25). With both at 40, a press at 30 takes the start and one
// at 70 the end.
void GlassRangeSlider::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const qreal x = event->position().x();
    const qreal ds = std::abs(x - positionOf(m_start));
    const qreal de = std::abs(x - positionOf(m_end));
    if (ds == de) // thumbs on one another: take the one that can move towards the pointer
        m_active = valueAt(x) < m_start ? 0 : 1;
    else
        m_active = ds < de ? 0 : 1;
    // m_active is cleared on release while m_focused stays, so the arrow keys go on with the thumb
    // just pressed.
    m_focused = m_active;
    moveThumb(m_active, valueAt(x));
    update();
}

void GlassRangeSlider::mouseMoveEvent(QMouseEvent *event)
{
    if (m_active >= 0)
        moveThumb(m_active, valueAt(event->position().x()));
}

void GlassRangeSlider::mouseReleaseEvent(QMouseEvent *)
{
    m_active = -1;
    update();
}

void GlassRangeSlider::keyPressEvent(QKeyEvent *event)
{
    const double delta = m_divisions > 0 ? step() : (m_max - m_min) / 100.0;
    const int sign = layoutDirection() == Qt::RightToLeft ? -1 : 1;
    const double current = m_focused == 0 ? m_start : m_end;
    switch (event->key()) {
    case Qt::Key_Right:
        moveThumb(m_focused, current + sign * delta);
        break;
    case Qt::Key_Left:
        moveThumb(m_focused, current - sign * delta);
        break;
    case Qt::Key_Tab:
        if (m_focused == 0) {
            m_focused = 1;
            update();
            break;
        }
        GlassSliderBase::keyPressEvent(event);
        break;
    case Qt::Key_Backtab:
        if (m_focused == 1) {
            m_focused = 0;
            update();
            break;
        }
        GlassSliderBase::keyPressEvent(event);
        break;
    default:
        GlassSliderBase::keyPressEvent(event);
    }
}
