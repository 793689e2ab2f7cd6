// The Google Play commands of tallyfox-engine: saved pages and answers, parse failures, and one
// real rank check against a scripted store.

#include "support/play_fixtures.h"
#include "support/program_run.h"
#include "support/scripted_http_server.h"
#include "utils/json.h"

#include <QTemporaryDir>
#include <QTest>

using namespace testkit::play;

namespace {

using Run = testkit::ProgramRun;

QString toolPath() { return QStringLiteral(TALLYFOX_BINARY_DIR "/tools/tallyfox-engine/tallyfox-engine"); }

Run runTool(const QStringList &arguments) { return testkit::runProgram(toolPath(), arguments); }

// The page fixtures are QStrings, while the shared helper takes bytes, so the text is encoded as
// UTF-8 here.
QString writeFile(const QTemporaryDir &dir, const QString &name, const QString &text)
{
    return testkit::writeFile(dir, name, text.toUtf8());
}

// Parsing and dumping again removes differences in white space but keeps the order of keys: the
// search results below are expected as appId, title, developer, iconUrl, which is not sorted. A
// comparison with this text therefore also fixes the key order.
QString dumped(const QByteArray &bytes)
{
    return QString::fromStdString(Json::parse(bytes.constData(), bytes.constData() + bytes.size()).dump());
}

} // namespace

// The play-* commands read a fixture file from dir, a temporary directory shared by the tests and
// removed together with this object. The rank command reads no file and talks to a scripted server
// instead.
class TestPlayEngineTool : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private Q_SLOTS:
    void searchAndRank()
    {
        // One saved page with two apps serves all three runs below, so the search and both rank
        // checks work on the same input.
        const QString file = writeFile(dir, "search.html",
                                       searchPage({{"com.a", "Alpha", "Dev A", "https://i/a"}, {"com.b", "Beta", "Dev B", "https://i/b"}},
                                                  QStringLiteral("TOKEN")));
        const Run search = runTool({"play-search", file});
        QCOMPARE(search.status, 0);
        QCOMPARE(dumped(search.out),
                 QStringLiteral("{\"results\":[{\"appId\":\"com.a\",\"title\":\"Alpha\",\"developer\":\"Dev A\",\"iconUrl\":\"https://i/a\"},"
                                "{\"appId\":\"com.b\",\"title\":\"Beta\",\"developer\":\"Dev B\",\"iconUrl\":\"https://i/b\"}],"
                                "\"token\":\"TOKEN\"}"));
        const Run ranked = runTool({"play-rank", "--app-id", "com.b", file});
        QCOMPARE(ranked.status, 0);
        // Ranks count from 1: com.b is the second of two entries and gets 2.
        QCOMPARE(dumped(ranked.out), QStringLiteral("{\"rank\":2}"));
        const Run absent = runTool({"play-rank", "--app-id", "com.zzz", file});
        // As ranks start at 1, 0 is free to mean that the app is not in the results.
        QCOMPARE(dumped(absent.out), QStringLiteral("{\"rank\":0}"));
    }

    void detailsAndSuggestions()
    {
        Details fixture;
        // The price is given in millionths: 1990000 / 1000000 = 1.99, the value expected in the
        // output below.
        fixture.priceMicros = 1990000;
        const Run details = runTool({"play-details", "--app-id", "com.pkg", writeFile(dir, "details.html", detailsPage(fixture))});
        QCOMPARE(details.status, 0);
        const Json out = Json::parse(details.out.toStdString());
        QStringList keys;
        for (const auto &item : out.items()) {
            keys << QString::fromStdString(item.key());
        }
        // QStringList compares by position, so a key that is added, dropped or moved fails here. A
        // new output field has to be entered at its exact place.
        QCOMPARE(keys, (QStringList{"appId", "appName", "appDeveloper", "appIconUrl", "appRating", "appRatingCount",
                                    "appInstalls", "appPrimaryGenre", "appSummary", "appDescription", "appVersion",
                                    "updated", "released", "appContentRating", "price"}));
        QCOMPARE(out["appId"].get<std::string>(), std::string("com.pkg"));
        // The description must arrive as plain text, with a real line break and a bare ampersand
        // rather than markup.
        QCOMPARE(out["appDescription"].get<std::string>(), std::string("Line one\nLine & two"));
        QCOMPARE(out["price"].get<double>(), 1.99);

        const Run suggest = runTool(
            {"play-suggest", writeFile(dir, "suggest.txt", batchAnswer("IJ4APc", suggestPayload({"todo list", "todo"})))});
        QCOMPARE(suggest.status, 0);
        QCOMPARE(dumped(suggest.out), QStringLiteral("[\"todo list\",\"todo\"]"));
    }

    void parseFailuresExitWithOne_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("message");
        // This row spells out the whole sentence shown to the user; the other rows check just the
        // detail inside it.
        QTest::newRow("search without ds:4") << QStringList{"play-search"} << page({})
                                             << "Could not read the Google Play response (search page has no ds:4 block).";
        QTest::newRow("rank without ds:4") << QStringList{"play-rank", "--app-id", "x"} << "<html></html>"
                                           << "search page has no ds:4 block";
        // A null title makes the details page incomplete while the rest of the fixture keeps its
        // defaults, so the failure comes from this one field.
        QTest::newRow("details without title") << QStringList{"play-details", "--app-id", "x"}
                                               << detailsPage(Details{.title = QString()}) << "app title missing";
        // Three characters are one short of the )]}' prefix in the next row, so there is nothing
        // left to parse. The next row has the full prefix but HTML behind it, and must give a
        // different message.
        QTest::newRow("suggest too short") << QStringList{"play-suggest"} << ")]}" << "empty batchexecute answer";
        QTest::newRow("suggest not JSON") << QStringList{"play-suggest"} << ")]}'\n<html>" << "batchexecute answer is not JSON";
    }
    void parseFailuresExitWithOne()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, content);
        QFETCH(QString, message);
        // The operator appends to arguments and returns it, so the file path ends up last, after
        // any options.
        const Run run = runTool(arguments << writeFile(dir, "bad.txt", content));
        QCOMPARE(run.status, 1);
        QVERIFY(run.out.isEmpty());
        QVERIFY2(QString::fromUtf8(run.err).contains(message), run.err.constData());
    }

    void androidRankAgainstAStore()
    {
        // The store has to live until the program has ended, and its recorded requests are read
        // after that.
        testkit::ScriptedHttpServer store;
        // The searched app is placed third, which gives the expected rank of 3.
        store.route("GET", "/store/search",
                    testkit::ScriptedResponse::ok(searchPage({{"com.a", "A", "", ""}, {"com.b", "B", "", ""}, {"com.me", "Me", "", ""}})
                                                      .toUtf8()));
        // The rank command also asks for suggestions. The single one offered equals the keyword,
        // and the popularity expected for it is 100.
        store.route("POST", "/_/PlayStoreUi/data/batchexecute",
                    testkit::ScriptedResponse::ok(batchAnswer("IJ4APc", suggestPayload({"notes"})).toUtf8()));
        const Run run = runTool({"rank", "--platform", "android", "--app-id", "com.me", "--keyword", "notes", "--country",
                                 "US", "--base", store.baseUrl().toString(), "--play-interval", "0"});
        QCOMPARE(run.status, 0);
        const Json out = Json::parse(run.out.toStdString());
        QCOMPARE(out["rank"].get<int>(), 3);
        QCOMPARE(out["popularity"].get<int>(), 100);
        QCOMPARE(out["difficulty"].get<int>(), 90);
        // The list of ids includes the searched app itself, in store order.
        QCOMPARE(QString::fromStdString(out["ids"].dump()), QStringLiteral("[\"com.a\",\"com.b\",\"com.me\"]"));
        // The search has to be the first request. The country given as "US" is sent in lower case
        // as gl=us, and hl=en is sent although no language was passed.
        QCOMPARE(store.requests().at(0).rawQuery, QByteArray("c=apps&q=notes&hl=en&gl=us&price=0"));
    }
};

// No widgets are used, so a main without a GUI is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestPlayEngineTool)
#include "tst_play_engine_tool.moc"
