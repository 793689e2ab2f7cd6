/*
 * Shows one of two panels, waiting or failure, and turns each splash state into a panel switch or
 * a move to another route. The panels send work back: the retry button adds a new event to the
 * bloc, while the sign-out link bypasses the bloc, logs out through the auth service and navigates
 * itself. On the way to the main screen the stored language and the theme are handed to the root
 * widget first. The bloc and router are looked up through pointers that may be null, and a missing
 * one skips the step.
 */
#include "routes/splash/splash_route.h"
#include "services/errors/error_text.h"

#include "all_services.h"
#include "app_router.h"
#include "resources/widgets/auth/auth_link.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/spinner.h"
#include "routes/auth_screen_kit.h"
#include "routes/splash/splash_bloc.h"
#include "services/auth/auth_service.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/language_bloc.h"
#include "system/language/language_configuration_service.h"
#include "system/language/language_option.h"
#include "system/theme/current_theme.h"
#include "system/theme/theme_custom_cubit.h"
#include "tallyfox_desk_app.h"
#include "utils/detached.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

SplashRoute::SplashRoute(SplashBloc *bloc, QWidget *parent) : QWidget(parent), m_bloc(bloc)
{
    setObjectName(QStringLiteral("SplashRoute"));
    auto *layout = new QVBoxLayout(this);
    // This stretch and the one at the end share the spare height, which keeps whichever panel is
    // visible vertically centred.
    layout->addStretch();

    m_waiting = new QWidget;
    auto *waiting = new QVBoxLayout(m_waiting);
    waiting->setSpacing(16);
    waiting->addWidget(new Spinner(28, 2.5), 0, Qt::AlignHCenter);
    waiting->addWidget(AuthScreenKit::translated(AuthScreenKit::subtitle(QString()), QStringLiteral("auth_loading")));
    layout->addWidget(m_waiting, 0, Qt::AlignHCenter);

    m_failure = new QWidget;
    m_failure->setFixedWidth(400);
    auto *failure = new QVBoxLayout(m_failure);
    failure->setSpacing(12);
    failure->addWidget(AuthScreenKit::translated(AuthScreenKit::title(QString()), QStringLiteral("splash_start_failed")));
    // Not bound to a translation key like the title above it: onState fills in the text that the
    // failed state carries.
    m_failureText = AuthScreenKit::subtitle(QString());
    failure->addWidget(m_failureText);
    // The button's callback holds a weak pointer, so a click after the bloc is gone does nothing.
    QPointer<SplashBloc> weak(bloc);
    m_retry = new LiquidGlassPillButton(translate(QStringLiteral("splash_try_again")),
                                        [weak] {
                                            if (weak) {
                                                weak->add(InitialSplashEvent{});
                                            }
                                        },
                                        CurrentTheme::instance().colors().accent);
    m_retry->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    failure->addWidget(m_retry);
    // Sign out from the failure panel: end the session and go to the sign-in screen.
    QPointer<SplashRoute> self(this);
    QWidget *signOut = AuthScreenKit::link(QStringLiteral("splash_sign_out"), [self] {
        // The route is a parameter, not a capture: a coroutine copies its parameters into its own
        // frame, while captures live in the lambda object, which is destroyed when this click
        // handler returns, possibly with the logout still waiting.
        auto run = [](QPointer<SplashRoute> route) -> QCoro::Task<void> {
            try {
                auto logout = AuthService::instance().logout();
                co_await std::move(logout);
            } catch (...) {
                // The sign-in screen comes next either way; a session left behind is replaced
                // by the next sign-in.
                qWarning().noquote() << "[SPLASH] sign-out failed:" << errorLogText(std::current_exception());
            }
            // The route may have been destroyed during the logout, so it is tested again before
            // the router is looked up.
            if (route) {
                if (AppRouter *router = AppRouter::of(route)) {
                    router->goNamed(QStringLiteral("login"));
                }
            }
        };
        spawnDetached(run(self));
    });
    signOut->setObjectName(QStringLiteral("signOutLink"));
    failure->addWidget(signOut);
    layout->addWidget(m_failure, 0, Qt::AlignHCenter);
    // The constructor does not call onState, so the starting view, spinner shown and failure
    // hidden, is set by hand.
    m_failure->hide();
    layout->addStretch();

    // The pill button holds plain text rather than a key, so its label has to be set again on each
    // language change.
    AuthScreenKit::whenLanguageChanges(
        m_retry, [retry = m_retry] { retry->setLabel(translate(QStringLiteral("splash_try_again"))); });
    connect(bloc, &BlocBase::stateChanged, this, &SplashRoute::onState);
}

void SplashRoute::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), CurrentTheme::instance().colors().background);
}

void SplashRoute::onState()
{
    if (!m_bloc) {
        return;
    }
    const SplashState state = m_bloc->state();
    m_waiting->setVisible(state.kind != SplashState::failed);
    m_failure->setVisible(state.kind == SplashState::failed);
    AppRouter *router = AppRouter::of(this);
    switch (state.kind) {
    case SplashState::navigateToMain: {
        TallyfoxDeskApp *root = TallyfoxDeskApp::of(this);
        const auto language = AllServices::instance().languageConfigurationService;
        // No service or no stored code both give nullopt, and the current language then stays as
        // it is.
        const std::optional<QString> code = language ? language->getLanguageCode() : std::nullopt;
        if (root && code) {
            root->languageBloc()->add(LanguageChanged{language_option::fromLanguageCode(*code)});
        }
        // Language and theme are requested before the navigation, so the main screen is not opened
        // ahead of them.
        if (root) {
            root->themeCubit()->initializeAppTheme();
        }
        if (router) {
            router->goNamed(QStringLiteral("main"));
        }
        break;
    }
    case SplashState::navigateToLogin:
        if (router) {
            router->goNamed(QStringLiteral("login"));
        }
        break;
    case SplashState::navigateToVerifyEmail:
        if (router) {
            router->goNamed(QStringLiteral("verify-email"));
        }
        break;
    case SplashState::failed:
        m_failureText->setText(state.message);
        break;
    case SplashState::initial:
        break;
    }
}
