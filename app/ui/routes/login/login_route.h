#pragma once

#include "resources/widgets/dialogs/loading_dialog.h"

#include <QPointer>
#include <QWidget>

#include "routes/login/login_bloc.h"
#include "resources/widgets/auth/auth_link.h"
class LiquidGlassTextField;
class LiquidGlassPillButton;
class QLabel;
class QLineEdit;

// The sign-in screen: e-mail and password, the password-reset dialog and the link to
// registration.
class LoginRoute : public QWidget {
    Q_OBJECT
public:
    explicit LoginRoute(LoginBloc *bloc, QWidget *parent = nullptr);

    LoginBloc *bloc() const { return m_bloc; }
    LiquidGlassTextField *emailField() const { return m_emailField; }
    LiquidGlassTextField *passwordField() const { return m_passwordField; }
    LiquidGlassPillButton *signInButton() const { return m_button; }
    QWidget *forgotPasswordLink() const { return m_forgot; }
    QWidget *registerLink() const { return m_registerLink; }

    // Opens the password-reset dialog for the address (the "forgot password" link).
    void showForgotPasswordDialog(const QString &email);

private:
    void onState();

    QPointer<LoginBloc> m_bloc;
    LiquidGlassTextField *m_emailField;
    LiquidGlassTextField *m_passwordField;
    LiquidGlassPillButton *m_button;
    QWidget *m_forgot;
    AuthLink *m_registerLink;
    LoadingDialog::Handle m_loading;
};
