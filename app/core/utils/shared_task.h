#pragma once

#include <QCoro/QCoroTask>

#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A task whose outcome any number of callers may await. A QCoro task takes a single awaiter, so
// a request shared by several callers (the same hint prefix asked by two workers, the waiters of
// a rate limiter) is started once and its outcome is handed to everyone who awaits it.
template <typename T>
class SharedTask {
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    SharedTask() = default;

    // Starts driving the given task; `onDone` (optional) runs once when it has finished, before
    // the waiters resume.
    template <typename OnDone = std::nullptr_t>
    static SharedTask start(QCoro::Task<T> task, OnDone onDone = nullptr)
    {
        SharedTask shared;
        shared.m_state = std::make_shared<State>();
        drive(std::move(task), shared.m_state, std::function<void(const State &)>(wrap(std::move(onDone))));
        return shared;
    }

    bool isValid() const { return m_state != nullptr; }
    bool isDone() const { return m_state && m_state->done; }

    // Waits for the outcome: the value, or the task's exception rethrown.
    QCoro::Task<T> get() const
    {
        auto state = m_state;
        if (!state->done) {
            Awaiter awaiter{state};
            co_await awaiter;
        }
        if (state->error) {
            std::rethrow_exception(state->error);
        }
        // A prvalue: QCoro's return_value would move out of a non-const lvalue, and the value
        // must stay for the other waiters.
        co_return T(*state->value);
    }

private:
    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        void await_resume() const noexcept {}
    };

    template <typename OnDone>
    static std::function<void(const State &)> wrap(OnDone onDone)
    {
        if constexpr (std::is_same_v<OnDone, std::nullptr_t>) {
            return {};
        } else {
            return [fn = std::move(onDone)](const State &state) {
                if (state.error) {
                    fn(std::optional<T>{});
                } else {
                    fn(state.value);
                }
            };
        }
    }

    static QCoro::Task<void> drive(QCoro::Task<T> task, std::shared_ptr<State> state,
                                   std::function<void(const State &)> onDone)
    {
        try {
            state->value.emplace(co_await std::move(task));
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
        if (onDone) {
            onDone(*state);
        }
        auto waiters = std::move(state->waiters);
        state->waiters.clear();
        for (auto handle : waiters) {
            handle.resume();
        }
    }

    std::shared_ptr<State> m_state;
};
