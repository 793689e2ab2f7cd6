/*
 * Checks how version and update records are read from JSON maps and, for versions, written back.
 * Reading is strict for plain fields, where a wrong kind throws RecordParseException, but lenient
 * for the region maps, where misfits are dropped or turned into text. The tests compare dumped
 * JSON where key order and number kinds matter. Two smaller groups cover the text field limits per
 * store platform and the version text shown to users.
 */
#include "data/app_update_info.h"
#include "data/app_version.h"
#include "data/aso_field_spec.h"
#include "data/record_parse_exception.h"
#include "support/virtual_clock.h"

#include <QtTest>

namespace {

// Holds misfits on purpose: "de" is text where a map belongs, the store texts include a number, a
// flag and a null, and releasedAt has a single microsecond. Several tests rely on these exact
// values.
const char *kFullVersion = R"({
  "id": "v1", "applicationId": "a1", "versionString": "2.1", "createdAt": "2024-05-01T10:00:00Z",
  "appDeveloper": "Dev", "appPrimaryGenre": "Photo",
  "regionMetadata": {"us": {"appName": "X", "rating": 4.5, "count": 12}, "de": "dropped"},
  "regionAsoFields": {"us": {"asoKeywords": "a,b", "asoSubtitle": 12, "flag": true, "gone": null}, "de": "text"},
  "releasedAt": "2024-04-30T00:00:00.000001Z", "notes": "n", "source": "manual"
})";

} // namespace

class TestAppVersion : public QObject {
    Q_OBJECT
private slots:
    void readsRegionMapsDroppingNonMapsAndTextifyingStoreTexts()
    {
        const AppVersion v = AppVersion::fromMap(Json::parse(kFullVersion));
        QCOMPARE(v.regionMetadata().dump(), std::string("{\"us\":{\"appName\":\"X\",\"rating\":4.5,\"count\":12}}"));
        // Store texts all become strings: 12 gives "12", true gives "true" and null gives an empty
        // string. The metadata above keeps its number kinds instead.
        QCOMPARE(v.regionAsoFields().dump(),
                 std::string("{\"us\":{\"asoKeywords\":\"a,b\",\"asoSubtitle\":\"12\",\"flag\":\"true\",\"gone\":\"\"}}"));
        QCOMPARE(v.asoField(QStringLiteral("us"), QStringLiteral("asoSubtitle")), QStringLiteral("12"));
        // "de" was dropped while reading, so asking for it gives an empty string and does not
        // fail.
        QCOMPARE(v.asoField(QStringLiteral("de"), QStringLiteral("asoSubtitle")), QString());
    }

    void toMapWritesKeysInOrderWithNulls()
    {
        const AppVersion v = AppVersion::fromMap(Json::parse(kFullVersion));
        const Json map = v.toMap();
        QStringList keys;
        for (auto it = map.begin(); it != map.end(); ++it) {
            keys << QString::fromStdString(it.key());
        }
        QCOMPARE(keys.join(QLatin1Char(',')),
                 QStringLiteral("id,applicationId,versionString,createdAt,appDeveloper,appPrimaryGenre,regionMetadata,"
                                "regionAsoFields,releasedAt,notes,source"));
        // All six fraction digits must survive the round trip; cutting to milliseconds would lose
        // the final 1.
        QCOMPARE(map["releasedAt"].get<std::string>(), std::string("2024-04-30T00:00:00.000001Z"));
        QVERIFY(map["regionMetadata"]["us"]["rating"].is_number_float());
        QVERIFY(map["regionMetadata"]["us"]["count"].is_number_integer());

        // createdAt is given because its default is the current time, which would make the
        // expected text below change with each run.
        const AppVersion minimal = AppVersion::fromMap(Json::parse("{\"createdAt\":\"2024-05-01T10:00:00Z\"}"));
        QCOMPARE(minimal.toMap().dump(),
                 std::string("{\"id\":\"\",\"applicationId\":\"\",\"versionString\":\"\","
                             "\"createdAt\":\"2024-05-01T10:00:00.000Z\",\"appDeveloper\":null,\"appPrimaryGenre\":null,"
                             "\"regionMetadata\":{},\"regionAsoFields\":{},\"releasedAt\":null,\"notes\":null,"
                             "\"source\":\"automatic\"}"));
    }

    void defaultsCreatedAtToNowAndSourceToAutomatic()
    {
        // Microseconds since the epoch, equal to 2024-05-01 10:00 UTC. With the clock fixed, the
        // default time can be compared exactly.
        testkit::VirtualClock clock(1714557600000000LL);
        testkit::ScopedTimeSource scoped(clock);
        const AppVersion v = AppVersion::fromMap(Json::parse("{\"projectId\":\"p9\"}"));
        QCOMPARE(v.createdAt().microsSinceEpoch(), 1714557600000000LL);
        // The default is the current moment expressed in local time, not in UTC.
        QVERIFY(!v.createdAt().isUtc());
        QCOMPARE(v.source(), QStringLiteral("automatic"));
        // projectId is read when applicationId is missing. With both present, as in the next
        // record, applicationId wins.
        QCOMPARE(v.applicationId(), QStringLiteral("p9"));
        const AppVersion both = AppVersion::fromMap(Json::parse("{\"projectId\":\"p9\",\"applicationId\":\"a1\"}"));
        QCOMPARE(both.applicationId(), QStringLiteral("a1"));
    }

    void rejectsWrongKinds_data()
    {
        // Each row has just one field, and it is the bad one. Absent fields take their defaults
        // without throwing, so the exception can come only from the field named in the row.
        QTest::addColumn<QString>("json");
        QTest::newRow("numeric id") << QStringLiteral("{\"id\":5}");
        QTest::newRow("numeric versionString") << QStringLiteral("{\"versionString\":2.1}");
        QTest::newRow("numeric createdAt") << QStringLiteral("{\"createdAt\":1714557600}");
        // The kind is right here, since it is a string, but it can't be read as a time. That
        // throws too instead of becoming null.
        QTest::newRow("bad releasedAt") << QStringLiteral("{\"releasedAt\":\"April\"}");
        QTest::newRow("flag source") << QStringLiteral("{\"source\":true}");
        QTest::newRow("numeric notes") << QStringLiteral("{\"notes\":1}");
    }
    void rejectsWrongKinds()
    {
        QFETCH(QString, json);
        QVERIFY_THROWS_EXCEPTION(RecordParseException, AppVersion::fromMap(Json::parse(json.toStdString())));
    }

    void nonMapRegionsAreEmpty()
    {
        // In contrast to the plain fields above, a region field of the wrong kind does not throw;
        // the list and the text both read as an empty map.
        const AppVersion v = AppVersion::fromMap(
            Json::parse("{\"createdAt\":\"2024-05-01T10:00:00Z\",\"regionMetadata\":[1],\"regionAsoFields\":\"x\"}"));
        QVERIFY(v.regionMetadata().empty());
        QVERIFY(v.regionAsoFields().empty());
    }

    void copyWithAlwaysReplacesStoreTextsAndKeepsTheRest()
    {
        const AppVersion v = AppVersion::fromMap(Json::parse(kFullVersion));
        // These texts lack the asoSubtitle of the original. The expected result lacks it too, so
        // copyWith swaps the whole map and does not merge it.
        const Json texts = Json::parse("{\"us\":{\"asoKeywords\":\"c\"}}");
        const AppVersion changed = v.copyWith(texts, {.versionString = QStringLiteral("2.2"), .releasedAt = std::nullopt});
        // Starting from the original's own map means that each key not changed below has to be
        // carried over as it was.
        Json expected = v.toMap();
        expected["versionString"] = "2.2";
        expected["regionAsoFields"] = texts;
        QCOMPARE(changed.toMap().dump(), expected.dump());
        QCOMPARE(changed.releasedAt().value(), v.releasedAt().value()); // a null release time keeps the old one
        QCOMPARE(v.copyWith(texts).versionString(), QStringLiteral("2.1"));
    }

    void asoFieldSpecsPerPlatform()
    {
        const auto ios = AsoFieldSpec::forPlatform(StorePlatform::ios);
        QCOMPARE(ios.size(), 3);
        // The order is part of the contract, because the limits below are compared by position.
        QCOMPARE(ios[0].key, QStringLiteral("asoSubtitle"));
        QCOMPARE(ios[1].key, QStringLiteral("asoKeywords"));
        QCOMPARE(ios[2].key, QStringLiteral("asoPromotionalText"));
        // Subtitle 30, keywords 100, promotional text 170, in the order checked above.
        QCOMPARE((QList<int>{ios[0].maxLength, ios[1].maxLength, ios[2].maxLength}), (QList<int>{30, 100, 170}));
        const auto android = AsoFieldSpec::forPlatform(StorePlatform::android);
        QCOMPARE(android[0].key, QStringLiteral("playTitle"));
        QCOMPARE(android[2].hintKey, QStringLiteral("hint_play_full_description"));
        QCOMPARE((QList<int>{android[0].maxLength, android[1].maxLength, android[2].maxLength}),
                 (QList<int>{30, 80, 4000}));
        QCOMPARE((QList<int>{android[0].lines, android[1].lines, android[2].lines}), (QList<int>{1, 2, 6}));
    }

    void updateInfoCanCheckOnlyWhenSupported_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("supported");
        QTest::addColumn<bool>("canCheck");
        QTest::newRow("unsupported ignores canCheck") << QStringLiteral("{\"supported\":false,\"canCheck\":true}") << false << false;
        // A missing "supported" counts as false, and canCheck is then not read at all, so even
        // text in its place does not throw.
        QTest::newRow("unsupported ignores its kind") << QStringLiteral("{\"canCheck\":\"yes\"}") << false << false;
        QTest::newRow("supported defaults to true") << QStringLiteral("{\"supported\":true}") << true << true;
        QTest::newRow("supported, cannot check now") << QStringLiteral("{\"supported\":true,\"canCheck\":false}") << true << false;
    }
    void updateInfoCanCheckOnlyWhenSupported()
    {
        QFETCH(QString, json);
        QFETCH(bool, supported);
        QFETCH(bool, canCheck);
        const AppUpdateInfo info = AppUpdateInfo::fromMap(Json::parse(json.toStdString()));
        QCOMPARE(info.supported(), supported);
        QCOMPARE(info.canCheck(), canCheck);
    }

    void updateInfoRejectsWrongKinds()
    {
        QVERIFY_THROWS_EXCEPTION(RecordParseException, AppUpdateInfo::fromMap(Json::parse("{\"supported\":1}")));
        QVERIFY_THROWS_EXCEPTION(RecordParseException, AppUpdateInfo::fromMap(Json::parse("{\"build\":3}")));
        // The same kind of mistake does throw once "supported" is true, because canCheck is then
        // read.
        QVERIFY_THROWS_EXCEPTION(RecordParseException,
                                 AppUpdateInfo::fromMap(Json::parse("{\"supported\":true,\"canCheck\":\"no\"}")));
        const AppUpdateInfo none = AppUpdateInfo::unsupported();
        QVERIFY(!none.supported() && !none.canCheck() && none.version().isEmpty());
    }

    void displayVersion_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("shown");
        QTest::newRow("with build") << QStringLiteral("1.0.1") << QStringLiteral("3") << QStringLiteral("1.0.1 (3)");
        QTest::newRow("no build") << QStringLiteral("2.0") << QString() << QStringLiteral("2.0");
        // A build number alone shows nothing. It appears only in brackets after a version, as in
        // "1.0.1 (3)".
        QTest::newRow("no version") << QString() << QStringLiteral("7") << QString();
    }
    void displayVersion()
    {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(QString, shown);
        QCOMPARE(AppUpdateInfo({.version = version, .build = build}).displayVersion(), shown);
    }
};

// Runs without an application object, so a test added here can't count on an event loop.
QTEST_APPLESS_MAIN(TestAppVersion)
#include "tst_app_version.moc"
