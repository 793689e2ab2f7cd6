/*
 * Checks the two snapshot records read from JSON maps, one for ranks and one for metrics. Required
 * texts, times and plain numbers are strict, while competitor positions are read leniently, and
 * one table runs both classes through the same cases for them. Each rejection test starts from a
 * valid base text and spoils one key, so an exception can be traced to that key. Writing back is
 * tested for the rank snapshot only.
 */
#include "data/keyword_metrics_snapshot.h"
#include "data/keyword_ranks_snapshot.h"
#include "data/record_parse_exception.h"

#include <QtTest>

namespace {

// Contains more than toMap writes: popularity, difficulty and competitorPositions are there to
// show that they are read but not sent.
const char *kRankSnapshot = R"({"applicationId":"a1","keyword":"photo","country":"us","rank":3,"popularity":40,)"
                            R"("difficulty":20,"checkedAt":"2024-05-01T10:00:00Z",)"
                            R"("competitorPositions":{"111":1,"222":2,"333":3,"444":4,"555":5}})";

// Has no competitorPositions, so it also serves as the case where that key is absent.
const char *kMetricsSnapshot =
    R"({"keyword":"photo","country":"us","popularity":40,"difficulty":20,"checkedAt":"2024-05-01T10:00:00Z"})";

// Takes the value as JSON text, so "1" is a number and "\"20\"" is a text. The key is replaced if
// the base has it and added otherwise.
Json with(const char *base, const char *key, const char *valueJson)
{
    Json m = Json::parse(base);
    m[key] = Json::parse(valueJson);
    return m;
}

// Works on a freshly parsed copy, so the shared base text stays valid for the next row.
Json without(const char *base, const char *key)
{
    Json m = Json::parse(base);
    m.erase(key);
    return m;
}

} // namespace

class TestSnapshots : public QObject {
    Q_OBJECT
private slots:
    void competitorPositionsReadLeniently_data()
    {
        QTest::addColumn<QString>("positions");
        QTest::addColumn<QString>("expected"); // id=position, in key order
        // A value that is not a map gives no positions and no error.
        QTest::newRow("a list") << QStringLiteral("[1,2]") << QString();
        QTest::newRow("a number") << QStringLiteral("7") << QString();
        QTest::newRow("a text") << QStringLiteral("\"x\"") << QString();
        QTest::newRow("null") << QStringLiteral("null") << QString();
        // Real numbers are accepted here, unlike for rank. Dropping the fraction turns 3.9 into 3
        // and -1.5 into -1, where rounding down would give -2.
        QTest::newRow("fractions drop toward zero") << QStringLiteral("{\"a\":2,\"b\":3.9,\"c\":-1.5}")
                                                    << QStringLiteral("a=2,b=3,c=-1");
        // Dots and underscores have no special meaning in an id; the key is taken over as it is.
        QTest::newRow("package ids keep their text") << QStringLiteral("{\"com.foo_bar\":1}")
                                                     << QStringLiteral("com.foo_bar=1");
    }
    void competitorPositionsReadLeniently()
    {
        QFETCH(QString, positions);
        QFETCH(QString, expected);
        // Flattens the map to one line so that a failed comparison prints it readably. QMap
        // iterates in key order, so the result does not depend on the input order.
        const auto toText = [](const QMap<QString, int> &map) {
            QStringList parts;
            for (auto it = map.begin(); it != map.end(); ++it) {
                parts << it.key() + QLatin1Char('=') + QString::number(it.value());
            }
            return parts.join(QLatin1Char(','));
        };
        // Kept in a named variable because both calls below use its c_str() pointer, which is
        // valid only while the string lives.
        const std::string value = positions.toStdString();
        QCOMPARE(toText(KeywordRanksSnapshot::fromMap(with(kRankSnapshot, "competitorPositions", value.c_str()))
                            .competitorPositions()),
                 expected);
        QCOMPARE(toText(KeywordMetricsSnapshot::fromMap(with(kMetricsSnapshot, "competitorPositions", value.c_str()))
                            .competitorPositions()),
                 expected);
    }

    void toMapSendsOnlyFiveKeys()
    {
        const KeywordRanksSnapshot snapshot = KeywordRanksSnapshot::fromMap(Json::parse(kRankSnapshot));
        QCOMPARE(snapshot.popularity(), 40);
        QCOMPARE(snapshot.competitorPositions().size(), 5);
        // Five keys are written from the eight in the input, and the time gains its three fraction
        // digits.
        QCOMPARE(snapshot.toMap().dump(),
                 std::string("{\"applicationId\":\"a1\",\"keyword\":\"photo\",\"country\":\"us\",\"rank\":3,"
                             "\"checkedAt\":\"2024-05-01T10:00:00.000Z\"}"));
    }

    void rankSnapshotReadsProjectIdAndDefaults()
    {
        Json map = without(kRankSnapshot, "applicationId");
        map["projectId"] = "p1";
        // An absent rank and a null popularity are two different routes to the same default of 0.
        map.erase("rank");
        map["popularity"] = nullptr;
        const KeywordRanksSnapshot snapshot = KeywordRanksSnapshot::fromMap(map);
        QCOMPARE(snapshot.applicationId(), QStringLiteral("p1"));
        QCOMPARE(snapshot.rank(), 0);
        QCOMPARE(snapshot.popularity(), 0);
    }

    void rankSnapshotRejects_data()
    {
        QTest::addColumn<QString>("json");
        // Rows carry the map as text, and the test parses it again before reading it.
        const auto add = [](const char *name, const Json &m) { QTest::newRow(name) << QString::fromStdString(m.dump()); };
        add("no application id", without(kRankSnapshot, "applicationId"));
        add("no keyword", without(kRankSnapshot, "keyword"));
        add("numeric country", with(kRankSnapshot, "country", "1"));
        add("no checkedAt", without(kRankSnapshot, "checkedAt"));
        add("bad checkedAt", with(kRankSnapshot, "checkedAt", "\"soon\""));
        // A fraction is refused in rank, although it is cut off in a competitor position.
        add("fractional rank", with(kRankSnapshot, "rank", "2.5"));
        add("text difficulty", with(kRankSnapshot, "difficulty", "\"20\""));
        // Leniency ends at the entries: a positions value of the wrong kind is ignored, but a text
        // or null inside a proper map makes reading fail.
        add("text position", with(kRankSnapshot, "competitorPositions", "{\"a\":\"1\"}"));
        add("null position", with(kRankSnapshot, "competitorPositions", "{\"a\":null}"));
    }
    void rankSnapshotRejects()
    {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(RecordParseException, KeywordRanksSnapshot::fromMap(Json::parse(json.toStdString())));
    }

    void metricsSnapshotChecksKeywordAndCountryItDoesNotKeep_data()
    {
        QTest::addColumn<QString>("json");
        const auto add = [](const char *name, const Json &m) { QTest::newRow(name) << QString::fromStdString(m.dump()); };
        // Keyword and country must be present as texts even though no getter for them is tested on
        // this class.
        add("numeric keyword", with(kMetricsSnapshot, "keyword", "5"));
        add("no country", without(kMetricsSnapshot, "country"));
        add("no checkedAt", without(kMetricsSnapshot, "checkedAt"));
        // A whole number stored as a real, 40.0, is not accepted as an integer.
        add("real popularity", with(kMetricsSnapshot, "popularity", "40.0"));
    }
    void metricsSnapshotChecksKeywordAndCountryItDoesNotKeep()
    {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(RecordParseException,
                                 KeywordMetricsSnapshot::fromMap(Json::parse(json.toStdString())));
    }

    void metricsSnapshotReadsItsFields()
    {
        const KeywordMetricsSnapshot s = KeywordMetricsSnapshot::fromMap(Json::parse(kMetricsSnapshot));
        QCOMPARE(s.popularity(), 40);
        QCOMPARE(s.difficulty(), 20);
        QVERIFY(s.competitorPositions().isEmpty());
        // The time stays in UTC, as the trailing Z shows; it is not converted to local time.
        QCOMPARE(s.checkedAt().toIso8601(), QStringLiteral("2024-05-01T10:00:00.000Z"));
    }
};

QTEST_APPLESS_MAIN(TestSnapshots)
#include "tst_snapshots.moc"
