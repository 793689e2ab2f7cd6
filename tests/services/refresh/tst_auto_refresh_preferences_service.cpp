/*
 * Checks the settings of the automatic refresh: their defaults, their keys in the preference
 * store, and how a stored time of day is parsed. Each test installs an in-memory store before it
 * builds the service, and values the service should find at start-up are written before
 * initialize() is awaited. Setters are verified by reading the raw keys, parsing by seeding a raw
 * text and asking the getter.
 */
#include "services/refresh/auto_refresh_preferences_service.h"

#include "support/await.h"
#include "support/in_memory_preference_store.h"

#include <QTest>

// QTest keeps table values in QVariant, so TimeOfDay must be a known metatype before addColumn and
// QFETCH can use it.
Q_DECLARE_METATYPE(TimeOfDay)

class TestAutoRefreshPreferencesService : public QObject {
    Q_OBJECT

private slots:
    void beforeInitializeDefaultsAndNoWrites()
    {
        testkit::ScopedPreferenceStore store;
        AutoRefreshPreferencesService prefs;
        QCOMPARE(prefs.getWorkerCount(), 4);
        QCOMPARE(prefs.getScheduledTime(), (TimeOfDay{11, 0}));
        QVERIFY(!prefs.getLastScheduledRunDay());
        testkit::await(prefs.setEnabled(false));
        testkit::await(prefs.resetWorkerTuning());
        // Still the default true, although setEnabled(false) was awaited: before initialize() a
        // setter changes neither the store nor what the getter answers.
        QVERIFY(prefs.getEnabled());
        QCOMPARE(store->writeCount(), 0);
    }

    void everyKeyAndDefault()
    {
        testkit::ScopedPreferenceStore store;
        AutoRefreshPreferencesService prefs;
        testkit::await(prefs.initialize());
        QVERIFY(prefs.getEnabled());
        QVERIFY(!prefs.getOnlyMyApps());
        QVERIFY(prefs.getNotifyAfterUpdate());
        QCOMPARE(prefs.getKeywordPause(), 8);
        QCOMPARE(prefs.getMaxRetries(), 5);
        QCOMPARE(prefs.getWorkerStagger(), 3);
        QVERIFY(prefs.getRankAlertsEnabled());
        QVERIFY(!prefs.getRankAlertsPinnedOnly());
        QCOMPARE(prefs.getRankAlertThreshold(), 10);
        QVERIFY(prefs.getShowInMenuBar());

        // Each value from here on differs from its default, so a setter that stored nothing, or
        // stored the default, cannot pass.
        testkit::await(prefs.setEnabled(false));
        testkit::await(prefs.setScheduledTime({7, 5}));
        testkit::await(prefs.setOnlyMyApps(true));
        testkit::await(prefs.setNotifyAfterUpdate(false));
        testkit::await(prefs.setLastScheduledRunDay(QStringLiteral("2026-03-08")));
        testkit::await(prefs.setWorkerCount(9)); // stored unchecked; the settings screen limits the choices
        testkit::await(prefs.setKeywordPause(16));
        testkit::await(prefs.setMaxRetries(2));
        testkit::await(prefs.setWorkerStagger(13));
        testkit::await(prefs.setRankAlertsEnabled(false));
        testkit::await(prefs.setRankAlertsPinnedOnly(true));
        testkit::await(prefs.setRankAlertThreshold(50));
        testkit::await(prefs.setShowInMenuBar(false));

        // Thirteen setters ran and thirteen keys exist, so no two settings share a key.
        QCOMPARE(store->keys().size(), 13);
        QCOMPARE(store->getBool("auto_refresh_enabled"), std::optional<bool>(false));
        // Writing pads both parts to two digits: 7 and 5 become "07:05". Reading is more lenient,
        // as the table below shows with "9:5".
        QCOMPARE(store->getString("auto_refresh_time"), std::optional<QString>("07:05"));
        QCOMPARE(store->getBool("auto_refresh_only_my_apps"), std::optional<bool>(true));
        QCOMPARE(store->getBool("auto_refresh_notify"), std::optional<bool>(false));
        QCOMPARE(store->getString("auto_refresh_last_scheduled_day"), std::optional<QString>("2026-03-08"));
        QCOMPARE(store->getInt("auto_refresh_worker_count"), std::optional<qint64>(9));
        QCOMPARE(store->getInt("auto_refresh_keyword_pause"), std::optional<qint64>(16));
        QCOMPARE(store->getInt("auto_refresh_max_retries"), std::optional<qint64>(2));
        QCOMPARE(store->getInt("auto_refresh_worker_stagger"), std::optional<qint64>(13));
        QCOMPARE(store->getBool("rank_alerts_enabled"), std::optional<bool>(false));
        QCOMPARE(store->getBool("rank_alerts_pinned_only"), std::optional<bool>(true));
        QCOMPARE(store->getInt("rank_alerts_threshold"), std::optional<qint64>(50));
        QCOMPARE(store->getBool("show_in_menu_bar"), std::optional<bool>(false));
        QCOMPARE(prefs.getWorkerCount(), 9);
        QCOMPARE(prefs.getScheduledTime(), (TimeOfDay{7, 5}));
        QCOMPARE(prefs.getLastScheduledRunDay(), std::optional<QString>("2026-03-08"));
    }

    // Hour and minute fall back separately, the hour to 11 and the minute to 0, so one bad part
    // does not discard the other.
    void storedTimeIsRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<TimeOfDay>("time");
        QTest::newRow("short pieces") << "9:5" << TimeOfDay{9, 5};
        // Neither part can be read, so both fallbacks apply and give 11:00.
        QTest::newRow("no number") << "abc" << TimeOfDay{11, 0};
        QTest::newRow("hour only") << "10" << TimeOfDay{10, 0};
        // Only the hour falls back; the 30 is kept, which gives 11:30 and not the default time.
        QTest::newRow("bad hour") << "x:30" << TimeOfDay{11, 30};
        QTest::newRow("bad minute") << "8:y" << TimeOfDay{8, 0};
        // The third piece is ignored.
        QTest::newRow("extra pieces") << "23:30:59" << TimeOfDay{23, 30};
        // Numbers are not limited to a real time of day, so code that uses the result has to cope
        // with an hour of 25.
        QTest::newRow("unchecked range") << "25:75" << TimeOfDay{25, 75};
    }

    void storedTimeIsRead()
    {
        QFETCH(QString, text);
        QFETCH(TimeOfDay, time);
        testkit::ScopedPreferenceStore store;
        // Stored before initialize(), the way a text from an earlier session would be found.
        store->setString("auto_refresh_time", text);
        AutoRefreshPreferencesService prefs;
        testkit::await(prefs.initialize());
        QCOMPARE(prefs.getScheduledTime(), time);
    }

    void resetWorkerTuningKeepsTheOtherKeys()
    {
        testkit::ScopedPreferenceStore store;
        AutoRefreshPreferencesService prefs;
        testkit::await(prefs.initialize());
        testkit::await(prefs.setWorkerCount(2));
        testkit::await(prefs.setKeywordPause(64));
        testkit::await(prefs.setMaxRetries(3));
        testkit::await(prefs.setWorkerStagger(7));
        // This threshold of 3 differs from its default of 10, so a reset that reached beyond the
        // four worker settings would be noticed below.
        testkit::await(prefs.setRankAlertThreshold(3));
        testkit::await(prefs.resetWorkerTuning());
        QCOMPARE(prefs.getWorkerCount(), 4);
        QCOMPARE(prefs.getKeywordPause(), 8);
        QCOMPARE(prefs.getMaxRetries(), 5);
        QCOMPARE(prefs.getWorkerStagger(), 3);
        QCOMPARE(prefs.getRankAlertThreshold(), 3);
    }
};

QTEST_GUILESS_MAIN(TestAutoRefreshPreferencesService)
#include "tst_auto_refresh_preferences_service.moc"
