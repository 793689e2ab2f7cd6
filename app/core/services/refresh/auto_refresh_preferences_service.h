#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class PreferenceStore;

// A time of day as stored for the daily update; the values are kept as read, unchecked.
struct TimeOfDay {
    int hour = 0;
    int minute = 0;
    bool operator==(const TimeOfDay &) const = default;
};

// The user's settings of the daily rank update, the rank-check workers, rank alerts and the
// status item. Nothing is cached: every getter reads the store when called. Before initialize
// every getter answers its default and every setter stores nothing.
class AutoRefreshPreferencesService {
public:
    static AutoRefreshPreferencesService &instance();

    static constexpr bool kDefaultEnabled = true;
    static constexpr TimeOfDay kDefaultScheduledTime{11, 0};
    static constexpr bool kDefaultOnlyMyApps = false;
    static constexpr bool kDefaultNotifyAfterUpdate = true;
    static constexpr int kDefaultWorkerCount = 4;
    static constexpr int kDefaultKeywordPause = 8;
    static constexpr int kDefaultMaxRetries = 5;
    static constexpr int kDefaultWorkerStagger = 3;
    static constexpr bool kDefaultRankAlertsEnabled = true;
    static constexpr bool kDefaultRankAlertsPinnedOnly = false;
    static constexpr int kDefaultRankAlertThreshold = 10;
    static constexpr bool kDefaultShowInMenuBar = true;

    AutoRefreshPreferencesService() = default;
    AutoRefreshPreferencesService(const AutoRefreshPreferencesService &) = delete;
    AutoRefreshPreferencesService &operator=(const AutoRefreshPreferencesService &) = delete;

    QCoro::Task<void> initialize();

    bool getEnabled() const;
    QCoro::Task<void> setEnabled(bool value);
    TimeOfDay getScheduledTime() const;
    QCoro::Task<void> setScheduledTime(TimeOfDay value);
    bool getOnlyMyApps() const;
    QCoro::Task<void> setOnlyMyApps(bool value);
    bool getNotifyAfterUpdate() const;
    QCoro::Task<void> setNotifyAfterUpdate(bool value);
    std::optional<QString> getLastScheduledRunDay() const;
    QCoro::Task<void> setLastScheduledRunDay(QString day);

    int getWorkerCount() const;
    QCoro::Task<void> setWorkerCount(int value);
    int getKeywordPause() const; // seconds
    QCoro::Task<void> setKeywordPause(int seconds);
    int getMaxRetries() const;
    QCoro::Task<void> setMaxRetries(int value);
    int getWorkerStagger() const; // seconds
    QCoro::Task<void> setWorkerStagger(int seconds);
    QCoro::Task<void> resetWorkerTuning();

    bool getRankAlertsEnabled() const;
    QCoro::Task<void> setRankAlertsEnabled(bool value);
    bool getRankAlertsPinnedOnly() const;
    QCoro::Task<void> setRankAlertsPinnedOnly(bool value);
    int getRankAlertThreshold() const;
    QCoro::Task<void> setRankAlertThreshold(int value);
    bool getShowInMenuBar() const;
    QCoro::Task<void> setShowInMenuBar(bool value);

    // Parses the stored text of the scheduled time: "9:5" is 09:05, "abc" 11:00, "10" 10:00.
    static TimeOfDay parseTime(const QString &text);
    static QString formatTime(TimeOfDay time);

private:
    bool boolOr(const QString &key, bool fallback) const;
    int intOr(const QString &key, int fallback) const;
    void writeBool(const QString &key, bool value);
    void writeInt(const QString &key, int value);

    PreferenceStore *m_prefs = nullptr;
};
