#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <functional>

// Starts a task that nobody awaits. QCoro would lose an exception that escapes such a task, so
// every escape goes to the given hook, or to the process-wide hook (crash reporting) without one.
using DetachedErrorHook = std::function<void(std::exception_ptr)>;

void setDefaultDetachedErrorHook(DetachedErrorHook hook);
void reportDetachedError(std::exception_ptr error);

template <typename T>
void spawnDetached(QCoro::Task<T> task, DetachedErrorHook onError = {})
{
    [](QCoro::Task<T> inner, DetachedErrorHook hook) -> QCoro::Task<void> {
        try {
            co_await std::move(inner);
        } catch (...) {
            if (hook) {
                hook(std::current_exception());
            } else {
                reportDetachedError(std::current_exception());
            }
        }
    }(std::move(task), std::move(onError));
}
