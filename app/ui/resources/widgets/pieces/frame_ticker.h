#pragma once

#include <QObject>
#include <QSet>
#include <QTimer>

class QWidget;

// One frame clock shared by every animated piece (skeleton shimmer, spinners painted into
// rows): while at least one widget is subscribed it repaints the subscribers about 60 times a
// second; with none it stops. Widgets subscribe while they are visible.
class FrameTicker : public QObject {
    Q_OBJECT
public:
    static FrameTicker &instance();

    void subscribe(QWidget *widget);
    void unsubscribe(QWidget *widget);

    bool isRunning() const { return m_timer.isActive(); }
    int subscriberCount() const { return int(m_subscribers.size()); }
    // Milliseconds on a monotonic clock at the current frame: widgets that start in the same
    // frame read the same value, so they move in step.
    qint64 frameTime() const { return m_frameTime; }

signals:
    void ticked();

private:
    FrameTicker();
    void onTick();
    void onDestroyed(QObject *object);

    QTimer m_timer;
    QSet<QObject *> m_subscribers;
    qint64 m_frameTime = 0;
};
