#include "routes/main/main_bloc.h"

#include "routes/auth_error_keys.h"
#include "services/auth/auth_service.h"

MainBloc::MainBloc(QObject *parent) : Bloc(MainState{}, parent) {}

QCoro::Task<void> MainBloc::handle(MainEvent event)
{
    auto alive = guard();
    if (std::holds_alternative<InitialMainEvent>(event)) {
        MainState next{MainState::loaded, AuthService::instance().currentUserEmail().value_or(QString()), {}};
        emitState(next);
        co_return;
    }
    MainState busy = state();
    busy.kind = MainState::signingOut;
    emitState(busy);
    std::exception_ptr failure;
    try {
        auto logout = AuthService::instance().logout();
        co_await std::move(logout);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return;
    }
    MainState next = state();
    if (failure) {
        next.kind = MainState::error;
        next.message = AuthErrorKeys::textOf(failure);
    } else {
        next.kind = MainState::navigateToLogin;
    }
    emitState(next);
}
