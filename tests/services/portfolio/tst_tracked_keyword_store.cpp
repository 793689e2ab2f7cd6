// The store of tracked keywords against a plain keyed list of joined rank ids: the same records,
// in the same order overall and per application, after any mix of stores, replacements and
// removals (enough of them that the store closes its holes several times).
#include "services/portfolio/tracked_keyword_store.h"
#include "utils/ordered_map.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

TeamTrackedKeyword record(std::int64_t id, const QString &applicationId, const QString &keyword, const QString &country)
{
    return TeamTrackedKeyword(TeamTrackedKeyword::Fields{id, applicationId, keyword, country});
}

QStringList idsOf(const TrackedKeywordStore &store)
{
    QStringList ids;
    store.forEach([&ids](const TeamTrackedKeyword &r) { ids << r.rankId() + QLatin1Char('#') + QString::number(r.id()); });
    return ids;
}

} // namespace

class TestTrackedKeywordStore : public QObject {
    Q_OBJECT

private slots:
    void keepsTheOrderAndRecordsOfAKeyedList()
    {
        // Parts holding ":" join to the same rank id from other parts ("a:b" + "c" and "a" + "b:c").
        const QStringList applications = {QStringLiteral("a"), QStringLiteral("a:b"), QStringLiteral("b"),
                                          QStringLiteral("com.example.app")};
        const QStringList keywords = {QStringLiteral("b:c"), QStringLiteral("c"), QStringLiteral("photo editor"),
                                      QStringLiteral("x"), QStringLiteral("c:x")};
        const QStringList countries = {QStringLiteral("us"), QStringLiteral("de"), QStringLiteral("x")};

        TrackedKeywordStore store;
        OrderedMap<TeamTrackedKeyword> expected;
        KeysByApplication expectedByApplication;
        QRandomGenerator random(38);
        for (int step = 0; step < 6000; ++step) {
            const TeamTrackedKeyword r = record(step, applications[random.bounded(int(applications.size()))],
                                                keywords[random.bounded(int(keywords.size()))],
                                                countries[random.bounded(int(countries.size()))]);
            // Many removals, so that holes pile up and are closed over and over.
            if (random.bounded(3) == 0) {
                QCOMPARE(store.erase(r.rankId()), expected.contains(r.rankId()));
                eraseByApplication(expected, expectedByApplication, r.rankId());
            } else {
                QCOMPARE(store.put(r), !expected.contains(r.rankId()));
                putByApplication(expected, expectedByApplication, r.rankId(), r);
            }
            QCOMPARE(store.size(), expected.size());
            QCOMPARE(store.contains(r.rankId()), expected.contains(r.rankId()));
            if (step % 500 != 0) continue;

            QStringList expectedIds;
            for (const auto &[id, held] : expected) expectedIds << id + QLatin1Char('#') + QString::number(held.id());
            QCOMPARE(idsOf(store), expectedIds);
            for (const QString &applicationId : applications) {
                QStringList own;
                store.forEachOfApplication(applicationId, [&own](const TeamTrackedKeyword &held) { own << held.rankId(); });
                QStringList expectedOwn;
                auto it = expectedByApplication.find(applicationId);
                if (it != expectedByApplication.end()) {
                    for (const QString &id : it->second) expectedOwn << id;
                }
                QCOMPARE(own, expectedOwn);
            }
            for (const auto &[id, held] : expected) {
                const TeamTrackedKeyword *found = store.find(id);
                QVERIFY(found);
                QCOMPARE(found->id(), held.id());
                QCOMPARE(found->applicationId(), held.applicationId());
            }
        }
        QVERIFY(!store.find(QStringLiteral("a:b:c")) || expected.contains(QStringLiteral("a:b:c")));

        // Taken whole (as a load hands its store over): the one left behind is empty.
        QVERIFY(!expected.empty());
        TrackedKeywordStore taken = std::move(store);
        QCOMPARE(taken.size(), expected.size());
        QVERIFY(store.empty());
        QVERIFY(!store.contains(expected.begin()->first));
        QVERIFY(store.put(*expected.find(expected.begin()->first)));
        QCOMPARE(store.size(), std::size_t(1));
        taken.clear();
        QVERIFY(taken.empty());
        QVERIFY(!taken.contains(QStringLiteral("a:x:us")));
    }
};

QTEST_APPLESS_MAIN(TestTrackedKeywordStore)
#include "tst_tracked_keyword_store.moc"
