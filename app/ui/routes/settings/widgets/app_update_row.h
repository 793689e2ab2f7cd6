#pragma once

#include "data/app_update_info.h"
#include "routes/settings/settings_pieces.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class LiquidGlassPillButton;

// The program's own version and build as the host reports them, and a button that asks the
// host's updater to check for a new release.
class AppUpdateRow : public settings_ui::SettingsLine {
    Q_OBJECT
public:
    struct Hooks {
        std::function<QCoro::Task<AppUpdateInfo>()> getInfo;    // the registry's updater client by default
        std::function<QCoro::Task<bool>()> checkForUpdates;
    };
    explicit AppUpdateRow(Hooks hooks = {}, QWidget *parent = nullptr);

    const std::optional<AppUpdateInfo> &updateInfo() const { return m_info; }
    LiquidGlassPillButton *checkButton() const { return m_button; }
    void refresh();

private:
    QCoro::Task<void> loadInfo();
    QCoro::Task<void> check();

    Hooks m_hooks;
    std::optional<AppUpdateInfo> m_info;
    LiquidGlassPillButton *m_button;
};
