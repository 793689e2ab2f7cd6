#include "routes/verify_email/verify_email_bloc.h"

#include "services/errors/error_text.h"
#include "services/auth/auth_service.h"
#include "utils/detached.h"
#include "utils/time_source.h"

VerifyEmailBloc::Steps VerifyEmailBloc::defaultSteps()
{
    return Steps{
        [] { return AuthService::instance().currentUserEmail(); },
        [] { return AuthService::instance().checkEmailVerified(); },
        [] { return AuthService::instance().sendVerificationEmail(); },
    };
}

VerifyEmailBloc::VerifyEmailBloc(Steps steps, QObject *parent)
    : Bloc(VerifyEmailState{}, parent), m_steps(std::move(steps))
{
    connect(this, &BlocBase::closed, this, &VerifyEmailBloc::stopPolling);
}

VerifyEmailBloc::~VerifyEmailBloc()
{
    stopPolling();
}

void VerifyEmailBloc::stopPolling()
{
    m_pollRun = 0;
}

void VerifyEmailBloc::startPolling()
{
    // A new loop replaces the old one: the old one sees its run number gone and ends.
    m_pollRun = ++m_nextRun;
    spawnDetached(pollLoop(QPointer<VerifyEmailBloc>(this), m_pollRun, pollInterval), [](std::exception_ptr) {});
}

QCoro::Task<void> VerifyEmailBloc::pollLoop(QPointer<VerifyEmailBloc> bloc, quint64 run, std::chrono::milliseconds interval)
{
    for (;;) {
        // The wait ends with the bloc, so a loop never outlives it.
        auto tick = TimeSource::instance().sleepFor(interval, bloc.data());
        const bool ticked = co_await std::move(tick);
        if (!ticked || !bloc || bloc->isClosed() || bloc->m_pollRun != run) {
            co_return;
        }
        bloc->add(CheckVerifyEmailEvent{});
    }
}

QCoro::Task<void> VerifyEmailBloc::handle(VerifyEmailEvent event)
{
    if (std::holds_alternative<InitialVerifyEmailEvent>(event)) {
        m_email = m_steps.currentUserEmail().value_or(QString());
        emitState(VerifyEmailState{VerifyEmailState::waiting, {}});
        startPolling();
        co_return;
    }
    if (std::holds_alternative<CheckVerifyEmailEvent>(event)) {
        auto task = check();
        co_await std::move(task);
        co_return;
    }
    auto task = resend();
    co_await std::move(task);
}

QCoro::Task<void> VerifyEmailBloc::check()
{
    // A check slower than the interval would overlap the next one; two checks seeing the address
    // verified would leave for the splash screen twice. So a tick during a check is skipped, and
    // once verified nothing more is checked.
    if (m_checking || m_verified) {
        co_return;
    }
    m_checking = true;
    ++m_checksStarted;
    auto alive = guard();
    bool verified = false;
    try {
        auto task = m_steps.checkEmailVerified();
        verified = co_await std::move(task);
    } catch (...) {
        verified = false; // a failed check is silent; polling goes on
    }
    if (!alive) {
        co_return;
    }
    m_checking = false;
    if (verified && !m_verified) {
        m_verified = true;
        stopPolling();
        emitState(VerifyEmailState{VerifyEmailState::verified, {}});
    }
}

QCoro::Task<void> VerifyEmailBloc::resend()
{
    auto alive = guard();
    emitState(VerifyEmailState{VerifyEmailState::loading, {}});
    std::exception_ptr failure;
    try {
        auto task = m_steps.sendVerificationEmail();
        co_await std::move(task);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return;
    }
    emitState(VerifyEmailState{VerifyEmailState::finishLoading, {}});
    if (failure) {
        emitState(VerifyEmailState{VerifyEmailState::error, userError(failure).key});
    } else {
        emitState(VerifyEmailState{VerifyEmailState::resent, {}});
    }
}
