#pragma once

#include <QPointer>
#include <QWidget>

#include "routes/splash/splash_bloc.h"
class QLabel;
class LiquidGlassPillButton;

// The first screen: a spinner and "auth_loading" while the start-up decides where the user
// belongs. When the start-up fails it says so and offers to try again or to sign out.
class SplashRoute : public QWidget {
    Q_OBJECT
public:
    explicit SplashRoute(SplashBloc *bloc, QWidget *parent = nullptr);

    SplashBloc *bloc() const { return m_bloc; }
    QWidget *failurePanel() const { return m_failure; }
    LiquidGlassPillButton *retryButton() const { return m_retry; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onState();

    QPointer<SplashBloc> m_bloc;
    QWidget *m_waiting;
    QWidget *m_failure;
    QLabel *m_failureText;
    LiquidGlassPillButton *m_retry;
};
