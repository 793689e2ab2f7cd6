#pragma once

#include "utils/bloc.h"

#include <QString>

struct InitialMainEvent {};
struct SignOutMainEvent {};
using MainEvent = std::variant<InitialMainEvent, SignOutMainEvent>;

struct MainState {
    enum Kind { initial, loaded, signingOut, navigateToLogin, error };
    Kind kind = initial;
    QString email;   // the signed-in user's address
    QString message; // error: the failure's text
};

// The main window's state machine. This build's main screen is a placeholder: it shows who is
// signed in and offers sign-out.
class MainBloc : public Bloc<MainEvent, MainState> {
    Q_OBJECT
public:
    explicit MainBloc(QObject *parent = nullptr);

protected:
    QCoro::Task<void> handle(MainEvent event) override;
};
