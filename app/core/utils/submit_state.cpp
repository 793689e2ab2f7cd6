/*
 * Reports a submission's steps through a callback, holding the outcome of the work back until the
 * guard has been checked.
 */
#include "utils/submit_state.h"

QCoro::Task<void> runSubmit(QPointer<QObject> guard, std::function<void(SubmitState)> tell,
                            std::function<QCoro::Task<void>()> work, ErrorUse use)
{
    tell(SubmitState{SubmitState::loading, {}});
    // Kept rather than told in the handler, so that success and failure both pass the guard check
    // first.
    std::exception_ptr failure;
    try {
        auto running = work();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!guard) {
        co_return;
    }
    tell(SubmitState{SubmitState::finishLoading, {}});
    if (failure) {
        tell(SubmitState{SubmitState::error, userError(failure, use).key});
    } else {
        tell(SubmitState{SubmitState::success, {}});
    }
}
