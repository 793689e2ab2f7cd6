#pragma once

#include <QObject>
#include <QSet>
#include <QTimer>

class QWidget;

// One frame clock shared by every animated piece (skeleton shimmer, spinners painted into
// rows): while at least one widget is subscribed it repaints the subscribers about 60 times a
// second; with none it stops. Widgets subscribe while they are visible.
// Beside it runs a once-a-second beat for what counts down (worker waits, time-left texts): its
// subscribers repaint every second and `secondTicked` fires; it too stops with no subscriber.
class FrameTicker : public QObject {
    Q_OBJECT
public:
    static FrameTicker &instance();

    void subscribe(QWidget *widget);
    void unsubscribe(QWidget *widget);

    void subscribeSeconds(QWidget *widget);
    void unsubscribeSeconds(QWidget *widget);
    bool hasSecondsSubscriber(const QWidget *widget) const;

    // The frame clock (not the second beat) runs.
    bool isRunning() const { return m_timer.isActive(); }
    bool isBeatingSeconds() const { return m_seconds.isActive(); }
    int subscriberCount() const { return int(m_subscribers.size()); }
    // Milliseconds on a monotonic clock at the current frame: widgets that start in the same
    // frame read the same value, so they move in step.
    qint64 frameTime() const { return m_frameTime; }

signals:
    void ticked();
    void secondTicked();

private:
    FrameTicker();
    void onTick();
    void onSecond();
    void onDestroyed(QObject *object);
    void watch(QWidget *widget);
    void unwatch(QWidget *widget);

    QTimer m_timer;
    QTimer m_seconds;
    QSet<QObject *> m_subscribers;
    QSet<QObject *> m_secondSubscribers;
    qint64 m_frameTime = 0;
};
