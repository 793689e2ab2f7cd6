#pragma once

// Shared set-up of the settings, reports and account tests: English texts, no dialog fades, a
// scripted backend for the report and team endpoints, and a session with an active team.

#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/shared/menus/themed_popup_menu.h"
#include "resources/widgets/shared/motion.h"
#include "resources/widgets/shared/overlay_host.h"
#include "support/backend_fakes.h"
#include "support/scripted_http_server.h"
#include "system/language/app_localizations.h"
#include "utils/json.h"

#include <QCoreApplication>
#include <QTest>

#include <memory>

// The compiled-in assets (outside any namespace, as the resource macro needs).
inline void settingsTestInitAssets() { Q_INIT_RESOURCE(assets); }

namespace settings_test {

inline void loadEnglish()
{
    settingsTestInitAssets();
    AppLocalizations::resetForTests();
    AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("en")));
    Motion::setStill(true);
}

// An endpoint of the given class talking to the scripted server with one attempt per request.
template <typename Endpoint>
std::shared_ptr<Endpoint> endpointFor(testkit::ScriptedHttpServer &server, testkit::FakeAuthTokenProvider &session)
{
    auto endpoint = std::make_shared<Endpoint>(&session);
    endpoint->setBaseUrl(server.baseUrl().toString() + QStringLiteral("/api/v1"));
    endpoint->maxAttempts = 1;
    return endpoint;
}

// A JSON value in a form that compares equal whatever the order of its keys.
inline QString canonical(const Json &value)
{
    return QString::fromStdString(nlohmann::json::parse(value.dump()).dump());
}

// Runs the event loop until the condition holds (at most a few seconds of real time).
template <typename Condition>
bool settle(Condition condition, int limitMs = 5000)
{
    return QTest::qWaitFor(condition, limitMs);
}


// Opens the drop-down's menu as a click does and chooses the entry at `index`; false when no
// menu opened.
inline bool chooseInMenu(QWidget *dropdown, int index)
{
    QTest::mouseClick(dropdown, Qt::LeftButton);
    auto *menu = qobject_cast<ThemedMenuLayer *>(OverlayHost::of(dropdown)->topLayer());
    if (!menu)
        return false;
    menu->choose(index);
    return true;
}

// The entries of the menu the drop-down opens (the menu is closed again).
inline QList<ThemedMenuEntry> menuOf(QWidget *dropdown)
{
    QTest::mouseClick(dropdown, Qt::LeftButton);
    auto *menu = qobject_cast<ThemedMenuLayer *>(OverlayHost::of(dropdown)->topLayer());
    if (!menu)
        return {};
    const QList<ThemedMenuEntry> entries = menu->entries();
    menu->dismiss();
    return entries;
}

} // namespace settings_test
