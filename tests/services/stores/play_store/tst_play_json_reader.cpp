// The JSON decoder of the Google Play parsers must give exactly what Json::parse gives for the
// UTF-8 form of the same text: the same values, the same number kinds, the same refusals, with the
// nesting limit of all outside JSON.

#include "services/stores/play_store/play_json_reader.h"
#include "support/play_fixtures.h"
#include "utils/outside_json.h"

#include <QTest>

#include <string>

namespace {

// The value written out with the kind of every number (Json's == treats 1, 1u and 1.0 as equal).
void describe(const Json &value, std::string &out)
{
    // The text is built recursively and each element is followed by a comma, the last one
    // included; both sides of a comparison go through this writer, so the odd comma does no harm.
    // The list [1, -7, 2.5] gives "[u1,i-7,f2.5,]".
    switch (value.type()) {
    case Json::value_t::array:
        out += '[';
        for (const Json &element : value) {
            describe(element, out);
            out += ',';
        }
        out += ']';
        break;
    case Json::value_t::object:
        out += '{';
        for (const auto &[key, element] : value.items()) {
            // Turning the key into a JSON string quotes and escapes it, so a quote or colon inside
            // a key cannot pass for structure. Entries come in the map's own order, which makes
            // the order of keys part of the comparison.
            out += Json(key).dump() + ':';
            describe(element, out);
            out += ',';
        }
        out += '}';
        break;
    case Json::value_t::number_unsigned:
        out += 'u';
        out += value.dump();
        break;
    case Json::value_t::number_integer:
        out += 'i';
        out += value.dump();
        break;
    case Json::value_t::number_float:
        out += 'f';
        out += value.dump();
        break;
    default:
        // Strings, booleans and null are told apart by their JSON text alone and need no letter in
        // front.
        out += value.dump();
    }
}

// What the library's own decoder makes of the UTF-8 form of the text, with the nesting limit.
QString expected(const QString &text)
{
    // The view on the next line points into these bytes, so they have to stay alive until decoding
    // is over.
    const QByteArray utf8 = text.toUtf8();
    const Json value = parseOutsideJsonOrDiscarded<Json>(std::string_view(utf8.constData(), std::size_t(utf8.size())));
    // A refusal becomes a marker that can be compared like any other result. It cannot be mistaken
    // for a value, because no text written by describe() starts with "<".
    if (value.is_discarded()) {
        return QStringLiteral("<refused>");
    }
    std::string out;
    describe(value, out);
    return QString::fromStdString(out);
}

// Hands the text to the decoder without a detour through UTF-8 and writes the result with the same
// describe() and the same refusal marker as expected(), so the two strings can be compared
// directly.
QString actual(const QString &text)
{
    const std::optional<Json> value = play_json::read(text);
    if (!value) {
        return QStringLiteral("<refused>");
    }
    std::string out;
    describe(*value, out);
    return QString::fromStdString(out);
}

} // namespace

// Qt Test calls a slot ending in _data first to fill a table, then runs the slot of the same name
// once for each row. The slots share no fixture: each builds its own texts and decoders, so they
// can run alone or in another order.
class PlayJsonReaderTest : public QObject {
    Q_OBJECT
private slots:
    void sameAsLibrary_data();
    void sameAsLibrary();
    void bytesAsDecodedText_data();
    void bytesAsDecodedText();
    void selectedParts_data();
    void selectedParts();
    void blocksOfLargePage();
    void documentsKeepTheirValues();
    void deepNesting();
};

// The second column states by hand whether a text is valid. Without it, a row would still pass if
// the decoder and the library both changed their minds about the same text.
void PlayJsonReaderTest::sameAsLibrary_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    const auto ok = [](const char *name, const QString &text) { QTest::newRow(name) << text << true; };
    const auto refused = [](const char *name, const QString &text) { QTest::newRow(name) << text << false; };
    // Values.
    ok("nested", QStringLiteral(R"( [1, [null, "a", [512, 512], [null, null, true]], {"1": ["t", 3.25]}, false] )"));
    ok("empty containers", QStringLiteral(R"([[], {}, [[]], {"a": {}}])"));
    ok("duplicate key keeps first place", QStringLiteral(R"({"a": 1, "b": 2, "a": [3]})"));
    ok("white space everywhere", QStringLiteral("\t\r\n{ \"a\" :\n[ 1 ,\t2 ] }\n"));
    ok("byte-order mark", QString(QChar(0xFEFF)) + QStringLiteral("[1]"));
    // The mark is skipped only as the very first character; after a space it is an ordinary
    // character that no JSON value can start with.
    refused("byte-order mark not first", QStringLiteral(" ") + QChar(0xFEFF) + QStringLiteral("[1]"));
    // Numbers and their kinds.
    ok("integers", QStringLiteral("[0, -0, 7, -7, 1700000000]"));
    // 18446744073709551615 is 2^64-1, the largest unsigned value, and -9223372036854775808 is
    // -2^63, the smallest signed one. 9223372036854775808 is one too many for a signed number but
    // still fits an unsigned one, so it must stay an integer.
    ok("64-bit edges", QStringLiteral("[18446744073709551615, -9223372036854775808, 9223372036854775808]"));
    // Eighteen digits fit 64 bits whatever they are, while nineteen need a range check. The fourth
    // number has eighteen digits before its point and must still end up as a real.
    ok("18 and 19 digits", QStringLiteral("[999999999999999999, -999999999999999999, 9999999999999999999, "
                                          "-999999999999999999.5, -0]"));
    // Its positive twin fits an unsigned number, but this one lies below -2^63 and so becomes a
    // real.
    ok("19 digits negative", QStringLiteral("[-9999999999999999999]"));
    // Each is one step outside the 64-bit ranges, 2^64 and -2^63-1, and is kept as a real instead
    // of being refused or wrapped round.
    ok("beyond 64 bits", QStringLiteral("[18446744073709551616, -9223372036854775809]"));
    ok("reals", QStringLiteral("[1.5, -0.0, 1e2, 1E+2, 2.5e-3, 0.1, 123456789.123456789]"));
    // Underflow is no error: 1e-400 becomes zero. The smallest positive double is about 4.94e-324,
    // so 2.5e-324, just over half of it, rounds up to that value and not down to zero.
    ok("reals too small", QStringLiteral("[1e-400, -1e-400, 4.9e-324, 2.5e-324]"));
    // A double ends near 1.8e308; a number that would become infinite makes the whole text
    // invalid.
    refused("real too large", QStringLiteral("[1e400]"));
    refused("negative real too large", QStringLiteral("[-1e400]"));
    refused("leading zero", QStringLiteral("[01]"));
    refused("bare point", QStringLiteral("[1.]"));
    refused("point first", QStringLiteral("[.5]"));
    refused("lone minus", QStringLiteral("[-]"));
    refused("plus sign", QStringLiteral("[+1]"));
    refused("empty exponent", QStringLiteral("[1e]"));
    refused("not a number", QStringLiteral("[NaN, Infinity]"));
    // Strings.
    ok("escapes", QStringLiteral(R"(["\" \\ \/ \b \f \n \r \t", "\u00e9\u20AC", "\u0000"])"));
    // The two escapes are halves of one character, U+1F600; the rows after this one show that
    // either half alone is refused.
    ok("escaped surrogate pair", QStringLiteral(R"(["\ud83d\ude00"])"));
    refused("escaped lone high surrogate", QStringLiteral(R"(["\ud83d"])"));
    refused("escaped high surrogate then letter", QStringLiteral(R"(["\ud83d\u0041"])"));
    refused("escaped lone low surrogate", QStringLiteral(R"(["\ude00"])"));
    refused("short escape", QStringLiteral(R"(["\u12"])"));
    refused("unknown escape", QStringLiteral(R"(["\x41"])"));
    ok("non-ASCII text", QStringLiteral("[\"caf\u00e9 \u65e5\u672c \U0001F600\", \"\u007f\"]"));
    // Long strings are scanned several characters at a time: specials at several offsets.
    ok("long strings", QStringLiteral("[\"abcdefgh\\\"ijklmnop\", \"0123456789abcdef\u00e9\", \"abcdefg\\n\", "
                                      "\"12345678901234567\u00e9x\", \"1234567\\\\\", \"123456789\"]"));
    refused("control character after a long run", QStringLiteral("[\"0123456789ab\ncd\"]"));
    // Unlike an escaped half, a bare surrogate already in the text is accepted, since toUtf8()
    // replaces it before the library sees it. The decoder has to arrive at the same replacement.
    ok("raw lone surrogate", QStringLiteral("[\"a") + QChar(0xD800) + QStringLiteral("b\"]"));
    refused("raw control character", QStringLiteral("[\"a\tb\"]"));
    refused("string never closed", QStringLiteral(R"(["abc)"));
    refused("string as key only", QStringLiteral(R"({"a"})"));
    // Structure.
    refused("trailing comma in list", QStringLiteral("[1,]"));
    refused("trailing comma in map", QStringLiteral(R"({"a": 1,})"));
    refused("missing comma", QStringLiteral("[1 2]"));
    refused("key not a string", QStringLiteral("{1: 2}"));
    refused("mismatched close", QStringLiteral("[1}"));
    refused("never closed", QStringLiteral("[[1]"));
    refused("text after the value", QStringLiteral("[1] x"));
    refused("two values", QStringLiteral("1 2"));
    refused("empty", QString());
    refused("only white space", QStringLiteral("  "));
    refused("cut literal", QStringLiteral("[tru]"));
    refused("comment", QStringLiteral("/* x */ [1]"));
    refused("single quotes", QStringLiteral("['a']"));
    ok("scalar at top", QStringLiteral(" \"only\" "));
    // Nesting.
    const auto nested = [](int depth, const QString &inner) {
        // The inner text stands inside exactly depth lists: with a depth of 3 and "1" this gives
        // "[[[1]]]".
        return QString(depth - 1, u'[') + QStringLiteral("[") + inner + QStringLiteral("]") + QString(depth - 1, u']');
    };
    ok("lists nested to the limit", nested(kJsonNestingLimit, QStringLiteral("1")));
    // The map itself is the last permitted level, hence one list fewer. The brackets inside its
    // key and value are plain characters and must not be counted as nesting.
    ok("a map at the limit", QString(kJsonNestingLimit - 1, u'[') + QStringLiteral("{\"[\": \"[[\"}")
                                 + QString(kJsonNestingLimit - 1, u']'));
    refused("one level beyond the limit", nested(kJsonNestingLimit + 1, QString()));
    // An empty map takes up a level too: together with the lists around it this is one more than
    // the limit.
    refused("a map one level beyond the limit",
            QString(kJsonNestingLimit, u'[') + QStringLiteral("{}") + QString(kJsonNestingLimit, u']'));
}

void PlayJsonReaderTest::sameAsLibrary()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(actual(text), expected(text));
    // Checked after the comparison with the library, so a failure here means that both agree with
    // each other but not with the row.
    QCOMPARE(actual(text) != u"<refused>", valid);
}

void PlayJsonReaderTest::bytesAsDecodedText_data()
{
    // Bytes read where they lie give what the library gives for them decoded as text first (each
    // fault replaced as QString::fromUtf8 replaces it) and written back as UTF-8.
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("well-formed") << QByteArray("[\"caf\xC3\xA9\", \"\xE6\x97\xA5\", \"\xF0\x9F\x98\x80\", \"\x7F\"]");
    QTest::newRow("long runs") << QByteArray("[\"0123456789abcdef\xC3\xA9\", \"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\"]");
    // The literal is split after \xFF because a hex escape takes in every hex digit that follows,
    // and the "b" would become part of it.
    QTest::newRow("never UTF-8") << QByteArray("[\"a\xFF" "b\", \"\xFE\", \"\xC0\xC1\xF5\"]");
    QTest::newRow("lone continuations") << QByteArray("[\"\x80\", \"a\xBF\xBF" "b\"]");
    QTest::newRow("cut sequences") << QByteArray("[\"\xE2\x82\", \"\xF0\x9F\x98\", \"\xC3\"]");
    QTest::newRow("cut sequence then escape") << QByteArray("[\"\xE2\\n\"]");
    // The first two sequences would encode U+D800 and U+DFFF, the ends of the surrogate range, and
    // are faults. The third is U+D7FF, the last character before that range, and is well formed.
    QTest::newRow("encoded surrogates") << QByteArray("[\"\xED\xA0\x80\", \"\xED\xBF\xBF\", \"\xED\x9F\xBF\"]");
    // The first three are longer spellings of "/" and count as faults; the last is U+0800, the
    // first character that really needs three bytes.
    QTest::newRow("overlong forms") << QByteArray("[\"\xC0\xAF\", \"\xE0\x80\xAF\", \"\xF0\x80\x80\xAF\", \"\xE0\xA0\x80\"]");
    // F4 90 80 80 would be U+110000, one past the last character; F4 8F BF BF is U+10FFFF itself
    // and stays.
    QTest::newRow("beyond U+10FFFF") << QByteArray("[\"\xF4\x90\x80\x80\", \"\xF4\x8F\xBF\xBF\"]");
    QTest::newRow("byte-order mark first") << QByteArray("\xEF\xBB\xBF[1]");
    // QString::fromUtf8 drops a mark at the start of its input only. A decoder that converted each
    // string by itself would lose these marks, though they lie in the middle of the text.
    QTest::newRow("byte-order marks in strings") << QByteArray("[\"\xEF\xBB\xBF\", \"\xEF\xBB\xBF\xFF\", \"\xEF\xBB\xBF\xEF\xBB\xBF\xFF\"]");
    // Both faults turn into the same replacement character, so the two keys become equal and are
    // handled as a repeated key.
    QTest::newRow("fault in a key") << QByteArray("{\"k\xFF\": 1, \"k\xFE\": 2}");
    QTest::newRow("fault outside strings") << QByteArray("[1, \xC3\xA9]");
    QTest::newRow("fault in a number") << QByteArray("[1\xFF]");
    QTest::newRow("cut at the end") << QByteArray("[\"\xE2\x82");
}

void PlayJsonReaderTest::bytesAsDecodedText()
{
    QFETCH(QByteArray, bytes);
    const QString text = QString::fromUtf8(bytes);
    const std::optional<Json> value = play_json::read(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    std::string out = "<refused>";
    if (value) {
        out.clear();
        describe(*value, out);
    }
    QCOMPARE(QString::fromStdString(out), expected(text));
}

void PlayJsonReaderTest::selectedParts_data()
{
    // Of a value read with a selection, the parts its paths lead to are built and every other
    // child stands as null; a text that is not JSON is refused wherever its fault lies.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("paths"); // JSON list of index paths; "*" steps to every child
    QTest::addColumn<QString>("expected"); // JSON, or <refused>

    const QString value = QStringLiteral(R"([[1, [2, "b"]], {"0": "a", "1": [3], "01": 4, "x": {"y": 5}}, "c", 6])");
    QTest::newRow("one path") << value << R"([[0, 1, 1]])" << R"([[null, [null, "b"]], null, null, null])";
    QTest::newRow("a whole part") << value << R"([[0]])" << R"([[1, [2, "b"]], null, null, null])";
    // The steps 1, 1 and 1, 0 reach the map's keys "1" and "0". The key "01" is not the text of
    // the index 1, so its value is left as null.
    QTest::newRow("map keys by index text") << value << R"([[1, 1], [1, 0]])"
                                            << R"([null, {"0": "a", "1": [3], "01": null, "x": null}, null, null])";
    QTest::newRow("every child") << value << R"([["*", 0]])" << R"([[1, null], {"0": "a", "1": null, "01": null, "x": null}, "c", 6])";
    QTest::newRow("every child and one named") << value << R"([["*", 0], [0, 1, 1]])"
                                               << R"([[1, [null, "b"]], {"0": "a", "1": null, "01": null, "x": null}, "c", 6])";
    QTest::newRow("path through a scalar") << value << R"([[2, 0]])" << R"([null, null, "c", null])";
    QTest::newRow("empty path") << value << R"([[]])" << QString::fromStdString(Json::parse(value.toStdString()).dump());
    // The path is followed in the later list [2, 3], where index 1 is 3; nothing of the earlier
    // [1] may remain.
    QTest::newRow("repeated key takes the later value") << QStringLiteral(R"({"1": [1], "1": [2, 3]})") << R"([[1, 1]])"
                                                        << R"({"1": [null, 3]})";
    QTest::newRow("empty containers left out") << QStringLiteral(R"([[], {}, [[]]])") << R"([[2]])" << R"([null, null, [[]]])";
    QTest::newRow("bad number where nothing is built") << QStringLiteral("[[1e400], 1]") << R"([[1]])" << "<refused>";
    QTest::newRow("bad escape where nothing is built") << QStringLiteral(R"([{"a": ["\ud800"]}, 1])") << R"([[1]])" << "<refused>";
    QTest::newRow("bad key where nothing is built") << QStringLiteral(R"([{"a\x": 1}, 1])") << R"([[1]])" << "<refused>";
    QTest::newRow("control character where nothing is built") << QStringLiteral("[[\"a\tb\"], 1]") << R"([[1]])" << "<refused>";
    QTest::newRow("bad structure where nothing is built") << QStringLiteral("[[1 2], 1]") << R"([[1]])" << "<refused>";
    // Four hundred nines overflow a double without any exponent, so a range check that looked at
    // exponents alone would miss them.
    QTest::newRow("number out of range where nothing is built")
        << QStringLiteral("[[%1], 1]").arg(QString(400, u'9')) << R"([[1]])" << "<refused>";
    // The counterpart to the row above: 305 ones are about 1.1e304, still in range, and 350 digits
    // after a point do not make a number large.
    QTest::newRow("long numbers in range where nothing is built")
        << QStringLiteral("[[%1, 0.%2, 1e300], 1]").arg(QString(305, u'1'), QString(350, u'1')) << R"([[1]])" << "[null, 1]";
    QTest::newRow("nested too deep where nothing is built")
        << QStringLiteral("[%1%2, 1]").arg(QString(600, u'['), QString(600, u']')) << R"([[1]])" << "<refused>";
    QTest::newRow("escapes, literals and bytes of any kind where nothing is built")
        << QStringLiteral("[{\"k\\u00e9\": [\"\\ud83d\\ude00\\n\u00ff\", true, false, null, -0.5e-3, {}]}, 1]")
        << R"([[1]])" << "[null, 1]";
    QTest::newRow("lone low surrogate where nothing is built")
        << QStringLiteral(R"([["\udc00"], 1])") << R"([[1]])" << "<refused>";
    QTest::newRow("unclosed string where nothing is built") << QStringLiteral(R"([["abc], 1])") << R"([[1]])" << "<refused>";
}

void PlayJsonReaderTest::selectedParts()
{
    QFETCH(QString, text);
    QFETCH(QString, paths);
    QFETCH(QString, expected);
    std::vector<std::vector<int>> steps;
    for (const Json &path : Json::parse(paths.toStdString())) {
        // The reference stays good for this round only, because the next emplace_back() may move
        // the inner lists.
        std::vector<int> &out = steps.emplace_back();
        for (const Json &step : path) {
            out.push_back(step.is_string() ? play_json::Selection::kEvery : step.get<int>());
        }
    }
    const play_json::Selection selection(steps);
    const QByteArray utf8 = text.toUtf8();
    const std::string_view bytes(utf8.constData(), std::size_t(utf8.size()));
    play_json::Decoder decoder;
    const std::optional<Json> value = decoder.read(bytes, selection);
    const QString got = value ? QString::fromStdString(value->dump()) : QStringLiteral("<refused>");
    // The expected text is parsed and written again so that its spacing does not matter; the order
    // of keys still does.
    QCOMPARE(got, expected == u"<refused>" ? expected : QString::fromStdString(Json::parse(expected.toStdString()).dump()));
    // The same decoder then reads the whole value.
    const std::optional<Json> whole = decoder.read(bytes);
    // Leaving parts out must not make the decoder more lenient: both reads accept or refuse the
    // same texts. Using one decoder also shows that a read with a selection, even a refused one,
    // leaves nothing behind for the next.
    QCOMPARE(whole.has_value(), value.has_value());
    if (whole) {
        QCOMPARE(QString::fromStdString(whole->dump()), QString::fromStdString(Json::parse(utf8.toStdString()).dump()));
    }
}

void PlayJsonReaderTest::blocksOfLargePage()
{
    // Every data text of a real-sized page decodes as the library decodes it.
    const QString page = testkit::play::largeSearchPage(20, 512 * 1024);
    const QStringView view(page);
    int blocks = 0;
    qsizetype from = 0;
    while (true) {
        constexpr QStringView marker = u"hash: '1', data:";
        const qsizetype start = view.indexOf(marker, from);
        // A missing start is passed on as a missing end, so the single test below ends the loop in
        // either case.
        const qsizetype end = start < 0 ? -1 : view.indexOf(u", sideChannel: {}});</", start);
        if (end < 0) {
            break;
        }
        const QString data = view.sliced(start + marker.size(), end - start - marker.size()).toString();
        from = end;
        QCOMPARE(actual(data), expected(data));
        ++blocks;
    }
    // Without this count the test would pass if the markers no longer matched and the loop
    // compared nothing.
    QCOMPARE(blocks, 12);
}

void PlayJsonReaderTest::documentsKeepTheirValues()
{
    // A document keeps its values while others are decoded and freed on the same thread (their
    // memory is used again) and when it is moved; texts larger than the decoder's pieces of memory
    // included.
    const std::string large = Json::array({std::string(100000, 'x'), Json::array({1, -2, 2.5, "a\nb"}),
                                           Json::object({{"k", std::string(40000, 'y')}, {"k", true}})})
                                  .dump();
    Json many = Json::array();
    for (int i = 0; i < 20000; ++i) {
        many.push_back(Json::array({i, "item " + std::to_string(i)}));
    }
    // Both texts are declared before the decoder and the kept documents, so they are destroyed
    // after them.
    const std::string manyText = many.dump();
    play_json::Decoder decoder;
    std::vector<play_json::Document> kept;
    for (int round = 0; round < 3; ++round) {
        std::optional<play_json::Document> first = decoder.readDocument(large);
        std::optional<play_json::Document> second = decoder.readDocument(manyText);
        QVERIFY(first && second);
        kept.push_back(std::move(*first));
        kept.push_back(std::move(*second));
        // This document is a temporary that is gone at the end of the statement, so the next round
        // decodes while the documents in the list are still in use.
        QVERIFY(decoder.readDocument(manyText)); // freed at once
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // Documents were added in pairs, so even places hold the large text and odd ones the long
        // list. They are checked only after the last round, when any overwritten memory would
        // show.
        QCOMPARE(kept[i].toJson().dump(), Json::parse(i % 2 == 0 ? large : manyText).dump());
    }
}

void PlayJsonReaderTest::deepNesting()
{
    // A text nested far beyond the limit is refused, well formed or not, and nothing is built
    // that would be copied recursively.
    constexpr int depth = 200000;
    QVERIFY(!play_json::read(QString(depth, u'[') + QString(depth, u']')));
    QVERIFY(!play_json::read(QStringLiteral("{\"a\": ") + QString(depth, u'[') + QString(depth, u']')
                             + QStringLiteral(", \"b\": 1}")));
    // The last closing bracket belongs to a map, so this text is malformed as well as too deep.
    QVERIFY(!play_json::read(QString(depth, u'[') + QString(depth - 1, u']') + u'}'));
}

// The test needs no GUI, so it runs under a plain core application. The moc output is included
// below because the class with Q_OBJECT is declared in a source file.
QTEST_GUILESS_MAIN(PlayJsonReaderTest)
#include "tst_play_json_reader.moc"
