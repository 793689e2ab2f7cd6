#include "utils/app_run.h"

#include "utils/timer_wait.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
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
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(0);
    TimerWait wait{&timer, nullptr, scope()};
    co_await wait;
}

} // namespace app_run
