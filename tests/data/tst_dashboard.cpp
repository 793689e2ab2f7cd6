/*
 * Checks how dashboard figures are built in two steps and how the onboarding checklist is derived
 * from plain counts. DashboardStats::fromOverview reads team and ranking, leaving changes at zero
 * and mover lists empty; withChanges then adds the changes and lists for 24 hours, 7 days and 28
 * days. Malformed input in either step raises RecordParseException. The period tests pick one of
 * the three sets by length, and the checklist tests are independent of the dashboard JSON.
 */
#include "data/dashboard_stats.h"
#include "data/onboarding_checklist.h"
#include "data/record_parse_exception.h"

#include <QtTest>

using namespace std::chrono;

namespace {

// The distribution mixes 1 with 1.0 style numbers on purpose: whole reals are accepted there.
// r51_100 is left out so that a missing bucket can be read.
const char *kOverview = R"({
  "team": {"name": "Core", "member_count": 3, "app_count": 5, "keyword_count": 120, "region_count": 4},
  "ranking": {"total": 120, "ranked": 80, "unranked": 40,
              "distribution": {"r1": 2, "r2": 1.0, "r5": 4.0, "r6_10": 7, "r100_plus": 9}}
})";

// Covers the tolerated gaps: counts that are missing or null, a list that is absent
// (top_movers_7d), null or empty, and movers with few or no usable members. The improved counts 1,
// 10 and 100 tell the three sets apart.
const char *kChanges = R"({
  "changes_24h": {"improved": 1, "declined": 2, "new_entries": 3, "dropped": 4},
  "changes_7d": {"improved": 10},
  "changes_28d": {"improved": 100, "dropped": null},
  "top_movers_24h": [{"keyword": "photo", "country": "us", "app_name": "X", "icon_url": "i", "rank": 3,
                      "change": 12, "platform": " ANDROID "}],
  "top_movers_28d": null,
  "biggest_drops_24h": [{"keyword": "video"}, {"keyword": "edit", "platform": "ios"}],
  "biggest_drops_7d": [],
  "biggest_drops_28d": [{"platform": 5}]
})";

// Changes one key of the valid answer. A null pointer removes the key, whereas the text "null"
// keeps it with a JSON null; the two cases are tested separately. A key not in kChanges, such as
// top_movers_7d, is added.
Json changesWith(const char *key, const char *valueJson)
{
    Json m = Json::parse(kChanges);
    if (valueJson) {
        m[key] = Json::parse(valueJson);
    } else {
        m.erase(key);
    }
    return m;
}

} // namespace

class TestDashboard : public QObject {
    Q_OBJECT
private slots:
    void overviewReadsTeamAndRanking()
    {
        const DashboardStats stats = DashboardStats::fromOverview(Json::parse(kOverview));
        QCOMPARE(stats.team().memberCount(), 3);
        QCOMPARE(stats.team().regionCount(), 4);
        QCOMPARE(stats.ranking().ranked(), 80);
        // Written as 4.0 in the JSON but returned as the integer 4.
        QCOMPARE(stats.ranking().bucket(QStringLiteral("r5")), 4);
        QCOMPARE(stats.ranking().bucket(QStringLiteral("r51_100")), 0);
        // Adds the buckets r1, r2 and r5: 2 + 1 + 4 = 7. The r6_10 bucket stays out.
        QCOMPARE(stats.ranking().top5(), 7);
        // The overview carries no changes, so before withChanges these read as zero and empty and
        // callers need no separate check.
        QCOMPARE(stats.changes7d().improved(), 0);
        QVERIFY(stats.topMovers24h().isEmpty());
    }

    void overviewWithoutDistributionIsEmpty()
    {
        // An empty team map is valid and gives zero counts; only the map itself has to be there.
        const DashboardStats stats = DashboardStats::fromOverview(Json::parse("{\"team\":{},\"ranking\":{\"total\":1}}"));
        QVERIFY(stats.ranking().distribution().isEmpty());
        QCOMPARE(stats.team().appCount(), 0);
    }

    void overviewRejects_data()
    {
        QTest::addColumn<QString>("json");
        // Both team and ranking are required as maps, so an empty answer is an error and not a
        // dashboard full of zeros.
        QTest::newRow("empty answer") << QStringLiteral("{}");
        QTest::newRow("not a map") << QStringLiteral("[]");
        QTest::newRow("team a list") << QStringLiteral("{\"team\":[],\"ranking\":{}}");
        QTest::newRow("no ranking") << QStringLiteral("{\"team\":{}}");
        QTest::newRow("real count") << QStringLiteral("{\"team\":{\"app_count\":1.5},\"ranking\":{}}");
        QTest::newRow("numeric team name") << QStringLiteral("{\"team\":{\"name\":1},\"ranking\":{}}");
        QTest::newRow("distribution a list") << QStringLiteral("{\"team\":{},\"ranking\":{\"distribution\":[1]}}");
        // A bucket must be a number. The text "2" isn't converted, although a whole real such as
        // 2.0 would pass.
        QTest::newRow("distribution text value")
            << QStringLiteral("{\"team\":{},\"ranking\":{\"distribution\":{\"r1\":\"2\"}}}");
    }
    void overviewRejects()
    {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(RecordParseException, DashboardStats::fromOverview(Json::parse(json.toStdString())));
    }

    void withChangesKeepsOverviewAndReadsMovers()
    {
        // withChanges is chained onto the overview, so a team figure checked on the result shows
        // that the first step's data is carried over.
        const DashboardStats stats = DashboardStats::fromOverview(Json::parse(kOverview)).withChanges(Json::parse(kChanges));
        QCOMPARE(stats.team().keywordCount(), 120);
        QCOMPARE(stats.changes24h().newEntries(), 3);
        // changes_7d names only improved, and the counts it lacks read as 0.
        QCOMPARE(stats.changes7d().declined(), 0);
        QCOMPARE(stats.changes28d().improved(), 100);
        QCOMPARE(stats.topMovers24h().size(), 1);
        const DashboardMover &mover = stats.topMovers24h().first();
        QCOMPARE(mover.appName(), QStringLiteral("X"));
        QCOMPARE(mover.iconUrl(), QStringLiteral("i"));
        QCOMPARE(mover.change(), 12);
        // Given as " ANDROID ", so blanks and letter case are ignored for movers as well.
        QCOMPARE(mover.platform(), StorePlatform::android);
        QVERIFY(stats.topMovers7d().isEmpty());
        QVERIFY(stats.topMovers28d().isEmpty());
        QCOMPARE(stats.biggestDrops24h().size(), 2);
        // This mover has only a keyword. Its platform falls back to iOS and its rank to 0 instead
        // of being rejected.
        QCOMPARE(stats.biggestDrops24h().first().platform(), StorePlatform::ios);
        QCOMPARE(stats.biggestDrops24h().first().rank(), 0);
        // The platform is the number 5. Unlike a wrong kind in the keyword or the rank, this isn't
        // an error and falls back to iOS.
        QCOMPARE(stats.biggestDrops28d().first().platform(), StorePlatform::ios);
    }

    void withChangesRejects_data()
    {
        QTest::addColumn<QString>("json");
        // Stores the JSON as text because the column is a QString; the test parses it again.
        const auto add = [](const char *name, const Json &m) { QTest::newRow(name) << QString::fromStdString(m.dump()); };
        // The three changes maps are required, unlike the mover lists: missing or null is refused
        // here, while kChanges has both an absent and a null list and is accepted.
        add("no changes_7d", changesWith("changes_7d", nullptr));
        add("null changes_24h", changesWith("changes_24h", "null"));
        add("movers a map", changesWith("top_movers_7d", "{}"));
        // A list is checked entry by entry, so one entry of the wrong kind rejects the whole
        // answer.
        add("mover not a map", changesWith("top_movers_7d", "[1]"));
        add("numeric mover keyword", changesWith("top_movers_7d", "[{\"keyword\":1}]"));
        add("real mover rank", changesWith("biggest_drops_7d", "[{\"rank\":1.5}]"));
        add("text count", changesWith("changes_28d", "{\"improved\":\"1\"}"));
    }
    void withChangesRejects()
    {
        QFETCH(QString, json);
        // The overview is valid and read outside the checked expression, so the exception can only
        // come from the changes.
        const DashboardStats overview = DashboardStats::fromOverview(Json::parse(kOverview));
        QVERIFY_THROWS_EXCEPTION(RecordParseException, overview.withChanges(Json::parse(json.toStdString())));
    }

    void periodPicksTheSet_data()
    {
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("improved");
        // The rows sit on both sides of the limits: below 7 days the 24 hour set is used, from 7
        // to 27 days the 7 day set, and from 28 days on the 28 day set, with no upper end.
        QTest::newRow("1 day") << 1 << 1;
        QTest::newRow("6 days") << 6 << 1;
        QTest::newRow("7 days") << 7 << 10;
        QTest::newRow("27 days") << 27 << 10;
        QTest::newRow("28 days") << 28 << 100;
        QTest::newRow("100 days") << 100 << 100;
    }
    void periodPicksTheSet()
    {
        QFETCH(int, days);
        QFETCH(int, improved);
        const DashboardStats stats = DashboardStats::fromOverview(Json::parse(kOverview)).withChanges(Json::parse(kChanges));
        // The local int named days hides the chrono type, so the type needs its full name here
        // despite the using directive. Days convert to microseconds without loss, hence no cast.
        const microseconds period = std::chrono::days(days);
        QCOMPARE(stats.changesForPeriod(period).improved(), improved);
        // improved identifies the chosen set, and the list sizes in kChanges follow from it: 2, 0
        // and 1 drops, and a mover only for 24 hours. This shows that counts and lists switch at
        // the same limits.
        const qsizetype drops = improved == 1 ? 2 : improved == 10 ? 0 : 1;
        QCOMPARE(stats.biggestDropsForPeriod(period).size(), drops);
        QCOMPARE(stats.topMoversForPeriod(period).size(), improved == 1 ? 1 : 0);
    }

    void checklist_data()
    {
        QTest::addColumn<bool>("ai");
        QTest::addColumn<int>("apps");
        QTest::addColumn<bool>("refreshed");
        QTest::addColumn<int>("keywords");
        QTest::addColumn<int>("ranked");
        QTest::addColumn<int>("reports");
        QTest::addColumn<QString>("done"); // steps as letters a k r i p
        QTest::addColumn<QString>("next");
        QTest::newRow("nothing") << false << 0 << false << 0 << 0 << 0 << QString() << QStringLiteral("a");
        // The app was refreshed but has no keywords, so r stays open; p is done because of the two
        // reports. k is the first open step.
        QTest::newRow("ranks need keywords") << false << 1 << true << 0 << 0 << 2 << QStringLiteral("ap")
                                             << QStringLiteral("k");
        // No refresh is recorded, yet one ranked keyword is enough for r. Both i and p are open,
        // and i comes first.
        QTest::newRow("ranks from ranked count") << false << 1 << false << 3 << 1 << 0 << QStringLiteral("akr")
                                                 << QStringLiteral("i");
        // Neither a refresh nor a ranked keyword, so r is open while the later i is done. The next
        // step goes back to the gap instead of following the last finished step.
        QTest::newRow("keywords without ranks") << true << 1 << false << 3 << 0 << 0 << QStringLiteral("aki")
                                                << QStringLiteral("r");
        // Steps don't wait for earlier ones: i is done although there is no app yet.
        QTest::newRow("ai alone") << true << 0 << false << 0 << 0 << 0 << QStringLiteral("i") << QStringLiteral("a");
        QTest::newRow("complete") << true << 2 << true << 5 << 4 << 1 << QStringLiteral("akrip") << QString();
    }
    void checklist()
    {
        QFETCH(bool, ai);
        QFETCH(int, apps);
        QFETCH(bool, refreshed);
        QFETCH(int, keywords);
        QFETCH(int, ranked);
        QFETCH(int, reports);
        QFETCH(QString, done);
        QFETCH(QString, next);
        const auto letter = [](OnboardingStep step) {
            // Uses the enum value as an index, so OnboardingStep has to run from 0 to 4 in the
            // order a, k, r, i, p. Reordering the enum changes the letters and breaks the expected
            // texts.
            return QString(QLatin1Char("akrip"[int(step)]));
        };
        const OnboardingChecklist checklist = OnboardingChecklist::fromState({.aiConnected = ai,
                                                                             .appCount = apps,
                                                                             .hasRefreshedApp = refreshed,
                                                                             .keywordCount = keywords,
                                                                             .rankedCount = ranked,
                                                                             .reportCount = reports});
        // Joins the letters in the order doneSteps returns them, so the comparison checks the
        // order as well as the set.
        QString doneLetters;
        for (OnboardingStep step : checklist.doneSteps()) {
            doneLetters += letter(step);
        }
        QCOMPARE(doneLetters, done);
        QCOMPARE(checklist.doneCount(), int(done.size()));
        QCOMPARE(checklist.isComplete(), done.size() == 5);
        // nextStep has no value once all five steps are done, so it is tested before being
        // dereferenced; an empty text stands for that case in the table.
        QCOMPARE(checklist.nextStep() ? letter(*checklist.nextStep()) : QString(), next);
    }
};

QTEST_APPLESS_MAIN(TestDashboard)
#include "tst_dashboard.moc"
