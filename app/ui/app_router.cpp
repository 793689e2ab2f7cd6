/*
 * Shows one page at a time: a search by name or by path takes the first matching route, then
 * show() builds its page, adds it to the layout and retires the page before it. The first start()
 * goes to the initial location, and later calls do nothing. A search without a match logs a
 * warning and leaves the shown page alone.
 */
#include "app_router.h"

#include "utils/bloc.h"

#include <QVBoxLayout>

RoutePage::RoutePage(QWidget *parent) : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void RoutePage::setBloc(BlocBase *bloc)
{
    m_bloc = bloc;
    if (bloc) {
        bloc->setParent(this);
    }
}

void RoutePage::setScreen(QWidget *screen)
{
    m_screen = screen;
    layout()->addWidget(screen);
}

void RoutePage::closeBloc()
{
    // The pointer is weak, so a state machine that was already deleted reads as null and is
    // skipped.
    if (m_bloc) {
        m_bloc->close();
    }
}

AppRouter::AppRouter(QList<Route> routes, QString initialLocation, QWidget *parent)
    : QWidget(parent), m_routes(std::move(routes)), m_initialLocation(std::move(initialLocation))
{
    setObjectName(QStringLiteral("AppRouter"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void AppRouter::start()
{
    if (m_started) {
        return;
    }
    m_started = true;
    go(m_initialLocation);
}

AppRouter *AppRouter::of(QWidget *widget)
{
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (auto *router = qobject_cast<AppRouter *>(w)) {
            return router;
        }
    }
    return nullptr;
}

void AppRouter::goNamed(const QString &name)
{
    for (const Route &route : m_routes) {
        if (route.name == name) {
            show(route);
            return;
        }
    }
    qWarning("No route named %s", qPrintable(name));
}

void AppRouter::go(const QString &path)
{
    for (const Route &route : m_routes) {
        if (route.path == path) {
            show(route);
            return;
        }
    }
    qWarning("No route at %s", qPrintable(path));
}

void AppRouter::show(const Route &route)
{
    // Taken before m_page is overwritten, since the old page is retired only once the new one is
    // in the layout.
    QPointer<RoutePage> old = m_page;
    RoutePage *page = route.build();
    page->setParent(this);
    layout()->addWidget(page);
    m_page = page;
    m_currentName = route.name;
    if (old) {
        // The old page may be the caller (a listener of its screen): remove it later.
        layout()->removeWidget(old);
        old->hide();
        old->closeBloc();
        old->deleteLater();
    }
    page->show();
    if (QWidget *screen = page->screen()) {
        screen->setFocus();
    }
    // Sent last, so listeners already find the new page and name in currentPage() and
    // currentName().
    emit locationChanged(route.name);
}
