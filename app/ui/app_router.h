#pragma once

#include "app_export.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

#include "utils/bloc.h"

// One shown route: the screen and the state machine placed above it. Removing the page closes
// the state machine.
class RoutePage : public QWidget {
    Q_OBJECT
public:
    explicit RoutePage(QWidget *parent = nullptr);
    // The state machine of the route; the page owns it.
    void setBloc(BlocBase *bloc);
    BlocBase *bloc() const { return m_bloc; }
    void setScreen(QWidget *screen);
    QWidget *screen() const { return m_screen; }
    // Closes the state machine (the router calls it when the page is removed).
    void closeBloc();

private:
    QPointer<BlocBase> m_bloc;
    QPointer<QWidget> m_screen;
};

// The declarative router: a table of named routes, one page shown at a time. Going to a route
// replaces the shown page by a new one (and so a new state machine); the old page is removed
// and its state machine closed.
class TALLYFOX_APP_EXPORT AppRouter : public QWidget {
    Q_OBJECT
public:
    using PageBuilder = std::function<RoutePage *()>;
    struct Route {
        QString path;
        QString name;
        PageBuilder build;
    };

    AppRouter(QList<Route> routes, QString initialLocation, QWidget *parent = nullptr);

    // Replaces the shown page by the named route's new page. An unknown name changes nothing.
    void goNamed(const QString &name);
    // The same by path ("/login").
    void go(const QString &path);

    QString currentName() const { return m_currentName; }
    RoutePage *currentPage() const { return m_page; }
    // The router that shows the widget, or null.
    static AppRouter *of(QWidget *widget);

    // Shows the initial location (once; the root calls it when it is ready).
    void start();

signals:
    void locationChanged(const QString &name);

private:
    void show(const Route &route);

    QList<Route> m_routes;
    QString m_initialLocation;
    QString m_currentName;
    QPointer<RoutePage> m_page;
    bool m_started = false;
};
