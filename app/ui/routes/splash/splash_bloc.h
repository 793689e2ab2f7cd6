#pragma once

#include "utils/bloc.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

struct InitialSplashEvent {};
using SplashEvent = InitialSplashEvent;

struct SplashState {
    enum Kind {
        initial,                 // InitialSplashState: deciding
        navigateToMain,          // NavigateToMainSplashState
        navigateToVerifyEmail,   // NavigateToVerifyEmailSplashState
        navigateToLogin,         // NavigateToLoginSplashState
        failed,                  // start-up failed; the screen offers to try again
    };
    Kind kind = initial;
    QString message; // the failure's text (failed only)
};

// Decides where the user belongs after (re)building the registry's services.
class SplashBloc : public Bloc<SplashEvent, SplashState> {
    Q_OBJECT
public:
    // What the decision needs; by default the registry and AuthService.
    struct Steps {
        std::function<QCoro::Task<void>()> initiateAuth;
        std::function<QCoro::Task<void>()> initiateData;
        std::function<bool()> isLoggedIn;
        std::function<bool()> isEmailVerified;
    };
    static Steps defaultSteps();

    explicit SplashBloc(Steps steps = defaultSteps(), QObject *parent = nullptr);

protected:
    QCoro::Task<void> handle(SplashEvent event) override;

private:
    Steps m_steps;
    bool m_running = false;
};
