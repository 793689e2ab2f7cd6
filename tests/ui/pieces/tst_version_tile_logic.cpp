/*
 * Checks the tile's plain functions without building a widget: parsing and formatting dates,
 * ratings and prices, collecting region codes, listing metadata items, copying texts between
 * regions and ordering the more menu. The tests pass JSON in and compare strings or lists, so
 * order and empty values count as much as content. Table tests cover the cases where the input's
 * form decides the result.
 */
#include "resources/widgets/tiles/version_tile_logic.h"

#include <QTest>

namespace {

// "us" comes before "de" and the region tests rely on that order. "de" lacks the date, rating and
// price that "us" has.
Json metadata()
{
    Json m = Json::object();
    m["us"] = Json{{"appName", "Tallyfox"}, {"appCurrentVersionReleaseDate", "2024-03-05"}, {"appRating", 4.56},
                   {"appRatingCount", 1200}, {"appPrice", 0}};
    m["de"] = Json{{"appName", "Tallyfox DE"}, {"appDescription", "Beschreibung"}};
    return m;
}

} // namespace

class TestVersionTileLogic : public QObject {
    Q_OBJECT
private slots:
    void dates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("formatted"); // empty: no date
        QTest::newRow("iso date") << "2024-03-05" << "05.03.2024";
        QTest::newRow("iso date-time") << "2024-03-05T10:30:00" << "05.03.2024";
        // Late evening in UTC, yet the same day is expected: the date must not slip into the next
        // day in a zone ahead of UTC.
        QTest::newRow("iso in utc") << "2024-03-05T23:30:00Z" << "05.03.2024";
        QTest::newRow("day.month.year") << "5.3.2024" << "05.03.2024";
        QTest::newRow("padded") << "05.03.2024" << "05.03.2024";
        // Days past the end of a month carry over: February 2024 has 29 days, so the 31st is two
        // days later, 2 March.
        QTest::newRow("rolls over the month") << "31.2.2024" << "02.03.2024";
        // Day 0 is the day before the 1st, which here also crosses into the previous year.
        QTest::newRow("rolls back from zero") << "0.1.2024" << "31.12.2023";
        // Month 13 is January of the next year.
        QTest::newRow("month thirteen") << "1.13.2023" << "01.01.2024";
        // Day and month are padded to two digits, but the year is printed as it is and not read as
        // 1999.
        QTest::newRow("short year not padded") << "1.1.99" << "01.01.99";
        // Exactly three parts are needed; two or four give no date rather than a guess.
        QTest::newRow("two parts") << "5.3" << "";
        QTest::newRow("four parts") << "5.3.2024.1" << "";
        QTest::newRow("word") << "yesterday" << "";
        QTest::newRow("not a number") << "5.x.2024" << "";
        QTest::newRow("empty") << "" << "";
    }
    void dates()
    {
        QFETCH(QString, text);
        QFETCH(QString, formatted);
        const std::optional<Timestamp> date = version_tile::parseDate(text);
        // An empty expected text means that parsing must yield nothing; only the other rows go on
        // to the formatting check.
        QCOMPARE(date.has_value(), !formatted.isEmpty());
        if (date)
            QCOMPARE(version_tile::formatDate(*date), formatted);
    }

    void numbers()
    {
        // The rating is rounded to one decimal, 4.56 to 4.6.
        QCOMPARE(version_tile::formatRating(Json(4.56), Json(1200)), QStringLiteral("4.6 (1200)"));
        // A null count is shown as 0, not left out.
        QCOMPARE(version_tile::formatRating(Json(4.56), Json()), QStringLiteral("4.6 (0)"));
        // A whole rating still gets its decimal, while a count stored as a floating number loses
        // it.
        QCOMPARE(version_tile::formatRating(Json(5), Json(1200.0)), QStringLiteral("5.0 (1200)"));
        QCOMPARE(version_tile::formatPrice(Json(0)), QStringLiteral("$0.00"));
        QCOMPARE(version_tile::formatPrice(Json(2.5)), QStringLiteral("$2.50"));
    }

    void regions()
    {
        Json aso = Json::object();
        aso["de"] = Json{{"asoSubtitle", "x"}};
        aso["fr"] = Json{{"asoSubtitle", "y"}};
        // With no explicit list, the metadata regions come first in their own order, then those
        // found only in the store texts. "de" is in both and appears once.
        QCOMPARE(version_tile::allRegionCodes({}, metadata(), aso), (QStringList{"us", "de", "fr"}));
        // An explicit list wins: its order is kept and "de" is not added, though both sources have
        // it.
        QCOMPARE(version_tile::allRegionCodes({"fr", "us"}, metadata(), aso), (QStringList{"fr", "us"}));
        QVERIFY(version_tile::allRegionCodes({}, Json::object(), Json::object()).isEmpty());
        // The release line reads the first metadata region.
        QCOMPARE(version_tile::formatDate(*version_tile::releaseDate(metadata())), QStringLiteral("05.03.2024"));
    }

    void metadataItems()
    {
        // Returns the key unchanged in place of a translation, so the expected lists can name the
        // keys.
        const auto same = [](const QString &k) { return k; };
        const auto shown = [](const QList<MetadataItem> &items) {
            QStringList got;
            for (const MetadataItem &i : items)
                got << i.label + "=" + i.value;
            return got;
        };
        const version_tile::MetadataRules tile{.developerFallback = QStringLiteral("Morvale"), .versionFallback = "2.0"};
        // The metadata has no developer or version, so both come from the fallbacks. The missing
        // content rating still gets an item, with an empty value.
        QCOMPARE(shown(version_tile::metadataItems(metadata()["us"], tile, same)),
                 (QStringList{"field_name=Tallyfox", "field_developer=Morvale", "field_version=2.0",
                              "field_released=05.03.2024", "field_rating=4.6 (1200)", "field_content_rating=",
                              "field_price=$0.00"}));
        // "5.3" has only two parts and does not parse, so the release item is dropped instead of
        // showing the raw text.
        const QList<MetadataItem> bare =
            version_tile::metadataItems(Json{{"appCurrentVersionReleaseDate", "5.3"}}, {.versionFallback = "2.0"}, same);
        QCOMPARE(bare.size(), 4); // name, developer, version, content rating: no release, rating or price
        // The manual add-version form: name and release date have fields of their own, and a
        // region's missing developer or version stays empty.
        QCOMPARE(shown(version_tile::metadataItems(metadata()["us"], {.nameItem = false, .releasedItem = false}, same)),
                 (QStringList{"field_developer=", "field_version=", "field_rating=4.6 (1200)", "field_content_rating=",
                              "field_price=$0.00"}));
    }

    // Copying a region's texts: the store texts replaced whole, the name and description taken,
    // the target's other metadata kept; a null entry of the source is copied only when asked.
    void copyRegionTexts_data()
    {
        QTest::addColumn<bool>("skipNull");
        QTest::addColumn<QString>("name"); // the target's name after the copy ("null" for a null)
        QTest::newRow("add application: every present entry") << false << "null";
        QTest::newRow("add version: not a null one") << true << "Alt";
    }
    void copyRegionTexts()
    {
        QFETCH(bool, skipNull);
        QFETCH(QString, name);
        Json aso = Json{{"us", Json{{"asoSubtitle", "Fast"}}}, {"de", Json{{"asoKeywords", "old"}}}};
        Json metadata = Json{{"us", Json{{"appName", nullptr}, {"appDescription", "Write"}, {"appPrice", 1}}},
                             {"de", Json{{"appName", "Alt"}, {"appPrice", 2}}}};
        version_tile::copyRegionTexts(aso, metadata, "us", "de", skipNull);
        // Replaced whole and not merged: the old "asoKeywords" of "de" is gone.
        QVERIFY(aso["de"] == (Json{{"asoSubtitle", "Fast"}}));
        QVERIFY(metadata["de"]["appDescription"] == Json("Write"));
        // The source has a price of 1, but only name and description are copied, so the target
        // keeps its 2.
        QVERIFY(metadata["de"]["appPrice"] == Json(2));
        // The source name is null. With skipNull the target keeps "Alt"; without it the null
        // overwrites the name.
        QCOMPARE(metadata["de"]["appName"].is_null() ? QString("null") : QString::fromStdString(metadata["de"]["appName"].get<std::string>()),
                 name);
        // A source without store texts or metadata: empty store texts, the metadata untouched.
        version_tile::copyRegionTexts(aso, metadata, "fr", "us", skipNull);
        // "us" held "Fast" before this call, so a source without store texts clears the target's.
        QVERIFY(aso["us"] == Json::object());
        QVERIFY(metadata["us"]["appDescription"] == Json("Write"));
    }

    void moreMenuDividers_data()
    {
        QTest::addColumn<bool>("exportAction");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("remove");
        QTest::addColumn<QStringList>("values");
        // The empty string is the divider. It appears only when delete has something above it, so
        // a menu never starts or ends with one.
        QTest::newRow("only delete") << false << false << true << QStringList{"delete"};
        QTest::newRow("export and delete") << true << false << true << QStringList{"export", "", "delete"};
        QTest::newRow("all") << true << true << true << QStringList{"export", "edit", "", "delete"};
        QTest::newRow("edit only") << false << true << false << QStringList{"edit"};
    }
    void moreMenuDividers()
    {
        QFETCH(bool, exportAction);
        QFETCH(bool, edit);
        QFETCH(bool, remove);
        QFETCH(QStringList, values);
        QCOMPARE(version_tile::moreMenuValues(exportAction, edit, remove), values);
    }

};

QTEST_MAIN(TestVersionTileLogic)
#include "tst_version_tile_logic.moc"
