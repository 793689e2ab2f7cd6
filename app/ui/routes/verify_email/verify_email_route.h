#pragma once

#include <QPointer>
#include <QWidget>

#include "routes/verify_email/verify_email_bloc.h"
#include "resources/widgets/auth/auth_link.h"
class LiquidGlassPillButton;
class QLabel;
class Spinner;

// Tells the user a verification message was sent, waits for the address to be verified and
// offers to send the message again.
class VerifyEmailRoute : public QWidget {
    Q_OBJECT
public:
    explicit VerifyEmailRoute(VerifyEmailBloc *bloc, QWidget *parent = nullptr);

    VerifyEmailBloc *bloc() const { return m_bloc; }
    LiquidGlassPillButton *resendButton() const { return m_resend; }
    QLabel *emailLabel() const { return m_email; }
    QWidget *backLink() const { return m_back; }

private:
    void onState();

    QPointer<VerifyEmailBloc> m_bloc;
    QLabel *m_email;
    LiquidGlassPillButton *m_resend;
    Spinner *m_resendSpinner;
    AuthLink *m_back;
};
