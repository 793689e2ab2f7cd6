#pragma once

#include <QCoro/QCoroTask>
#include <QObject>

#include <chrono>
#include <coroutine>
#include <deque>
#include <memory>

// Grants the interactive App Store lookups one at a time: the first caller of an idle limiter
// goes at once, waiting callers go one per interval in the order they asked.
class RateLimiter : public QObject {
    Q_OBJECT
public:
    explicit RateLimiter(QObject *parent = nullptr);
    ~RateLimiter() override;

    std::chrono::milliseconds interval{3000};

    // Completes when the caller may send its request, or when the limiter is destroyed first.
    QCoro::Task<void> acquire();

    bool isBusy() const { return m_busy; }
    int waiting() const { return int(m_queue.size()); }

private:
    struct Grant {
        bool granted = false;
        std::coroutine_handle<> waiter;
    };
    struct GrantAwaiter {
        std::shared_ptr<Grant> grant;
        bool await_ready() const noexcept { return grant->granted; }
        void await_suspend(std::coroutine_handle<> handle) { grant->waiter = handle; }
        void await_resume() const noexcept {}
    };

    void schedule();
    void dispatch();

    std::deque<std::shared_ptr<Grant>> m_queue;
    bool m_busy = false;
};
