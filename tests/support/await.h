#pragma once

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <QTimer>

#include <chrono>
#include <exception>
#include <optional>
#include <stdexcept>

namespace testkit {

class AwaitTimeout : public std::runtime_error {
public:
    AwaitTimeout() : std::runtime_error("task did not finish in time") {}
};

// Runs the event loop until the task finishes and returns its value or rethrows its exception.
// (QCoro::waitFor never returns when the task throws.) Gives up after `limit` of real time.
template <typename T>
T await(QCoro::Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    QEventLoop loop;
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> value;
    auto runner = [](QCoro::Task<T> inner, QEventLoop &l, bool &d, std::exception_ptr &err,
                     decltype(value) &out) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                out.emplace(0);
            } else {
                out.emplace(co_await std::move(inner));
            }
        } catch (...) {
            err = std::current_exception();
        }
        d = true;
        l.quit();
    };
    runner(std::move(task), loop, done, error, value);
    if (!done) {
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &loop, &QEventLoop::quit);
        guard.start(limit);
        loop.exec();
    }
    if (!done) {
        throw AwaitTimeout();
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        return std::move(*value);
    }
}

} // namespace testkit
