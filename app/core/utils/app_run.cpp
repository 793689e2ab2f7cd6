#include "utils/app_run.h"

#include "utils/timer_wait.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <coroutine>
#include <deque>
#include <utility>
#include <vector>

namespace app_run {
namespace {

struct Run {
    QPointer<QCoreApplication> app;
    QObject *scope = nullptr;
    bool closing = false;
    std::vector<std::function<void()>> atClose;
};

Run &current()
{
    static Run run;
    return run;
}

void close()
{
    Run &run = current();
    run.closing = true;
    // Deleting the scope resumes what waits on it; their follow-up work sees closing() and starts
    // nothing new.
    delete std::exchange(run.scope, nullptr);
    // Actions may add further actions: run until none is left.
    while (!run.atClose.empty()) {
        auto actions = std::exchange(run.atClose, {});
        for (auto &action : actions) action();
    }
}

// The run of the application object there is now: a new application object starts a new run.
Run *begin()
{
    QCoreApplication *app = QCoreApplication::instance();
    // Only the application's thread takes part: the run's object lives there, and work on other
    // threads ends with their own owners.
    if (!app || QThread::currentThread() != app->thread()) return nullptr;
    Run &run = current();
    if (run.app != app) {
        delete std::exchange(run.scope, nullptr);
        run.atClose.clear();
        run.app = app;
        run.closing = false;
        run.scope = new QObject();
        run.scope->setObjectName(QStringLiteral("app_run"));
        // Post routines run at the start of the application object's destructor, while it is still
        // the instance and its children are still there.
        qAddPostRoutine(close);
    }
    return &run;
}

class TurnQueue;

// One piece of work waiting for its turn; leaves the queue if its coroutine goes first.
struct TurnWaiter {
    QPointer<TurnQueue> queue;
    std::coroutine_handle<> handle;
    bool queued = false;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter);
    void await_resume() const noexcept {}
    ~TurnWaiter();
};

// The work giving way on the application's thread, resumed one piece per turn of the event loop
// in the order it gave way: several long loops waiting at once then take their slices in turn,
// and input and drawing come between any two slices instead of after all of them. Goes with the
// run; every piece still waiting then resumes at once.
class TurnQueue : public QObject {
public:
    explicit TurnQueue(QObject *parent) : QObject(parent)
    {
        m_timer.setSingleShot(true);
        connect(&m_timer, &QTimer::timeout, this, &TurnQueue::resumeNext);
    }
    ~TurnQueue() override
    {
        while (!m_waiting.empty()) resume(m_waiting.front());
    }

    void add(TurnWaiter *waiter)
    {
        m_waiting.push_back(waiter);
        // A timer started while the event loop fires its timers fires on the loop's next turn.
        if (!m_timer.isActive()) m_timer.start(0);
    }
    void remove(TurnWaiter *waiter)
    {
        m_waiting.erase(std::remove(m_waiting.begin(), m_waiting.end(), waiter), m_waiting.end());
    }

private:
    void resumeNext()
    {
        if (m_waiting.empty()) return;
        if (m_waiting.size() > 1) m_timer.start(0);
        resume(m_waiting.front());
    }
    void resume(TurnWaiter *waiter)
    {
        m_waiting.pop_front();
        waiter->queued = false;
        waiter->handle.resume();
    }

    QTimer m_timer;
    std::deque<TurnWaiter *> m_waiting;
};

void TurnWaiter::await_suspend(std::coroutine_handle<> waiter)
{
    handle = waiter;
    queued = true;
    queue->add(this);
}

TurnWaiter::~TurnWaiter()
{
    if (queued && queue) queue->remove(this);
}

// The run's queue of work giving way; null off the application's thread or once it is closing.
TurnQueue *turnQueue()
{
    static QPointer<TurnQueue> queue;
    QObject *const run = scope();
    if (!run) return nullptr;
    if (!queue) queue = new TurnQueue(run); // goes with the run's object
    return queue;
}

} // namespace

QObject *scope()
{
    Run *run = begin();
    return run && !run->closing ? run->scope : nullptr;
}

bool closing()
{
    const Run &run = current();
    if (!run.closing) return false;
    QCoreApplication *app = QCoreApplication::instance();
    return !app || app == run.app;
}

void atClose(std::function<void()> action)
{
    Run *run = begin();
    if (!run) return;
    if (run->closing) {
        action();
        return;
    }
    run->atClose.push_back(std::move(action));
}

QCoro::Task<void> nextTurn()
{
    if (closing()) co_return;
    if (TurnQueue *queue = turnQueue()) {
        TurnWaiter waiter{queue};
        co_await waiter;
        co_return;
    }
    // Off the application's thread: a turn of this thread's own event loop.
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    TimerWait wait{&timer, nullptr, scope()};
    co_await wait;
}

} // namespace app_run
