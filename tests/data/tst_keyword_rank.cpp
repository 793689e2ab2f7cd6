/*
 * Exercises the keyword rank record: building its id, reading it from a JSON map, writing it back,
 * copying it and choosing metrics for a period. Two JSON texts feed the tests, one with every key
 * and one with just the required ones, and small helpers change one key at a time so that a
 * failure points to that key. Whole records are compared by their dumped text, which covers key
 * order and number kinds as well as values. The last slots cover the display row made from a rank
 * and the map written for a competitor app.
 */
#include "data/competitor_app.h"
#include "data/keyword_rank.h"
#include "data/keyword_rank_display_row.h"
#include "data/period_pick.h"
#include "data/record_parse_exception.h"

#include <QtTest>

using namespace std::chrono;

namespace {

// The keys stand in the order toMap writes them, and checkedAt already has three fraction digits,
// so the dump can be compared unchanged. The changes 1, 7 and 28 differ so that a mixed-up period
// shows; periodPickByWholeDays relies on these values.
const char *kFullRank = R"({
  "id": "app1:photo editor:us", "applicationId": "app1", "keyword": "photo editor", "country": "us",
  "rank": 4, "popularity": 55, "difficulty": 70, "relevance": 80, "change": -2,
  "checkedAt": "2024-05-01T10:00:00.123Z", "competitorAppIds": ["111", "222"],
  "topCompetitors": [{"appId": "111", "iconUrl": "x", "score": 1.5}, {"app_id": "222"}],
  "change24h": 1, "change7d": 7, "change28d": 28,
  "isNewEntry24h": true, "isNewEntry7d": false, "isNewEntry28d": true,
  "isDropped24h": false, "isDropped7d": true, "isDropped28d": false
})";

// Holds just the keys a rank cannot be read without. Adding an optional key here would weaken
// minimalRankTakesDefaults.
const char *kMinimalRank =
    R"({"id":"r","applicationId":"a","keyword":"k","country":"us","checkedAt":"2024-05-01T10:00:00Z"})";

// The value is JSON text, not a plain string, so a text needs its own quotes: "5" gives the number
// 5 and "\"40\"" gives the text 40. An existing key is replaced.
Json withKey(const char *key, const char *valueJson)
{
    Json m = Json::parse(kMinimalRank);
    m[key] = Json::parse(valueJson);
    return m;
}

// Parses afresh on each call, so erasing a key does not affect later rows.
Json withoutKey(const char *key)
{
    Json m = Json::parse(kMinimalRank);
    m.erase(key);
    return m;
}

} // namespace

class TestKeywordRank : public QObject {
    Q_OBJECT
private slots:
    void makeIdLowerCasesKeywordAndCountryOnly()
    {
        // The application id keeps its capitals, AbC, while Photo Editor and US are lowered.
        QCOMPARE(KeywordRank::makeId(QStringLiteral("AbC"), QStringLiteral("Photo Editor"), QStringLiteral("US")),
                 QStringLiteral("AbC:photo editor:us"));
        // Nothing is trimmed; lower-casing is Unicode-aware.
        QCOMPARE(KeywordRank::makeId(QStringLiteral(" A"), QStringLiteral(" ÄPFEL "), QStringLiteral("De")),
                 QStringLiteral(" A: äpfel :de"));
    }

    void fullRankRoundTripsKeyOrderAndNumberKinds()
    {
        // Key order survives parsing only because Json keeps insertion order; the dump comparisons
        // below depend on that.
        const Json map = Json::parse(kFullRank);
        const KeywordRank rank = KeywordRank::fromMap(map);
        QCOMPARE(rank.rank(), 4);
        QCOMPARE(rank.change(), -2);
        QCOMPARE(rank.competitorAppIds().size(), 2);
        QCOMPARE(rank.topCompetitors().size(), 2);
        QVERIFY(rank.isDropped7d());
        // Same keys in the same order; the real inside a competitor map stays a real.
        const Json back = rank.toMap();
        QCOMPARE(back.dump(), map.dump());
        QVERIFY(back["topCompetitors"][0]["score"].is_number_float());
        // A map given up (moved in) reads the same.
        QCOMPARE(KeywordRank::fromMap(Json(map)).toMap().dump(), map.dump());
    }

    void minimalRankTakesDefaults()
    {
        // Covers both ways to a default: rank is present but null, while the other optional keys
        // are absent.
        const KeywordRank rank = KeywordRank::fromMap(withKey("rank", "null"));
        QCOMPARE(rank.rank(), 0);
        QCOMPARE(rank.change24h(), 0);
        QCOMPARE(rank.isDropped7d(), false);
        QVERIFY(rank.competitorAppIds().isEmpty());
        QVERIFY(rank.topCompetitors().isEmpty());
        const Json back = rank.toMap();
        QStringList keys;
        for (auto it = back.begin(); it != back.end(); ++it) {
            keys << QString::fromStdString(it.key());
        }
        // All 21 keys are written even though the input had six, so defaults are made explicit in
        // the output.
        QCOMPARE(keys.join(QLatin1Char(',')),
                 QStringLiteral("id,applicationId,keyword,country,rank,popularity,difficulty,relevance,change,"
                                "checkedAt,competitorAppIds,topCompetitors,change24h,change7d,change28d,"
                                "isNewEntry24h,isNewEntry7d,isNewEntry28d,isDropped24h,isDropped7d,isDropped28d"));
        // The input had no fraction of a second; writing adds three digits.
        QCOMPARE(back["checkedAt"].get<std::string>(), std::string("2024-05-01T10:00:00.000Z"));
        QVERIFY(back["rank"].is_number_integer());
    }

    void applicationIdFallsBackToProjectId()
    {
        Json onlyProject = withoutKey("applicationId");
        onlyProject["projectId"] = "p1";
        QCOMPARE(KeywordRank::fromMap(onlyProject).applicationId(), QStringLiteral("p1"));
        // A null applicationId counts as absent and still lets projectId supply the id.
        Json nullApplication = onlyProject;
        nullApplication["applicationId"] = nullptr;
        QCOMPARE(KeywordRank::fromMap(nullApplication).applicationId(), QStringLiteral("p1"));
        // With both keys present applicationId wins, giving "a" and not "p1".
        Json both = withKey("projectId", "\"p1\"");
        QCOMPARE(KeywordRank::fromMap(both).applicationId(), QStringLiteral("a"));
        // The written map uses "applicationId" only.
        QVERIFY(!KeywordRank::fromMap(onlyProject).toMap().contains("projectId"));
    }

    void fromMapRejectsMissingAndWrongKinds_data()
    {
        QTest::addColumn<QString>("json");
        // Each map travels through the table as text and is parsed again in the test. The dump
        // keeps a real recognisable, since 3.0 is written as 3.0 and not as 3.
        const auto add = [](const char *name, const Json &map) { QTest::newRow(name) << QString::fromStdString(map.dump()); };
        add("no id", withoutKey("id"));
        add("no keyword", withoutKey("keyword"));
        add("no country", withoutKey("country"));
        add("no checkedAt", withoutKey("checkedAt"));
        add("no application key", withoutKey("applicationId"));
        // Two edits are needed here, so a lambda called on the spot builds the map.
        add("numeric projectId", [] { Json m = withoutKey("applicationId"); m["projectId"] = 5; return m; }());
        add("numeric applicationId", withKey("applicationId", "5"));
        add("null keyword", withKey("keyword", "null"));
        add("bad checkedAt", withKey("checkedAt", "\"2024-05-01T1\""));
        add("fractional rank", withKey("rank", "3.5"));
        // The kind of number is checked, not its value: 3.0 is whole but stored as a real, so it
        // is refused.
        add("real rank", withKey("rank", "3.0"));
        add("text popularity", withKey("popularity", "\"40\""));
        add("flag change24h", withKey("change24h", "true"));
        add("numeric flag", withKey("isNewEntry7d", "1"));
        add("text flag", withKey("isDropped28d", "\"false\""));
        add("competitorAppIds not a list", withKey("competitorAppIds", "\"111\""));
        // The bad entry comes second, so checking only the first element of the list would not
        // catch it.
        add("non-text competitor id", withKey("competitorAppIds", "[\"111\", 222]"));
        add("topCompetitors not a list", withKey("topCompetitors", "{}"));
        add("non-map top competitor", withKey("topCompetitors", "[{}, \"x\"]"));
        // This is 2 to the power 32. Cut down to 32 bits it would become 0 and pass for a normal
        // rank, so the range must be checked before narrowing.
        add("rank beyond int", withKey("rank", "4294967296"));
    }
    void fromMapRejectsMissingAndWrongKinds()
    {
        QFETCH(QString, json);
        const Json map = Json::parse(json.toStdString());
        // Both the kept map and the one given up must be refused, because the two ways of passing
        // it could be read by different overloads.
        QVERIFY_THROWS_EXCEPTION(RecordParseException, KeywordRank::fromMap(map));
        QVERIFY_THROWS_EXCEPTION(RecordParseException, KeywordRank::fromMap(Json(map)));
    }

    void copyWithChangesOnlyRelevance()
    {
        const KeywordRank rank = KeywordRank::fromMap(Json::parse(kFullRank));
        const KeywordRank rated = rank.copyWith({.relevance = 10});
        QCOMPARE(rated.relevance(), 10);
        // Assigning to an existing key keeps its position, so the dump of the edited map can still
        // be compared with the copy.
        Json expected = rank.toMap();
        expected["relevance"] = 10;
        QCOMPARE(rated.toMap().dump(), expected.dump());
        QCOMPARE(rank.copyWith({}).toMap().dump(), rank.toMap().dump());
    }

    void periodPickByWholeDays_data()
    {
        QTest::addColumn<qint64>("micros");
        QTest::addColumn<int>("expected"); // 0 = 24h, 1 = 7d, 2 = 28d
        // Converts any chrono duration to a count. One day is already 86400000000 microseconds,
        // beyond 32 bits, hence qint64.
        const auto us = [](auto d) { return qint64(duration_cast<microseconds>(d).count()); };
        QTest::newRow("1 day") << us(days(1)) << 0;
        QTest::newRow("6 days") << us(days(6)) << 0;
        // A started day does not count: 6 days 23 hours is 6 whole days and stays with the 24h
        // set, while exactly 7 days moves on to the 7d set.
        QTest::newRow("6 days 23 hours") << us(days(6) + hours(23)) << 0;
        QTest::newRow("7 days") << us(days(7)) << 1;
        QTest::newRow("27 days") << us(days(27)) << 1;
        QTest::newRow("27 days 23 hours") << us(days(27) + hours(23)) << 1;
        QTest::newRow("28 days") << us(days(28)) << 2;
        QTest::newRow("100 days") << us(days(100)) << 2;
        QTest::newRow("zero") << qint64(0) << 0;
    }
    void periodPickByWholeDays()
    {
        QFETCH(qint64, micros);
        QFETCH(int, expected);
        const microseconds period(micros);
        // Compares enumerator numbers, so reordering the enumeration breaks this line and the
        // array lookups below.
        QCOMPARE(int(periodSetFor(period)), expected);
        const KeywordRank rank = KeywordRank::fromMap(Json::parse(kFullRank));
        const KeywordRank::PeriodMetrics metrics = rank.metricsForPeriod(period);
        // These arrays repeat the period values of kFullRank, indexed by the expected set. The
        // changes tell all three sets apart; the flags alone separate only 7d from the other two.
        const int changes[] = {1, 7, 28};
        const bool dropped[] = {false, true, false};
        const bool fresh[] = {true, false, true};
        QCOMPARE(metrics.change, changes[expected]);
        QCOMPARE(metrics.isDropped, dropped[expected]);
        QCOMPARE(metrics.isNewEntry, fresh[expected]);
        const QString picked = pickForPeriod(period, QStringLiteral("24h"), QStringLiteral("7d"), QStringLiteral("28d"));
        // The outer parentheses keep the commas of the braced list from being read as macro
        // arguments.
        QCOMPARE(picked, (QStringList{QStringLiteral("24h"), QStringLiteral("7d"), QStringLiteral("28d")}[expected]));
    }

    void displayRowCountsCompetitorsUnlessGiven()
    {
        const KeywordRank rank = KeywordRank::fromMap(Json::parse(kFullRank));
        // Three entries against the two competitor ids in the rank, so a count of 3 can only come
        // from this list.
        const QList<CompetitorApp> three{{QStringLiteral("1"), QString()},
                                          {QStringLiteral("2"), QStringLiteral("i2")},
                                          {QStringLiteral("3"), QString()}};
        const auto row = KeywordRankDisplayRow::fromKeywordRank(rank, 5, three);
        QCOMPARE(row.competitorCount(), 3);
        // The change is the argument 5, not the -2 stored in the rank.
        QCOMPARE(row.change(), 5);
        QCOMPARE(row.keyword(), QStringLiteral("photo editor"));
        QCOMPARE(row.rank(), 4);
        QCOMPARE(row.relevance(), 80);
        QCOMPARE(row.country(), QStringLiteral("us"));
        QCOMPARE(row.checkedAt().value(), rank.checkedAt());
        QCOMPARE(row.isDropped(), false);
        // The rank has isNewEntry24h set, yet the row reports false: the flags are not taken from
        // the rank and stay off unless given.
        QCOMPARE(row.isNewEntry(), false);
        QCOMPARE(row.competitors().at(1).iconUrl(), QStringLiteral("i2"));
        // An explicit count wins over the length of the list, giving 1 although three competitors
        // are passed.
        const auto counted = KeywordRankDisplayRow::fromKeywordRank(rank, 0, three,
                                                                    {.competitorCount = 1, .isDropped = true});
        QCOMPARE(counted.competitorCount(), 1);
        QCOMPARE(counted.isDropped(), true);
    }

    void competitorAppWritesItsFiveKeys()
    {
        const CompetitorApp app({.appId = QStringLiteral("com.x"),
                                 .appName = QStringLiteral("X"),
                                 .iconUrl = QString(),
                                 .cachedAt = *Timestamp::parse(u"2024-05-01T10:00:00.000500Z"),
                                 .platform = StorePlatform::android});
        // The 500 microseconds must survive, so six fraction digits are written here instead of
        // three.
        QCOMPARE(app.toMap().dump(),
                 std::string(R"({"appId":"com.x","appName":"X","iconUrl":"","cachedAt":"2024-05-01T10:00:00.000500Z","platform":"android"})"));
    }
};

QTEST_APPLESS_MAIN(TestKeywordRank)
#include "tst_keyword_rank.moc"
