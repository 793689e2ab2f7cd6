/*
 * Checks the registration form and then runs the account steps one after another, reporting
 * progress as a series of states. A form error yields a single error state and no step is started.
 * Otherwise the states are loading, finishLoading and then either success or error. The steps are
 * replaceable functions, so the sequence does not depend on the services behind them.
 */
#include "routes/register/register_bloc.h"

#include "all_services.h"
#include "services/errors/error_text.h"
#include "routes/email_rule.h"
#include "services/auth/auth_service.h"

// Each function looks its service up when it is called, so building the steps does not touch the
// services yet.
RegisterBloc::Steps RegisterBloc::defaultSteps()
{
    return Steps{
        [](QString email, QString password) { return AuthService::instance().registerUser(std::move(email), std::move(password)); },
        [](QString name) { return AuthService::instance().updateDisplayName(std::move(name)); },
        [] { return AuthService::instance().sendVerificationEmail(); },
        [] { return AllServices::instance().syncUser(); },
    };
}

RegisterBloc::RegisterBloc(Steps steps, QObject *parent)
    : Bloc(RegisterState{}, parent),
      m_steps(std::move(steps)),
      m_name(new QLineEdit),
      m_email(new QLineEdit),
      m_password(new QLineEdit),
      m_confirm(new QLineEdit)
{
    // The controllers go with the state machine, which goes with its page: deleting them on
    // close() would pull them from under fields that are still on the page being removed.
}

RegisterBloc::~RegisterBloc()
{
    disposeControllers();
}

// The pointers are guarded: a field that was already deleted elsewhere reads as null here, and
// deleting null does nothing.
void RegisterBloc::disposeControllers()
{
    delete m_name.data();
    delete m_email.data();
    delete m_password.data();
    delete m_confirm.data();
}

// The checks run in the order of the form and stop at the first failure, so one submit reports one
// error.
QCoro::Task<void> RegisterBloc::handle(RegisterEvent)
{
    auto alive = guard();
    // Name and e-mail lose surrounding spaces, while the passwords are taken exactly as typed. A
    // controller that is gone reads as empty and ends in the matching "required" error.
    const QString name = m_name ? m_name->text().trimmed() : QString();
    const QString email = m_email ? m_email->text().trimmed() : QString();
    const QString password = m_password ? m_password->text() : QString();
    const QString confirmation = m_confirm ? m_confirm->text() : QString();
    // The message is a translation key, not text; whoever shows the state has to translate it.
    auto fail = [this](const char *key) { emitState(RegisterState{RegisterState::error, QString::fromLatin1(key)}); };
    if (name.isEmpty()) {
        fail("auth_error_name_required");
        co_return;
    }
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
    // With 5 characters the password is refused, with 6 it goes on to the comparison with its
    // confirmation.
    if (password.size() < 6) {
        fail("auth_error_password_too_short");
        co_return;
    }
    if (password != confirmation) {
        fail("auth_error_passwords_mismatch");
        co_return;
    }
    emitState(RegisterState{RegisterState::loading, {}});
    std::exception_ptr failure;
    try {
        // The later steps take no account argument, so they have to follow the one that creates
        // it. The first step that throws skips the rest.
        auto create = m_steps.registerUser(email, password);
        co_await std::move(create);
        auto rename = m_steps.updateDisplayName(name);
        co_await std::move(rename);
        auto mail = m_steps.sendVerificationEmail();
        co_await std::move(mail);
        auto sync = m_steps.syncUser();
        co_await std::move(sync);
    } catch (...) {
        failure = std::current_exception();
    }
    // The object may have been destroyed while a step was awaited; no member may be touched before
    // this check.
    if (!alive) {
        co_return;
    }
    // Sent on both outcomes and before the result, so a loading display is closed before an error
    // or the next page appears.
    emitState(RegisterState{RegisterState::finishLoading, {}});
    if (failure) {
        emitState(RegisterState{RegisterState::error, userError(failure, ErrorUse::registration).key});
    } else {
        emitState(RegisterState{RegisterState::success, {}});
    }
}
