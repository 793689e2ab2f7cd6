#include "services/refresh/auto_refresh_preferences_service.h"

#include "utils/preference_store.h"

#include <QStringList>

namespace {
const char *const kEnabled = "auto_refresh_enabled";
const char *const kTime = "auto_refresh_time";
const char *const kOnlyMyApps = "auto_refresh_only_my_apps";
const char *const kNotify = "auto_refresh_notify";
const char *const kLastDay = "auto_refresh_last_scheduled_day";
const char *const kWorkerCount = "auto_refresh_worker_count";
const char *const kKeywordPause = "auto_refresh_keyword_pause";
const char *const kMaxRetries = "auto_refresh_max_retries";
const char *const kWorkerStagger = "auto_refresh_worker_stagger";
const char *const kAlertsEnabled = "rank_alerts_enabled";
const char *const kAlertsPinnedOnly = "rank_alerts_pinned_only";
const char *const kAlertsThreshold = "rank_alerts_threshold";
const char *const kShowInMenuBar = "show_in_menu_bar";
} // namespace

AutoRefreshPreferencesService &AutoRefreshPreferencesService::instance()
{
    static AutoRefreshPreferencesService service;
    return service;
}

QCoro::Task<void> AutoRefreshPreferencesService::initialize()
{
    m_prefs = PreferenceStore::instance();
    co_return;
}

bool AutoRefreshPreferencesService::boolOr(const char *key, bool fallback) const
{
    if (!m_prefs) return fallback;
    return m_prefs->getBool(QLatin1String(key)).value_or(fallback);
}

int AutoRefreshPreferencesService::intOr(const char *key, int fallback) const
{
    if (!m_prefs) return fallback;
    const auto value = m_prefs->getInt(QLatin1String(key));
    return value ? static_cast<int>(*value) : fallback;
}

void AutoRefreshPreferencesService::writeBool(const char *key, bool value)
{
    if (m_prefs) m_prefs->setBool(QLatin1String(key), value);
}

void AutoRefreshPreferencesService::writeInt(const char *key, int value)
{
    if (m_prefs) m_prefs->setInt(QLatin1String(key), value);
}

TimeOfDay AutoRefreshPreferencesService::parseTime(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char(':'));
    bool ok = false;
    int hour = pieces.value(0).toInt(&ok, 10);
    if (!ok) hour = kDefaultScheduledTime.hour;
    int minute = 0;
    if (pieces.size() > 1) {
        minute = pieces.at(1).toInt(&ok, 10);
        if (!ok) minute = 0;
    }
    return {hour, minute};
}

QString AutoRefreshPreferencesService::formatTime(TimeOfDay time)
{
    return QStringLiteral("%1:%2").arg(time.hour, 2, 10, QLatin1Char('0')).arg(time.minute, 2, 10, QLatin1Char('0'));
}

bool AutoRefreshPreferencesService::getEnabled() const { return boolOr(kEnabled, kDefaultEnabled); }
QCoro::Task<void> AutoRefreshPreferencesService::setEnabled(bool value) { writeBool(kEnabled, value); co_return; }

TimeOfDay AutoRefreshPreferencesService::getScheduledTime() const
{
    if (!m_prefs) return kDefaultScheduledTime;
    const auto text = m_prefs->getString(QLatin1String(kTime));
    return text ? parseTime(*text) : kDefaultScheduledTime;
}

QCoro::Task<void> AutoRefreshPreferencesService::setScheduledTime(TimeOfDay value)
{
    if (m_prefs) m_prefs->setString(QLatin1String(kTime), formatTime(value));
    co_return;
}

bool AutoRefreshPreferencesService::getOnlyMyApps() const { return boolOr(kOnlyMyApps, kDefaultOnlyMyApps); }
QCoro::Task<void> AutoRefreshPreferencesService::setOnlyMyApps(bool value) { writeBool(kOnlyMyApps, value); co_return; }
bool AutoRefreshPreferencesService::getNotifyAfterUpdate() const { return boolOr(kNotify, kDefaultNotifyAfterUpdate); }
QCoro::Task<void> AutoRefreshPreferencesService::setNotifyAfterUpdate(bool value) { writeBool(kNotify, value); co_return; }

std::optional<QString> AutoRefreshPreferencesService::getLastScheduledRunDay() const
{
    if (!m_prefs) return std::nullopt;
    return m_prefs->getString(QLatin1String(kLastDay));
}

QCoro::Task<void> AutoRefreshPreferencesService::setLastScheduledRunDay(QString day)
{
    if (m_prefs) m_prefs->setString(QLatin1String(kLastDay), day);
    co_return;
}

int AutoRefreshPreferencesService::getWorkerCount() const { return intOr(kWorkerCount, kDefaultWorkerCount); }
QCoro::Task<void> AutoRefreshPreferencesService::setWorkerCount(int value) { writeInt(kWorkerCount, value); co_return; }
int AutoRefreshPreferencesService::getKeywordPause() const { return intOr(kKeywordPause, kDefaultKeywordPause); }
QCoro::Task<void> AutoRefreshPreferencesService::setKeywordPause(int seconds) { writeInt(kKeywordPause, seconds); co_return; }
int AutoRefreshPreferencesService::getMaxRetries() const { return intOr(kMaxRetries, kDefaultMaxRetries); }
QCoro::Task<void> AutoRefreshPreferencesService::setMaxRetries(int value) { writeInt(kMaxRetries, value); co_return; }
int AutoRefreshPreferencesService::getWorkerStagger() const { return intOr(kWorkerStagger, kDefaultWorkerStagger); }
QCoro::Task<void> AutoRefreshPreferencesService::setWorkerStagger(int seconds) { writeInt(kWorkerStagger, seconds); co_return; }

QCoro::Task<void> AutoRefreshPreferencesService::resetWorkerTuning()
{
    if (m_prefs) {
        for (const char *key : {kWorkerCount, kKeywordPause, kMaxRetries, kWorkerStagger}) {
            m_prefs->remove(QLatin1String(key));
        }
    }
    co_return;
}

bool AutoRefreshPreferencesService::getRankAlertsEnabled() const { return boolOr(kAlertsEnabled, kDefaultRankAlertsEnabled); }
QCoro::Task<void> AutoRefreshPreferencesService::setRankAlertsEnabled(bool value) { writeBool(kAlertsEnabled, value); co_return; }
bool AutoRefreshPreferencesService::getRankAlertsPinnedOnly() const { return boolOr(kAlertsPinnedOnly, kDefaultRankAlertsPinnedOnly); }
QCoro::Task<void> AutoRefreshPreferencesService::setRankAlertsPinnedOnly(bool value) { writeBool(kAlertsPinnedOnly, value); co_return; }
int AutoRefreshPreferencesService::getRankAlertThreshold() const { return intOr(kAlertsThreshold, kDefaultRankAlertThreshold); }
QCoro::Task<void> AutoRefreshPreferencesService::setRankAlertThreshold(int value) { writeInt(kAlertsThreshold, value); co_return; }
bool AutoRefreshPreferencesService::getShowInMenuBar() const { return boolOr(kShowInMenuBar, kDefaultShowInMenuBar); }
QCoro::Task<void> AutoRefreshPreferencesService::setShowInMenuBar(bool value) { writeBool(kShowInMenuBar, value); co_return; }
