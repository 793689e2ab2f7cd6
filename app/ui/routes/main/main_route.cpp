#include "routes/main/main_route.h"

#include "app_router.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "routes/auth_screen_kit.h"
#include "routes/main/main_bloc.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

MainRoute::MainRoute(MainBloc *bloc, QWidget *parent) : QWidget(parent), m_bloc(bloc)
{
    setObjectName(QStringLiteral("MainRoute"));
    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    auto *panel = new QWidget;
    panel->setFixedWidth(400);
    auto *column = new QVBoxLayout(panel);
    column->setSpacing(12);
    column->addWidget(AuthScreenKit::title(QStringLiteral("Tallyfox")));
    m_user = AuthScreenKit::subtitle(QString());
    column->addWidget(m_user);
    QPointer<MainBloc> weak(bloc);
    m_signOut = new LiquidGlassPillButton(translate(QStringLiteral("main_sign_out")),
                                          [weak] {
                                              if (weak) {
                                                  weak->add(SignOutMainEvent{});
                                              }
                                          },
                                          CurrentTheme::instance().colors().accent);
    m_signOut->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    column->addWidget(m_signOut);
    layout->addWidget(panel, 0, Qt::AlignHCenter);
    layout->addStretch();
    connect(bloc, &BlocBase::stateChanged, this, &MainRoute::onState);
}

void MainRoute::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), CurrentTheme::instance().colors().background);
}

void MainRoute::onState()
{
    if (!m_bloc) {
        return;
    }
    const MainState state = m_bloc->state();
    m_user->setText(state.email.isEmpty() ? QString()
                                          : translate(QStringLiteral("main_signed_in_as")).replace(QStringLiteral("{email}"), state.email));
    switch (state.kind) {
    case MainState::navigateToLogin:
        if (AppRouter *router = AppRouter::of(this)) {
            router->goNamed(QStringLiteral("login"));
        }
        break;
    case MainState::error:
        AuthScreenKit::showError(translate(state.message), this);
        break;
    default:
        break;
    }
}
