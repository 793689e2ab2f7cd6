/*
 * Checks how an application record and its store platform are read from JSON, written back and
 * copied. JSON text is parsed to a Json value, Application::fromMap builds the record or throws
 * RecordParseException, and toMap yields a Json whose dump is compared as text, so key order and
 * number format count too. StorePlatform is also tested directly: first its reading of a platform
 * value, then its fallback to the shape of the app id. The fixtures are constant text parsed
 * afresh by the tests that use them, so the tests share no changing state and can run in any
 * order.
 */
#include "data/application.h"
#include "data/record_parse_exception.h"
#include "data/store_platform.h"

#include <QtTest>

namespace {

Json parse(const char *text) { return Json::parse(text); }
QString qs(const char *text) { return QString::fromUtf8(text); }

// Sets the optional members too, each to a value other than the default that the minimal record
// expects, so a member lost on the way shows up. createdAt has no fraction here while
// lastRefreshedAt has one, which exercises both accepted time forms.
const char *kFullApplication = R"({
  "id": "a1", "appId": "com.example.app", "appName": "Example", "bundleId": "com.example.app",
  "iconUrl": "https:\/\/icons\/1.png", "createdAt": "2024-05-01T10:00:00Z",
  "lastRefreshedAt": "2024-05-02T11:30:00.250Z", "countries": ["us", "de"], "category": "clients",
  "sortOrder": 3, "gradientStart": 4294901760, "gradientEnd": 4278190335, "folderId": "f9",
  "platform": "android"
})";

// Differs from the input only in createdAt, which gains ".000": times are written with three
// fraction digits even when they were read without any.
const char *kFullApplicationWritten = R"({
  "id": "a1", "appId": "com.example.app", "appName": "Example", "bundleId": "com.example.app",
  "iconUrl": "https:\/\/icons\/1.png", "createdAt": "2024-05-01T10:00:00.000Z",
  "lastRefreshedAt": "2024-05-02T11:30:00.250Z", "countries": ["us", "de"], "category": "clients",
  "sortOrder": 3, "gradientStart": 4294901760, "gradientEnd": 4278190335, "folderId": "f9",
  "platform": "android"
})";

// Compared with the raw dump without being parsed first, so it must stay compact and in the exact
// order that toMap writes. Absent times, colours and folder are written as null, while an absent
// bundleId or iconUrl becomes an empty text.
const char *kMinimalWritten =
    R"({"id":"a","appId":"123","appName":"X","bundleId":"","iconUrl":"",)"
    R"("createdAt":"2024-05-01T10:00:00.000Z","lastRefreshedAt":null,"countries":[],)"
    R"("category":"myApps","sortOrder":0,"gradientStart":null,"gradientEnd":null,)"
    R"("folderId":null,"platform":"ios"})";

// Holds just the five keys that fromMap insists on. Erasing one of them must therefore be enough
// to make reading fail.
const char *kMinimalApplication =
    R"({"id":"a","appId":"1","appName":"X","createdAt":"2024-05-01T10:00:00Z","countries":["us"]})";

} // namespace

// Qt Test runs the private slots. A slot ending in _data only fills the table for the slot of the
// same name, which then runs once per row; QFETCH finds a column by its name, so variable and
// column must match in name and type.
class TestApplication : public QObject {
    Q_OBJECT
private slots:
    void fromValueReadsOnlyAndroidAsAndroid_data()
    {
        // Holds JSON text, not the bare value, so a text row carries its own quotes and null or 1
        // can be given as other kinds.
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("android");
        // Blanks around the text and its letter case don't matter: "  Android " is read like
        // "android".
        QTest::newRow("Android with blanks") << qs(R"("  Android ")") << true;
        QTest::newRow("ANDROID") << qs(R"("ANDROID")") << true;
        QTest::newRow("IOS") << qs(R"("IOS")") << false;
        QTest::newRow("web") << qs(R"("web")") << false;
        QTest::newRow("null") << QStringLiteral("null") << false;
        QTest::newRow("number") << QStringLiteral("1") << false;
    }
    void fromValueReadsOnlyAndroidAsAndroid()
    {
        QFETCH(QString, json);
        QFETCH(bool, android);
        // Compares the answer to "is it Android", so a false row only says that the value was not
        // taken for Android.
        QCOMPARE(StorePlatform::fromValue(Json::parse(json.toStdString())) == StorePlatform::android, android);
    }

    // The rows follow the order of the decision: a text that isn't blank settles the platform
    // alone, and only without one does the app id count. An id shaped like a package name means
    // Android, any other shape here does not.
    void resolvePrefersANonBlankTextThenTheShapeOfTheId_data()
    {
        QTest::addColumn<QString>("platform"); // JSON
        QTest::addColumn<QString>("appId");
        QTest::addColumn<bool>("android");
        QTest::newRow("empty text, package") << qs(R"("")") << QStringLiteral("com.example.app") << true;
        QTest::newRow("blank text, package") << qs(R"("  ")") << QStringLiteral("com.example.app") << true;
        // The id is judged without its outer blanks, so padding doesn't turn a package name into
        // something else.
        QTest::newRow("none, padded package") << QStringLiteral("null") << QStringLiteral("  com.example.app ") << true;
        // A single segment isn't enough; at least one point is needed. The next row has a point
        // but fails because its segments start with digits.
        QTest::newRow("none, one segment") << QStringLiteral("null") << QStringLiteral("com") << false;
        QTest::newRow("none, 1.2") << QStringLiteral("null") << QStringLiteral("1.2") << false;
        QTest::newRow("none, numeric") << QStringLiteral("null") << QStringLiteral("123") << false;
        QTest::newRow("none, empty") << QStringLiteral("null") << QString() << false;
        QTest::newRow("ios text wins") << qs(R"("ios")") << QStringLiteral("com.example.app") << false;
        // An unknown text still counts as given: "web" yields not Android although the id looks
        // like a package, so the id is never consulted.
        QTest::newRow("other text wins") << qs(R"("web")") << QStringLiteral("com.example.app") << false;
        // A value that isn't text is treated like a missing one. 7 is skipped, com.example.app has
        // the package shape, and the result is Android.
        QTest::newRow("number falls back") << QStringLiteral("7") << QStringLiteral("com.example.app") << true;
    }
    void resolvePrefersANonBlankTextThenTheShapeOfTheId()
    {
        QFETCH(QString, platform);
        QFETCH(QString, appId);
        QFETCH(bool, android);
        QCOMPARE(StorePlatform::resolve(Json::parse(platform.toStdString()), appId) == StorePlatform::android, android);
    }

    void resolveKeepsAGivenMember()
    {
        // This overload takes a platform that is already typed. The id has the package shape in
        // both calls, so only the filled optional can explain the first result; the empty one
        // falls through to the id.
        QCOMPARE(StorePlatform::resolve(std::optional<StorePlatform>(StorePlatform::ios), QStringLiteral("com.x.y")),
                 StorePlatform::ios);
        QCOMPARE(StorePlatform::resolve(std::optional<StorePlatform>(), QStringLiteral("com.x.y")),
                 StorePlatform::android);
    }

    void looksLikePackageName_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("matches");
        QTest::newRow("underscores and digits") << QStringLiteral("com.example_1.app2") << true;
        // Outer blanks, here a space and a tab, are ignored before the segments are checked.
        QTest::newRow("padded") << QStringLiteral(" com.example.app\t") << true;
        QTest::newRow("empty segment") << QStringLiteral("com..app") << false;
        QTest::newRow("leading point") << QStringLiteral(".com.app") << false;
        QTest::newRow("trailing point") << QStringLiteral("com.app.") << false;
        QTest::newRow("digit first") << QStringLiteral("com.1app") << false;
        QTest::newRow("dash") << QStringLiteral("com-x.app") << false;
        // The newline has an x after it, so trimming can't remove it as it does the tab in the
        // padded row; the pattern itself has to refuse it.
        QTest::newRow("trailing newline") << QStringLiteral("com.app\nx") << false;
        // Only ASCII letters count, so a check based on Unicode letter classes would wrongly
        // accept this row.
        QTest::newRow("non-ASCII letter") << QStringLiteral("com.äpp") << false;
    }
    void looksLikePackageName()
    {
        QFETCH(QString, text);
        QFETCH(bool, matches);
        QCOMPARE(StorePlatform::looksLikePackageName(text), matches);
    }

    void membersCarryTheirValues()
    {
        const StorePlatform ios = StorePlatform::ios;
        const StorePlatform android = StorePlatform::android;
        QCOMPARE(ios.value(), QStringLiteral("ios"));
        QCOMPARE(android.value(), QStringLiteral("android"));
        // The value differs by platform, so callers have to ask the platform instead of sharing
        // one constant.
        QCOMPARE(ios.unrankedRank(), 201);
        QCOMPARE(android.unrankedRank(), 31);
        QCOMPARE(ios.fullLabel(), QStringLiteral("App Store (iOS)"));
        QCOMPARE(android.fullLabel(), QStringLiteral("Google Play (Android)"));
        // Fails as soon as a platform is added, a reminder to extend the checks above for the new
        // member.
        QCOMPARE(StorePlatform::values().size(), 2);
    }

    void storeUrlEncodesTheAppId()
    {
        const StorePlatform ios = StorePlatform::ios;
        const StorePlatform android = StorePlatform::android;
        // The country is passed in upper case and must appear in lower case in the path. Only the
        // start and the end of the address are pinned.
        QVERIFY(ios.storeUrl(QStringLiteral("123"), QStringLiteral("US")).endsWith(QStringLiteral("/us/app/id123")));
        QVERIFY(ios.storeUrl(QStringLiteral("123"), QStringLiteral("US")).startsWith(QStringLiteral("https://")));
        const QString play = android.storeUrl(QStringLiteral("com.a b+c"), QStringLiteral("DE"));
        // The id goes into a query here: the blank becomes "+", so a real "+" has to become %2B or
        // the two could not be told apart.
        QVERIFY2(play.endsWith(QStringLiteral("/store/apps/details?id=com.a+b%2Bc&gl=de")), qPrintable(play));
        // An id can't change the path or add query parameters.
        const QString hostile = ios.storeUrl(QStringLiteral("1/../x?y#z"), QStringLiteral("us"));
        // With "/" written as %2F the ".." stays inside one path segment, and with "?" and "#"
        // escaped no query or fragment begins.
        QVERIFY2(hostile.endsWith(QStringLiteral("/us/app/id1%2F..%2Fx%3Fy%23z")), qPrintable(hostile));
    }

    void readsAFullApplicationAndWritesItBackInOrder()
    {
        const Json map = parse(kFullApplication);
        const Application app = Application::fromMap(map);
        QCOMPARE(app.platform(), StorePlatform::android);
        QCOMPARE(app.countries(), (QStringList{QStringLiteral("us"), QStringLiteral("de")}));
        // 4294901760 is above 2147483647, the largest signed 32-bit value, so the colour has to be
        // kept in a wider type.
        QCOMPARE(app.gradientStart().value(), 4294901760LL);
        QCOMPARE(app.folderId().value(), QStringLiteral("f9"));
        const Json back = app.toMap();
        // Parsing the expected text and dumping it again removes its line breaks and the "\/"
        // escapes, which leaves only keys, order and values to compare.
        QCOMPARE(back.dump(), parse(kFullApplicationWritten).dump());
    }

    void minimalApplicationTakesDefaultsAndWritesNulls()
    {
        const Application app = Application::fromMap(parse(
            R"({"id":"a","appId":"123","appName":"X","createdAt":"2024-05-01T10:00:00Z","countries":[]})"));
        QCOMPARE(app.bundleId(), QString());
        QCOMPARE(app.category(), QStringLiteral("myApps"));
        QCOMPARE(app.sortOrder(), 0);
        // No platform is given and "123" isn't shaped like a package name, so the record ends up
        // as iOS.
        QCOMPARE(app.platform(), StorePlatform::ios);
        const Json back = app.toMap();
        QCOMPARE(back.dump(), std::string(kMinimalWritten));
        // The written map reads back to the same map.
        QCOMPARE(Application::fromMap(back).toMap().dump(), back.dump());
    }

    void fromMapRejectsMissingAndWrongKinds_data()
    {
        QTest::addColumn<QString>("json");
        // The %1 before the closing brace takes one extra member, starting with its own comma. For
        // id, appName, createdAt and countries this repeats a key already present; for the others
        // it adds an optional one.
        const QString base = QStringLiteral(
            R"({"id":"a","appId":"1","appName":"X","createdAt":"2024-05-01T10:00:00Z","countries":["us"]%1})");
        // Removes one required key and leaves the rest valid, so the missing key is the only
        // possible reason for the failure.
        const auto without = [](const char *key) {
            Json m = Json::parse(kMinimalApplication);
            m.erase(key);
            return QString::fromStdString(m.dump());
        };
        QTest::newRow("no id") << without("id");
        QTest::newRow("no appId") << without("appId");
        QTest::newRow("no appName") << without("appName");
        QTest::newRow("no createdAt") << without("createdAt");
        QTest::newRow("no countries") << without("countries");
        QTest::newRow("null id") << base.arg(qs(R"(,"id":null)"));
        QTest::newRow("numeric appName") << base.arg(qs(R"(,"appName":5)"));
        QTest::newRow("bad createdAt") << base.arg(qs(R"(,"createdAt":"yesterday")"));
        // The key may be absent or null, but a text that is present has to be a full time; a bad
        // one isn't quietly read as null.
        QTest::newRow("bad lastRefreshedAt") << base.arg(qs(R"(,"lastRefreshedAt":"2024-5-1")"));
        QTest::newRow("countries not a list") << base.arg(qs(R"(,"countries":"us")"));
        QTest::newRow("non-text country") << base.arg(qs(R"(,"countries":["us",1])"));
        QTest::newRow("fractional sortOrder") << base.arg(qs(R"(,"sortOrder":1.5)"));
        // Even a real number without a fraction is refused: the JSON kind counts, not just the
        // value.
        QTest::newRow("real sortOrder") << base.arg(qs(R"(,"sortOrder":1.0)"));
        QTest::newRow("text sortOrder") << base.arg(qs(R"(,"sortOrder":"1")"));
        QTest::newRow("numeric folderId") << base.arg(qs(R"(,"folderId":7)"));
        QTest::newRow("not a map") << QStringLiteral("[1]");
    }
    void fromMapRejectsMissingAndWrongKinds()
    {
        QFETCH(QString, json);
        // The later key of a duplicate wins in the parser, so "base.arg" overrides.
        QVERIFY_THROWS_EXCEPTION(RecordParseException, Application::fromMap(Json::parse(json.toStdString())));
    }

    // A name far beyond any store's limit is cut when read.
    void overlongNameIsCut()
    {
        Json map = parse(R"({"id":"a","appId":"1","appName":"X","countries":[],"createdAt":"2026-01-01T00:00:00.000Z"})");
        // 1 << 20 is 1048576 characters. The expected value has exactly kMaxAppNameChars of them,
        // so the name is shortened and the record is still accepted.
        map["appName"] = std::string(1 << 20, 'n');
        QCOMPARE(Application::fromMap(map).appName(), QString(Application::kMaxAppNameChars, u'n'));
    }

    void parseErrorNamesTheKey()
    {
        // Catches by hand because the message has to be inspected, which the macro used above
        // doesn't offer. QFAIL makes the test fail if nothing is thrown.
        try {
            Application::fromMap(parse(R"({"id":"a","appId":"1","appName":"X","countries":[]})"));
            QFAIL("no exception");
        } catch (const RecordParseException &e) {
            QVERIFY2(e.message.contains(QStringLiteral("createdAt")), qPrintable(e.message));
        }
    }

    void copyWithReplacesOnlyWhatIsGiven()
    {
        const Application app = Application::fromMap(parse(kFullApplication));
        // A field left out and one set to nullopt look the same to copyWith, so it can't be used
        // to clear a folder. Designated initializers must also keep the order in which the fields
        // are declared.
        const Application moved = app.copyWith({.folderId = std::nullopt, .sortOrder = 0});
        QCOMPARE(moved.folderId().value(), QStringLiteral("f9")); // a null folder keeps the old one
        QCOMPARE(moved.sortOrder(), 0);                          // 0 is a value, not "absent"
        // An empty list is a given value, like the 0 above, and must replace the two old
        // countries.
        const Application renamed = app.copyWith({.appName = QStringLiteral("New"), .countries = QStringList{}});
        QCOMPARE(renamed.appName(), QStringLiteral("New"));
        QVERIFY(renamed.countries().isEmpty());
        // Everything not given is kept.
        Json expected = app.toMap();
        // Overwriting the two changed keys in the map of the old record turns the dump comparison
        // into a check of all the other members at once.
        expected["appName"] = "New";
        expected["countries"] = Json::array();
        QCOMPARE(renamed.toMap().dump(), expected.dump());
        QCOMPARE(app.appName(), QStringLiteral("Example")); // the original is unchanged
    }
};

// Supplies this test's own main without creating an application object. The class is declared in a
// .cpp file, so the moc output has to be included after it for the slots to be found.
QTEST_APPLESS_MAIN(TestApplication)
#include "tst_application.moc"
