/*
 * Checks how a filter state is read from JSON text, written back and judged active. Decoding fills
 * absent or null keys with defaults, and encoding writes all seven keys in a fixed order, so tests
 * can compare whole strings. The decoding slots are table driven: Qt Test runs the slot ending in
 * _data first, then the slot of the same name once per row. The last two slots build states with
 * copyWith and share nothing with the tables.
 */
#include "data/filter_state.h"
#include "data/record_parse_exception.h"

#include <QtTest>

class TestFilterState : public QObject {
    Q_OBJECT
private slots:
    void defaultStateEncodesRealsAndAnIntegerInOrder()
    {
        const FilterState state;
        // Compared as text because the spelling matters too: the six range bounds are written as
        // reals (0.0, 100.0) and minComp as an integer (0).
        QCOMPARE(state.encode(), QStringLiteral("{\"popMin\":0.0,\"popMax\":100.0,\"difMin\":0.0,\"difMax\":100.0,"
                                                "\"relMin\":0.0,\"relMax\":100.0,\"minComp\":0}"));
        QVERIFY(!state.isActive());
    }

    void decodes_data()
    {
        // Column names and types must match the QFETCH calls in decodes(), which look them up by
        // name at run time.
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("encoded");
        QTest::addColumn<bool>("active");
        QTest::newRow("empty object") << QStringLiteral("{}")
                                      << QStringLiteral("{\"popMin\":0.0,\"popMax\":100.0,\"difMin\":0.0,\"difMax\":100.0,"
                                                        "\"relMin\":0.0,\"relMax\":100.0,\"minComp\":0}")
                                      << false;
        QTest::newRow("only popMin") << QStringLiteral("{\"popMin\":20}")
                                     << QStringLiteral("{\"popMin\":20.0,\"popMax\":100.0,\"difMin\":0.0,\"difMax\":100.0,"
                                                       "\"relMin\":0.0,\"relMax\":100.0,\"minComp\":0}")
                                     << true;
        // The fraction is dropped, not rounded: 2.7 becomes 2, and 2 is still enough to make the
        // state active.
        QTest::newRow("minComp truncates") << QStringLiteral("{\"minComp\":2.7}")
                                           << QStringLiteral("{\"popMin\":0.0,\"popMax\":100.0,\"difMin\":0.0,\"difMax\":100.0,"
                                                             "\"relMin\":0.0,\"relMax\":100.0,\"minComp\":2}")
                                           << true;
        // A null bound is treated like an absent one. Only difMax is really given, and 37.5 is
        // below 100, so the state is active.
        QTest::newRow("nulls give defaults, order of input ignored")
            << QStringLiteral("{\"relMax\":null,\"difMax\":37.5,\"popMin\":null}")
            << QStringLiteral("{\"popMin\":0.0,\"popMax\":100.0,\"difMin\":0.0,\"difMax\":37.5,"
                              "\"relMin\":0.0,\"relMax\":100.0,\"minComp\":0}")
            << true;
        // Minimum and maximum are neither swapped nor rejected when they cross: 60 and 40 come
        // back as 60.0 and 40.0.
        QTest::newRow("inverted range kept") << QStringLiteral("{\"popMin\":60,\"popMax\":40}")
                                             << QStringLiteral("{\"popMin\":60.0,\"popMax\":40.0,\"difMin\":0.0,\"difMax\":100.0,"
                                                               "\"relMin\":0.0,\"relMax\":100.0,\"minComp\":0}")
                                             << true;
        // The range -5 to 250 is wider than the full 0 to 100, so it narrows nothing and the state
        // stays inactive, though the bounds differ from the defaults.
        QTest::newRow("out of range not clamped") << QStringLiteral("{\"relMin\":-5,\"relMax\":250}")
                                                  << QStringLiteral("{\"popMin\":0.0,\"popMax\":100.0,\"difMin\":0.0,\"difMax\":100.0,"
                                                                    "\"relMin\":-5.0,\"relMax\":250.0,\"minComp\":0}")
                                                  << false;
        // Integers given for bounds come back as reals, so 0 and 100 are written 0.0 and 100.0.
        QTest::newRow("full ranges written as reals")
            << QStringLiteral("{\"popMin\":0,\"popMax\":100.0,\"relMax\":100}")
            << QStringLiteral("{\"popMin\":0.0,\"popMax\":100.0,\"difMin\":0.0,\"difMax\":100.0,"
                              "\"relMin\":0.0,\"relMax\":100.0,\"minComp\":0}")
            << false;
    }
    void decodes()
    {
        QFETCH(QString, text);
        QFETCH(QString, encoded);
        QFETCH(bool, active);
        const FilterState state = FilterState::decode(text);
        QCOMPARE(state.encode(), encoded);
        QCOMPARE(state.isActive(), active);
        // What is written decodes to the same state.
        QCOMPARE(FilterState::decode(state.encode()).encode(), encoded);
    }

    void decodeRejects_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("not JSON") << QStringLiteral("{popMin:1}");
        QTest::newRow("empty text") << QString();
        QTest::newRow("an array") << QStringLiteral("[1,2]");
        QTest::newRow("a number") << QStringLiteral("3");
        // Numbers inside quotes are not converted. A wrong kind fails the whole decode, unlike
        // null, which gives the default.
        QTest::newRow("minComp as text") << QStringLiteral("{\"minComp\":\"2\"}");
        QTest::newRow("range as text") << QStringLiteral("{\"difMin\":\"10\"}");
        QTest::newRow("range as flag") << QStringLiteral("{\"relMax\":true}");
    }
    void decodeRejects()
    {
        QFETCH(QString, text);
        QVERIFY_THROWS_EXCEPTION(RecordParseException, FilterState::decode(text));
    }

    void activeWhenAMinimumIsSetOrARangeNarrowed()
    {
        QVERIFY(FilterState().copyWith({.minCompetitors = 1}).isActive());
        QVERIFY(!FilterState().copyWith({.popularity = FilterRange(0, 100.0), .relevance = FilterRange(0, 100)}).isActive());
        // Half a point off one end is enough: 99.5 is below 100.
        QVERIFY(FilterState().copyWith({.difficulty = FilterRange(0, 99.5)}).isActive());
        // Every ordered comparison with NaN is false, so a range of NaN bounds must not count as
        // narrowed. A test written as "differs from the default" would report it active.
        const double nan = std::numeric_limits<double>::quiet_NaN();
        QVERIFY(!FilterState().copyWith({.popularity = FilterRange(nan, nan)}).isActive());
    }

    void copyWithKeepsWhatIsNotGiven()
    {
        const FilterState state = FilterState::decode(QStringLiteral("{\"popMin\":10,\"difMax\":50,\"minComp\":3}"));
        // Only relevance is named here, so popMin 10, difMax 50 and minComp 3 must survive from
        // the decoded state.
        const FilterState changed = state.copyWith({.relevance = FilterRange(5, 6)});
        QCOMPARE(changed.encode(), QStringLiteral("{\"popMin\":10.0,\"popMax\":100.0,\"difMin\":0.0,\"difMax\":50.0,"
                                                  "\"relMin\":5.0,\"relMax\":6.0,\"minComp\":3}"));
    }
};

QTEST_APPLESS_MAIN(TestFilterState)
#include "tst_filter_state.moc"
