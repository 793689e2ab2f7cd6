/*
 * Builds the router from a table of path, name and page builder. A builder calls page() with a
 * bloc type and a route type, so running it makes a new page, bloc and screen.
 */
#include "route_generator.h"

#include "app_router.h"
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

namespace {

// The bloc gets its start event before the screen is constructed, so a screen has to read the
// bloc's current state and cannot count on being connected when that event is added.
template <typename BlocT, typename RouteT, typename Start>
RoutePage *page(Start start)
{
    auto *page = new RoutePage;
    auto *bloc = new BlocT();
    page->setBloc(bloc);
    start(bloc);
    page->setScreen(new RouteT(bloc));
    return page;
}

} // namespace

AppRouter *RouteGenerator::createRouter(QWidget *parent)
{
    // Login and register pass an empty start: their blocs get no opening event here.
    QList<AppRouter::Route> routes = {
        {QStringLiteral("/splash"), QStringLiteral("splash"),
         [] { return page<SplashBloc, SplashRoute>([](SplashBloc *b) { b->add(InitialSplashEvent{}); }); }},
        {QStringLiteral("/main"), QStringLiteral("main"),
         [] { return page<MainBloc, MainRoute>([](MainBloc *b) { b->add(InitialMainEvent{}); }); }},
        {QStringLiteral("/login"), QStringLiteral("login"), [] { return page<LoginBloc, LoginRoute>([](LoginBloc *) {}); }},
        {QStringLiteral("/register"), QStringLiteral("register"),
         [] { return page<RegisterBloc, RegisterRoute>([](RegisterBloc *) {}); }},
        {QStringLiteral("/verify-email"), QStringLiteral("verify-email"),
         [] { return page<VerifyEmailBloc, VerifyEmailRoute>([](VerifyEmailBloc *b) { b->add(InitialVerifyEmailEvent{}); }); }},
    };
    return new AppRouter(std::move(routes), QStringLiteral("/splash"), parent);
}
