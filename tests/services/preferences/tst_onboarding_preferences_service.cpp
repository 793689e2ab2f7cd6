/*
 * Checks the two onboarding flags that OnboardingPreferencesService keeps in the preference store:
 * one per user, one per user and team. Each test installs an in-memory store, builds the service
 * over it and, except in the first, awaits initialize() before setting or asking. The checks cover
 * the exact keys, how far each flag reaches, and the answer when nothing usable is stored.
 */
#include "support/in_memory_preference_store.h"
#include "services/preferences/onboarding_preferences_service.h"

#include "support/await.h"

#include <QTest>

class TestOnboardingPreferencesService : public QObject {
    Q_OBJECT

private slots:
    void notLoadedAnswersFalseAndStoresNothing()
    {
        testkit::ScopedPreferenceStore store;
        OnboardingPreferencesService service; // initialize has not run
        QVERIFY(!service.isAiConnected(QStringLiteral("a@b.c")));
        QVERIFY(!service.isDismissed(QStringLiteral("a@b.c"), QStringLiteral("t1")));
        testkit::await(service.setAiConnected(QStringLiteral("a@b.c")));
        testkit::await(service.setDismissed(QStringLiteral("a@b.c"), QStringLiteral("t1")));
        // The write count is checked as well as the keys, since a write followed by a removal
        // would leave the key list empty too.
        QCOMPARE(store->writeCount(), 0);
        QVERIFY(store->keys().isEmpty());
    }

    void flagsUseTheirKeysAndScopes()
    {
        testkit::ScopedPreferenceStore store;
        OnboardingPreferencesService service;
        testkit::await(service.initialize());

        testkit::await(service.setAiConnected(QStringLiteral("user")));
        testkit::await(service.setDismissed(QStringLiteral("a@b.c"), QStringLiteral("t1")));
        // The key carries the scope: the user alone for the AI flag, the user and then the team,
        // joined by "_", for the dismissal.
        QCOMPARE(store->keys(), (QStringList{QStringLiteral("onboarding_ai_user"),
                                             QStringLiteral("onboarding_dismissed_a@b.c_t1")}));
        QCOMPARE(store->getBool(QStringLiteral("onboarding_ai_user")), std::optional<bool>(true));

        // The AI flag is per user, shared by teams; users without an address share "user".
        QVERIFY(service.isAiConnected(QStringLiteral("user")));
        QVERIFY(!service.isAiConnected(QStringLiteral("a@b.c")));
        // The dismissal is per user and team.
        QVERIFY(service.isDismissed(QStringLiteral("a@b.c"), QStringLiteral("t1")));
        // Each of these two lines changes one part of the scope, first the team and then the user,
        // so a key that left out either part would fail.
        QVERIFY(!service.isDismissed(QStringLiteral("a@b.c"), QStringLiteral("t2")));
        QVERIFY(!service.isDismissed(QStringLiteral("x@b.c"), QStringLiteral("t1")));
    }

    void valueOfAnotherKindCountsAsUnset()
    {
        testkit::ScopedPreferenceStore store;
        // The text "true" is not a bool. It must not be converted, so the flag reads as not set.
        store->setString(QStringLiteral("onboarding_ai_user"), QStringLiteral("true"));
        OnboardingPreferencesService service;
        testkit::await(service.initialize());
        QVERIFY(!service.isAiConnected(QStringLiteral("user")));
    }
};

QTEST_GUILESS_MAIN(TestOnboardingPreferencesService)
#include "tst_onboarding_preferences_service.moc"
