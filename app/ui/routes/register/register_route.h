/*
 * Declares the registration page, which shows the form and follows its state machine without
 * owning it.
 */
#pragma once

#include "resources/widgets/dialogs/loading_dialog.h"

#include <QPointer>
#include <QWidget>

#include "routes/register/register_bloc.h"
#include "resources/widgets/auth/auth_link.h"
class LiquidGlassTextField;
class LiquidGlassPillButton;

// The registration screen: name, e-mail, password and its confirmation.
class RegisterRoute : public QWidget {
    Q_OBJECT
public:
    explicit RegisterRoute(RegisterBloc *bloc, QWidget *parent = nullptr);

    RegisterBloc *bloc() const { return m_bloc; }
    LiquidGlassPillButton *createButton() const { return m_button; }
    QWidget *signInLink() const { return m_signInLink; }

private:
    void onState();

    // Guarded because the state machine's lifetime is not tied to this widget; the state handler
    // checks it before use.
    QPointer<RegisterBloc> m_bloc;
    LiquidGlassPillButton *m_button;
    AuthLink *m_signInLink;
    // Set while a registration runs, empty otherwise.
    LoadingDialog::Handle m_loading;
};
