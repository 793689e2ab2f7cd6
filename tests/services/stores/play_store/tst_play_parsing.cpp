// Reading Google Play's pages and batch answers.

#include "services/stores/play_store/play_store_service.h"
#include "support/play_fixtures.h"

#include <QTest>
#include <QUrl>

using namespace testkit::play;

namespace {

// Only the parsers' own exception is caught; any other one leaves the function and fails the test.
// The marker returned at the end makes a missing exception show up as a readable difference.
QString parseError(const std::function<void()> &action)
{
    try {
        action();
    } catch (const PlayParseException &error) {
        return error.detail();
    }
    return QStringLiteral("<no error>");
}

// Keeps the order of the results, so one comparison checks their number, their order and which
// hits were dropped.
QStringList ids(const QList<PlaySearchResult> &results)
{
    QStringList out;
    for (const auto &r : results) {
        out << r.appId;
    }
    return out;
}

// Throws when the text is not JSON, so a mistake in a test's own data is noticed at once.
Json parsed(const char *text) { return Json::parse(text); }

// Json converts to almost anything, which confuses QCOMPARE's overloads: compare the texts.
QString dump(const Json &value) { return QString::fromStdString(value.dump()); }

} // namespace

class PlayParsingTest : public QObject {
    Q_OBJECT
private slots:
    void scriptDataBlocks();
    void scriptDataOfLargePage();
    void scriptDataOfBytes_data();
    void scriptDataOfBytes();
    void scriptDataMarkersAtEveryOffset();
    void scriptDataOfHostilePages_data();
    void scriptDataOfHostilePages();
    void pathWalker_data();
    void pathWalker();
    void firstSearchPage();
    void firstSearchPageSections();
    void featuredApp();
    void firstSearchPageFromBytes_data();
    void firstSearchPageFromBytes();
    void batchEnvelope_data();
    void batchEnvelope();
    void nextSearchPage();
    void suggestions_data();
    void suggestions();
    void appDetails();
    void appDetailsFallbacksAndGaps();
    void appDetailsErrors();
    void appDetailsFromBytes_data();
    void appDetailsFromBytes();
    void htmlToText_data();
    void htmlToText();
    void valueConversions();
    void releaseDate_data();
    void releaseDate();
    void regionMetadata();
    void competitorFromHit();
};

void PlayParsingTest::scriptDataBlocks()
{
    // Of these scripts only the keys ds:4 and ds:6 may yield entries: ds:7 holds data that is not
    // JSON, the third script has no key, and the last one only mentions the callback's name.
    const QString page = testkit::play::page({
        scriptBlock(QStringLiteral("ds:4"), parsed(R"([1])")),
        QStringLiteral("<script>AF_initDataCallback({key: 'ds:7', hash: '2', data:[1, oops], sideChannel: {}});</script>"),
        QStringLiteral("<script>AF_initDataCallback({hash: '3', data:[3], sideChannel: {}});</script>"),
        // The first "ds:" has no quote before the line ends, so the key is the next one.
        QStringLiteral("<script>AF_initDataCallback({x: 'ds:\n', key: 'ds:6', data:{\"a\": [6]}, sideChannel: {}});</script>"),
        scriptBlock(QStringLiteral("ds:4"), parsed(R"([2, {"146": [7]}])")),
        QStringLiteral("<script>var s = \"AF_initDataCallback\";</script>"),
    });
    const Json blocks = PlayStoreService::parseScriptData(page);
    QCOMPARE(int(blocks.size()), 2);
    // The key occurs twice with valid data, and the later block replaces the earlier [1].
    QCOMPARE(dump(blocks.at("ds:4")), dump(parsed(R"([2, {"146": [7]}])")));
    QCOMPARE(dump(blocks.at("ds:6")), dump(parsed(R"({"a": [6]})")));
    QVERIFY(!blocks.contains("ds:7"));
    // Decoding only some keys gives the same entries for them.
    const Json some = PlayStoreService::parseScriptData(page, {"ds:4", "ds:7", "ds:9"});
    // Keys that were asked for but have broken data (ds:7) or no block (ds:9) leave no entry at
    // all, not a null one.
    QCOMPARE(int(some.size()), 1);
    QCOMPARE(dump(some.at("ds:4")), dump(blocks.at("ds:4")));
    // The replacement touches only the appended script and leaves its list unclosed. A later block
    // that cannot be decoded must not remove the earlier valid entry.
    const QString laterInvalid = page + scriptBlock(QStringLiteral("ds:4"), parsed("[9]")).replace("[9]", "[9,");
    QCOMPARE(dump(PlayStoreService::parseScriptData(laterInvalid, {"ds:4"}).at("ds:4")), dump(blocks.at("ds:4")));

    // A page without blocks gives an empty map rather than null, so callers can look up keys
    // without checking the type first.
    QCOMPARE(dump(PlayStoreService::parseScriptData(u"<html>no blocks</html>")), dump(Json::object()));
    // A block that is never closed is not read.
    QCOMPARE(dump(PlayStoreService::parseScriptData(u">AF_initDataCallback({key: 'ds:1', data:[1], sideChannel: {}});")),
             dump(Json::object()));
}

void PlayParsingTest::scriptDataOfLargePage()
{
    const QString page = largeSearchPage(60, 2 * 1024 * 1024);
    // Guards the fixture: the page may fall at most 4096 bytes short of 2 MB, otherwise the test
    // would no longer cover a large page.
    QVERIFY(page.toUtf8().size() >= 2 * 1024 * 1024 - 4096);
    const Json blocks = PlayStoreService::parseScriptData(page);
    QCOMPARE(int(blocks.size()), 12);
    QCOMPARE(dump(PlayStoreService::parseScriptData(page, {"ds:4"}).at("ds:4")), dump(blocks.at("ds:4")));
    const PlaySearchPage first = PlayStoreService::parseSearchFirstPage(blocks);
    // The sixty organic hits, app0 to app59, plus the featured app, which comes first.
    QCOMPARE(first.results.size(), 61);
    QCOMPARE(first.results.first().appId, QStringLiteral("com.example.featured"));
    QCOMPARE(first.results.at(1).appId, QStringLiteral("com.example.app0"));
    QCOMPARE(first.results.last().title, QStringLiteral("Example App 59"));
    QCOMPARE(first.token, std::optional<QString>(QStringLiteral("CAEaTOKEN-1")));
}

void PlayParsingTest::scriptDataOfBytes_data()
{
    // The page's bytes are read where they lie: the result is the one of the page decoded as text
    // first, bytes that are not UTF-8 included.
    QTest::addColumn<QByteArray>("blocks"); // the blocks' bytes, put into a page
    QTest::addColumn<QString>("expected");  // the whole map as JSON

    // Works on raw bytes because a QString could not carry the malformed sequences of the rows
    // below.
    const auto block = [](const QByteArray &key, const QByteArray &data) {
        return "<script>AF_initDataCallback({key: '" + key + "', hash: '1', data:" + data +
               ", sideChannel: {}});</script>";
    };
    QTest::newRow("non-ASCII text") << block("ds:1", "[\"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x98\x80\"]")
                                    << QStringLiteral("{\"ds:1\":[\"caf\u00e9 \u65e5 \U0001F600\"]}");
    QTest::newRow("byte that is never UTF-8") << block("ds:1", "[\"a\xFF" "b\"]")
                                              << QStringLiteral("{\"ds:1\":[\"a\uFFFDb\"]}");
    QTest::newRow("lone continuation byte") << block("ds:1", "[\"\x80\"]") << QStringLiteral("{\"ds:1\":[\"\uFFFD\"]}");
    // This row and the next three give no expected map. They are held only to the result for the
    // decoded text, whatever number of replacement characters that yields.
    QTest::newRow("sequence cut by the quote") << block("ds:1", "[\"\xE2\x82\"]") << QString();
    QTest::newRow("encoded surrogate") << block("ds:1", "[\"\xED\xA0\x80\"]") << QString();
    QTest::newRow("overlong form") << block("ds:1", "[\"\xC0\xAF\"]") << QString();
    QTest::newRow("beyond U+10FFFF") << block("ds:1", "[\"\xF4\x90\x80\x80\"]") << QString();
    // The mark inside the string has to survive as U+FEFF even though a fault follows it.
    QTest::newRow("byte-order mark in a string, then a fault")
        << block("ds:1", "[\"\xEF\xBB\xBF\xFF\"]") << QStringLiteral("{\"ds:1\":[\"\uFEFF\uFFFD\"]}");
    QTest::newRow("byte-order mark before the data") << block("ds:1", "\xEF\xBB\xBF[1]") << QStringLiteral("{\"ds:1\":[1]}");
    // Outside a string the replacement character is not JSON, so this block is dropped, while the
    // one after it is still read.
    QTest::newRow("fault outside a string") << block("ds:1", "[1\xFF]") + block("ds:2", "[2]")
                                            << QStringLiteral("{\"ds:2\":[2]}");
    QTest::newRow("non-ASCII key") << block("ds:\xC3\xA9", "[1]") << QStringLiteral("{\"ds:\u00e9\":[1]}");
    QTest::newRow("key with a fault") << block("ds:\xFF", "[1]") << QStringLiteral("{\"ds:\uFFFD\":[1]}");
    // E2 80 A8 is U+2028, which ends a line just as "\n" does. The first "ds:" therefore has no
    // quote on its line, and the search goes on to 'ds:3'.
    QTest::newRow("line separator before the quote")
        << QByteArray("<script>AF_initDataCallback({x: 'ds:\xE2\x80\xA8', key: 'ds:3', data:[3], sideChannel: {}});</script>")
        << QStringLiteral("{\"ds:3\":[3]}");
    QTest::newRow("paragraph separator before the quote")
        << QByteArray("<script>AF_initDataCallback({x: 'ds:\xE2\x80\xA9', key: 'ds:3', data:[3], sideChannel: {}});</script>")
        << QStringLiteral("{\"ds:3\":[3]}");
    // Without its third byte the sequence is two faulty bytes and no line end. The quote behind
    // them now closes the key, which becomes "ds:" with one replacement character for each byte.
    QTest::newRow("cut line separator is no line end")
        << QByteArray("<script>AF_initDataCallback({x: 'ds:\xE2\x80', key: 'ds:3', data:[3], sideChannel: {}});</script>")
        << QStringLiteral("{\"ds:\uFFFD\uFFFD\":[3]}");
}

void PlayParsingTest::scriptDataOfBytes()
{
    QFETCH(QByteArray, blocks);
    QFETCH(QString, expected);
    // The blocks are put in after the page has been turned into bytes; put in earlier as text,
    // their faults would already have been replaced.
    const QByteArray bytes = page({}).toUtf8().replace("</head>", blocks + "</head>");
    const Json fromBytes = PlayStoreService::parseScriptData(QByteArrayView(bytes));
    QCOMPARE(dump(fromBytes), dump(PlayStoreService::parseScriptData(QString::fromUtf8(bytes))));
    if (!expected.isEmpty()) {
        QCOMPARE(dump(fromBytes), dump(Json::parse(expected.toStdString())));
    }
    // Each row is built to leave exactly one entry; the loop below relies on that to have
    // something to check.
    QCOMPARE(int(fromBytes.size()), 1);
    for (const auto &[key, value] : fromBytes.items()) {
        // The key is asked for in its decoded form, so a key with faulty bytes must be matched by
        // its replacement characters and not by its bytes.
        const QStringList keys{QString::fromStdString(key)};
        QCOMPARE(dump(PlayStoreService::parseScriptData(QByteArrayView(bytes), keys).at(key)), dump(value));
    }
}

void PlayParsingTest::scriptDataMarkersAtEveryOffset()
{
    // Each marker of a block is found wherever it lies against the scan's strides, after near
    // misses (first bytes or first and last bytes right, the middle wrong), with the page ending
    // right after the block or a little later.
    const QByteArray misses = ">AF_initDataCallbac >AF_XnitDataCallback </scripT </sXript ";
    // The data text has an end marker of its own, with near misses of its own. They go inside a
    // JSON string, where they must be taken as content.
    const QByteArray dataMisses = ", sideChannel: {}});<x , sideChannel: {}}X;</ ";
    for (int offset = 0; offset < 140; ++offset) {
        // Cutting the misses at the offset puts the block at exactly that byte of the page. Four
        // copies of the 59 bytes are enough for the largest offset, 139.
        const QByteArray before = misses.repeated(4).left(offset);
        const QByteArray inside = dataMisses.repeated(4).left(offset);
        // The shortened misses in x and the run of spaces, each of a length depending on the
        // offset, shift the key, the data and the end marker against each other as well as against
        // the start of the page.
        const QByteArray block = "<script>AF_initDataCallback({key: 'ds:7', x: '" + misses.left(offset % misses.size()) +
                                 "', data:[\"" + inside + "\"," + QByteArray(offset % 70, ' ') +
                                 "7], sideChannel: {}});</script>";
        const std::string expected = Json{{"ds:7", Json::array({inside.toStdString(), 7})}}.dump();
        // With a tail of 0 the closing tag is the last thing on the page, so a scan that needs a
        // full stride of bytes after a match would lose the block.
        for (const int tail : {0, 1, 17, 64}) {
            const QByteArray page = before + block + QByteArray(tail, ' ');
            QCOMPARE(PlayStoreService::parseScriptData(QByteArrayView(page)).dump(), expected);
            QCOMPARE(PlayStoreService::parseScriptData(QByteArrayView(page), {QStringLiteral("ds:7")}).dump(), expected);
        }
    }
}

void PlayParsingTest::scriptDataOfHostilePages_data()
{
    // Pages of about 1 MB made to send a block scan over the same text again and again: each is
    // read once, with the result of the rules.
    QTest::addColumn<QByteArray>("page");
    QTest::addColumn<QByteArray>("expected"); // the whole map as JSON

    constexpr qsizetype kBytes = 1024 * 1024;
    // The rest of one valid block. Rows that end with it show that the costly text before it does
    // not hide the key that follows.
    const QByteArray four = "key: 'ds:4', hash: '1', data:[4], sideChannel: {}});";
    QTest::newRow("ds: never quoted") << repeatedBlockPage("ds:", kBytes, ", data:[1], sideChannel: {}});")
                                      << QByteArray("{}");
    QTest::newRow("ds: never quoted, key on the next line")
        << repeatedBlockPage("ds:", kBytes, "\n" + four) << QByteArray(R"({"ds:4":[4]})");
    QTest::newRow("ds: never quoted, key after a line separator")
        << repeatedBlockPage("ds:", kBytes, "\xE2\x80\xA8" + four) << QByteArray(R"({"ds:4":[4]})");
    QTest::newRow("lines of ds: without quotes")
        << repeatedBlockPage("ds:ds:\r", kBytes, four) << QByteArray(R"({"ds:4":[4]})");
    // The key runs from the first "ds:" to the closing quote, so the whole run belongs to it:
    // 349525 copies, or 1048575 bytes.
    const QByteArray longKey = QByteArray("ds:").repeated(kBytes / 3);
    QTest::newRow("a key of a megabyte")
        << repeatedBlockPage("ds:", kBytes, "', data:[5], sideChannel: {}});")
        << QByteArray::fromStdString(Json{{longKey.toStdString(), Json::array({5})}}.dump());
    QTest::newRow("many blocks without a key")
        << repeatedBlockPage("})</script ><script>AF_initDataCallback({", kBytes, four)
        << QByteArray(R"({"ds:4":[4]})");
    // In each repeated piece a space follows "});" where the end of the data needs "</", so no
    // data text is ever closed and the map stays empty.
    QTest::newRow("data never ended")
        << repeatedBlockPage("key: 'ds:1', data:[1], sideChannel: {}}); ", kBytes, "") << QByteArray("{}");

    // Many small blocks: the later block of a key replaces the earlier one in its place.
    constexpr int kKeys = 5000;
    QByteArray blocks;
    int count = 0;
    // A block takes fewer than 100 bytes, so more than 10000 of them fit. Each of the 5000 keys
    // therefore occurs at least twice, which the formula for the expected values depends on.
    for (; blocks.size() < kBytes; ++count) {
        blocks += "<script>AF_initDataCallback({key: 'ds:" + QByteArray::number(count % kKeys) + "', data:[" +
                  QByteArray::number(count) + "], sideChannel: {}});</script>";
    }
    Json expected = Json::object();
    for (int key = 0; key < kKeys; ++key) {
        // The number in the last block of a key is the largest one below count that leaves the
        // remainder key. With a count of 12003, key 2 gets 2 + 5000 * 2 = 10002 and key 2500 gets
        // 2500 + 5000 * 1 = 7500.
        expected["ds:" + std::to_string(key)] = Json::array({key + kKeys * ((count - 1 - key) / kKeys)});
    }
    QTest::newRow("many keys") << page({}).toUtf8().replace("</head>", blocks + "</head>")
                               << QByteArray::fromStdString(expected.dump());

    // A map of a great many keys, the first one repeated at the end: it keeps its place.
    QByteArray map = "{";
    QByteArray entries;
    for (int i = 0; map.size() < kBytes; ++i) {
        map += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
        // This second text is the expected map. It gives the first key its final value at once,
        // because the repetition at the end changes the value but not the place; its leading comma
        // is cut off later with mid(1).
        entries += ",\"k" + QByteArray::number(i) + "\":" + (i == 0 ? QByteArray("\"last\"") : QByteArray::number(i));
    }
    map += "\"k0\":\"last\"}";
    QTest::newRow("a map of many keys")
        << page({}).toUtf8().replace("</head>", "<script>AF_initDataCallback({key: 'ds:1', data:" + map +
                                                    ", sideChannel: {}});</script></head>")
        << "{\"ds:1\":{" + entries.mid(1) + "}}";
}

void PlayParsingTest::scriptDataOfHostilePages()
{
    QFETCH(QByteArray, page);
    QFETCH(QByteArray, expected);
    const Json blocks = PlayStoreService::parseScriptData(QByteArrayView(page));
    // Compares the complete texts, so the order of the keys is checked along with the values.
    QCOMPARE(blocks.dump(), expected.toStdString());
    const Json four = PlayStoreService::parseScriptData(QByteArrayView(page), {QStringLiteral("ds:4")});
    // Derived from the full result: asking for one key must give the same entry, or an empty map
    // when the page has none.
    const Json expectedFour = blocks.contains("ds:4") ? Json{{"ds:4", blocks.at("ds:4")}} : Json::object();
    QCOMPARE(four.dump(), expectedFour.dump());
}

void PlayParsingTest::pathWalker_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("steps"); // JSON list of indexes and keys
    QTest::addColumn<QString>("expected"); // JSON, or "none"

    QTest::newRow("last element") << R"(["a","b","c"])" << "[-1]" << R"("c")";
    // Counting back four from the end of a one-element list leads before its start, which is no
    // value and not the first element.
    QTest::newRow("negative beyond start") << R"(["a"])" << "[-4]" << "none";
    QTest::newRow("index past end") << R"(["a"])" << "[1]" << "none";
    QTest::newRow("integer into map with its text") << R"({"0": 1})" << "[0]" << "1";
    QTest::newRow("integer into map without it") << R"({"1": 1})" << "[0]" << "none";
    // In a map a negative number does not count from the end; it is looked up by its text "-1"
    // like any other index.
    QTest::newRow("negative into map") << R"({"-1": 1, "0": 2})" << "[-1]" << "1";
    QTest::newRow("card shape") << R"([{"12": [["com.brand"]]}])" << "[0, 12, 0, 0]" << R"("com.brand")";
    // The reverse does not hold: a text step is a key only, and "0" is not taken as an index into
    // a list.
    QTest::newRow("key into list") << R"([1])" << R"(["0"])" << "none";
    QTest::newRow("of none") << "null" << "[0]" << "none";
    QTest::newRow("through null") << R"([null, 2])" << "[0, 0]" << "none";
    // With no steps the walk ends where it began, so the result is the root itself.
    QTest::newRow("empty path") << R"([1, 2])" << "[]" << "[1,2]";
    QTest::newRow("nested") << R"([[0, [1, 2, 3]]])" << "[0, 1, 2]" << "3";
    QTest::newRow("list then map") << R"([0, {"146": [[0, ["v"]]]}])" << R"([-1, "146", 0, 1, 0])" << R"("v")";
    QTest::newRow("missing key") << R"({"a": 1})" << R"(["b"])" << "none";
}

void PlayParsingTest::pathWalker()
{
    QFETCH(QString, value);
    QFETCH(QString, steps);
    QFETCH(QString, expected);
    const Json root = Json::parse(value.toStdString());
    const Json stepsJson = Json::parse(steps.toStdString());
    std::vector<std::string> keys; // keeps the key texts alive for the steps
    // The steps hold views into these strings. If the list grew, its strings would move and the
    // earlier views would point to freed or moved text, so room for every possible key is made
    // first.
    keys.reserve(stepsJson.size());
    std::vector<PlayPathStep> path;
    for (const Json &step : stepsJson) {
        if (step.is_string()) {
            keys.push_back(step.get<std::string>());
            path.emplace_back(std::string_view(keys.back()));
        } else {
            path.emplace_back(step.get<int>());
        }
    }
    // The result is a pointer into root, not a copy, so root has to outlive it.
    const Json *result = PlayStoreService::path(&root, std::span<const PlayPathStep>(path));
    // A path that leads nowhere gives a null pointer, which is different from a pointer to a JSON
    // null.
    if (expected == u"none") {
        QVERIFY(result == nullptr);
    } else {
        QVERIFY(result != nullptr);
        QCOMPARE(dump(*result), dump(Json::parse(expected.toStdString())));
    }
}

void PlayParsingTest::firstSearchPage()
{
    const QString html = searchPage({{"com.a", "Alpha", "Dev A", "https://i/a"},
                                     {"", "No id", "Dev", "https://i/x"},
                                     {"com.b", "Beta", "Dev B", "https://i/b"}},
                                    QStringLiteral("TOKEN"));
    const PlaySearchPage page = PlayStoreService::parseSearchFirstPage(PlayStoreService::parseScriptData(html));
    // The hit with an empty id is left out, and the hits around it move together without a gap.
    QCOMPARE(ids(page.results), (QStringList{"com.a", "com.b"}));
    QCOMPARE(page.results.at(1).title, QStringLiteral("Beta"));
    QCOMPARE(page.results.at(1).developer, QStringLiteral("Dev B"));
    QCOMPARE(page.results.at(1).iconUrl, QStringLiteral("https://i/b"));
    QCOMPARE(page.token, std::optional<QString>(QStringLiteral("TOKEN")));

    // detail() holds only the reason, while message(), checked below, sets that reason in brackets
    // within a full sentence.
    QCOMPARE(parseError([] { PlayStoreService::parseSearchFirstPage(Json::object()); }),
             QStringLiteral("search page has no ds:4 block"));
    try {
        PlayStoreService::parseSearchFirstPage(Json::object());
    } catch (const PlayParseException &error) {
        QCOMPARE(error.message(), QStringLiteral("Could not read the Google Play response (search page has no ds:4 block)."));
    }
}

void PlayParsingTest::firstSearchPageSections()
{
    // No sections at all, and sections without hits.
    Json blocks = {{"ds:4", parsed("[[null, []]]")}};
    // A block without sections is a search without hits, not an error; only a missing block
    // throws.
    QVERIFY(PlayStoreService::parseSearchFirstPage(blocks).results.isEmpty());
    blocks["ds:4"] = searchData({searchSection({}, QStringLiteral("T0"))});
    auto page = PlayStoreService::parseSearchFirstPage(blocks);
    QVERIFY(page.results.isEmpty());
    // The token T0 belongs to the section without hits and must not be used, or the next request
    // would continue an empty list.
    QVERIFY(!page.token);

    // The first section with an empty hit list is passed over; the second gives hits and token.
    blocks["ds:4"] = searchData({searchSection({}, QStringLiteral("T0")), Json(nullptr),
                                 searchSection({searchHit({"com.c", "C", "", ""})}, QStringLiteral("T2")),
                                 searchSection({searchHit({"com.d", "D", "", ""})}, QStringLiteral("T3"))});
    page = PlayStoreService::parseSearchFirstPage(blocks);
    QCOMPARE(ids(page.results), QStringList{"com.c"});
    QCOMPARE(page.token, std::optional<QString>(QStringLiteral("T2")));

    // A token that is not a string is no token; missing fields give "".
    Json section = searchSection({parsed(R"([[["com.e"]]])")});
    // The token lies at this path within a section. The number 5 must not become the text "5",
    // although textAt() turns numbers into text for other fields.
    setPath(section, {22, 1, 3, 1}, 5);
    blocks["ds:4"] = searchData({section});
    page = PlayStoreService::parseSearchFirstPage(blocks);
    QCOMPARE(ids(page.results), QStringList{"com.e"});
    QCOMPARE(page.results.first().title, QString());
    QVERIFY(!page.token);
}

void PlayParsingTest::featuredApp()
{
    // Builds the same page with two organic hits each time, so only the featured app's id decides
    // the outcome.
    const auto withFeatured = [](const QString &featuredId) {
        Json blocks = {{"ds:4", searchData({searchSection({searchHit({"com.a", "A", "", ""}), searchHit({"com.b", "B", "", ""})})},
                                           testkit::play::featuredApp({featuredId, "Featured", "Fdev", "https://i/f"}))}};
        return PlayStoreService::parseSearchFirstPage(blocks).results;
    };
    const auto added = withFeatured(QStringLiteral("com.f"));
    QCOMPARE(ids(added), (QStringList{"com.f", "com.a", "com.b"}));
    QCOMPARE(added.first().title, QStringLiteral("Featured"));
    QCOMPARE(added.first().developer, QStringLiteral("Fdev"));
    QCOMPARE(added.first().iconUrl, QStringLiteral("https://i/f"));
    // The featured app is already among the hits: it is neither added a second time nor moved to
    // the front.
    QCOMPARE(ids(withFeatured(QStringLiteral("com.b"))), (QStringList{"com.a", "com.b"}));
    // A featured app without an id is ignored, as an organic hit without one is.
    QCOMPARE(ids(withFeatured(QString())), (QStringList{"com.a", "com.b"}));

    // The store's card for a brand or exact-name query keeps the id under a map keyed by the
    // index's text: the card still comes first and the organic results follow it.
    Json card = testkit::play::featuredApp({"com.brand", "Brand", "Brand Inc", "https://i/brand"});
    // The ids are copied out first, because the next line replaces the list they lie in with an
    // empty map.
    Json ids12 = card[16][3][12];
    card[16][3] = Json::object();
    card[16][3]["12"] = std::move(ids12);
    const Json blocks = {{"ds:4", searchData({searchSection({searchHit({"com.a", "A", "", ""}),
                                                             searchHit({"com.b", "B", "", ""})})},
                                             card)}};
    const auto results = PlayStoreService::parseSearchFirstPage(blocks).results;
    QCOMPARE(ids(results), (QStringList{"com.brand", "com.a", "com.b"}));
    QCOMPARE(results.first().title, QStringLiteral("Brand"));
}

void PlayParsingTest::firstSearchPageFromBytes_data()
{
    // Read straight from the page, the first search page is the one read from the decoded block.
    QTest::addColumn<QByteArray>("page");
    // Every block gets the key ds:4, so a page built from two of them tests which block counts,
    // the earlier or the later one.
    const auto pageOf = [](const QList<Json> &blocks) {
        QStringList scripts;
        for (const Json &data : blocks) {
            scripts << scriptBlock(QStringLiteral("ds:4"), data);
        }
        return testkit::play::page(scripts).toUtf8();
    };
    const Json twoHits = searchData({searchSection({searchHit({"com.a", "A", "Dev A", "https://i/a"}),
                                                    searchHit({"com.b", "B", "Dev B", "https://i/b"})},
                                                   QStringLiteral("TOKEN"))});
    QTest::newRow("hits, a hit without id and a token")
        << searchPage({{"com.a", "Alpha", "Dev A", "https://i/a"}, {"", "No id", "Dev", "https://i/x"}, {"com.b", "Beta", "Dev B", "https://i/b"}},
                      QStringLiteral("TOKEN"))
               .toUtf8();
    QTest::newRow("large page") << largeSearchPage(30, 256 * 1024).toUtf8();
    // The later sections with hits must not be added to those of the first, and the token has to
    // come from the same section as the hits.
    QTest::newRow("first sections without hits")
        << pageOf({searchData({searchSection({}, QStringLiteral("T0")), Json(nullptr),
                               searchSection({searchHit({"com.c", "C", "", ""})}, QStringLiteral("T2")),
                               searchSection({searchHit({"com.d", "D", "", ""})}, QStringLiteral("T3"))})});
    QTest::newRow("no sections") << pageOf({parsed("[[null, []]]")});
    QTest::newRow("featured app") << pageOf({searchData({searchSection({searchHit({"com.a", "A", "", ""})})},
                                                        testkit::play::featuredApp({"com.f", "F", "Fdev", "https://i/f"}))});
    Json card = testkit::play::featuredApp({"com.brand", "Brand", "Brand Inc", "https://i/brand"});
    Json ids12 = card[16][3][12];
    card[16][3] = Json::object();
    card[16][3]["12"] = std::move(ids12);
    QTest::newRow("card keyed by index text") << pageOf({searchData({searchSection({searchHit({"com.a", "A", "", ""})})}, card)});
    // Here maps stand where lists are usual, and each index is found by its text. The key "3"
    // comes twice and "03" is a different key, so a reader that takes the first "3", or treats
    // "03" as 3, gives another result than the decoded block.
    QTest::newRow("maps keyed by index text on the way")
        << pageOf({parsed(R"({"0": {"1": [{"22": {"0": [{"0": {"0": [["com.m"]], "3": "T", "03": "x", "3": "T2"}}],
                                                  "1": [0, 1, 2, {"1": "TK"}]}}]}})")});
    // Numbers, a list, a map and a boolean stand where text is usual; the direct reader has to
    // turn them into the same text, or into none, as the decoded route does.
    QTest::newRow("fields of other kinds")
        << pageOf({parsed(R"([[0, [{"22": [[[[[42], null, null, [1, [2, {"a": null}]], [], [], [], [], [], [], [], [], [], [],
                                                  true]]], [0, 0, 0, [0, -7]]]}]]])")});
    // A later block that is not JSON is passed over, wherever its fault lies.
    QTest::newRow("later block broken where nothing is read")
        << pageOf({twoHits, parsed(R"([[0, [[]]], {"deep": [[["x", "NUMBER"]]]}])")}).replace("\"NUMBER\"", "1e400");
    // The placeholder is exchanged after the page has been written, since a Json value cannot be
    // made to write out half a surrogate pair.
    QTest::newRow("later block with a bad escape where nothing is read")
        << pageOf({twoHits, parsed(R"([[0, [["TEXT"]]]])")}).replace("\"TEXT\"", "\"\\ud800\"");
    // The fault comes after the id, when part of the later block may already have been taken over;
    // the result must still be the two hits of the earlier block.
    QTest::newRow("later block broken where hits are read")
        << pageOf({twoHits, searchData({searchSection({searchHit({"com.x", "X", "", ""})})})})
               .replace("\"com.x\"", "\"com.x\" 1");
    // No block means an exception on both routes, and the two details are compared.
    QTest::newRow("no search block") << page({scriptBlock(QStringLiteral("ds:3"), parsed("[1]"))}).toUtf8();
}

void PlayParsingTest::firstSearchPageFromBytes()
{
    QFETCH(QByteArray, page);
    // Puts either outcome, a result or an error, into lines of text, so that one comparison covers
    // both and a failure shows the line that differs.
    const auto describe = [](const std::function<PlaySearchPage()> &read) {
        QStringList lines;
        try {
            const PlaySearchPage result = read();
            for (const PlaySearchResult &hit : result.results) {
                lines << QStringList{hit.appId, hit.title, hit.developer, hit.iconUrl}.join(u'|');
            }
            lines << QStringLiteral("token: ") + result.token.value_or(QStringLiteral("<none>"));
        } catch (const PlayParseException &error) {
            lines << QStringLiteral("error: ") + error.detail();
        }
        return lines;
    };
    const QStringList fromBytes = describe([&] { return PlayStoreService::parseSearchFirstPage(QByteArrayView(page)); });
    QCOMPARE(fromBytes, describe([&] { return PlayStoreService::parseSearchFirstPage(PlayStoreService::parseScriptData(page)); }));
    QVERIFY(!fromBytes.isEmpty());
}

void PlayParsingTest::batchEnvelope_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("error"); // "" when none
    QTest::addColumn<QString>("payload"); // JSON, or "none"

    // The answer ends with the protective prefix, so there is nothing to decode.
    QTest::newRow("short") << ")]}'" << "empty batchexecute answer" << "";
    QTest::newRow("not json") << ")]}'\n[[\"wrb.fr\"" << "batchexecute answer is not JSON" << "";
    // The payload is JSON inside a JSON string and is decoded in a second step. Here the envelope
    // is fine and the inner "[1," is not, which is reported in the same words as a broken
    // envelope.
    QTest::newRow("payload not json") << ")]}'\n[[\"wrb.fr\",\"x\",\"[1,\"]]" << "batchexecute answer is not JSON" << "";
    QTest::newRow("payload not a string") << ")]}'\n[[\"wrb.fr\",\"x\",[1]]]" << "batchexecute payload is not a string" << "";
    // An entry that is too short and one with a null payload, as in the next row, both mean an
    // answer without data, which is no error.
    QTest::newRow("no payload") << ")]}'\n[[\"wrb.fr\",\"x\"]]" << "" << "none";
    QTest::newRow("null payload") << batchAnswer("x", std::nullopt) << "" << "none";
    QTest::newRow("payload") << batchAnswer("x", parsed(R"([[1, "é"]])")) << "" << R"([[1, "é"]])";
}

void PlayParsingTest::batchEnvelope()
{
    QFETCH(QString, answer);
    QFETCH(QString, error);
    QFETCH(QString, payload);
    // Rows with an error end here, so their payload column is not looked at.
    if (!error.isEmpty()) {
        QCOMPARE(parseError([&] { PlayStoreService::decodeBatchExecute(answer); }), error);
        return;
    }
    const auto decoded = PlayStoreService::decodeBatchExecute(answer);
    if (payload == u"none") {
        QVERIFY(!decoded);
    } else {
        QVERIFY(decoded);
        QCOMPARE(dump(*decoded), dump(Json::parse(payload.toStdString())));
    }
}

void PlayParsingTest::nextSearchPage()
{
    // The middle hit has no id and is dropped, as on the first page.
    Json payload = nextPagePayload({nextPageHit({"com.n1", "N1", "Dev N1", "https://i/n1"}), nextPageHit({"", "skip", "", ""}),
                                    nextPageHit({"com.n2", "N2", "", ""})},
                                   QStringLiteral("NEXT"));
    auto page = PlayStoreService::parseSearchNextPage(payload);
    QCOMPARE(ids(page.results), (QStringList{"com.n1", "com.n2"}));
    QCOMPARE(page.results.first().developer, QStringLiteral("Dev N1"));
    QCOMPARE(page.results.first().iconUrl, QStringLiteral("https://i/n1"));
    QCOMPARE(page.token, std::optional<QString>(QStringLiteral("NEXT")));

    // An empty title does not remove a hit; the id alone decides. The payload is built without a
    // token, which marks the last page.
    page = PlayStoreService::parseSearchNextPage(nextPagePayload({nextPageHit({"com.n1", "", "", ""})}));
    QCOMPARE(page.results.size(), 1);
    QVERIFY(!page.token);

    // A map takes the place of a list here and its only value is empty: the result is a page
    // without hits, not an exception.
    page = PlayStoreService::parseSearchNextPage(parsed(R"([[{"0": []}]])"));
    QVERIFY(page.results.isEmpty());
    QVERIFY(!page.token);
}

void PlayParsingTest::suggestions_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<QString>("error");

    // The empty suggestion between the two others is left out.
    QTest::newRow("list") << batchAnswer("IJ4APc", suggestPayload({"photo editor", "", "photo collage"}))
                          << QStringList{"photo editor", "photo collage"} << "";
    // An answer without a payload gives an empty list, so a query without suggestions is not
    // treated as a failure.
    QTest::newRow("empty envelope") << batchAnswer("IJ4APc", std::nullopt) << QStringList{} << "";
    QTest::newRow("no list") << batchAnswer("IJ4APc", parsed("[]")) << QStringList{} << "";
    QTest::newRow("not a list") << batchAnswer("IJ4APc", parsed(R"([{"0": 1}])")) << QStringList{} << "";
    // While the other odd payloads above end in an empty list, this one is refused with an error
    // of its own.
    QTest::newRow("list is a string") << batchAnswer("IJ4APc", parsed(R"([["abc"]])")) << QStringList{}
                                      << "suggest list missing";
    QTest::newRow("short") << ")]}" << QStringList{} << "empty batchexecute answer";
}

void PlayParsingTest::suggestions()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, expected);
    QFETCH(QString, error);
    if (!error.isEmpty()) {
        QCOMPARE(parseError([&] { PlayStoreService::parseSuggestResponse(answer); }), error);
        return;
    }
    QCOMPARE(PlayStoreService::parseSuggestResponse(answer), expected);
}

void PlayParsingTest::appDetails()
{
    Details fixture;
    // The price is given in millionths, so 990000 must come out as 0.99 below.
    fixture.priceMicros = 990000;
    // The store's word for a version that differs by device is not a version number, so the parsed
    // version has to be empty.
    fixture.version = QStringLiteral("VARY");
    const PlayAppDetails details =
        PlayStoreService::parseAppDetails(PlayStoreService::parseScriptData(detailsPage(fixture)), QStringLiteral("com.pkg"));
    QCOMPARE(details.appId, QStringLiteral("com.pkg"));
    QCOMPARE(details.appName, fixture.title);
    QCOMPARE(details.appDeveloper, fixture.developer);
    QCOMPARE(details.appIconUrl, fixture.iconUrl);
    QCOMPARE(details.appRating, std::optional<double>(4.5));
    QCOMPARE(details.appRatingCount, std::optional<qint64>(1234));
    QCOMPARE(details.appInstalls, fixture.installs);
    QCOMPARE(details.appPrimaryGenre, fixture.genre);
    QCOMPARE(details.appSummary, fixture.summary);
    // The description has been through the HTML conversion: its break is a line feed and its
    // entity a plain "&".
    QCOMPARE(details.appDescription, QStringLiteral("Line one\nLine & two"));
    QCOMPARE(details.appVersion, QString());
    QVERIFY(details.updated);
    // The page counts in seconds, the time stamp in milliseconds.
    QCOMPARE(details.updated->millisSinceEpoch(), qint64(1700000000) * 1000);
    QVERIFY(!details.updated->isUtc());
    QCOMPARE(details.released, fixture.released);
    QCOMPARE(details.appContentRating, fixture.contentRating);
    QCOMPARE(details.price, 0.99);
}

void PlayParsingTest::appDetailsFallbacksAndGaps()
{
    // Description, update time and version from their second places; no price, no rating.
    Details fixture;
    fixture.rating.reset();
    fixture.ratingCount.reset();
    fixture.updatedSeconds.reset();
    Json d = detailsData(fixture);
    // Emptying the first places of the description and of the version data forces the parser to
    // its second places, which are filled below.
    setPath(d, {12}, nullptr);
    setPath(d, {140}, nullptr);
    setPath(d, {72, 0, 1}, "From &lt;b&gt; fallback");
    // The keys are texts because this part is a map. It is added at the very end of the list,
    // where a step of -1 finds it whatever the list's length.
    Json tail = Json::object();
    // The half second has to survive the change to milliseconds, giving 1600000000500.
    setPath(tail, {"146", 0, 1, 0}, 1600000000.5);
    setPath(tail, {"141", 0, 0, 0}, "9.9");
    d.push_back(tail);
    // A text stands where a number is read; it must leave no number behind and must not stop the
    // parser.
    setPath(d, {51, 2, 1}, "many");
    const PlayAppDetails details =
        PlayStoreService::parseAppDetails(Json{{"ds:5", detailsBlockData(d)}}, QStringLiteral("com.pkg"));
    // Tags are removed before entities are decoded, so the "<b>" that comes out of the entities is
    // text and stays.
    QCOMPARE(details.appDescription, QStringLiteral("From <b> fallback"));
    QCOMPARE(details.updated->millisSinceEpoch(), qint64(1600000000500));
    QCOMPARE(details.appVersion, QStringLiteral("9.9"));
    QCOMPARE(details.price, 0.0);
    QVERIFY(!details.appRating);
    QVERIFY(!details.appRatingCount);

    // A description that is not a string gives "".
    Json bare;
    // Starts from a null value, in which setPath() creates only the given places; everything else
    // a details page has is absent.
    setPath(bare, {0, 0}, "Only a title");
    // For the description a number is not turned into "7"; only a string counts.
    setPath(bare, {12, 0, 0, 1}, 7);
    const PlayAppDetails minimal =
        PlayStoreService::parseAppDetails(Json{{"ds:5", detailsBlockData(bare)}}, QStringLiteral("x"));
    QCOMPARE(minimal.appName, QStringLiteral("Only a title"));
    QCOMPARE(minimal.appDescription, QString());
    QCOMPARE(minimal.appDeveloper, QString());
    QVERIFY(!minimal.updated);
}

void PlayParsingTest::appDetailsErrors()
{
    QCOMPARE(parseError([] { PlayStoreService::parseAppDetails(Json::object(), "x"); }),
             QStringLiteral("details page has no ds:5 block"));
    // The block is there but holds a map where the app's data should lie, which is reported like a
    // missing block.
    QCOMPARE(parseError([] { PlayStoreService::parseAppDetails(Json{{"ds:5", parsed(R"([0, [0, 0, {"0": 1}]])")}}, "x"); }),
             QStringLiteral("details page has no ds:5 block"));
    // An app without a title is refused as a whole. An empty title and, in the next check, a
    // number in its place are both taken as missing.
    QCOMPARE(parseError([] { PlayStoreService::parseAppDetails(Json{{"ds:5", detailsBlockData(parsed(R"([[""]])"))}}, "x"); }),
             QStringLiteral("app title missing"));
    QCOMPARE(parseError([] { PlayStoreService::parseAppDetails(Json{{"ds:5", detailsBlockData(parsed(R"([[5]])"))}}, "x"); }),
             QStringLiteral("app title missing"));
}

void PlayParsingTest::appDetailsFromBytes_data()
{
    // Read straight from the page, a detail page gives what its decoded "ds:5" block gives.
    QTest::addColumn<QByteArray>("page");
    const auto pageOf = [](const Json &d) {
        return page({scriptBlock(QStringLiteral("ds:5"), detailsBlockData(d))}).toUtf8();
    };
    Details fixture;
    fixture.priceMicros = 990000;
    QTest::newRow("whole") << detailsPage(fixture).toUtf8();
    Json fallbacks = detailsData(fixture);
    setPath(fallbacks, {12}, nullptr);
    setPath(fallbacks, {140}, nullptr);
    // The quotes and the accented letter are here because the direct reader has to undo JSON
    // escapes and decode UTF-8 in the page's own bytes.
    setPath(fallbacks, {72, 0, 1}, "From &lt;b&gt; \"fallback\" \u00e9");
    Json tail = Json::object();
    setPath(tail, {"146", 0, 1, 0}, 1600000000.5);
    // The version is a number here, so both routes have to write it as the same text.
    setPath(tail, {"141", 0, 0, 0}, 12);
    fallbacks.push_back(tail);
    QTest::newRow("second places, a number as the version") << pageOf(fallbacks);
    Json kinds = detailsData(fixture);
    setPath(kinds, {13, 0}, Json::array({1, "a", Json::object({{"k", nullptr}})}));
    setPath(kinds, {68, 0}, 2.5);
    setPath(kinds, {9, 0}, false);
    setPath(kinds, {79, 0, 0, 0}, -7);
    // The largest unsigned 64-bit number: a route that passed it through a signed integer would
    // make it negative.
    setPath(kinds, {51, 0, 1}, 18446744073709551615ull);
    setPath(kinds, {51, 2, 1}, "many");
    QTest::newRow("values of every kind where text is read") << pageOf(kinds);
    QTest::newRow("no block") << page({scriptBlock(QStringLiteral("ds:3"), parsed("[1]"))}).toUtf8();
    QTest::newRow("block of another shape") << page({scriptBlock(QStringLiteral("ds:5"), parsed(R"([0, [0, 0, {"0": 1}]])"))}).toUtf8();
    QTest::newRow("no title") << pageOf(parsed(R"([[5]])"));
}

void PlayParsingTest::appDetailsFromBytes()
{
    QFETCH(QByteArray, page);
    // Flattens the details into a list of texts, so one comparison covers every field. A missing
    // optional value is shown as "-", which keeps it apart from a real 0.
    const auto describe = [](const std::function<PlayAppDetails()> &read) {
        try {
            const PlayAppDetails d = read();
            return QStringList{d.appId, d.appName, d.appDescription, d.appDeveloper, d.appIconUrl, d.appInstalls,
                               d.appPrimaryGenre, d.appSummary, d.appVersion, d.released, d.appContentRating,
                               QString::number(d.price), d.appRating ? QString::number(*d.appRating) : QStringLiteral("-"),
                               d.appRatingCount ? QString::number(*d.appRatingCount) : QStringLiteral("-"),
                               d.updated ? QString::number(d.updated->millisSinceEpoch()) : QStringLiteral("-")};
        } catch (const PlayParseException &error) {
            return QStringList{QStringLiteral("error: ") + error.detail()};
        }
    };
    const QStringList fromBytes = describe([&] { return PlayStoreService::parseAppDetails(QByteArrayView(page), "com.pkg"); });
    QCOMPARE(fromBytes,
             describe([&] { return PlayStoreService::parseAppDetails(PlayStoreService::parseScriptData(page), "com.pkg"); }));
}

void PlayParsingTest::htmlToText_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");

    // A break may be written in either case, with a slash, or with white space that includes a
    // tab; each form gives one line feed.
    QTest::newRow("breaks") << "a<br>b<BR/>c<br />d<br\t>e" << "a\nb\nc\nd\ne";
    QTest::newRow("tags") << "<p class=\"x\">Hello <b>world</b></p>" << "Hello world";
    // "<>" has nothing between its brackets and "< c" is never closed, so neither is a tag.
    QTest::newRow("empty angle pair stays") << "a <> b < c" << "a <> b < c";
    QTest::newRow("decimal") << "caf&#233;" << "café";
    QTest::newRow("hex") << "caf&#xE9; &#XE9; &#x1F600;" << "café é 😀";
    // "&amp;" is replaced after the other entities. Done first, "&amp;lt;" would become "&lt;" and
    // then "<", which is one decoding too many.
    QTest::newRow("amp last") << "&amp;lt; &amp;amp; &lt;i&gt;" << "&lt; &amp; <i>";
    QTest::newRow("named") << "&quot;q&quot; &apos;a&apos; x&nbsp;y" << "\"q\" 'a' x y";
    QTest::newRow("zero stays") << "a&#0;b" << "a&#0;b";
    // 55296 is the decimal form of D800. A surrogate is no character by itself, so the reference
    // is left as it was written.
    QTest::newRow("surrogate stays") << "a&#xD800;b&#55296;" << "a&#xD800;b&#55296;";
    // 1114112 is 0x110000, one past the last character. The twenty-digit number does not fit 64
    // bits either and must not wrap round to some valid character.
    QTest::newRow("too large stays") << "a&#1114112;b&#99999999999999999999;c&#x110000;" << "a&#1114112;b&#99999999999999999999;c&#x110000;";
    // A reference counts only with its semicolon, and "&#;" has no digits.
    QTest::newRow("unterminated") << "&#65 &#x41 &#;" << "&#65 &#x41 &#;";
    QTest::newRow("not trimmed") << "  <i>x</i>  " << "  x  ";
}

void PlayParsingTest::htmlToText()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(PlayStoreService::htmlToText(html), text);
}

void PlayParsingTest::valueConversions()
{
    const Json values = parsed(R"(["s", 12, 1.5, true, null, [1]])");
    QCOMPARE(PlayStoreService::textAt(&values[0]), QStringLiteral("s"));
    QCOMPARE(PlayStoreService::textAt(&values[1]), QStringLiteral("12"));
    // Booleans become words, whereas null and a missing value both become the empty text.
    QCOMPARE(PlayStoreService::textAt(&values[3]), QStringLiteral("true"));
    QCOMPARE(PlayStoreService::textAt(&values[4]), QString());
    QCOMPARE(PlayStoreService::textAt(nullptr), QString());
    QCOMPARE(PlayStoreService::numberAt(&values[1]), std::optional<double>(12.0));
    QCOMPARE(PlayStoreService::numberAt(&values[2]), std::optional<double>(1.5));
    // A string gives no number, so a caller can tell it from a real 0.
    QVERIFY(!PlayStoreService::numberAt(&values[0]));
    QVERIFY(!PlayStoreService::numberAt(nullptr));
}

void PlayParsingTest::releaseDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // The day and month are written with two digits, the day first: the 5 becomes 05 and March 03.
    QTest::newRow("short month") << "Mar 5, 2021" << "05.03.2021";
    QTest::newRow("long month") << "March 5, 2021" << "05.03.2021";
    QTest::newRow("with a dot") << "Sept. 9, 2020" << "09.09.2020";
    QTest::newRow("trimmed") << "  Dec 31, 1999 " << "31.12.1999";
    QTest::newRow("upper-case letters") << "JAN 2, 2022" << "02.01.2022";
    // February 2021 has 28 days, so the 30th lies two days past its end and becomes March 2.
    QTest::newRow("day rolls over") << "Feb 30, 2021" << "02.03.2021";
    // A text that does not fit the pattern is handed back unchanged; the next row shows that even
    // its leading space stays.
    QTest::newRow("day first") << "9 Sep 2020" << "9 Sep 2020";
    QTest::newRow("unknown month") << " Foo 1, 2020" << " Foo 1, 2020";
    QTest::newRow("three-digit day") << "Mar 123, 2021" << "Mar 123, 2021";
    QTest::newRow("two-digit year") << "Mar 5, 21" << "Mar 5, 21";
    // The first three letters may be capitals, as in "JAN" above, but a capital later in the
    // month's name makes the text unreadable as a date.
    QTest::newRow("capital after month") << "MarCH 5, 2021" << "MarCH 5, 2021";
    QTest::newRow("empty") << "" << "";
}

void PlayParsingTest::releaseDate()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(PlayAppDetails::releaseDateText(text), expected);
}

void PlayParsingTest::regionMetadata()
{
    Details fixture;
    fixture.updatedSeconds.reset();
    PlayAppDetails details = PlayStoreService::parseAppDetails(PlayStoreService::parseScriptData(detailsPage(fixture)),
                                                               QStringLiteral("com.pkg"));
    // A fixed time late in the evening: if the date were written in a later time zone, it would
    // come out as 04.07.2024.
    details.updated = Timestamp::fromParts(2024, 7, 3, 23, 59);
    Json map = details.toRegionMetadata(QStringLiteral("DE"));
    QStringList keys;
    for (const auto &item : map.items()) {
        keys << QString::fromStdString(item.key());
    }
    // The list fixes the order of the keys too, not only which of them are present.
    QCOMPARE(keys, (QStringList{"appName", "appDescription", "appSummary", "appVersion", "appDeveloper", "appPrimaryGenre",
                                "appGenres", "appContentRating", "appRating", "appRatingCount", "appReleaseDate",
                                "appCurrentVersionReleaseDate", "appPrice", "appStoreUrl", "appIconUrl", "appInstalls"}));
    QCOMPARE(dump(map["appGenres"]), QStringLiteral("[\"Productivity\"]"));
    QCOMPARE(dump(map["appRatingCount"]), QStringLiteral("1234"));
    QCOMPARE(dump(map["appReleaseDate"]), QStringLiteral("\"05.03.2021\""));
    QCOMPARE(dump(map["appCurrentVersionReleaseDate"]), QStringLiteral("\"03.07.2024\""));
    QCOMPARE(dump(map["appPrice"]), QStringLiteral("0.0"));
    // Zero has to be written as a real, so that the price has the same number kind for free and
    // paid apps.
    QVERIFY(map["appPrice"].is_number_float());
    // The region was passed as "DE" but appears in lower case in the address.
    QCOMPARE(dump(map["appStoreUrl"]), QStringLiteral("\"https://play.google.com/store/apps/details?id=com.pkg&gl=de\""));

    // From here on the optional fields are emptied, to see what stands for a missing value.
    details.appPrimaryGenre.clear();
    details.appRating.reset();
    details.appRatingCount.reset();
    details.updated.reset();
    map = details.toRegionMetadata(QStringLiteral("us"));
    // A missing genre gives an empty list and not a list with an empty text in it.
    QCOMPARE(dump(map["appGenres"]), QStringLiteral("[]"));
    QVERIFY(map["appRating"].is_null());
    // The two missing numbers are treated differently: the rating becomes null, the count 0.
    QCOMPARE(dump(map["appRatingCount"]), QStringLiteral("0"));
    QCOMPARE(dump(map["appCurrentVersionReleaseDate"]), QStringLiteral("\"\""));
}

void PlayParsingTest::competitorFromHit()
{
    const PlaySearchResult hit{QStringLiteral("com.a"), QStringLiteral("Alpha"), QStringLiteral("Dev"), QStringLiteral("https://i/a")};
    const CompetitorApp competitor = hit.toCompetitor();
    QCOMPARE(competitor.appId(), QStringLiteral("com.a"));
    QCOMPARE(competitor.appName(), QStringLiteral("Alpha"));
    QCOMPARE(competitor.iconUrl(), QStringLiteral("https://i/a"));
    QVERIFY(competitor.platform() == StorePlatform::android);
    // The time of caching is set during the conversion, as the hit carries none, and it is a local
    // time.
    QVERIFY(!competitor.cachedAt().isUtc());
}

// As the parsers work on texts and bytes alone, a core application without a GUI is enough.
QTEST_GUILESS_MAIN(PlayParsingTest)
#include "tst_play_parsing.moc"
