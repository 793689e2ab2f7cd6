/*
 * Maps each refresh and alert setting to one key of the preference store, with a fallback for a
 * key that holds nothing. initialize supplies the store pointer; after that, switches and numbers
 * go through the boolOr, intOr, writeBool and writeInt helpers, which hold the null check for
 * their callers. The scheduled time is kept as text and passes through formatTime on the way in
 * and parseTime on the way out. Setters only store: they tell no running timer or worker pool
 * about the change.
 */
#include "services/refresh/auto_refresh_preferences_service.h"

#include "utils/preference_keys.h"
#include "utils/preference_store.h"

#include <QStringList>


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

// The fallback stands in for a missing value, not for a false one: a stored false wins over a
// default of true.
bool AutoRefreshPreferencesService::boolOr(const QString &key, bool fallback) const
{
    if (!m_prefs) return fallback;
    return m_prefs->getBool(key).value_or(fallback);
}

int AutoRefreshPreferencesService::intOr(const QString &key, int fallback) const
{
    if (!m_prefs) return fallback;
    const auto value = m_prefs->getInt(key);
    // Tests whether a value is present, not whether it is nonzero, so a stored 0 is returned as 0.
    return value ? static_cast<int>(*value) : fallback;
}

void AutoRefreshPreferencesService::writeBool(const QString &key, bool value)
{
    if (m_prefs) m_prefs->setBool(key, value);
}

void AutoRefreshPreferencesService::writeInt(const QString &key, int value)
{
    if (m_prefs) m_prefs->setInt(key, value);
}

TimeOfDay AutoRefreshPreferencesService::parseTime(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char(':'));
    bool ok = false;
    int hour = pieces.value(0).toInt(&ok, 10);
    // Hour and minute fall back separately: "x:30" gives 11:30, while "7:x" gives 07:00.
    if (!ok) hour = kDefaultScheduledTime.hour;
    int minute = 0;
    if (pieces.size() > 1) {
        minute = pieces.at(1).toInt(&ok, 10);
        if (!ok) minute = 0;
    }
    // Out-of-range numbers pass through: "25:70" stays 25 and 70, which localTimeOn in the refresh
    // service carries over to 02:10 on the next day.
    return {hour, minute};
}

// Pads both parts to two digits, so {9, 5} becomes "09:05", which parseTime reads back as 9 and 5.
QString AutoRefreshPreferencesService::formatTime(TimeOfDay time)
{
    return QStringLiteral("%1:%2").arg(time.hour, 2, 10, QLatin1Char('0')).arg(time.minute, 2, 10, QLatin1Char('0'));
}

bool AutoRefreshPreferencesService::getEnabled() const { return boolOr(prefkeys::autoRefreshEnabled, kDefaultEnabled); }
// AutoRefreshService::scheduleNext reads this switch when it arms the daily timer, so it has to
// run again after a change for the timer to be armed or dropped.
QCoro::Task<void> AutoRefreshPreferencesService::setEnabled(bool value) { writeBool(prefkeys::autoRefreshEnabled, value); co_return; }

TimeOfDay AutoRefreshPreferencesService::getScheduledTime() const
{
    if (!m_prefs) return kDefaultScheduledTime;
    const auto text = m_prefs->getString(prefkeys::autoRefreshTime);
    return text ? parseTime(*text) : kDefaultScheduledTime;
}

// A timer that is already armed keeps its old time until scheduleNext runs again.
QCoro::Task<void> AutoRefreshPreferencesService::setScheduledTime(TimeOfDay value)
{
    if (m_prefs) m_prefs->setString(prefkeys::autoRefreshTime, formatTime(value));
    co_return;
}

bool AutoRefreshPreferencesService::getOnlyMyApps() const { return boolOr(prefkeys::autoRefreshOnlyMyApps, kDefaultOnlyMyApps); }
QCoro::Task<void> AutoRefreshPreferencesService::setOnlyMyApps(bool value) { writeBool(prefkeys::autoRefreshOnlyMyApps, value); co_return; }
bool AutoRefreshPreferencesService::getNotifyAfterUpdate() const { return boolOr(prefkeys::autoRefreshNotify, kDefaultNotifyAfterUpdate); }
QCoro::Task<void> AutoRefreshPreferencesService::setNotifyAfterUpdate(bool value) { writeBool(prefkeys::autoRefreshNotify, value); co_return; }

// Has no default: nullopt means that no scheduled run has been recorded. The refresh service
// compares the text whole with its own day key, such as "2024-03-07", so the stored form must
// match that padding exactly.
std::optional<QString> AutoRefreshPreferencesService::getLastScheduledRunDay() const
{
    if (!m_prefs) return std::nullopt;
    return m_prefs->getString(prefkeys::autoRefreshLastScheduledDay);
}

QCoro::Task<void> AutoRefreshPreferencesService::setLastScheduledRunDay(QString day)
{
    if (m_prefs) m_prefs->setString(prefkeys::autoRefreshLastScheduledDay, day);
    co_return;
}

int AutoRefreshPreferencesService::getWorkerCount() const { return intOr(prefkeys::workerCount, kDefaultWorkerCount); }
// Stores the number unclamped; startAutoRefresh passes it through AsoService::clampedOptions
// before it sizes the worker slots.
QCoro::Task<void> AutoRefreshPreferencesService::setWorkerCount(int value) { writeInt(prefkeys::workerCount, value); co_return; }
int AutoRefreshPreferencesService::getKeywordPause() const { return intOr(prefkeys::keywordPause, kDefaultKeywordPause); }
// startAutoRefresh reads the pause once, as it builds the pool options, so a change made while the
// pool is running counts from the next run.
QCoro::Task<void> AutoRefreshPreferencesService::setKeywordPause(int seconds) { writeInt(prefkeys::keywordPause, seconds); co_return; }
int AutoRefreshPreferencesService::getMaxRetries() const { return intOr(prefkeys::maxRetries, kDefaultMaxRetries); }
QCoro::Task<void> AutoRefreshPreferencesService::setMaxRetries(int value) { writeInt(prefkeys::maxRetries, value); co_return; }
int AutoRefreshPreferencesService::getWorkerStagger() const { return intOr(prefkeys::workerStagger, kDefaultWorkerStagger); }
QCoro::Task<void> AutoRefreshPreferencesService::setWorkerStagger(int seconds) { writeInt(prefkeys::workerStagger, seconds); co_return; }

// Removes the four keys instead of writing the defaults into them, so the getters fall back to the
// constants again and would follow a later change of those. The schedule and alert settings are
// left alone.
QCoro::Task<void> AutoRefreshPreferencesService::resetWorkerTuning()
{
    if (m_prefs) {
        for (const QString *key : {&prefkeys::workerCount, &prefkeys::keywordPause, &prefkeys::maxRetries, &prefkeys::workerStagger}) {
            m_prefs->remove(*key);
        }
    }
    co_return;
}

// Alerts are on until a false is stored, since the fallback is true.
bool AutoRefreshPreferencesService::getRankAlertsEnabled() const { return boolOr(prefkeys::rankAlertsEnabled, kDefaultRankAlertsEnabled); }
QCoro::Task<void> AutoRefreshPreferencesService::setRankAlertsEnabled(bool value) { writeBool(prefkeys::rankAlertsEnabled, value); co_return; }
bool AutoRefreshPreferencesService::getRankAlertsPinnedOnly() const { return boolOr(prefkeys::rankAlertsPinnedOnly, kDefaultRankAlertsPinnedOnly); }
QCoro::Task<void> AutoRefreshPreferencesService::setRankAlertsPinnedOnly(bool value) { writeBool(prefkeys::rankAlertsPinnedOnly, value); co_return; }
int AutoRefreshPreferencesService::getRankAlertThreshold() const { return intOr(prefkeys::rankAlertsThreshold, kDefaultRankAlertThreshold); }
QCoro::Task<void> AutoRefreshPreferencesService::setRankAlertThreshold(int value) { writeInt(prefkeys::rankAlertsThreshold, value); co_return; }
bool AutoRefreshPreferencesService::getShowInMenuBar() const { return boolOr(prefkeys::showInMenuBar, kDefaultShowInMenuBar); }
QCoro::Task<void> AutoRefreshPreferencesService::setShowInMenuBar(bool value) { writeBool(prefkeys::showInMenuBar, value); co_return; }
