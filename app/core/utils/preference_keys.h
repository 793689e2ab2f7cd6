#pragma once

#include <QString>

// Every key of the per-user preference file, the application's and the host's. The texts are
// the ones users' files already hold: a key never changes its text.
namespace prefkeys {

// Daily update, worker tuning, rank alerts and the menu-bar item (the settings screen's).
inline const QString autoRefreshEnabled = QStringLiteral("auto_refresh_enabled");
inline const QString autoRefreshTime = QStringLiteral("auto_refresh_time");
inline const QString autoRefreshOnlyMyApps = QStringLiteral("auto_refresh_only_my_apps");
inline const QString autoRefreshNotify = QStringLiteral("auto_refresh_notify");
inline const QString autoRefreshLastScheduledDay = QStringLiteral("auto_refresh_last_scheduled_day");
inline const QString workerCount = QStringLiteral("auto_refresh_worker_count");
inline const QString keywordPause = QStringLiteral("auto_refresh_keyword_pause");
inline const QString maxRetries = QStringLiteral("auto_refresh_max_retries");
inline const QString workerStagger = QStringLiteral("auto_refresh_worker_stagger");
inline const QString rankAlertsEnabled = QStringLiteral("rank_alerts_enabled");
inline const QString rankAlertsPinnedOnly = QStringLiteral("rank_alerts_pinned_only");
inline const QString rankAlertsThreshold = QStringLiteral("rank_alerts_threshold");
inline const QString showInMenuBar = QStringLiteral("show_in_menu_bar");

// Keyword tables and the worker panel.
inline const QString showRelevanceColumn = QStringLiteral("show_relevance_column");
inline const QString workerPanelWidth = QStringLiteral("worker_panel_width");
inline QString filter(const QString &applicationId) { return QStringLiteral("filter_") + applicationId; }
inline QString pinned(const QString &applicationId) { return QStringLiteral("pinned_") + applicationId; }
inline QString pinnedInCountry(const QString &applicationId, const QString &country)
{
    return pinned(applicationId) + QLatin1Char('_') + country;
}

// The dashboard's getting-started card.
inline QString onboardingAiConnected(const QString &userKey) { return QStringLiteral("onboarding_ai_") + userKey; }
inline QString onboardingDismissed(const QString &userKey, const QString &teamKey)
{
    return QStringLiteral("onboarding_dismissed_") + userKey + QLatin1Char('_') + teamKey;
}

// Account, crash reporting, appearance and language.
inline const QString activeTeamId = QStringLiteral("active_team_id");
inline const QString sendCrashReports = QStringLiteral("send_crash_reports");
inline const QString selectedTheme = QStringLiteral("ThemeService_SELECTED_THEME");
inline const QString languageCode = QStringLiteral("LanguageConfigurationService_languageCode");

// The host: whether the tray item is shown, and the main window's geometry.
inline const QString statusItemVisible = QStringLiteral("tlx_status_item_visible");
inline const QString mainWindowGeometry = QStringLiteral("TallyfoxMainWindow");

} // namespace prefkeys
