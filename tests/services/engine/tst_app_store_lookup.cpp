#include "services/engine/app_store_fixture.h"
#include "services/stores/rate_limiter.h"

#include "support/virtual_clock.h"

#include <QTest>

#include <limits>

using namespace std::chrono_literals;
using testkit::ScriptedHttpServer;
using testkit::ScriptedResponse;

namespace {

const QByteArray kLookupBody = "{\"resultCount\":1,\"results\":[{\"trackId\":123,\"trackName\":\"Lumina\",\"description\":\"Edit photos\",\"version\":\"2.1\",\"artistName\":\"Acme\",\"primaryGenreName\":\"Photo & Video\",\"genres\":[\"Photo & Video\",\"Graphics & Design\"],\"contentAdvisoryRating\":\"4+\",\"averageUserRating\":4.5,\"userRatingCount\":1200,\"releaseDate\":\"2024-03-05T07:00:00Z\",\"currentVersionReleaseDate\":\"not a date\",\"trackViewUrl\":\"https://apps.example/app/id123\",\"artworkUrl100\":\"https://cdn.example/100x100bb.jpg\",\"bundleId\":\"com.acme.lumina\",\"artworkUrl60\":\"https://cdn.example/60x60bb.jpg\"}]}";

QCoro::Task<void> searchInto(AsoService *service, QString term, QList<AppSearchResult> *out)
{
    auto search = service->searchApps(term);
    *out = co_await std::move(search);
}

} // namespace

class TestAppStoreLookup : public QObject, AppStoreFixture {
    Q_OBJECT

private Q_SLOTS:
    void init()
    {
        setUp();
        service->rateLimiter()->interval = 1ms;
    }
    void cleanup()
    {
        tearDown();
        // The limiter's wait after the last grant (1 ms, real time) ends against the gone service.
        QTest::qWait(20);
    }

    void searchApps()
    {
        server->route("GET", "/search", ScriptedResponse::json(200, "{\"results\":[{\"trackId\":1,\"trackName\":\"A\",\"bundleId\":\"com.a\",\"artworkUrl60\":\"https://c/60x60bb.jpg\",\"artistName\":\"Dev\"},{\"trackName\":\"no id\"},{\"trackId\":\"2\"}]}"));
        const auto hits = testkit::await(service->searchApps(QStringLiteral(" photo+ ")));
        QCOMPARE(server->lastRequest().rawQuery, QByteArray("term=%20photo%2B%20&entity=software&limit=25&country=us"));
        QCOMPARE(hits.size(), 2);
        QCOMPARE(hits.at(0).trackId, QStringLiteral("1"));
        QCOMPARE(hits.at(0).iconUrl, QStringLiteral("https://c/100x100bb.jpg"));
        QCOMPARE(hits.at(0).artistName, QStringLiteral("Dev"));
        QCOMPARE(hits.at(1).trackName, QString());

        server->reset();
        server->route("GET", "/search", ScriptedResponse::withStatus(500));
        QVERIFY(testkit::await(service->searchApps(QStringLiteral("x"))).isEmpty());
    }

    void blankSearchSendsNothing()
    {
        QVERIFY(testkit::await(service->searchApps(QStringLiteral("   "))).isEmpty());
        QCOMPARE(server->requestCount(), 0);
        QVERIFY(!service->rateLimiter()->isBusy());
    }

    void searchesWaitForTheLimiter()
    {
        testkit::VirtualClock clock;
        testkit::ScopedTimeSource scope(clock);
        service->rateLimiter()->interval = 3000ms;
        server->route("GET", "/search", ScriptedResponse::json(200, "{\"results\":[]}"));
        QList<AppSearchResult> first;
        QList<AppSearchResult> second;
        auto firstSearch = searchInto(service.get(), QStringLiteral("a"), &first);
        auto secondSearch = searchInto(service.get(), QStringLiteral("b"), &second);
        QVERIFY(server->waitForRequests(1));
        QTest::qWait(50);
        QCOMPARE(server->requestCount(), 1);
        clock.advance(2999ms);
        QTest::qWait(50);
        QCOMPARE(server->requestCount(), 1);
        clock.advance(1ms);
        QVERIFY(server->waitForRequests(2));
        QVERIFY(server->requests().at(1).rawQuery.startsWith("term=b&"));
        // Both end, and the limiter's wait after the second grant runs out while its clock lives.
        testkit::await(std::move(firstSearch));
        testkit::await(std::move(secondSearch));
        clock.advance(3000ms);
    }

    void lookups()
    {
        server->route("GET", "/lookup", ScriptedResponse::json(200, kLookupBody));
        const auto byId = testkit::await(service->lookupApp(QStringLiteral("123")));
        QCOMPARE(server->lastRequest().rawQuery, QByteArray("id=123"));
        QVERIFY(byId);
        QCOMPARE(byId->bundleId, QStringLiteral("com.acme.lumina"));
        const auto byBundle = testkit::await(service->lookupByBundleId(QStringLiteral("com.acme.lumina")));
        QCOMPARE(server->lastRequest().rawQuery, QByteArray("bundleId=com.acme.lumina"));
        QCOMPARE(byBundle->trackId, QStringLiteral("123"));

        server->reset();
        server->route("GET", "/lookup", ScriptedResponse::json(200, "{\"results\":[]}"));
        QVERIFY(!testkit::await(service->lookupApp(QStringLiteral("123"))));
        server->reset();
        server->route("GET", "/lookup", ScriptedResponse::withStatus(404));
        QVERIFY(!testkit::await(service->lookupApp(QStringLiteral("123"))));
    }

    void regionMetadataMap()
    {
        server->route("GET", "/lookup", ScriptedResponse::json(200, kLookupBody));
        const auto metadata = testkit::await(service->fetchFullMetadata(QStringLiteral("123"), StorePlatform::ios));
        QCOMPARE(server->lastRequest().rawQuery, QByteArray("id=123&country=us"));
        QVERIFY(metadata);
        const Json expected = Json::parse("{\"appName\":\"Lumina\",\"appDescription\":\"Edit photos\",\"appVersion\":\"2.1\",\"appDeveloper\":\"Acme\",\"appPrimaryGenre\":\"Photo & Video\",\"appGenres\":[\"Photo & Video\",\"Graphics & Design\"],\"appContentRating\":\"4+\",\"appRating\":4.5,\"appRatingCount\":1200,\"appReleaseDate\":\"05.03.2024\",\"appCurrentVersionReleaseDate\":\"not a date\",\"appPrice\":0.0,\"appStoreUrl\":\"https://apps.example/app/id123\",\"appIconUrl\":\"https://cdn.example/512x512bb.jpg\"}");
        QCOMPARE(QString::fromStdString(metadata->dump()), QString::fromStdString(expected.dump()));

        const Json sparse = ItunesClient::regionMetadataFrom(Json::object());
        QVERIFY(sparse["appRating"].is_null());
        QCOMPARE(sparse["appRatingCount"].get<int>(), 0);
        QVERIFY(sparse["appPrice"].is_number_float());
        QCOMPARE(QString::fromStdString(sparse["appReleaseDate"].get<std::string>()), QString());
    }

    void ratingCountOutsideTheRangeIsNone_data()
    {
        QTest::addColumn<QByteArray>("count");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << QByteArray("1200") << qint64(1200);
        QTest::newRow("real") << QByteArray("12.9") << qint64(12);
        QTest::newRow("largest") << QByteArray("9223372036854775807") << std::numeric_limits<qint64>::max();
        QTest::newRow("above 64 signed bits") << QByteArray("9223372036854775808") << qint64(0);
        QTest::newRow("1e300") << QByteArray("1e300") << qint64(0);
        QTest::newRow("-1e300") << QByteArray("-1e300") << qint64(0);
        QTest::newRow("real just beyond the range") << QByteArray("9.3e18") << qint64(0);
        QTest::newRow("NaN as text") << QByteArray("\"NaN\"") << qint64(0);
        QTest::newRow("number as text") << QByteArray("\"1200\"") << qint64(0);
    }
    void ratingCountOutsideTheRangeIsNone()
    {
        QFETCH(QByteArray, count);
        QFETCH(qint64, expected);
        const Json metadata = ItunesClient::regionMetadataFrom(Json::parse("{\"userRatingCount\":" + count.toStdString() + "}"));
        QCOMPARE(metadata["appRatingCount"].get<qint64>(), expected);
    }

    void regionOutcomes_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("availability");
        QTest::newRow("listed") << 200 << kLookupBody << "RegionAvailability.available";
        QTest::newRow("not listed in the country") << 200 << QByteArray("{\"results\":[]}")
                                                   << "RegionAvailability.unavailable";
        QTest::newRow("server error") << 500 << QByteArray() << "RegionAvailability.unknown";
        QTest::newRow("not found") << 404 << QByteArray() << "RegionAvailability.unknown";
    }
    void regionOutcomes()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, availability);
        server->route("GET", "/lookup", ScriptedResponse::json(status, body));
        const RegionLookup lookup =
            testkit::await(service->lookupRegion(QStringLiteral("123"), QStringLiteral("de"), StorePlatform::ios));
        QCOMPARE(regionAvailabilityText(lookup.availability), availability);
        QCOMPARE(lookup.metadata.has_value(), lookup.availability == RegionAvailability::available);
        QVERIFY(fake->backend().errors.isEmpty()); // a 500 of a lookup is not reported
    }

    void regionConnectionFailureAndUnreadable()
    {
        service->itunes().baseUrl = QUrl(QStringLiteral("http://127.0.0.1:1"));
        QCOMPARE(testkit::await(service->lookupRegion(QStringLiteral("1"), QStringLiteral("de"), StorePlatform::ios))
                     .availability,
                 RegionAvailability::unknown);
        service->itunes().baseUrl = server->baseUrl();
        server->route("GET", "/lookup", ScriptedResponse::json(200, "not json"));
        QVERIFY_THROWS_EXCEPTION(std::exception, testkit::await(service->lookupRegion(
                                                     QStringLiteral("1"), QStringLiteral("de"), StorePlatform::ios)));
        QCOMPARE(fake->backend().errors.size(), 1);
        QCOMPARE(fake->backend().errors.first().reason, QStringLiteral("Could not read iTunes /lookup response"));
    }

    void playRegionGoesThroughItsClient()
    {
        QCOMPARE(testkit::await(service->lookupRegion(QStringLiteral("com.x"), QStringLiteral("de"), StorePlatform::android))
                     .availability,
                 RegionAvailability::unknown);
        service->setPlayRegionLookup([](QString appId, QString) -> QCoro::Task<RegionLookup> {
            return [](QString id) -> QCoro::Task<RegionLookup> {
                if (id == QLatin1String("com.broken")) {
                    throw std::runtime_error("page could not be read");
                }
                co_return RegionLookup{RegionAvailability::available, Json{{"appName", "X"}}};
            }(appId);
        });
        QCOMPARE(testkit::await(service->lookupRegion(QStringLiteral("com.x"), QStringLiteral("de"), StorePlatform::android))
                     .availability,
                 RegionAvailability::available);
        QCOMPARE(testkit::await(service->lookupRegion(QStringLiteral("com.broken"), QStringLiteral("de"), StorePlatform::android))
                     .availability,
                 RegionAvailability::unknown);
        QCOMPARE(server->requestCount(), 0);
    }

    void dateText_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("expected");
        QTest::newRow("utc") << "2024-03-05T07:00:00Z" << true << "05.03.2024";
        QTest::newRow("offset gives the UTC date") << "2024-03-04T23:30:00-02:00" << true << "05.03.2024";
        QTest::newRow("date only") << "2023-12-01" << true << "01.12.2023";
        QTest::newRow("not a date") << "soon" << true << "soon";
        QTest::newRow("empty") << "" << true << "";
        QTest::newRow("absent") << "" << false << "";
    }
    void dateText()
    {
        QFETCH(QString, input);
        QFETCH(bool, present);
        QFETCH(QString, expected);
        QCOMPARE(ItunesClient::formatDateDdMmYyyy(present ? std::optional<QString>(input) : std::nullopt), expected);
    }
};

QTEST_GUILESS_MAIN(TestAppStoreLookup)
#include "tst_app_store_lookup.moc"
