/*
 * Runs start-up as one sequence: bring up auth, test the session, test the verified address, then
 * load the data. The first test that fails picks the screen, so the data step runs for a
 * signed-in, verified user and nobody else. An exception from any step becomes the failed state.
 */
#include "routes/splash/splash_bloc.h"

#include "all_services.h"
#include "services/errors/error_text.h"
#include "services/auth/auth_service.h"

SplashBloc::Steps SplashBloc::defaultSteps()
{
    return Steps{
        [] { return AllServices::instance().initiateAuth(); },
        [] { return AllServices::instance().initiateData(); },
        [] { return AuthService::instance().isLoggedIn(); },
        [] { return AuthService::instance().isEmailVerified(); },
    };
}

SplashBloc::SplashBloc(Steps steps, QObject *parent)
    : Bloc(SplashState{}, parent), m_steps(std::move(steps))
{
}

QCoro::Task<void> SplashBloc::handle(SplashEvent)
{
    if (m_running) {
        co_return; // one decision at a time: a retry while deciding changes nothing
    }
    m_running = true;
    // Taken before the first wait and tested after each one, because the bloc may be gone by then
    // and members must not be touched.
    auto alive = guard();
    SplashState next;
    try {
        auto auth = m_steps.initiateAuth();
        co_await std::move(auth);
        if (!alive) {
            co_return;
        }
        if (!m_steps.isLoggedIn()) {
            next.kind = SplashState::navigateToLogin;
        } else if (!m_steps.isEmailVerified()) {
            next.kind = SplashState::navigateToVerifyEmail;
        } else {
            auto data = m_steps.initiateData();
            co_await std::move(data);
            if (!alive) {
                co_return;
            }
            next.kind = SplashState::navigateToMain;
        }
    } catch (...) {
        // A failure that escapes the registry would otherwise leave the spinner up for good.
        next.kind = SplashState::failed;
        next.message = userErrorText(std::current_exception());
    }
    if (!alive) {
        co_return;
    }
    // Cleared before emitting, so a retry prompted by this state is not turned away by the check
    // at the top.
    m_running = false;
    emitState(next);
}
