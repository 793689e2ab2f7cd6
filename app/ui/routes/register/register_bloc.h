/*
 * Declares the registration form's state machine: one submit event starts the run, and the outcome
 * comes back through states of the shared submit kind. The fields' text lives in line edits that
 * the page borrows and the state machine deletes.
 */
#pragma once

#include "utils/bloc.h"
#include "utils/submit_state.h"

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <functional>

struct SubmitRegisterEvent {};
using RegisterEvent = SubmitRegisterEvent;

struct RegisterState : SubmitState {};

// Creates the account from the form, names it, sends the verification mail and registers the
// user with the backend. Owns the four fields' text controllers.
class RegisterBloc : public Bloc<RegisterEvent, RegisterState> {
    Q_OBJECT
public:
    // The four asynchronous calls behind a registration, in the order they are awaited. A step
    // reports failure by throwing; its task carries no result.
    struct Steps {
        std::function<QCoro::Task<void>(QString email, QString password)> registerUser;
        std::function<QCoro::Task<void>(QString name)> updateDisplayName;
        std::function<QCoro::Task<void>()> sendVerificationEmail;
        std::function<QCoro::Task<void>()> syncUser;
    };
    static Steps defaultSteps();

    explicit RegisterBloc(Steps steps = defaultSteps(), QObject *parent = nullptr);
    ~RegisterBloc() override;

    // The page puts these line edits into its fields but must not delete them or use them after
    // the state machine is gone.
    QLineEdit *nameController() const { return m_name; }
    QLineEdit *emailController() const { return m_email; }
    QLineEdit *passwordController() const { return m_password; }
    QLineEdit *confirmPasswordController() const { return m_confirm; }

protected:
    QCoro::Task<void> handle(RegisterEvent event) override;

private:
    void disposeControllers();

    Steps m_steps;
    // Guarded pointers, because a line edit placed in a widget can be deleted together with that
    // widget before the destructor here runs.
    QPointer<QLineEdit> m_name;
    QPointer<QLineEdit> m_email;
    QPointer<QLineEdit> m_password;
    QPointer<QLineEdit> m_confirm;
};
