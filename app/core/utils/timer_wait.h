#pragma once

#include <QObject>
#include <QTimer>

#include <coroutine>

// Awaits a started timer: resumes when it fires or when one of the given objects is destroyed
// (null: not watched), whichever comes first; the other ways are cut when it resumes.
struct TimerWait {
    QTimer *timer;
    QObject *owner = nullptr;
    QObject *run = nullptr;
    QMetaObject::Connection fired;
    QMetaObject::Connection ownerGone;
    QMetaObject::Connection runEnded;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter)
    {
        fired = QObject::connect(timer, &QTimer::timeout, timer, [waiter] { waiter.resume(); });
        if (owner) ownerGone = QObject::connect(owner, &QObject::destroyed, timer, [waiter] { waiter.resume(); });
        if (run) runEnded = QObject::connect(run, &QObject::destroyed, timer, [waiter] { waiter.resume(); });
    }
    void await_resume()
    {
        QObject::disconnect(fired);
        QObject::disconnect(ownerGone);
        QObject::disconnect(runEnded);
        timer->stop();
    }
};
