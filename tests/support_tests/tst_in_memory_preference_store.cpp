/*
 * Pins down the typed behaviour of the in-memory preference store: what reads return for each
 * kind, what a failed write leaves behind, and how a scoped store becomes the global instance. The
 * first two tests use a store directly; the last goes through the global accessor.
 */
#include "support/in_memory_preference_store.h"

#include <QtTest>

using testkit::InMemoryPreferenceStore;
using testkit::ScopedPreferenceStore;

class TestInMemoryPreferenceStore : public QObject {
    Q_OBJECT
private slots:
    void valuesKeepTheirKind()
    {
        InMemoryPreferenceStore store;
        store.setBool(QStringLiteral("b"), false);
        store.setInt(QStringLiteral("i"), 3);
        // Numerically equal to the integer above, so only the stored kind can tell the two entries
        // apart in the checks below.
        store.setDouble(QStringLiteral("d"), 3.0);
        store.setString(QStringLiteral("s"), QStringLiteral("true"));
        store.setStringList(QStringLiteral("l"), {QStringLiteral("x"), QStringLiteral("y")});

        // Compared with a filled optional, because a stored false must stay distinct from a
        // missing value, which is an empty optional.
        QCOMPARE(store.getBool(QStringLiteral("b")), std::optional<bool>(false));
        QCOMPARE(store.getInt(QStringLiteral("i")), std::optional<qint64>(3));
        QCOMPARE(store.getDouble(QStringLiteral("d")), std::optional<double>(3.0));
        QCOMPARE(store.getString(QStringLiteral("s")), std::optional<QString>(QStringLiteral("true")));
        QCOMPARE(store.getStringList(QStringLiteral("l")), std::optional<QStringList>({QStringLiteral("x"), QStringLiteral("y")}));

        // Another kind gives nothing: no conversion between int and double, or text and bool.
        QVERIFY(!store.getDouble(QStringLiteral("i")));
        QVERIFY(!store.getInt(QStringLiteral("d")));
        QVERIFY(!store.getBool(QStringLiteral("s")));
        QVERIFY(!store.getString(QStringLiteral("b")));
        QVERIFY(!store.getString(QStringLiteral("l")));
        // Presence does not depend on kind: this key exists although reading it as a double gave
        // nothing.
        QVERIFY(store.contains(QStringLiteral("i")));
        QVERIFY(!store.contains(QStringLiteral("missing")));

        // A write of another kind replaces the value and its kind.
        store.setString(QStringLiteral("i"), QStringLiteral("now text"));
        QVERIFY(!store.getInt(QStringLiteral("i")));
        QCOMPARE(*store.getString(QStringLiteral("i")), QStringLiteral("now text"));
        store.remove(QStringLiteral("i"));
        QVERIFY(!store.contains(QStringLiteral("i")));
    }

    void failingWritesThrowAndChangeNothing()
    {
        InMemoryPreferenceStore store;
        store.setBool(QStringLiteral("k"), true);
        // Switched on after the first write, so there is an existing value that the failing calls
        // could have damaged.
        store.failWrites = true;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, store.setBool(QStringLiteral("k"), false));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, store.remove(QStringLiteral("k")));
        QCOMPARE(store.getBool(QStringLiteral("k")), std::optional<bool>(true));
        // Only the initial setBool counts; the rejected setBool and remove leave the counter at 1.
        QCOMPARE(store.writeCount(), 1);
    }

    void scopedStoreIsTheInstanceWhileItLives()
    {
        // The test relies on no store being installed beforehand, so that the final check shows
        // the scope put back an empty instance.
        QVERIFY(!PreferenceStore::instance());
        {
            ScopedPreferenceStore scope;
            // QCOMPARE needs both sides to have the same type, hence the cast to the base pointer.
            QCOMPARE(PreferenceStore::instance(), static_cast<PreferenceStore *>(&scope.store()));
            // Written through the global instance and read through the scope, which shows both
            // reach the same data.
            PreferenceStore::instance()->setInt(QStringLiteral("n"), 1);
            QCOMPARE(scope->getInt(QStringLiteral("n")), std::optional<qint64>(1));
        }
        QVERIFY(!PreferenceStore::instance());
    }
};

QTEST_MAIN(TestInMemoryPreferenceStore)
#include "tst_in_memory_preference_store.moc"
