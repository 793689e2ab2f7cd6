/*
 * Exercises the fake crash-reporting backend directly, then through the real service. The direct
 * tests check that calls are kept in order with their arguments, even when they are told to fail.
 * The last test installs the fake for a scope and lets the service's initialization drive it.
 */
#include "support/await.h"
#include "support/fake_crashlytics_backend.h"
#include "support/in_memory_preference_store.h"

#include <QtTest>

using testkit::FakeCrashlyticsBackend;
using testkit::await;

class TestFakeCrashlyticsBackend : public QObject {
    Q_OBJECT
private slots:
    void recordsEveryCallInOrder()
    {
        FakeCrashlyticsBackend fake;
        await(fake.setCollectionEnabled(true));
        await(fake.setCustomKey(QStringLiteral("ios_app_count"), Json(3)));
        await(fake.log(QStringLiteral("hello")));
        await(fake.recordError({QStringLiteral("T"), QStringLiteral("boom")}, QStringLiteral("frame"), QStringLiteral("why"), true));
        await(fake.setUserIdentifier(QStringLiteral("u1")));
        QCOMPARE(fake.callNames(), (QStringList{"setCollectionEnabled", "setCustomKey", "log", "recordError", "setUserIdentifier"}));
        QCOMPARE(fake.customKeys.first().second, Json(3));
        QCOMPARE(fake.errors.first().error.text, QStringLiteral("boom"));
        QVERIFY(fake.errors.first().fatal);
        // The error's two fields are flattened into the argument array, followed by the stack
        // text, the reason and the fatal flag, giving five entries.
        QCOMPARE(fake.calls.at(3).arguments.dump(), std::string(R"(["T","boom","frame","why",true])"));
        fake.clear();
        QVERIFY(fake.calls.isEmpty());
    }

    void failingCallsAreRecordedThenFail()
    {
        FakeCrashlyticsBackend fake;
        fake.failCalls = true;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, await(fake.log(QStringLiteral("x"))));
        // The entry is stored before the exception is thrown, so a test can still see what was
        // attempted.
        QCOMPARE(fake.logs, QStringList{"x"});
    }

    void scopedFakeIsWhatTheServiceCreates()
    {
        // Declared before the fake, so the preference store is removed after it.
        testkit::ScopedPreferenceStore preferences;
        testkit::ScopedFakeCrashlytics fake;
        await(CrashReportingService::instance().initialize(QStringLiteral("3"), QStringLiteral("com.morvale.tallyfox"),
                                                           QStringLiteral("1.0.1")));
        // Comparing the whole list also proves that initialization enabled collection exactly
        // once.
        QCOMPARE(fake->collectionEnabled, QList<bool>{true});
        QCOMPARE(fake->customKeys.size(), 2);
    }
};

QTEST_MAIN(TestFakeCrashlyticsBackend)
#include "tst_fake_crashlytics_backend.moc"
