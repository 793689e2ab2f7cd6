#pragma once

#include "app_export.h"

#include <QPointer>
#include <QWidget>

#include "channel/method_channel.h"

class AppRouter;
class LanguageBloc;
class ThemeCustomCubit;

// The root widget of the application library. Owns, for the life of the process, the language
// and theme state machines and the router (one router per process); the toasts live in the
// window's overlay host above it.
class TALLYFOX_APP_EXPORT TallyfoxDeskApp : public QWidget {
    Q_OBJECT
public:
    explicit TallyfoxDeskApp(channel::Messenger *messenger, QWidget *parent = nullptr);

    channel::Messenger *messenger() const { return m_messenger; }
    LanguageBloc *languageBloc() const { return m_languageBloc; }
    ThemeCustomCubit *themeCubit() const { return m_themeCubit; }
    AppRouter *router() const { return m_router; }

    // The root that holds the widget, or null.
    static TallyfoxDeskApp *of(QWidget *widget);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void applyLanguage();

    QPointer<channel::Messenger> m_messenger;
    LanguageBloc *m_languageBloc;
    ThemeCustomCubit *m_themeCubit;
    AppRouter *m_router;
};
