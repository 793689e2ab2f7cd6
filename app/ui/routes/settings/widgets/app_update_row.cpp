#include "routes/settings/widgets/app_update_row.h"

#include "all_services.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "services/platform/app_updater_service.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"

using namespace settings_ui;

AppUpdateRow::AppUpdateRow(Hooks hooks, QWidget *parent) : SettingsLine(parent), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("appUpdateRow"));
    if (!m_hooks.getInfo) {
        m_hooks.getInfo = []() -> QCoro::Task<AppUpdateInfo> {
            auto updater = AllServices::instance().appUpdaterService;
            if (!updater)
                co_return AppUpdateInfo::unsupported();
            co_return co_await updater->getInfo();
        };
    }
    if (!m_hooks.checkForUpdates) {
        m_hooks.checkForUpdates = []() -> QCoro::Task<bool> {
            auto updater = AllServices::instance().appUpdaterService;
            if (!updater)
                co_return false;
            co_return co_await updater->checkForUpdates();
        };
    }
    m_button = new LiquidGlassPillButton({}, {}, CurrentTheme::instance().colors().accent);
    m_button->setObjectName(QStringLiteral("checkForUpdates"));
    setTrailing(m_button);
    refresh();
    spawnDetached(loadInfo());
}

void AppUpdateRow::refresh()
{
    const bool known = m_info.has_value();
    const QString display = known ? m_info->displayVersion() : QString();
    if (!display.isEmpty())
        setTitle(translate(QStringLiteral("settings_app_version")).replace(QStringLiteral("{version}"), display));
    else
        setTitle(translate(QStringLiteral("settings_app_update_title")));
    setSubtitle(translate(!known || m_info->supported() ? QStringLiteral("settings_app_update_desc")
                                                        : QStringLiteral("settings_app_update_unavailable")));
    m_button->setLabel(translate(QStringLiteral("settings_check_for_updates")));
    m_button->setIcon(glyphIcon(glyph::update, Qt::white));
    const bool enabled = known && m_info->supported() && m_info->canCheck();
    m_button->setOnPressed(enabled ? std::function<void()>([this] { spawnDetached(check()); }) : std::function<void()>());
}

QCoro::Task<void> AppUpdateRow::loadInfo()
{
    QPointer<AppUpdateRow> self(this);
    auto request = m_hooks.getInfo();
    AppUpdateInfo info = co_await std::move(request);
    if (!self)
        co_return;
    self->m_info = info;
    self->refresh();
}

QCoro::Task<void> AppUpdateRow::check()
{
    QPointer<AppUpdateRow> self(this);
    auto request = m_hooks.checkForUpdates();
    co_await std::move(request);
    if (!self)
        co_return;
    co_await self->loadInfo();
}
