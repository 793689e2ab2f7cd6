#pragma once

#include <QPointer>
#include <QWidget>

#include "routes/main/main_bloc.h"
class QLabel;
class LiquidGlassPillButton;

// The main window's screen. In this build a placeholder: who is signed in, and sign-out, after
// which it goes to the sign-in screen.
class MainRoute : public QWidget {
    Q_OBJECT
public:
    explicit MainRoute(MainBloc *bloc, QWidget *parent = nullptr);

    MainBloc *bloc() const { return m_bloc; }
    LiquidGlassPillButton *signOutButton() const { return m_signOut; }
    QLabel *userLabel() const { return m_user; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onState();

    QPointer<MainBloc> m_bloc;
    QLabel *m_user;
    LiquidGlassPillButton *m_signOut;
};
