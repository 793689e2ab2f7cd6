/*
 * Drives repaints of subscribed widgets from two shared timers, one per frame and one per second.
 * Each timer starts with its first subscriber and stops with its last. A widget may be in both
 * sets, so a single destroyed connection serves both and clears whichever still holds it.
 */
#include "resources/widgets/pieces/frame_ticker.h"

#include <QElapsedTimer>
#include <QWidget>

namespace {
qint64 monotonicNow()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}
} // namespace

FrameTicker &FrameTicker::instance()
{
    // Not deleted at exit, so widgets that unsubscribe during shutdown still reach a live object.
    static FrameTicker *ticker = new FrameTicker();
    return *ticker;
}

FrameTicker::FrameTicker()
{
    m_timer.setInterval(16);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FrameTicker::onTick);
    m_seconds.setInterval(1000);
    connect(&m_seconds, &QTimer::timeout, this, &FrameTicker::onSecond);
    m_frameTime = monotonicNow();
}

void FrameTicker::watch(QWidget *widget)
{
    connect(widget, &QObject::destroyed, this, &FrameTicker::onDestroyed, Qt::UniqueConnection);
}

void FrameTicker::unwatch(QWidget *widget)
{
    // Callers remove the widget from their set first; the connection goes only once neither set
    // holds it.
    if (!m_subscribers.contains(widget) && !m_secondSubscribers.contains(widget))
        disconnect(widget, &QObject::destroyed, this, &FrameTicker::onDestroyed);
}

void FrameTicker::subscribe(QWidget *widget)
{
    if (!widget || m_subscribers.contains(widget))
        return;
    if (m_subscribers.isEmpty()) {
        // No tick ran while the timer was stopped, so the old frame time is stale until refreshed
        // here.
        m_frameTime = monotonicNow();
        m_timer.start();
    }
    m_subscribers.insert(widget);
    watch(widget);
}

void FrameTicker::unsubscribe(QWidget *widget)
{
    if (!m_subscribers.remove(widget))
        return;
    unwatch(widget);
    if (m_subscribers.isEmpty())
        m_timer.stop();
}

void FrameTicker::subscribeSeconds(QWidget *widget)
{
    if (!widget || m_secondSubscribers.contains(widget))
        return;
    if (m_secondSubscribers.isEmpty())
        m_seconds.start();
    m_secondSubscribers.insert(widget);
    watch(widget);
}

void FrameTicker::unsubscribeSeconds(QWidget *widget)
{
    if (!m_secondSubscribers.remove(widget))
        return;
    unwatch(widget);
    if (m_secondSubscribers.isEmpty())
        m_seconds.stop();
}

bool FrameTicker::hasSecondsSubscriber(const QWidget *widget) const
{
    return m_secondSubscribers.contains(const_cast<QWidget *>(widget));
}

void FrameTicker::onDestroyed(QObject *object)
{
    // The pointer serves only as a key here, since the widget is already being destroyed.
    m_subscribers.remove(object);
    m_secondSubscribers.remove(object);
    if (m_subscribers.isEmpty())
        m_timer.stop();
    if (m_secondSubscribers.isEmpty())
        m_seconds.stop();
}

void FrameTicker::onSecond()
{
    for (QObject *object : std::as_const(m_secondSubscribers))
        static_cast<QWidget *>(object)->update();
    emit secondTicked();
}

void FrameTicker::onTick()
{
    m_frameTime = monotonicNow();
    // update() only schedules a paint, so the set isn't changed during the loop; slots of ticked()
    // run after it.
    for (QObject *object : std::as_const(m_subscribers))
        static_cast<QWidget *>(object)->update();
    emit ticked();
}
