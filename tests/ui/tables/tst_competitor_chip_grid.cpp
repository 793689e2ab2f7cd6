// The competitor chips: rows of three, the selection limit, fixed chips, names fetched once.
#include "resources/widgets/tables/competitor_chip_grid.h"

#include "services/portfolio/live_service.h"
#include "services/server_communication/competitor_app_server_service.h"
#include "support/scripted_http_server.h"

#include <QTest>

// Runs a CompetitorChipGrid against a scripted HTTP server, clicking it with simulated mouse
// events and reading back its layout, names and fetch counts. Before each test, init builds the
// chain from server to endpoint to live service to grid, and cleanup takes it down from the grid
// backwards. Only "a" is put in the cache, so a name for any other id has to travel the whole
// chain. Clicks come back through the toggle callback into the shared toggled list, which init
// empties.
class TestCompetitorChipGrid : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testkit::ScriptedHttpServer> server;
    std::shared_ptr<CompetitorAppServerService> endpoint;
    std::shared_ptr<LiveService> live;
    std::unique_ptr<CompetitorChipGrid> grid;
    QStringList toggled;

private slots:
    void init()
    {
        server = std::make_unique<testkit::ScriptedHttpServer>();
        // The same reply answers whatever ids are asked for: it names "b", carries one entry with
        // an empty id, and says nothing about "z".
        server->setDefault(testkit::ScriptedResponse::json(
            200, "[{\"app_id\":\"b\",\"app_name\":\"Bee\",\"icon_url\":\"\"},{\"app_id\":\"\",\"app_name\":\"x\"}]"));
        endpoint = std::make_shared<CompetitorAppServerService>();
        endpoint->setBaseUrl(server->baseUrl().toString());
        // With a single attempt, a retry cannot add to the request count checked later.
        endpoint->maxAttempts = 1;
        live = std::make_shared<LiveService>(nullptr, nullptr, endpoint);
        CompetitorApp::Fields aye;
        aye.appId = "a";
        aye.appName = "Aye";
        live->storeCachedCompetitorApp(CompetitorApp(aye));
        CompetitorChipGrid::Source source;
        // Each lambda holds its own shared pointer, so the service lives as long as the grid's
        // source does, even after the fixture's pointer is reset.
        source.cached = [live = live](const QString &id) { return live->getCachedCompetitorApp(id); };
        source.fill = [live = live](QStringList ids) { return live->fillCompetitorNames(std::move(ids)); };
        grid = std::make_unique<CompetitorChipGrid>(std::move(source), nullptr);
        grid->resize(420, 80);
        toggled.clear();
    }
    void cleanup()
    {
        grid.reset();
        live.reset();
        endpoint.reset();
        server.reset();
    }

    void layoutLimitAndFixed()
    {
        grid->setInputs({{"a", "b", "c", "d"}, {"a", "b"}, 2, [this](const QString &id) { toggled << id; },
                         {Qt::red, Qt::green}, {"a"}});
        // Four chips at three per row need a second row for the last one.
        QCOMPARE(grid->rowCount(), 2);
        QCOMPARE(grid->dotColor("b"), QColor(Qt::green));
        QVERIFY(grid->isSelectable("a"));
        QVERIFY(!grid->isSelectable("c"));
        grid->show();
        // Index 2 is "c"; 30 pixels left of the centre hits the chip's body and not its cross.
        QTest::mouseClick(grid.get(), Qt::LeftButton, {}, grid->chipRect(2).center() - QPoint(30, 0));
        QVERIFY(toggled.isEmpty()); // the limit is reached: an unselected chip does nothing
        QTest::mouseClick(grid.get(), Qt::LeftButton, {}, grid->crossRect(2).center());
        QCOMPARE(toggled, QStringList{"c"}); // the cross always toggles
        QTest::mouseClick(grid.get(), Qt::LeftButton, {}, grid->crossRect(0).center());
        QCOMPARE(toggled, (QStringList{"c", "a"})); // a fixed chip has no cross: a plain click on a selected chip
    }

    void missingNamesFetchedOnce()
    {
        grid->setInputs({{"a", "b", "z"}, {}, 6, {}, {}, {}});
        QCOMPARE(grid->nameOf("b"), QStringLiteral("..."));
        QVERIFY(server->waitForRequests(1));
        // The reply arrives through the event loop, so this comparison is retried until the
        // placeholder gives way.
        QTRY_COMPARE(grid->nameOf("b"), QStringLiteral("Bee"));
        QCOMPARE(grid->nameOf("z"), QStringLiteral("..."));
        QCOMPARE(grid->fetchCount(), 1);
        QCOMPARE(server->requestCount(), 1);
        const Json body = Json::parse(server->lastRequest().body.toStdString());
        QVERIFY(body.dump().find("\"a\"") == std::string::npos); // only the unknown ids are asked for
        grid->setInputs({{"a", "b", "z"}, {"a"}, 6, {}, {}, {}}); // same ids: nothing asked again
        QCOMPARE(grid->fetchCount(), 1);
    }
};

QTEST_MAIN(TestCompetitorChipGrid)
#include "tst_competitor_chip_grid.moc"
