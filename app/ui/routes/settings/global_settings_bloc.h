#pragma once

#include "data/app_update_info.h"
#include "data/application.h"
#include "services/platform/mac_platform_service.h"
#include "services/refresh/auto_refresh_preferences_service.h"
#include "system/language/language_option.h"
#include "system/theme/theme_type.h"
#include "utils/bloc.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <variant>

class LanguageBloc;
class ThemeCustomCubit;

// What the refresh buttons of the settings page show, from the refresh services' flags.
struct RefreshNowInputs {
    bool running = false;        // an automatic refresh runs
    bool runAll = false;         // it covers every keyword
    bool runningMyApps = false;  // it covers only "myApps"
    bool manualRunning = false;  // a refresh of one application runs
    bool mayEdit = true;         // the user is not a viewer
    bool chosenMyApps = false;   // the page's own scope choice
};

// One of the two buttons: outdated keywords only, or every keyword.
enum class RefreshKind { outdated, all };

struct RefreshButtonState {
    bool enabled = false;
    bool showsStop = false; // the running refresh is of this button's kind
    bool operator==(const RefreshButtonState &) const = default;
};

RefreshButtonState refreshButtonState(RefreshKind kind, const RefreshNowInputs &inputs);
// The scope the dropdown shows: the running one while running, else the page's choice.
bool refreshScopeShown(const RefreshNowInputs &inputs);
bool refreshBusy(const RefreshNowInputs &inputs);

// The stored settings the page changes one at a time.
enum class GlobalSetting {
    showInMenuBar,
    showRelevanceColumn,
    autoRefreshEnabled,
    autoRefreshOnlyMyApps,
    notifyAfterUpdate,
    rankAlertsEnabled,
    rankAlertThreshold,
    rankAlertsPinnedOnly,
    crashReports,
    // The worker tuning, in the order of tuningSettings().
    workerCount,
    keywordPause,
    maxRetries,
    workerStagger,
};

// The tuning menus of the worker pools: their setting, title key, choices and default.
struct TuningSetting {
    GlobalSetting setting;
    QString key;        // title translation key
    QString subtitleKey;
    QList<int> choices;
    int defaultValue;
    static QString label(GlobalSetting setting, int value); // "4 workers", "8s", "5", "3s"
};
const QList<TuningSetting> &tuningSettings();

// Everything the settings page shows, as plain values.
struct GlobalSettingsValues {
    ThemeType theme = ThemeType::dark;
    LanguageOption language = LanguageOption::english;
    std::optional<LoginItemStatus> loginItem; // the host's last answer; none until it came
    bool showInMenuBar = AutoRefreshPreferencesService::kDefaultShowInMenuBar;
    bool showRelevanceColumn = false;
    bool autoRefreshEnabled = AutoRefreshPreferencesService::kDefaultEnabled;
    TimeOfDay scheduledTime = AutoRefreshPreferencesService::kDefaultScheduledTime;
    bool autoRefreshOnlyMyApps = AutoRefreshPreferencesService::kDefaultOnlyMyApps;
    bool notifyAfterUpdate = AutoRefreshPreferencesService::kDefaultNotifyAfterUpdate;
    bool rankAlertsEnabled = AutoRefreshPreferencesService::kDefaultRankAlertsEnabled;
    int rankAlertThreshold = AutoRefreshPreferencesService::kDefaultRankAlertThreshold;
    bool rankAlertsPinnedOnly = AutoRefreshPreferencesService::kDefaultRankAlertsPinnedOnly;
    bool crashReports = true;
    RefreshNowInputs refresh;          // chosenMyApps is the page's own scope choice
    bool versionCheckShown = false;    // an application has a store id (read when the page starts)
    bool advancedExpanded = false;
    std::array<int, 4> tuning{AutoRefreshPreferencesService::kDefaultWorkerCount, AutoRefreshPreferencesService::kDefaultKeywordPause,
                              AutoRefreshPreferencesService::kDefaultMaxRetries, AutoRefreshPreferencesService::kDefaultWorkerStagger};
    std::optional<AppUpdateInfo> updateInfo; // the host's last answer; none until it came
    QString activeTeamId;
};

// Starts the page: reads every value, asks the host for the login item and the build.
struct LoadGlobalSettingsEvent {};
// Reads the values again (the refresh flags changed, the team or the theme did).
struct ReadGlobalSettingsEvent {};
// Stores a value (a flag as 0 or 1), then shows what is stored.
struct StoreGlobalSettingsEvent {
    GlobalSetting setting;
    int value;
};
struct ChangeThemeGlobalSettingsEvent { ThemeType theme; };
struct ChangeLanguageGlobalSettingsEvent { LanguageOption option; };
struct SetLoginItemGlobalSettingsEvent { bool enabled; };
// A time chosen in the picker: stored, then the daily update is planned again.
struct SetScheduledTimeGlobalSettingsEvent { TimeOfDay time; };
// The page's scope of a refresh started by hand (not stored).
struct ChooseRefreshScopeGlobalSettingsEvent { bool onlyMyApps; };
struct StartRefreshGlobalSettingsEvent { bool forceAll; };
struct StopRefreshGlobalSettingsEvent {};
struct ToggleAdvancedGlobalSettingsEvent {};
struct ResetTuningGlobalSettingsEvent {};
struct CheckForUpdatesGlobalSettingsEvent {};
using GlobalSettingsEvent =
    std::variant<LoadGlobalSettingsEvent, ReadGlobalSettingsEvent, StoreGlobalSettingsEvent, ChangeThemeGlobalSettingsEvent,
                 ChangeLanguageGlobalSettingsEvent, SetLoginItemGlobalSettingsEvent, SetScheduledTimeGlobalSettingsEvent,
                 ChooseRefreshScopeGlobalSettingsEvent, StartRefreshGlobalSettingsEvent, StopRefreshGlobalSettingsEvent,
                 ToggleAdvancedGlobalSettingsEvent, ResetTuningGlobalSettingsEvent, CheckForUpdatesGlobalSettingsEvent>;

// The one state: repaint from values().
struct GlobalSettingsState {};

// Where the settings page's values come from and where its changes go. Every member left unset
// reaches the registry's service or the process-wide one.
struct GlobalSettingsSources {
    std::function<ThemeCustomCubit *()> themeCubit;   // none: the window's look (light or dark)
    std::function<LanguageBloc *()> languageBloc;     // none: the page shows English
    std::function<QCoro::Task<AppUpdateInfo>()> getUpdateInfo;
    std::function<QCoro::Task<bool>()> checkForUpdates;
    std::function<QCoro::Task<LoginItemStatus>()> getLoginItem;
    std::function<QCoro::Task<LoginItemStatus>(bool)> setLoginItem;
    std::function<QCoro::Task<void>(bool)> setStatusItemVisible;
    std::function<void(bool forceAll, bool onlyMyApps)> startRefresh;
    std::function<void()> stopRefresh;
    std::function<void()> scheduleNext;               // plans the daily update again
    std::function<RefreshNowInputs()> refreshInputs;  // chosenMyApps is ignored
    std::function<QList<Application>()> applications; // the tracked applications
    std::function<QString()> activeTeamId;
};

// The settings page's values and changes. Every change waits for the store write (and what the
// row passes on: the host, the daily plan), then emits the state, so the page shows stored values.
// Changes run side by side; the refresh flags are read again on every change of the refresh.
class GlobalSettingsBloc : public Bloc<GlobalSettingsEvent, GlobalSettingsState> {
    Q_OBJECT
public:
    using Sources = GlobalSettingsSources;
    explicit GlobalSettingsBloc(Sources sources = {}, QObject *parent = nullptr);

    const GlobalSettingsValues &values() const { return m_values; }
    // The tracked applications (what the version check walks through).
    QList<Application> applications() const { return m_sources.applications(); }

protected:
    QCoro::Task<void> handle(GlobalSettingsEvent event) override;

private:
    void read();
    void repaint();
    QCoro::Task<void> onLoad();
    QCoro::Task<void> onStore(GlobalSetting setting, int value);
    QCoro::Task<void> onLoginItem(bool enabled);
    QCoro::Task<void> onScheduledTime(TimeOfDay time);
    QCoro::Task<void> onResetTuning();
    QCoro::Task<void> onCheckForUpdates();
    QCoro::Task<void> loadUpdateInfo();

    Sources m_sources;
    GlobalSettingsValues m_values;
};
