/*
 * Checks that a store listing behaves as a thin view over the JSON map it was read from. Getters
 * interpret a value by its stored kind without converting it, and setters change single keys in
 * place, so everything else comes back unchanged. The tests compare dumped text to catch changes
 * in key order or number kind. Input that is not a map is covered too, both for reading and for
 * the first write.
 */
#include "data/store_listing.h"

#include <QtTest>

using Field = StoreListing::Field;

// Lets Field be stored in a QVariant, which the table column of this type needs. It has to stand
// at global scope and before its first use in addColumn.
Q_DECLARE_METATYPE(Field)

class TestStoreListing : public QObject {
    Q_OBJECT
private slots:
    // What is read comes back byte for byte: key order, integer vs real, lists, nulls and keys
    // without a field.
    void roundTripKeepsTheMap()
    {
        // Written without blanks because dump() produces compact text. The rating 4.0 is a whole
        // real, which would show up as 4 if it were converted to an integer.
        const std::string text = R"({"appSummary":{"x":[1,2]},"appRating":4.0,"appName":"Notes",)"
                                 R"("appRatingCount":1200,"appPrice":0,"appGenres":["Tools",7],)"
                                 R"("appIconUrl":null,"appCurrentVersionReleaseDate":"05.03.2024"})";
        const Json map = Json::parse(text);
        QCOMPARE(StoreListing::fromMap(map).toMap().dump(), text);

        StoreListing listing = StoreListing::fromMap(map);
        // Replacing a value keeps its place in the map, while the description, which had no key
        // before, is appended at the end.
        listing.setName(QStringLiteral("Renamed"));
        listing.set(Field::rating, Json(5));
        listing.setDescription(QStringLiteral("New"));
        const Json written = listing.toMap();
        QCOMPARE(written.dump(),
                 std::string(R"({"appSummary":{"x":[1,2]},"appRating":5,"appName":"Renamed",)"
                             R"("appRatingCount":1200,"appPrice":0,"appGenres":["Tools",7],)"
                             R"("appIconUrl":null,"appCurrentVersionReleaseDate":"05.03.2024","appDescription":"New"})"));
    }

    void readsEachKindAsStored_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<Field>("field");
        QTest::addColumn<bool>("contains");
        QTest::addColumn<QString>("text"); // "<none>" for no text
        QTest::addColumn<double>("number"); // -1 for no number

        // A marker is needed because a missing text and a present but empty one are different
        // results.
        const QString none = QStringLiteral("<none>");
        QTest::newRow("text") << R"({"appDeveloper":"Ada"})" << Field::developer << true << "Ada" << -1.0;
        QTest::newRow("empty text") << R"({"appVersion":""})" << Field::version << true << "" << -1.0;
        // The number 12 is not turned into text, but number() still returns it.
        QTest::newRow("number is no text") << R"({"appName":12})" << Field::name << true << none << 12.0;
        // A null key is present, so contains() is true although there is neither text nor number.
        QTest::newRow("null") << R"({"appIconUrl":null})" << Field::iconUrl << true << none << -1.0;
        QTest::newRow("absent") << R"({"appName":"X"})" << Field::storeUrl << false << none << -1.0;
        QTest::newRow("real rating") << R"({"appRating":4.56})" << Field::rating << true << none << 4.56;
        QTest::newRow("integer count") << R"({"appRatingCount":3})" << Field::ratingCount << true << none << 3.0;
        // Text that looks like a number is not parsed: text() gives 2.99 and number() gives
        // nothing.
        QTest::newRow("price as text") << R"({"appPrice":"2.99"})" << Field::price << true << "2.99" << -1.0;
        QTest::newRow("date") << R"({"appCurrentVersionReleaseDate":"2024-03-05"})" << Field::releaseDate << true
                              << "2024-03-05" << -1.0;
        // The input is a JSON text that merely equals a key name, so no field is found in it.
        QTest::newRow("not a map") << R"("appName")" << Field::name << false << none << -1.0;
        QTest::newRow("list") << R"([{"appName":"X"}])" << Field::name << false << none << -1.0;
    }
    void readsEachKindAsStored()
    {
        QFETCH(QString, json);
        QFETCH(Field, field);
        QFETCH(bool, contains);
        QFETCH(QString, text);
        QFETCH(double, number);
        const StoreListing listing = StoreListing::fromMap(Json::parse(json.toStdString()));
        QCOMPARE(listing.contains(field), contains);
        const std::optional<QString> read = listing.text(field);
        QCOMPARE(read.value_or(QStringLiteral("<none>")), text);
        // Must agree with text() in all rows, with an empty string where there is none.
        QCOMPARE(listing.textOrEmpty(field), read.value_or(QString()));
        QCOMPARE(listing.number(field).value_or(-1.0), number);
        // Asking for an absent field gives null, so callers need not check contains() first.
        if (!contains)
            QVERIFY(listing.value(field).is_null());
    }

    void genresKeepOnlyTexts()
    {
        // The number 3 and the null are dropped without an error, and the texts keep their order.
        QCOMPARE(StoreListing::fromMap(Json::parse(R"({"appGenres":["Games",3,null,"","Puzzle"]})")).genres(),
                 QStringList({QStringLiteral("Games"), QString(), QStringLiteral("Puzzle")}));
        // A single text is not treated as a list of one genre.
        QVERIFY(StoreListing::fromMap(Json::parse(R"({"appGenres":"Games"})")).genres().isEmpty());
        QVERIFY(StoreListing().genres().isEmpty());
    }

    // A listing read from something that is not a map gives it back unchanged, and becomes a map
    // on the first write.
    void notAMapStaysUntilWritten()
    {
        StoreListing listing = StoreListing::fromMap(Json("text"));
        QCOMPARE(listing.toMap().dump(), std::string("\"text\""));
        // Writing needs a map, so the old text is discarded and only the new key remains.
        listing.setReleaseDate(QStringLiteral("01.02.2025"));
        QCOMPARE(listing.toMap().dump(), std::string(R"({"appCurrentVersionReleaseDate":"01.02.2025"})"));
        // A listing built from nothing is an empty map already, unlike one read from a text.
        QCOMPARE(StoreListing().toMap().dump(), std::string("{}"));
    }
};

QTEST_GUILESS_MAIN(TestStoreListing)
#include "tst_store_listing.moc"
