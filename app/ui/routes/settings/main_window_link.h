#pragma once

#include "data/pending_invite.h"
#include "routes/settings/settings_section.h"

#include <QList>

#include <QMetaObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class LanguageBloc;
class ThemeCustomCubit;

// What the settings and account pages use of the main window that shows them: the sidebar width
// (the inset of the dialogs they open), the section the settings page should scroll to, the
// main window's events they send, and its state changes (the account page repaints on each).
// Members left empty do nothing (a sidebar width of 0, no section).
struct MainWindowLink {
    std::function<double()> sidebarWidth;
    std::function<std::optional<SettingsSection>()> settingsSectionToOpen;
    std::function<void()> consumeSettingsSection;
    std::function<void()> refresh;
    std::function<void(QString teamId)> switchTeam;
    std::function<void()> logout;
    std::function<void()> accountDeleted;
    // The invitations to teams that wait for the user, as the main window holds them, and the
    // request to load them again (when the account page opens, after one was accepted or
    // declined).
    std::function<QList<PendingInvite>()> pendingInvites;
    std::function<void()> reloadPendingInvites;
    // Connects a callback to every state the main window emits; returns the connection.
    std::function<QMetaObject::Connection(QObject *receiver, std::function<void()> onState)> onMainState;
    // The theme and language state machines; by default those of the application's root.
    std::function<ThemeCustomCubit *()> themeCubit;
    std::function<LanguageBloc *()> languageBloc;

    double width() const { return sidebarWidth ? sidebarWidth() : 0.0; }
};
