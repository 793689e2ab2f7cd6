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
    static FrameTicker *ticker = new FrameTicker();
    return *ticker;
}

FrameTicker::FrameTicker()
{
    m_timer.setInterval(16);
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &FrameTicker::onTick);
    m_frameTime = monotonicNow();
}

void FrameTicker::subscribe(QWidget *widget)
{
    if (!widget || m_subscribers.contains(widget))
        return;
    if (m_subscribers.isEmpty()) {
        m_frameTime = monotonicNow();
        m_timer.start();
    }
    m_subscribers.insert(widget);
    connect(widget, &QObject::destroyed, this, &FrameTicker::onDestroyed, Qt::UniqueConnection);
}

void FrameTicker::unsubscribe(QWidget *widget)
{
    if (!m_subscribers.remove(widget))
        return;
    disconnect(widget, &QObject::destroyed, this, &FrameTicker::onDestroyed);
    if (m_subscribers.isEmpty())
        m_timer.stop();
}

void FrameTicker::onDestroyed(QObject *object)
{
    m_subscribers.remove(object);
    if (m_subscribers.isEmpty())
        m_timer.stop();
}

void FrameTicker::onTick()
{
    m_frameTime = monotonicNow();
    for (QObject *object : std::as_const(m_subscribers))
        static_cast<QWidget *>(object)->update();
    emit ticked();
}
