#pragma once

#include "utils/bloc.h"
#include "utils/submit_state.h"

#include <QLineEdit>
#include <QPointer>
#include <QString>
#include <functional>

struct SubmitLoginEvent {};
using LoginEvent = SubmitLoginEvent;

struct LoginState : SubmitState {};

// Signs the user in from the two fields. Owns the fields' text controllers (the line edits the
// screen shows) and deletes them with itself (the page that holds it goes when the route is left).
class LoginBloc : public Bloc<LoginEvent, LoginState> {
    Q_OBJECT
public:
    using Login = std::function<QCoro::Task<void>(QString email, QString password)>;
    // login: by default AuthService.login.
    explicit LoginBloc(Login login = {}, QObject *parent = nullptr);
    ~LoginBloc() override;

    QLineEdit *emailController() const { return m_email; }
    QLineEdit *passwordController() const { return m_password; }

protected:
    QCoro::Task<void> handle(LoginEvent event) override;

private:
    void disposeControllers();

    Login m_login;
    QPointer<QLineEdit> m_email;
    QPointer<QLineEdit> m_password;
};
