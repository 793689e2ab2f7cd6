/*
 * Keeps the values the global settings page shows and carries out the changes made there. Events
 * either write a preference, call a service or change a value held only here; most of them then
 * read the values again from their sources and emit a state to have the page redrawn. The state
 * itself carries no data, so the values must be updated before it is emitted. Services are reached
 * through replaceable functions, filled with defaults in the constructor. Since work continues
 * after awaited calls, the coroutines take a guard first to learn whether the object still exists.
 */
#include "routes/settings/global_settings_bloc.h"
#include "services/errors/error_text.h"

#include "all_services.h"
#include "data/application.h"
#include "services/auth/auth_service.h"
#include "services/crash/crash_reporting_service.h"
#include "services/platform/app_updater_service.h"
#include "services/portfolio/live_service.h"
#include "services/preferences/filter_preferences_service.h"
#include "services/refresh/auto_refresh_service.h"
#include "services/refresh/manual_refresh_service.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/app_localizations.h"
#include "system/language/language_option.h"
#include "system/language/language_bloc.h"
#include "system/theme/current_theme.h"
#include "system/theme/theme_custom_cubit.h"

#include <QDebug>

// An automatic and a manual refresh both count as busy, though only the automatic one can be
// stopped through the buttons here.
bool refreshBusy(const RefreshNowInputs &in) { return in.running || in.manualRunning; }

// While an automatic refresh runs, the scope shown is the one it was started with; the user's own
// choice shows again once it ends.
bool refreshScopeShown(const RefreshNowInputs &in) { return in.running ? in.runningMyApps : in.chosenMyApps; }

// Works out one of the two refresh buttons. For example, while a run over everything is going, the
// "all" button is enabled and shows stop, and the "outdated" button is disabled. With nothing
// running both are enabled and start a run; during a manual refresh alone both are disabled.
RefreshButtonState refreshButtonState(RefreshKind kind, const RefreshNowInputs &in)
{
    // Comparing two bools matches the button to the run: with runAll false, the outdated button
    // gives false == false and is the one that runs.
    const bool ownKindRuns = in.running && (kind == RefreshKind::all) == in.runAll;
    // Tested first, so without edit rights even the button of a running refresh cannot stop it.
    if (!in.mayEdit)
        return {false, false};
    if (refreshBusy(in) && !ownKindRuns)
        return {false, false};
    return {true, ownKindRuns};
}

// Built on the first call and shared afterwards. The entries stand in the same order in which
// read() fills the tuning values, so a new setting has to be added at the same position in both
// places.
const QList<TuningSetting> &tuningSettings()
{
    using P = AutoRefreshPreferencesService;
    static const QList<TuningSetting> settings{
        {GlobalSetting::workerCount, QStringLiteral("settings_parallel_workers"), QStringLiteral("settings_parallel_workers_desc"),
         {1, 2, 3, 4}, P::kDefaultWorkerCount},
        {GlobalSetting::keywordPause, QStringLiteral("settings_keyword_pause"), QStringLiteral("settings_keyword_pause_desc"),
         {8, 16, 32, 64}, P::kDefaultKeywordPause},
        {GlobalSetting::maxRetries, QStringLiteral("settings_max_retries"), QStringLiteral("settings_max_retries_desc"),
         {2, 3, 4, 5}, P::kDefaultMaxRetries},
        {GlobalSetting::workerStagger, QStringLiteral("settings_worker_stagger"), QStringLiteral("settings_worker_stagger_desc"),
         {3, 5, 7, 11, 13}, P::kDefaultWorkerStagger},
    };
    return settings;
}

// Examples: a worker count of 1 takes the singular word and 3 the plural, a retry count of 4 stays
// a bare number, and a pause of 16 becomes 16s.
QString TuningSetting::label(GlobalSetting setting, int value)
{
    if (setting == GlobalSetting::workerCount)
        return QString::number(value) + QLatin1Char(' ') +
               translate(value == 1 ? QStringLiteral("settings_worker") : QStringLiteral("settings_workers"));
    if (setting == GlobalSetting::maxRetries)
        return QString::number(value);
    return QString::number(value) + QLatin1Char('s');
}

namespace {

// Writes one setting to the service that keeps it. Switches and numbers share the int parameter:
// for a switch any value other than 0 means on, while counts, pauses and the threshold are passed
// on unchanged.
QCoro::Task<void> store(GlobalSetting setting, int value)
{
    auto &prefs = AutoRefreshPreferencesService::instance();
    const bool on = value != 0;
    switch (setting) {
    case GlobalSetting::showInMenuBar: co_await prefs.setShowInMenuBar(on); break;
    case GlobalSetting::showRelevanceColumn: co_await FilterPreferencesService::instance().setShowRelevanceColumn(on); break;
    case GlobalSetting::autoRefreshEnabled: co_await prefs.setEnabled(on); break;
    case GlobalSetting::autoRefreshOnlyMyApps: co_await prefs.setOnlyMyApps(on); break;
    case GlobalSetting::notifyAfterUpdate: co_await prefs.setNotifyAfterUpdate(on); break;
    case GlobalSetting::rankAlertsEnabled: co_await prefs.setRankAlertsEnabled(on); break;
    case GlobalSetting::rankAlertThreshold: co_await prefs.setRankAlertThreshold(value); break;
    case GlobalSetting::rankAlertsPinnedOnly: co_await prefs.setRankAlertsPinnedOnly(on); break;
    case GlobalSetting::crashReports: co_await CrashReportingService::instance().setEnabled(on); break;
    case GlobalSetting::workerCount: co_await prefs.setWorkerCount(value); break;
    case GlobalSetting::keywordPause: co_await prefs.setKeywordPause(value); break;
    case GlobalSetting::maxRetries: co_await prefs.setMaxRetries(value); break;
    case GlobalSetting::workerStagger: co_await prefs.setWorkerStagger(value); break;
    }
}

} // namespace

// Only functions the caller left empty are replaced, so some can be supplied and the rest left to
// the services. This has to happen before the first read(), which calls them without a check. The
// theme and language sources get no default and are tested wherever they are used.
GlobalSettingsBloc::GlobalSettingsBloc(Sources sources, QObject *parent)
    : Bloc(GlobalSettingsState{}, parent), m_sources(std::move(sources))
{
    Sources &s = m_sources;
    if (!s.getUpdateInfo) {
        // The service is looked up on each call, not when the function is installed. Without an
        // updater the answer is "unsupported" instead of an exception.
        s.getUpdateInfo = []() -> QCoro::Task<AppUpdateInfo> {
            auto updater = AllServices::instance().appUpdaterService;
            if (!updater)
                co_return AppUpdateInfo::unsupported();
            auto asking = updater->getInfo();
            co_return co_await std::move(asking);
        };
    }
    if (!s.checkForUpdates) {
        s.checkForUpdates = []() -> QCoro::Task<bool> {
            auto updater = AllServices::instance().appUpdaterService;
            if (!updater)
                co_return false;
            auto checking = updater->checkForUpdates();
            co_return co_await std::move(checking);
        };
    }
    if (!s.getLoginItem) {
        s.getLoginItem = []() -> QCoro::Task<LoginItemStatus> {
            auto platform = AllServices::instance().macPlatformService;
            if (!platform)
                co_return LoginItemStatus{};
            // The task is held in a named local so that it lives in the coroutine's frame until
            // the awaited call has finished.
            auto asking = platform->getLoginItem();
            co_return co_await std::move(asking);
        };
    }
    if (!s.setLoginItem) {
        s.setLoginItem = [](bool enabled) -> QCoro::Task<LoginItemStatus> {
            auto platform = AllServices::instance().macPlatformService;
            // Asking for the status without a host gives an empty status, but changing it throws:
            // the caller then keeps the last known status instead of overwriting it with an empty
            // one.
            if (!platform)
                throw std::runtime_error("no host");
            auto setting = platform->setLoginItemEnabled(enabled);
            co_return co_await std::move(setting);
        };
    }
    if (!s.setStatusItemVisible) {
        s.setStatusItemVisible = [](bool visible) -> QCoro::Task<void> {
            // Without a platform service there is no status item to change, and the call ends
            // quietly.
            if (auto platform = AllServices::instance().macPlatformService) {
                auto setting = platform->setStatusItemVisible(visible);
                co_await std::move(setting);
            }
        };
    }
    if (!s.startRefresh) {
        s.startRefresh = [](bool forceAll, bool onlyMyApps) {
            // The refresh is started without being awaited, so the event that began it finishes at
            // once and later events, such as stop, can still be handled.
            spawnDetached(AutoRefreshService::instance().startAutoRefresh(forceAll, onlyMyApps));
        };
    }
    if (!s.stopRefresh)
        s.stopRefresh = [] { AutoRefreshService::instance().stopAutoRefresh(); };
    if (!s.scheduleNext)
        s.scheduleNext = [] { AutoRefreshService::instance().scheduleNext(); };
    if (!s.refreshInputs) {
        // Fills everything except the chosen scope, which belongs to the page and is put back by
        // read().
        s.refreshInputs = [] {
            RefreshNowInputs in;
            const AutoRefreshService &autoRefresh = AutoRefreshService::instance();
            in.running = autoRefresh.isRunning;
            in.runAll = autoRefresh.forceAll;
            in.runningMyApps = autoRefresh.onlyMyApps;
            in.manualRunning = ManualRefreshService::instance().isRunning;
            in.mayEdit = AllServices::mayEdit();
            return in;
        };
    }
    if (!s.applications) {
        s.applications = [] {
            auto live = AllServices::instance().liveService;
            // Without the live service the list is empty, which also keeps the version check
            // hidden.
            return live ? live->applications() : QList<Application>();
        };
    }
    // A missing team becomes an empty string, so the values need no optional.
    if (!s.activeTeamId)
        s.activeTeamId = [] { return AuthService::instance().activeTeamId().value_or(QString()); };

    // What other parts change while the page is shown: the refresh's flags and the language (the
    // page re-reads the theme choice from the theme's state machine).
    connect(&AutoRefreshService::instance(), &AutoRefreshService::changes, this, &GlobalSettingsBloc::repaint);
    connect(&LocalizationNotifier::instance(), &LocalizationNotifier::changed, this, &GlobalSettingsBloc::repaint);
    const QList<Application> apps = s.applications();
    // Decided once, at construction: one application with an app id is enough, and later changes
    // to the list do not alter it.
    m_values.versionCheckShown = std::any_of(apps.cbegin(), apps.cend(), [](const Application &a) { return !a.appId().isEmpty(); });
    read();
}

// Copies the current settings into the values without emitting anything. Fields that no source
// knows, such as the expanded state, the login item and the update info, are left as they are.
void GlobalSettingsBloc::read()
{
    const auto &prefs = AutoRefreshPreferencesService::instance();
    GlobalSettingsValues &v = m_values;
    // Two things can be missing here, the function and the object it returns; both end in the same
    // null pointer and the same fallback.
    const ThemeCustomCubit *cubit = m_sources.themeCubit ? m_sources.themeCubit() : nullptr;
    // Without the theme's state machine (a page shown on its own) the window's look tells.
    v.theme = cubit ? cubit->getCurrentTheme() : CurrentTheme::instance().isDark() ? ThemeType::dark : ThemeType::light;
    const LanguageBloc *language = m_sources.languageBloc ? m_sources.languageBloc() : nullptr;
    // The language follows the same pattern: without its state machine, the option is derived from
    // the code of the active localization.
    v.language = language ? language->state().option : language_option::fromLanguageCode(AppLocalizations::of().languageCode());
    v.showInMenuBar = prefs.getShowInMenuBar();
    v.showRelevanceColumn = FilterPreferencesService::instance().getShowRelevanceColumn();
    v.autoRefreshEnabled = prefs.getEnabled();
    v.scheduledTime = prefs.getScheduledTime();
    v.autoRefreshOnlyMyApps = prefs.getOnlyMyApps();
    v.notifyAfterUpdate = prefs.getNotifyAfterUpdate();
    v.rankAlertsEnabled = prefs.getRankAlertsEnabled();
    v.rankAlertThreshold = prefs.getRankAlertThreshold();
    v.rankAlertsPinnedOnly = prefs.getRankAlertsPinnedOnly();
    v.crashReports = CrashReportingService::instance().isEnabled();
    // The refresh inputs are replaced as a whole below, which would reset the user's chosen scope;
    // it is saved first and put back afterwards.
    const bool chosen = v.refresh.chosenMyApps;
    v.refresh = m_sources.refreshInputs();
    v.refresh.chosenMyApps = chosen;
    v.tuning = {prefs.getWorkerCount(), prefs.getKeywordPause(), prefs.getMaxRetries(), prefs.getWorkerStagger()};
    v.activeTeamId = m_sources.activeTeamId();
}

// The common last step of most events and the slot for outside changes. Once closed, it neither
// reads nor emits, so a late signal has no effect.
void GlobalSettingsBloc::repaint()
{
    if (isClosed())
        return;
    read();
    emitState(GlobalSettingsState{});
}

// Exactly one branch runs, because the event is a variant holding one alternative. Branches that
// need a service's answer await their own coroutine; the others finish directly.
QCoro::Task<void> GlobalSettingsBloc::handle(GlobalSettingsEvent event)
{
    if (std::holds_alternative<LoadGlobalSettingsEvent>(event)) {
        co_await onLoad();
    } else if (std::holds_alternative<ReadGlobalSettingsEvent>(event)) {
        repaint();
    } else if (auto *e = std::get_if<StoreGlobalSettingsEvent>(&event)) {
        co_await onStore(e->setting, e->value);
    } else if (auto *e = std::get_if<ChangeThemeGlobalSettingsEvent>(&event)) {
        // The theme is changed first, so that the read inside repaint() already finds the new
        // choice.
        if (ThemeCustomCubit *cubit = m_sources.themeCubit ? m_sources.themeCubit() : nullptr)
            cubit->changeTheme(e->theme);
        repaint();
    } else if (auto *e = std::get_if<ChangeLanguageGlobalSettingsEvent>(&event)) {
        // The language bloc stores the choice and switches the window; its change comes back
        // as a change of the active language.
        if (LanguageBloc *bloc = m_sources.languageBloc ? m_sources.languageBloc() : nullptr)
            bloc->add(LanguageChanged{e->option});
    } else if (auto *e = std::get_if<SetLoginItemGlobalSettingsEvent>(&event)) {
        co_await onLoginItem(e->enabled);
    } else if (auto *e = std::get_if<SetScheduledTimeGlobalSettingsEvent>(&event)) {
        co_await onScheduledTime(e->time);
    } else if (auto *e = std::get_if<ChooseRefreshScopeGlobalSettingsEvent>(&event)) {
        // Kept only in memory; unlike the setting for automatic refreshes, it is not written to
        // the preferences.
        m_values.refresh.chosenMyApps = e->onlyMyApps;
        repaint();
    } else if (auto *e = std::get_if<StartRefreshGlobalSettingsEvent>(&event)) {
        // The button's rule is applied again here, because an event can arrive after the flags
        // changed. If a run of the same kind is going, state.enabled is true but showsStop is too,
        // so no second run is started.
        const RefreshButtonState state =
            refreshButtonState(e->forceAll ? RefreshKind::all : RefreshKind::outdated, m_values.refresh);
        if (state.enabled && !state.showsStop)
            m_sources.startRefresh(e->forceAll, m_values.refresh.chosenMyApps);
        repaint();
    } else if (std::holds_alternative<StopRefreshGlobalSettingsEvent>(event)) {
        m_sources.stopRefresh();
        repaint();
    } else if (std::holds_alternative<ToggleAdvancedGlobalSettingsEvent>(event)) {
        // This flag also lives only here, and read() leaves it alone, so the section stays open
        // across repaints.
        m_values.advancedExpanded = !m_values.advancedExpanded;
        repaint();
    } else if (std::holds_alternative<ResetTuningGlobalSettingsEvent>(event)) {
        co_await onResetTuning();
    } else if (std::holds_alternative<CheckForUpdatesGlobalSettingsEvent>(event)) {
        co_await onCheckForUpdates();
    }
}

QCoro::Task<void> GlobalSettingsBloc::onLoad()
{
    // Taken before the first await; afterwards it is the only way to tell whether members may
    // still be used.
    auto alive = guard();
    // Shows the stored settings at once, without waiting for the host.
    repaint();
    // Runs alongside the login-item question, so a slow answer to one does not hold up the other.
    // Each repaints on its own when it arrives.
    spawnDetached(loadUpdateInfo());
    try {
        auto asking = m_sources.getLoginItem();
        const LoginItemStatus status = co_await std::move(asking);
        if (!alive)
            co_return;
        m_values.loginItem = status;
        repaint();
    } catch (...) {
        // Without an answer the login-item row stays hidden.
    }
}

// Used when the page loads and again after an update check. The answer is first kept in a local
// and enters the values only if the object still exists.
QCoro::Task<void> GlobalSettingsBloc::loadUpdateInfo()
{
    auto alive = guard();
    auto asking = m_sources.getUpdateInfo();
    const AppUpdateInfo info = co_await std::move(asking);
    if (!alive)
        co_return;
    m_values.updateInfo = info;
    repaint();
}

// The value uses the same encoding as store(): 0 or non-zero for a switch, the number itself
// otherwise. Two settings have a further effect after the write, the automatic refresh on its
// schedule and the menu bar choice on the status item.
QCoro::Task<void> GlobalSettingsBloc::onStore(GlobalSetting setting, int value)
{
    auto alive = guard();
    co_await store(setting, value);
    if (setting == GlobalSetting::autoRefreshEnabled)
        m_sources.scheduleNext();
    if (setting == GlobalSetting::showInMenuBar) {
        try {
            auto telling = m_sources.setStatusItemVisible(value != 0);
            co_await std::move(telling);
        } catch (...) {
            // The choice is stored; a host that cannot show it now applies it at its next start.
        }
    }
    // The repaint reads the setting back from its service, so the page shows what was stored and
    // not merely what was asked for.
    if (alive)
        repaint();
}

// The status shown comes from the host's answer, not from the requested value, so the two may
// differ after a successful call.
QCoro::Task<void> GlobalSettingsBloc::onLoginItem(bool enabled)
{
    auto alive = guard();
    try {
        auto setting = m_sources.setLoginItem(enabled);
        const LoginItemStatus status = co_await std::move(setting);
        if (!alive)
            co_return;
        m_values.loginItem = status;
    } catch (...) {
        // The switch keeps showing the last status the host gave.
    }
    // Also reached after a failure: the repaint makes the page draw the unchanged status again,
    // which turns back a switch the user has already moved.
    if (alive)
        repaint();
}

QCoro::Task<void> GlobalSettingsBloc::onScheduledTime(TimeOfDay time)
{
    auto alive = guard();
    co_await AutoRefreshPreferencesService::instance().setScheduledTime(time);
    m_sources.scheduleNext();
    if (alive)
        repaint();
}

QCoro::Task<void> GlobalSettingsBloc::onResetTuning()
{
    auto alive = guard();
    // The service restores its own values; the repaint then picks all four of them up together.
    co_await AutoRefreshPreferencesService::instance().resetWorkerTuning();
    if (alive)
        repaint();
}

QCoro::Task<void> GlobalSettingsBloc::onCheckForUpdates()
{
    auto alive = guard();
    try {
        // The host's updater runs its own check and windows; its answer is not used.
        auto checking = m_sources.checkForUpdates();
        co_await std::move(checking);
    } catch (...) {
        // The host shows its own result; a check it could not start only goes to the log.
        qWarning().noquote() << "[SETTINGS] update check failed:" << errorLogText(std::current_exception());
    }
    // Covers both ways out of the try block, since the object can disappear during a failed check
    // as well.
    if (!alive)
        co_return;
    // The update info is asked for again even if the check failed, so the page shows the updater's
    // current answer.
    co_await loadUpdateInfo();
}
