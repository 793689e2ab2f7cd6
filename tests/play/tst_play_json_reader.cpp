// The UTF-16 JSON decoder of the Google Play parsers must give exactly what Json::parse gives for
// the UTF-8 form of the same text: the same values, the same number kinds, the same refusals.

#include "services/play_store/play_json_reader.h"
#include "support/play_fixtures.h"

#include <QTest>

#include <string>

namespace {

// The value written out with the kind of every number (Json's == treats 1, 1u and 1.0 as equal).
void describe(const Json &value, std::string &out)
{
    // Both decoders' results pass through here, so two texts match only if structure, member order
    // and number kinds all agree. For example, [0, -0, 1.5] becomes [u0,i0,f1.5,], where a plain
    // dump would show the first two alike.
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
            // Dumping the key quotes and escapes it, so a key holding a quote or colon cannot pass
            // for structure.
            out += Json(key).dump() + ':';
            describe(element, out);
            out += ',';
        }
        out += '}';
        break;
    case Json::value_t::number_unsigned:
        out += "u" + value.dump();
        break;
    case Json::value_t::number_integer:
        out += "i" + value.dump();
        break;
    case Json::value_t::number_float:
        out += "f" + value.dump();
        break;
    default:
        // Strings, booleans and null need no mark. Dumping a string throws if its bytes are not
        // valid UTF-8, so badly decoded text cannot slip through.
        out += value.dump();
    }
}

// What the library's own decoder makes of the UTF-8 form of the text.
QString expected(const QString &text)
{
    // A lone surrogate has no UTF-8 form and is replaced during this conversion, so the library
    // sees an ordinary character there.
    const QByteArray utf8 = text.toUtf8();
    // The final false turns off exceptions: a syntax error yields a discarded value, which is
    // mapped to the same marker that actual() uses for an empty optional.
    const Json value = Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (value.is_discarded()) {
        return QStringLiteral("<refused>");
    }
    std::string out;
    describe(value, out);
    return QString::fromStdString(out);
}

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

class PlayJsonReaderTest : public QObject {
    Q_OBJECT
private slots:
    void sameAsLibrary_data();
    void sameAsLibrary();
    void blocksOfLargePage();
    void deepNesting();
};

void PlayJsonReaderTest::sameAsLibrary_data()
{
    QTest::addColumn<QString>("text");
    // Rows carry no expected result, because the library supplies it at run time; the name only
    // labels the row in test output.
    const auto row = [](const char *name, const QString &text) { QTest::newRow(name) << text; };
    // Values.
    row("nested", QStringLiteral(R"( [1, [null, "a", [512, 512], [null, null, true]], {"1": ["t", 3.25]}, false] )"));
    row("empty containers", QStringLiteral(R"([[], {}, [[]], {"a": {}}])"));
    // The later value wins but the key is not listed twice: {"a":[u3,],"b":u2,}.
    row("duplicate key keeps first place", QStringLiteral(R"({"a": 1, "b": 2, "a": [3]})"));
    row("white space everywhere", QStringLiteral("\t\r\n{ \"a\" :\n[ 1 ,\t2 ] }\n"));
    row("byte-order mark", QString(QChar(0xFEFF)) + QStringLiteral("[1]"));
    // The library skips the mark only at the very start of the input; after a space it is an
    // unexpected character.
    row("byte-order mark not first", QStringLiteral(" ") + QChar(0xFEFF) + QStringLiteral("[1]"));
    // Numbers and their kinds.
    row("integers", QStringLiteral("[0, -0, 7, -7, 1700000000]"));
    // The last number is one above the signed maximum, yet still fits as unsigned.
    row("64-bit edges", QStringLiteral("[18446744073709551615, -9223372036854775808, 9223372036854775808]"));
    // Each number is one step outside its 64-bit range, so the library falls back to a
    // floating-point value.
    row("beyond 64 bits", QStringLiteral("[18446744073709551616, -9223372036854775809]"));
    row("reals", QStringLiteral("[1.5, -0.0, 1e2, 1E+2, 2.5e-3, 0.1, 123456789.123456789]"));
    // Underflow is accepted, unlike the overflow in the next rows: 1e-400 becomes zero, while
    // 2.5e-324 lies just above half the smallest double and rounds up to it.
    row("reals too small", QStringLiteral("[1e-400, -1e-400, 4.9e-324, 2.5e-324]"));
    row("real too large", QStringLiteral("[1e400]"));
    row("negative real too large", QStringLiteral("[-1e400]"));
    row("leading zero", QStringLiteral("[01]"));
    row("bare point", QStringLiteral("[1.]"));
    row("point first", QStringLiteral("[.5]"));
    row("lone minus", QStringLiteral("[-]"));
    row("plus sign", QStringLiteral("[+1]"));
    row("empty exponent", QStringLiteral("[1e]"));
    row("not a number", QStringLiteral("[NaN, Infinity]"));
    // Strings.
    row("escapes", QStringLiteral(R"(["\" \\ \/ \b \f \n \r \t", "\u00e9\u20AC", "\u0000"])"));
    // The raw literal keeps the backslashes, so the decoder itself must join the two escapes into
    // one character, U+1F600.
    row("escaped surrogate pair", QStringLiteral(R"(["\ud83d\ude00"])"));
    row("escaped lone high surrogate", QStringLiteral(R"(["\ud83d"])"));
    row("escaped high surrogate then letter", QStringLiteral(R"(["\ud83d\u0041"])"));
    row("escaped lone low surrogate", QStringLiteral(R"(["\ude00"])"));
    row("short escape", QStringLiteral(R"(["\u12"])"));
    row("unknown escape", QStringLiteral(R"(["\x41"])"));
    row("non-ASCII text", QStringLiteral("[\"caf\u00e9 \u65e5\u672c \U0001F600\", \"\u007f\"]"));
    row("raw lone surrogate", QStringLiteral("[\"a") + QChar(0xD800) + QStringLiteral("b\"]"));
    // Here C++ turns \t into a real tab, which JSON forbids inside a string; the escapes row
    // passes the two-character form.
    row("raw control character", QStringLiteral("[\"a\tb\"]"));
    row("string never closed", QStringLiteral(R"(["abc)"));
    row("string as key only", QStringLiteral(R"({"a"})"));
    // Structure.
    row("trailing comma in list", QStringLiteral("[1,]"));
    row("trailing comma in map", QStringLiteral(R"({"a": 1,})"));
    row("missing comma", QStringLiteral("[1 2]"));
    row("key not a string", QStringLiteral("{1: 2}"));
    row("mismatched close", QStringLiteral("[1}"));
    row("never closed", QStringLiteral("[[1]"));
    row("text after the value", QStringLiteral("[1] x"));
    row("two values", QStringLiteral("1 2"));
    row("empty", QString());
    row("only white space", QStringLiteral("  "));
    row("cut literal", QStringLiteral("[tru]"));
    row("comment", QStringLiteral("/* x */ [1]"));
    row("single quotes", QStringLiteral("['a']"));
    row("scalar at top", QStringLiteral(" \"only\" "));
}

void PlayJsonReaderTest::sameAsLibrary()
{
    QFETCH(QString, text);
    QCOMPARE(actual(text), expected(text));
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
        // A missing marker or a missing terminator both give -1, which ends the loop.
        const qsizetype end = start < 0 ? -1 : view.indexOf(u", sideChannel: {}});</", start);
        if (end < 0) {
            break;
        }
        // The marker is 16 characters long, so with start 100 and end 150 the data is the 34
        // characters from 116.
        const QString data = view.sliced(start + marker.size(), end - start - marker.size()).toString();
        from = end;
        QCOMPARE(actual(data), expected(data));
        ++blocks;
    }
    // Without this count the test would pass even if no block had been found.
    QCOMPARE(blocks, 12);
}

void PlayJsonReaderTest::deepNesting()
{
    // Nesting is not limited by the call stack.
    constexpr int depth = 200000;
    const QString deep = QString(depth, u'[') + QString(depth, u']');
    // This calls the reader directly, since describe() recurses once per level and could exhaust
    // the stack at this depth.
    const std::optional<Json> value = play_json::read(deep);
    QVERIFY(value.has_value());
    // Counting starts at 1 because the innermost, empty array ends the loop without being counted:
    // [[]] gives 2.
    int levels = 1;
    for (const Json *at = &*value; at->is_array() && !at->empty(); at = &at->front()) {
        ++levels;
    }
    QCOMPARE(levels, depth);
    // Only the outermost bracket is closed wrongly, so the reader must still know the kind of the
    // first container after closing all the others.
    QVERIFY(!play_json::read(QString(depth, u'[') + QString(depth - 1, u']') + u'}'));
}

QTEST_GUILESS_MAIN(PlayJsonReaderTest)
#include "tst_play_json_reader.moc"
