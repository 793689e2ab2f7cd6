/*
 * Checks how keyword ranks are condensed into one opportunity figure per country. room scores a
 * single rank from position, popularity and difficulty; fromRanks groups the ranks by country,
 * averages their values, picks the best keywords and sorts the countries by opportunity, highest
 * first. The expected numbers can be worked out by hand from popularity * (100 - difficulty) /
 * 100, which counts only outside the top ten.
 */
#include "data/country_opportunity.h"

#include <QtTest>

namespace {

// Takes the position as a plain int, with 0 standing for unranked. Fields not set here keep the
// defaults of KeywordRank::Fields.
KeywordRank rank(const char *keyword, const char *country, int position, int popularity, int difficulty)
{
    KeywordRank::Fields f;
    f.keyword = QString::fromUtf8(keyword);
    f.country = QString::fromUtf8(country);
    f.rank = position;
    f.popularity = popularity;
    f.difficulty = difficulty;
    return KeywordRank(f);
}

} // namespace

class TestCountryOpportunity : public QObject {
    Q_OBJECT
private slots:
    void roomRoundsHalfAwayFromZeroOutsideTheTopTen_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("popularity");
        QTest::addColumn<int>("difficulty");
        QTest::addColumn<int>("room");
        QTest::newRow("top ten") << 3 << 80 << 10 << 0;
        // Position 10 is the last one without room; 11 already counts in full, as 80 * 90 / 100 =
        // 72, the same as an unranked keyword.
        QTest::newRow("position 10") << 10 << 80 << 10 << 0;
        QTest::newRow("unranked") << 0 << 80 << 10 << 72;
        QTest::newRow("position 11") << 11 << 80 << 10 << 72;
        // 45 * 50 / 100 = 22.5. Rounding halves to the even number would give 22 here and 20 in
        // the next row, so both rows rule that out.
        QTest::newRow("22.5 gives 23") << 0 << 45 << 50 << 23;
        QTest::newRow("20.5 gives 21") << 0 << 41 << 50 << 21;
        QTest::newRow("0.01 gives 0") << 0 << 1 << 99 << 0;
        // A difficulty above 100 isn't clamped: 41 * -50 / 100 = -20.5, which becomes -21. Adding
        // 0.5 and rounding down would give -20.
        QTest::newRow("negative half away from zero") << 0 << 41 << 150 << -21;
    }
    void roomRoundsHalfAwayFromZeroOutsideTheTopTen()
    {
        QFETCH(int, position);
        QFETCH(int, popularity);
        QFETCH(int, difficulty);
        QFETCH(int, room);
        QCOMPARE(CountryOpportunity::room(rank("k", "us", position, popularity, difficulty)), room);
    }

    void summarisesPerCountry()
    {
        const QList<KeywordRank> ranks{
            rank("a", "us", 0, 100, 50),  // room 50
            rank("b", "us", 2, 90, 10),   // top ten, room 0
            rank("c", "US", 0, 45, 50),   // a separate country: room 23
            rank("d", "de", 1, 60, 20),   // top ten only
        };
        const QList<CountryOpportunity> out = CountryOpportunity::fromRanks(ranks);
        QCOMPARE(out.size(), 3);
        QCOMPARE(out[0].country(), QStringLiteral("us"));
        QCOMPARE(out[0].keywordCount(), 2);
        QCOMPARE(out[0].top10Count(), 1);
        // The top ten keyword stays in the average with room 0: (50 + 0) / 2 = 25.
        QCOMPARE(out[0].opportunity(), 25);
        QCOMPARE(out[0].avgPopularity(), 95);
        QCOMPARE(out[0].avgDifficulty(), 30);
        // Keyword b has no room, so it is left out even though fewer than three keywords are
        // listed.
        QCOMPARE(out[0].topKeywords(), QStringList{QStringLiteral("a")});
        QCOMPARE(out[1].country(), QStringLiteral("US"));
        QCOMPARE(out[1].opportunity(), 23);
        QCOMPARE(out[2].country(), QStringLiteral("de"));
        QCOMPARE(out[2].opportunity(), 0);
        QVERIFY(out[2].topKeywords().isEmpty());
    }

    void averagesRoundHalfAwayFromZero()
    {
        // Popularity 1 and 2 average 1.5 -> 2; difficulty 0 and 5 average 2.5 -> 3; rooms 1 and 2 -> 1.5 -> 2.
        const QList<CountryOpportunity> out =
            CountryOpportunity::fromRanks({rank("a", "us", 0, 1, 0), rank("b", "us", 0, 2, 5)});
        QCOMPARE(out[0].avgPopularity(), 2);
        QCOMPARE(out[0].avgDifficulty(), 3);
        QCOMPARE(out[0].opportunity(), 2);
    }

    void topKeywordsAreTheThreeWithMostRoomStably()
    {
        // With difficulty 0 the room equals the popularity: 10, 50, 90, 50 and 30. The 90 comes
        // first, the two 50s follow in input order, and mid and low fall outside the limit of
        // three.
        const QList<CountryOpportunity> out = CountryOpportunity::fromRanks({
            rank("low", "us", 0, 10, 0),
            rank("tie1", "us", 0, 50, 0),
            rank("high", "us", 0, 90, 0),
            rank("tie2", "us", 0, 50, 0),
            rank("mid", "us", 0, 30, 0),
        });
        QCOMPARE(out[0].topKeywords(),
                 (QStringList{QStringLiteral("high"), QStringLiteral("tie1"), QStringLiteral("tie2")}));
    }

    void countriesSortStablyByOpportunity()
    {
        // The opportunities are 10, 50, 10 and 50. The 50s move ahead, and within each pair the
        // country met first stays first.
        const QList<CountryOpportunity> out = CountryOpportunity::fromRanks({
            rank("a", "fr", 0, 10, 0),
            rank("b", "de", 0, 50, 0),
            rank("c", "it", 0, 10, 0),
            rank("d", "es", 0, 50, 0),
        });
        QStringList countries;
        for (const auto &o : out) {
            countries << o.country();
        }
        QCOMPARE(countries, (QStringList{QStringLiteral("de"), QStringLiteral("es"), QStringLiteral("fr"),
                                         QStringLiteral("it")}));
        // No ranks means no countries, so no average is ever taken over zero keywords.
        QVERIFY(CountryOpportunity::fromRanks({}).isEmpty());
    }
};

QTEST_APPLESS_MAIN(TestCountryOpportunity)
#include "tst_country_opportunity.moc"
