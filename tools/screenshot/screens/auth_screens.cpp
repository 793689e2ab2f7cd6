// The splash, sign-in, registration, e-mail verification and main placeholder screens, each with
// its own state machine (fed with sample values, nothing signed in).

#include "screen_registry.h"

#include "routes/login/login_bloc.h"
#include "routes/login/login_route.h"
#include "routes/main/main_bloc.h"
#include "routes/main/main_route.h"
#include "routes/register/register_bloc.h"
#include "routes/register/register_route.h"
#include "routes/splash/splash_bloc.h"
#include "routes/splash/splash_route.h"
#include "routes/verify_email/verify_email_bloc.h"
#include "routes/verify_email/verify_email_route.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace {

// The co_return is what makes this a coroutine. It finishes without ever suspending, so a step
// that uses it counts as done straight away.
QCoro::Task<void> nothing()
{
    co_return;
}

// Constructing the layout with the window installs it there, and adding the screen makes the
// window its parent and owner. A widget holds one layout, so call this once per window.
void place(ScreenContext &ctx, QWidget *screen)
{
    auto *layout = new QVBoxLayout(ctx.window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen);
}

// Constructing this static object is what registers the screen. The lambda runs later, once per
// render, and the empty last member means there is nothing to do after showing.
ScreenRegistrar splash({"splash", "the splash screen while start-up decides where to go", QSize(1100, 720),
                        [](ScreenContext &ctx) {
                            // The steps are two tasks that end at once and two checks that answer
                            // false, so no real start-up work runs.
                            auto *bloc = new SplashBloc(SplashBloc::Steps{nothing, nothing, [] { return false; },
                                                                          [] { return false; }},
                                                        ctx.window);
                            place(ctx, new SplashRoute(bloc));
                        },
                        {}});

ScreenRegistrar login({"login", "the sign-in screen with an address typed", QSize(1100, 720),
                       [](ScreenContext &ctx) {
                           auto *bloc = new LoginBloc({}, ctx.window);
                           // The text goes in before the route is created, so the route is built
                           // over an already filled controller.
                           bloc->emailController()->setText(QStringLiteral("ann@example.com"));
                           place(ctx, new LoginRoute(bloc));
                       },
                       {}});

ScreenRegistrar forgot({"forgot_password", "the password-reset dialog over the sign-in screen", QSize(1100, 720),
                        [](ScreenContext &ctx) {
                            auto *bloc = new LoginBloc({}, ctx.window);
                            auto *route = new LoginRoute(bloc);
                            // The build and settle lambdas share nothing but the context, so this
                            // object name is how the second finds the route. Both strings must
                            // stay equal.
                            route->setObjectName(QStringLiteral("shotLogin"));
                            place(ctx, route);
                        },
                        [](ScreenContext &ctx) {
                            // The dialog is opened here rather than in the builder because it
                            // needs the shown window beneath it. If the route is not found, the
                            // picture simply lacks the dialog.
                            if (auto *route = ctx.window->findChild<LoginRoute *>(QStringLiteral("shotLogin"))) {
                                route->showForgotPasswordDialog(QStringLiteral("ann@example.com"));
                            }
                        }});

ScreenRegistrar registration({"register", "the registration screen", QSize(1100, 760),
                              [](ScreenContext &ctx) {
                                  // These are the bloc's own default steps, unlike the stubs used
                                  // for the splash and verification screens. The builder only
                                  // fills in the name and submits nothing.
                                  auto *bloc = new RegisterBloc(RegisterBloc::defaultSteps(), ctx.window);
                                  bloc->nameController()->setText(QStringLiteral("Ann Example"));
                                  place(ctx, new RegisterRoute(bloc));
                              },
                              {}});

ScreenRegistrar verify({"verify_email", "the e-mail verification screen waiting for the link", QSize(1100, 720),
                        [](ScreenContext &ctx) {
                            // The stubs supply an address and a check that answers false, so the
                            // screen stays in its waiting state for the picture.
                            auto *bloc = new VerifyEmailBloc(
                                VerifyEmailBloc::Steps{[] { return std::optional<QString>(QStringLiteral("ann@example.com")); },
                                                       []() -> QCoro::Task<bool> { co_return false; }, nothing},
                                ctx.window);
                            // The bloc gets its initial event before the route exists; work it
                            // leaves queued can run in the event loop passes that follow showing
                            // the window.
                            bloc->add(InitialVerifyEmailEvent{});
                            place(ctx, new VerifyEmailRoute(bloc));
                        },
                        {}});

} // namespace
