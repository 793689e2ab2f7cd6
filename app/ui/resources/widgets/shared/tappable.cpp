/*
 * Turns the raw events of a widget into hovering, pressing and tapping. TapHandler filters the
 * events of its target, reports only real changes of its two flags, and runs the action through
 * tap(). canTap() is the one gate for that, and refresh() derives the cursor and focus policy from
 * it, so whatever changes its answer must be followed by refresh(). Tappable builds such a handler
 * on itself and passes the changes on to its virtual methods.
 */
#include "resources/widgets/shared/tappable.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>

// The target is also the parent, so the handler is deleted along with the widget it points to.
TapHandler::TapHandler(QWidget *target) : QObject(target), m_target(target)
{
    m_target->setAttribute(Qt::WA_Hover);
    m_target->installEventFilter(this);
    refresh();
}

void TapHandler::setOnTap(std::function<void()> onTap)
{
    m_onTap = std::move(onTap);
    refresh();
}

bool TapHandler::canTap() const { return m_onTap && m_target->isEnabled(); }

void TapHandler::tap()
{
    if (!canTap())
        return;
    auto action = m_onTap; // the action may replace it, or delete the widget and this handler
    action();
}

void TapHandler::setTakesFocus(bool takesFocus)
{
    m_takesFocus = takesFocus;
    refresh();
}

void TapHandler::refresh()
{
    const bool can = canTap();
    m_target->setCursor(can ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // Without m_takesFocus the policy stays as it was last set.
    if (m_takesFocus)
        m_target->setFocusPolicy(can ? Qt::StrongFocus : Qt::NoFocus);
}

void TapHandler::setHovered(bool hovered)
{
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    if (onHoverChanged)
        onHoverChanged(hovered);
}

void TapHandler::setPressed(bool pressed)
{
    if (pressed == m_pressed)
        return;
    m_pressed = pressed;
    if (onPressedChanged)
        onPressedChanged(pressed);
}

bool TapHandler::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_target)
        return false;
    // Enter, leave and press go on to the widget as well (a press it ignores reaches its parent,
    // and the release still comes back here).
    switch (event->type()) {
    case QEvent::Enter:
        setHovered(true);
        return false;
    case QEvent::Leave:
        setHovered(false);
        return false;
    case QEvent::EnabledChange:
        refresh();
        return false;
    case QEvent::MouseButtonPress:
        if (m_buttons & static_cast<QMouseEvent *>(event)->button())
            setPressed(true);
        return false;
    case QEvent::MouseButtonRelease: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!(m_buttons & mouse->button()))
            return false;
        // Cleared before the action runs, as the action may delete this handler; a release outside
        // the widget clears it too, without a tap.
        setPressed(false);
        if (!m_target->rect().contains(mouse->position().toPoint()) || !canTap())
            return false;
        event->accept();
        tap();
        // The action may have deleted the target and this handler, so no member is touched after
        // tap(), and returning true keeps the event from being delivered to the widget.
        return true;
    }
    case QEvent::KeyPress: {
        auto *key = static_cast<QKeyEvent *>(event);
        if (!m_keys.contains(key->key()) || !canTap())
            return false;
        event->accept();
        tap();
        return true;
    }
    default:
        return false;
    }
}

Tappable::Tappable(QWidget *parent) : QWidget(parent), m_tap(new TapHandler(this))
{
    // These lambdas call virtual methods, but only once events arrive, so a subclass's override is
    // used even though the base constructor hooks them up.
    m_tap->onHoverChanged = [this](bool hovered) { hoverChanged(hovered); };
    m_tap->onPressedChanged = [this](bool pressed) { pressedChanged(pressed); };
}

void Tappable::hoverChanged(bool) { update(); }

void Tappable::pressedChanged(bool) { update(); }
