/*
 * Checks what FilterPreferencesService reads from and writes to a preference store: two display
 * settings, pinned keywords and per-application filters. Each test installs an in-memory store for
 * its own scope and then builds a service; all but the first await initialize() before using it.
 * Results are looked at from both sides, through the service's getters and as raw keys in the
 * store. Values put into the store directly stand for what an earlier session left there.
 */
#include "services/preferences/filter_preferences_service.h"
#include "support/await.h"
#include "support/in_memory_preference_store.h"

#include <QTest>

class TestFilterPreferencesService : public QObject {
    Q_OBJECT

private slots:
    void notLoadedGivesDefaultsAndStoresNothing()
    {
        testkit::ScopedPreferenceStore store;
        // The stored 300 differs from the default 210, so a getter that reached the store before
        // initialize() would show up in the next check.
        store->setDouble(QStringLiteral("worker_panel_width"), 300);
        FilterPreferencesService service; // initialize has not run
        QCOMPARE(service.getWorkerPanelWidth(), 210.0);
        QCOMPARE(service.getShowRelevanceColumn(), false);
        QVERIFY(service.getPinnedKeywords(QStringLiteral("a1")).isEmpty());
        QVERIFY(!service.loadFilterState(QStringLiteral("a1")).isActive());
        testkit::await(service.setShowRelevanceColumn(true));
        testkit::await(service.setPinnedKeywords(QStringLiteral("a1"), {QStringLiteral("x")}));
        testkit::await(service.saveFilterState(QStringLiteral("a1"), FilterState(FilterState::Fields{FilterRange(20, 100), {}, {}, 0})));
        // The setters complete without an error yet leave no trace: only the key seeded above is
        // present, with no show_relevance_column, pinned_a1 or filter_a1 beside it.
        QCOMPARE(store->keys(), QStringList{QStringLiteral("worker_panel_width")});
    }

    // One save of each kind pins down the exact key names. Renaming a key in the service would
    // lose what users have already stored, so a failure here means stored data is affected.
    void keysAndDefaults()
    {
        testkit::ScopedPreferenceStore store;
        FilterPreferencesService service;
        testkit::await(service.initialize());
        QCOMPARE(service.getWorkerPanelWidth(), 210.0);
        QCOMPARE(service.getShowRelevanceColumn(), false);

        testkit::await(service.setWorkerPanelWidth(260.5));
        testkit::await(service.setShowRelevanceColumn(true));
        testkit::await(service.setPinnedKeywords(QStringLiteral("a1"), {QStringLiteral("photo"), QStringLiteral("video")}));
        testkit::await(service.setPinnedKeywordsForCountry(QStringLiteral("a1"), QStringLiteral("de"), {QStringLiteral("foto")}));
        testkit::await(service.saveFilterState(QStringLiteral("a1"), FilterState(FilterState::Fields{FilterRange(20, 100), {}, {}, 0})));
        QStringList keys = store->keys();
        // Sorted because the next check compares whole lists and should not depend on the order in
        // which the store returns its keys.
        keys.sort();
        QCOMPARE(keys, (QStringList{"filter_a1", "pinned_a1", "pinned_a1_de", "show_relevance_column", "worker_panel_width"}));
        QCOMPARE(store->getDouble(QStringLiteral("worker_panel_width")), std::optional<double>(260.5));
        QCOMPARE(service.getWorkerPanelWidth(), 260.5);
        QVERIFY(service.getShowRelevanceColumn());
        QCOMPARE(service.getPinnedKeywordsForCountry(QStringLiteral("a1"), QStringLiteral("de")), QSet<QString>{QStringLiteral("foto")});
        // There is no fallback between lists: "us" has no key of its own, so it is empty although
        // pinned_a1 holds two keywords and pinned_a1_de one.
        QVERIFY(service.getPinnedKeywordsForCountry(QStringLiteral("a1"), QStringLiteral("us")).isEmpty());
    }

    void filterStoredOnlyWhileNarrowed()
    {
        testkit::ScopedPreferenceStore store;
        FilterPreferencesService service;
        testkit::await(service.initialize());
        // Three fields are narrowed, each to a value that can be recognised after the round trip:
        // popularity from 20, difficulty up to 80, and a minimum of 2 competitors.
        const FilterState narrowed(FilterState::Fields{FilterRange(20, 100), FilterRange(0, 80), {}, 2});
        testkit::await(service.saveFilterState(QStringLiteral("a1"), narrowed));
        // Compared with encode() and not with a literal, so this test ties the stored text to the
        // encoder without fixing its format.
        QCOMPARE(store->getString(QStringLiteral("filter_a1")), std::optional<QString>(narrowed.encode()));
        const FilterState loaded = service.loadFilterState(QStringLiteral("a1"));
        QCOMPARE(loaded.popularity().start(), 20.0);
        QCOMPARE(loaded.difficulty().end(), 80.0);
        QCOMPARE(loaded.minCompetitors(), 2);

        // Back to the default: the key goes.
        testkit::await(service.saveFilterState(QStringLiteral("a1"), FilterState()));
        QVERIFY(!store->contains(QStringLiteral("filter_a1")));
        QVERIFY(!service.loadFilterState(QStringLiteral("a1")).isActive());

        // An unreadable text gives the default and stays until the next save.
        store->setString(QStringLiteral("filter_a1"), QStringLiteral("{\"popMin\":\"20\"}"));
        // popMin is a string here where a number belongs; the load yields an inactive filter
        // instead of throwing.
        QVERIFY(!service.loadFilterState(QStringLiteral("a1")).isActive());
        QCOMPARE(store->getString(QStringLiteral("filter_a1")), std::optional<QString>(QStringLiteral("{\"popMin\":\"20\"}")));
    }

    void pinsAreSets()
    {
        testkit::ScopedPreferenceStore store;
        // A stored list may repeat a keyword; x, x, y must come back as the set of x and y.
        store->setStringList(QStringLiteral("pinned_a1"), {QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("y")});
        FilterPreferencesService service;
        testkit::await(service.initialize());
        QCOMPARE(service.getPinnedKeywords(QStringLiteral("a1")), (QSet<QString>{QStringLiteral("x"), QStringLiteral("y")}));
        // Pins in all countries and per country are independent lists.
        QVERIFY(service.getPinnedKeywordsForCountry(QStringLiteral("a1"), QStringLiteral("us")).isEmpty());
    }

    void writeFailureReachesCaller()
    {
        testkit::ScopedPreferenceStore store;
        FilterPreferencesService service;
        testkit::await(service.initialize());
        // Set after initialize(), so the exception can only come from the setter. It travels in
        // the returned task and is rethrown by await, which is why the whole await expression is
        // checked.
        store->failWrites = true;
        QVERIFY_THROWS_EXCEPTION(std::exception, testkit::await(service.setShowRelevanceColumn(true)));
    }
};

QTEST_GUILESS_MAIN(TestFilterPreferencesService)
#include "tst_filter_preferences_service.moc"
