#pragma once

// Small helpers of the Google Play tests: start a task and look at its outcome later, while the
// test drives the event loop and the virtual clock.

#include "services/stores/play_store/play_store_exceptions.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <exception>
#include <memory>
#include <optional>

namespace playtest {

template <typename T>
struct Outcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;

    // The failure's message ("" when the task succeeded or is still running).
    QString message() const
    {
        if (!error) {
            return {};
        }
        try {
            std::rethrow_exception(error);
        } catch (const PlayStoreException &e) {
            return e.message();
        } catch (const std::exception &e) {
            return QString::fromUtf8(e.what());
        }
    }

    template <typename E>
    bool failedWith() const
    {
        if (!error) {
            return false;
        }
        try {
            std::rethrow_exception(error);
        } catch (const E &) {
            return true;
        } catch (...) {
            return false;
        }
    }
};

template <typename T>
std::shared_ptr<Outcome<T>> start(QCoro::Task<T> task)
{
    auto outcome = std::make_shared<Outcome<T>>();
    [](QCoro::Task<T> inner, std::shared_ptr<Outcome<T>> out) -> QCoro::Task<void> {
        try {
            out->value.emplace(co_await std::move(inner));
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
    }(std::move(task), outcome);
    return outcome;
}

// Runs the event loop until the condition holds (gives up after five seconds of real time).
template <typename Condition>
bool pumpUntil(Condition condition)
{
    return QTest::qWaitFor(condition, 5000);
}

} // namespace playtest
