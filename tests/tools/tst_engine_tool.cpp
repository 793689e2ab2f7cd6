/*
 * Runs the built tallyfox-engine program and judges it by what its caller gets: exit status,
 * standard output and standard error. Most tests write a small input file into a shared temporary
 * directory, pass its path through runTool() and compare the parsed JSON output. The statuses seen
 * here are 0 for a result, 1 for input that can't be parsed and 2 for a refused base address. One
 * test needs no input file: it points the rank command at a StoreStandinServer, which has to be
 * listening before the program starts.
 */
#include "store_standin_server.h"
#include "support/program_run.h"
#include "utils/json.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

using testkit::writeFile;
using Run = testkit::ProgramRun;

QString toolPath() { return QStringLiteral(TALLYFOX_BINARY_DIR "/tools/tallyfox-engine/tallyfox-engine"); }

Run runTool(const QStringList &arguments) { return testkit::runProgram(toolPath(), arguments); }

Json parsed(const QByteArray &bytes) { return Json::parse(bytes.constData(), bytes.constData() + bytes.size()); }

} // namespace

class TestEngineTool : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private Q_SLOTS:
    void itunesRank()
    {
        // The three entries differ in their id: missing, a number and a string. The app looked for
        // is the one whose id is a string.
        const QString file = writeFile(dir, "search.json",
                                       "{\"results\":[{\"trackName\":\"no id\"},{\"trackId\":5,\"trackName\":\"Five\","
                                       "\"artworkUrl60\":\"https://c/60x60bb.jpg\"},{\"trackId\":\"123\"}]}");
        const Run run = runTool({"itunes-rank", "--app-id", "123", file});
        QCOMPARE(run.status, 0);
        const Json out = parsed(run.out);
        // Rank is the position in the results as received, so the entry without an id still takes
        // place 1 and "123" stands at 3, although ids below has just two members.
        QCOMPARE(out["rank"].get<int>(), 3);
        // The numeric trackId 5 comes out as the string "5", so ids have one type whatever the
        // input used.
        QCOMPARE(QString::fromStdString(out["ids"].dump()), QStringLiteral("[\"5\",\"123\"]"));
        // The entry without an id is no competitor, so "Five" comes first. Its icon address is
        // rewritten from 60x60 to 100x100.
        QCOMPARE(QString::fromStdString(out["competitors"][0].dump()),
                 QStringLiteral("{\"appId\":\"5\",\"appName\":\"Five\",\"iconUrl\":\"https://c/100x100bb.jpg\"}"));
        QVERIFY(!out.contains("popularity"));
    }

    void parseFailuresExitWithOne_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QByteArray>("message");
        // An empty message is contained in any text, so this row only asks for some error output.
        QTest::newRow("itunes-rank of HTML") << QStringList{"itunes-rank", "--app-id", "1"} << QByteArray("<html>") << QByteArray("");
        // Valid JSON of the wrong shape has to fail as well, with a message of its own.
        QTest::newRow("itunes-rank of a list") << QStringList{"itunes-rank", "--app-id", "1"} << QByteArray("[]")
                                               << QByteArray("not a JSON object");
        QTest::newRow("hints of HTML") << QStringList{"hints"} << QByteArray("<html></html>") << QByteArray("not a plist");
        QTest::newRow("hints unclosed") << QStringList{"hints"}
                                        << QByteArray("<plist><key>hints</key><array><key>term</key>")
                                        << QByteArray("hints array is not closed");
    }
    void parseFailuresExitWithOne()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, content);
        QFETCH(QByteArray, message);
        arguments << writeFile(dir, "bad.txt", content);
        const Run run = runTool(arguments);
        QCOMPARE(run.status, 1);
        // A failed run prints no partial result, so a caller can't mistake one for an answer.
        QVERIFY(run.out.isEmpty());
        QVERIFY(!run.err.trimmed().isEmpty());
        QVERIFY2(run.err.contains(message), run.err.constData());
    }

    void hints()
    {
        // Covers two clean-ups of a term: the character reference &#233; becomes é, and the blanks
        // around "b" are dropped.
        const QString file = writeFile(dir, "hints.plist",
                                       "<plist><dict><key>hints</key><array><dict><key>term</key><string>caf&#233;"
                                       "</string></dict><dict><key>term</key><string> b </string></dict></array></dict></plist>");
        const Run run = runTool({"hints", file});
        QCOMPARE(run.status, 0);
        QCOMPARE(QString::fromStdString(parsed(run.out).dump()), QString::fromUtf8("[\"café\",\"b\"]"));
    }

    void candidates()
    {
        const QString file = writeFile(dir, "metadata.json",
                                       "{\"appName\":\"Photo Editor\",\"appDescription\":\"\",\"appDeveloper\":\"Acme\"}");
        const Run run = runTool({"candidates", "--metadata", file, "--country", "de"});
        QCOMPARE(run.status, 0);
        // The name gives its two words and the whole phrase, in lower case. The developer "Acme"
        // adds nothing.
        QCOMPARE(QString::fromStdString(parsed(run.out).dump()), QStringLiteral("[\"editor\",\"photo\",\"photo editor\"]"));
    }

    void rankAgainstTheStandin()
    {
        StoreStandinServer server;
        QVERIFY(server.listen());
        const Run run = runTool({"rank", "--platform", "ios", "--app-id", "1000000001", "--keyword", "photo editor",
                                 "--country", "us", "--base", server.baseUrl().toString()});
        QVERIFY2(run.status == 0, run.err.constData());
        const Json out = parsed(run.out);
        QCOMPARE(out["rank"].get<int>(), 3);
        QCOMPARE(out["popularity"].get<int>(), 100);
        QCOMPARE(out["difficulty"].get<int>(), 90);
        QCOMPARE(out["competitors"].size(), std::size_t(4));
        QCOMPARE(out["ids"].size(), std::size_t(4));

        const Run refused = runTool({"rank", "--platform", "ios", "--app-id", "1", "--keyword", "x", "--country", "us",
                                     "--base", "http://stores.example.com"});
        // Status 2 keeps a refused base address apart from the 1 used for unreadable input.
        QCOMPARE(refused.status, 2);
    }
};

QTEST_GUILESS_MAIN(TestEngineTool)
#include "tst_engine_tool.moc"
