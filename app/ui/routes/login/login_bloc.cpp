/*
 * Checks the two sign-in fields, runs the login call and reports progress as a sequence of states.
 * A form error gives a single error state; an attempt that reaches the call gives loading, then
 * finishLoading, then success or error. Error states carry a translation key, not finished text.
 */
#include "routes/login/login_bloc.h"

#include "services/errors/error_text.h"
#include "routes/email_rule.h"
#include "services/auth/auth_service.h"

LoginBloc::LoginBloc(Login login, QObject *parent)
    : Bloc(LoginState{}, parent), m_login(std::move(login)), m_email(new QLineEdit), m_password(new QLineEdit)
{
    if (!m_login) {
        m_login = [](QString email, QString password) -> QCoro::Task<void> {
            auto task = AuthService::instance().login(std::move(email), std::move(password));
            co_await std::move(task);
        };
    }
    // The controllers go with the state machine, which goes with its page: deleting them on
    // close() would pull them from under fields that are still on the page being removed.
}

LoginBloc::~LoginBloc()
{
    disposeControllers();
}

void LoginBloc::disposeControllers()
{
    // The QPointers turn null if a field's widget tree has already deleted its line edit, and
    // deleting null does nothing.
    delete m_email.data();
    delete m_password.data();
}

QCoro::Task<void> LoginBloc::handle(LoginEvent)
{
    // Taken before the wait, because the bloc can be destroyed during it; the test of alive below
    // then ends the coroutine before it touches a member.
    auto alive = guard();
    const QString email = m_email ? m_email->text().trimmed() : QString();
    // Unlike the address, the password is not trimmed, since spaces may belong to it.
    const QString password = m_password ? m_password->text() : QString();
    auto fail = [this](const char *key) { emitState(LoginState{LoginState::error, QString::fromLatin1(key)}); };
    if (email.isEmpty()) {
        fail("auth_error_email_required");
        co_return;
    }
    if (!looksLikeEmail(email)) {
        fail("auth_error_email_invalid");
        co_return;
    }
    if (password.isEmpty()) {
        fail("auth_error_password_required");
        co_return;
    }
    emitState(LoginState{LoginState::loading, {}});
    std::exception_ptr failure;
    try {
        auto login = m_login(email, password);
        co_await std::move(login);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) {
        co_return;
    }
    emitState(LoginState{LoginState::finishLoading, {}});
    if (failure) {
        emitState(LoginState{LoginState::error, userError(failure, ErrorUse::signIn).key});
    } else {
        emitState(LoginState{LoginState::success, {}});
    }
}
