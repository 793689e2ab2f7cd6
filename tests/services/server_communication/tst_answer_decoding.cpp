// Reading answer bodies: the client's own JSON reader against nlohmann's parser (same values, same
// refusals).
#include "data/keyword_rank.h"
#include "data/record_parse_exception.h"
#include "services/server_communication/base_server_service.h"
#include "services/server_communication/keyword_rank_server_service.h"
#include "services/server_communication/wire_errors.h"
#include "support/backend_fakes.h"
#include "utils/outside_json.h"

#include <QtTest>

using testkit::RecordingFailureReporter;

namespace {

// Builds a successful answer without any network. The method and path are filled in because a
// parse failure is reported with the request it belongs to.
HttpAnswer answerOf(const QByteArray &body, const QByteArray &contentType = "application/json")
{
    HttpAnswer answer;
    answer.statusCode = 200;
    answer.body = body;
    answer.contentType = contentType;
    answer.method = QStringLiteral("GET");
    answer.path = QStringLiteral("/api/v1/keyword-ranks");
    return answer;
}

// The value with the kind of every number spelled out (dump() prints 1 and 1u alike).
std::string typed(const Json &value)
{
    // Recurses through containers and marks each number with its kind: {"a":[1,1.0]} becomes
    // {"a":[u1,f1.0,],}. The trailing commas do no harm, since the text is only compared with text
    // made the same way.
    switch (value.type()) {
    case Json::value_t::object: {
        std::string out = "{";
        // Members are written in iteration order, so two objects whose members come in a different
        // order do not compare equal.
        for (auto it = value.begin(); it != value.end(); ++it) {
            // Dumping the key as a JSON string quotes and escapes it, so a key holding a quote or
            // a colon cannot be mistaken for structure.
            out += Json(it.key()).dump() + ":" + typed(it.value()) + ",";
        }
        return out + "}";
    }
    case Json::value_t::array: {
        std::string out = "[";
        for (const Json &element : value) {
            out += typed(element) + ",";
        }
        return out + "]";
    }
    // Appended to a named string: GCC 12 warns falsely (-Wrestrict) on "x" + std::string here.
    case Json::value_t::number_integer: return std::string("i").append(value.dump());
    case Json::value_t::number_unsigned: return std::string("u").append(value.dump());
    case Json::value_t::number_float: return std::string("f").append(value.dump());
    // Strings, booleans and null have one kind each, so their plain dump is enough.
    default: return value.dump();
    }
}

} // namespace

class TestAnswerDecoding : public QObject {
    Q_OBJECT

private slots:
    // Each row states whether the body is acceptable. That verdict is checked against the
    // reference parser as well as the client's reader, so a wrong row fails too.
    void decodingMatchesTheReferenceParser_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("valid");
        auto row = [](const char *name, const QByteArray &body, bool valid) { QTest::newRow(name) << body << valid; };
        // Values and key conversion.
        row("id-keyed maps keep their keys",
            R"({"competitor_positions":{"com.foo_bar":1,"x_y":{"c_d":[{"e_f":1}]}},"top_competitors":[{"app_id":"a","n_m":{"competitor_positions":{"k_l":2}}}]})",
            true);
        // The exemption for id-keyed maps depends on the value being a map: in a list under the
        // same key, a_b still becomes aB.
        row("id-keyed key holding a list is converted", R"({"competitor_positions":[{"a_b":1}]})", true);
        row("nested lists", R"([[[{"a_b":[[1,2],[{"c_d":null}]]}]],[],[[]]])", true);
        row("empty containers", R"({"a_b":{},"c_d":[],"e":[{}],"f":""})", true);
        // a_b turns into aB and meets the third key, so both ways of reading must settle on the
        // same value and the same place for it.
        row("keys that meet after conversion", R"({"a_b":1,"x":0,"aB":2})", true);
        // The null character is written as an escape. A raw zero byte would end the literal when
        // it is turned into a QByteArray.
        row("unicode escapes", "{\"t\":\"\\u00e9\\u4E2D\\ud83d\\ude00\\u0000\\\"\\\\\\/\\b\\f\\n\\r\\t\",\"\\u0061_b\":1}", true);
        // Covers sequences of two, three and four bytes, among them F4 8F BF BF, the last code
        // point U+10FFFF.
        row("raw utf-8 of every length", "{\"t\":\"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\xEF\xBF\xBD\"}", true);
        // 18446744073709551615 is the largest unsigned value; one more no longer fits an integer
        // and is read as a floating-point number, as is one below the smallest signed value.
        // 1e-400 underflows to zero and is accepted, unlike 1e400 among the refusals.
        row("numbers at the 64-bit edges",
            "[9223372036854775807,-9223372036854775808,18446744073709551615,18446744073709551616,"
            "-9223372036854775809,0,-0,-0.0,1e-400,-1e-400,4.9e-324,1.7976931348623157e308,0.1,1E+2,12.5e-1,0.000e999]",
            true);
        row("literals and white space", " \t\r\n[true , false,null ] \n", true);
        row("byte order mark", "\xEF\xBB\xBF{\"a\":1}", true);
        row("scalar root", R"("x_y")", true);
        row("nested to the limit", QByteArray(kJsonNestingLimit, '[') + QByteArray(kJsonNestingLimit, ']'), true);
        // One map inside limit - 1 lists reaches the limit exactly. The brackets within the string
        // must not count as further levels.
        row("a map nested to the limit",
            QByteArray(kJsonNestingLimit - 1, '[') + "{\"a_b\":\"[{\"}" + QByteArray(kJsonNestingLimit - 1, ']'), true);
        // Refusals.
        row("truncated object", R"({"a":)", false);
        row("trailing comma", "[1,]", false);
        row("trailing comma in object", R"({"a":1,})", false);
        row("text after the value", "{} x", false);
        row("two values", "1 2", false);
        row("leading zero", "[01]", false);
        row("bare minus", "[-]", false);
        row("plus sign", "[+1]", false);
        row("fraction without digits", "[1.]", false);
        row("exponent without digits", "[1e]", false);
        row("number overflow", "[1e400]", false);
        // Just past the largest double, about 1.798e308, so the edge is tested closely on the
        // negative side.
        row("negative overflow", "[-1.8e308]", false);
        row("bad escape", "[\"\\x\"]", false);
        row("short unicode escape", "[\"\\u12\"]", false);
        row("lone low surrogate", "[\"\\udc00\"]", false);
        row("lone high surrogate", "[\"\\ud83d\"]", false);
        // The second escape is valid by itself, but a high surrogate must be followed by a low
        // one.
        row("high surrogate before a letter", "[\"\\ud83d\\u0041\"]", false);
        row("raw control character", "[\"a\tb\"]", false);
        // C0 AF spells "/" in two bytes where one is enough. The next two rows do the same with
        // three and four bytes.
        row("overlong utf-8", "[\"\xC0\xAF\"]", false);
        row("overlong three-byte utf-8", "[\"\xE0\x80\xAF\"]", false);
        row("overlong four-byte utf-8", "[\"\xF0\x80\x80\xAF\"]", false);
        // ED A0 80 would decode to U+D800, a surrogate, which UTF-8 may not carry.
        row("utf-8 surrogate", "[\"\xED\xA0\x80\"]", false);
        // F4 90 80 80 would be U+110000, one past the last code point.
        row("above the last code point", "[\"\xF4\x90\x80\x80\"]", false);
        row("truncated utf-8", "[\"\xE4\xB8\"]", false);
        row("stray continuation byte", "[\"\x80\"]", false);
        row("single quotes", "{'a':1}", false);
        row("comment", "{/*x*/}", false);
        row("white space only", " ", false);
        row("unclosed string", "[\"abc", false);
        row("missing colon", R"({"a" 1})", false);
        row("number as key", "{1:2}", false);
        row("misspelt literal", "[tru]", false);
        row("not a number", "[NaN]", false);
        row("unclosed list", "[[1]", false);
        row("mismatched brackets", "[1}", false);
        row("half a byte order mark", "\xEF\xBB{}", false);
        row("one level beyond the limit", QByteArray(kJsonNestingLimit + 1, '[') + QByteArray(kJsonNestingLimit + 1, ']'), false);
        row("a map one level beyond the limit",
            QByteArray(kJsonNestingLimit, '[') + R"({"a":1})" + QByteArray(kJsonNestingLimit, ']'), false);
    }

    // The reference takes two steps, parsing and then converting the keys, while decodeBodyCamel()
    // goes from bytes to converted value in one call. Both must end in the same value or both
    // refuse.
    void decodingMatchesTheReferenceParser()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, valid);
        std::optional<Json> reference;
        // A refusal by the reference leaves the optional empty. An exception of another type is
        // not caught and fails the test.
        try {
            reference = KeyCase::convertValueToCamel(
                parseOutsideJson<Json>(std::string_view(body.constData(), std::size_t(body.size()))));
        } catch (const Json::exception &) {
        }
        QCOMPARE(reference.has_value(), valid);
        RecordingFailureReporter reports;
        if (valid) {
            // Compared through typed(), because an integer read as signed on one side and unsigned
            // on the other would dump to the same text.
            QCOMPARE(typed(AnswerReader::decodeBodyCamel(answerOf(body))), typed(*reference));
            QCOMPARE(reports.entries.size(), 0);
        } else {
            try {
                AnswerReader::decodeBodyCamel(answerOf(body));
                QFAIL("accepted");
            } catch (const WireFormatError &error) {
                // The reason and where, never the answer's text.
                QVERIFY2(QByteArray(error.what()).contains(" at byte "), error.what());
            }
            // A refused body is reported once, besides the exception its caller gets.
            QCOMPARE(reports.count("parse"), 1);
        }
    }

    void otherCharacterSetsGoThroughTheSameReader()
    {
        // The byte E9 is é in Latin-1 but no complete UTF-8 sequence, so the expected C3 A9
        // appears only if the charset of the content type is applied before reading.
        const HttpAnswer latin1 = answerOf("{\"n_m\":\"caf\xE9\"}", "application/json; charset=ISO-8859-1");
        QCOMPARE(AnswerReader::decodeBodyCamel(latin1).dump(), std::string("{\"nM\":\"caf\xC3\xA9\"}"));
        // Here the byte stands outside a string, where no character set could make it valid JSON.
        QVERIFY_THROWS_EXCEPTION(WireFormatError, AnswerReader::decodeBodyCamel(answerOf("{\"a\":\xE9}", "text/plain")));
    }
};

QTEST_GUILESS_MAIN(TestAnswerDecoding)
#include "tst_answer_decoding.moc"
