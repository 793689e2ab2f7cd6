/*
 * Shows the host's version information in a settings row and lets its button send an update-check
 * event to the bloc. The constructors only assemble the row; render() supplies text, colour, icon
 * and click action, so it has to run before the row shows anything.
 */
#include "routes/settings/widgets/app_update_row.h"

#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"

AppUpdateRow::AppUpdateRow(GlobalSettingsBloc *bloc, QWidget *parent)
    : AppUpdateRow(bloc, new LiquidGlassPillButton({}, {}, CurrentTheme::instance().colors().accent), parent)
{
}

// Takes the button ready-made, because the same pointer has to reach both the base class, which is
// built first, and m_button.
AppUpdateRow::AppUpdateRow(GlobalSettingsBloc *bloc, LiquidGlassPillButton *button, QWidget *parent)
    : SettingsRow(QString(), button, {}, QString(), parent), m_bloc(bloc), m_button(button)
{
    setObjectName(QStringLiteral("appUpdateRow"));
    m_button->setObjectName(QStringLiteral("checkForUpdates"));
}

void AppUpdateRow::render(const GlobalSettingsValues &v)
{
    const std::optional<AppUpdateInfo> &info = v.updateInfo;
    const QString display = info ? info->displayVersion() : QString();
    if (!display.isEmpty())
        setTitle(translate(QStringLiteral("settings_app_version")).replace(QStringLiteral("{version}"), display));
    else
        setTitle(translate(QStringLiteral("settings_app_update_title")));
    // Missing info keeps the ordinary description; only an answer from the host can say that
    // updating is unsupported.
    setSubtitle(translate(!info || info->supported() ? QStringLiteral("settings_app_update_desc")
                                                     : QStringLiteral("settings_app_update_unavailable")));
    m_button->setLabel(translate(QStringLiteral("settings_check_for_updates")));
    m_button->setColor(CurrentTheme::instance().colors().accent);
    m_button->setIcon(KitIcon::download);
    // The host's updater runs its own check; the button stays as the host's answer says.
    const bool enabled = info && info->supported() && info->canCheck();
    // Assigned on each render, so an action set earlier does not outlive canCheck() turning false.
    m_button->setOnPressed(enabled ? std::function<void()>([this] { m_bloc->add(CheckForUpdatesGlobalSettingsEvent{}); })
                                   : std::function<void()>());
}
