/*
 * Drives AsoService with HTTP requests to a local StoreStandinServer and compares ranks, look-ups,
 * searches and keyword candidates with fixed values. Each test function, and each data row, gets
 * its own server, service and Play client from init, which points the iTunes, suggest and Play
 * base addresses at that server. The service answers with tasks, and testkit::await runs the event
 * loop until they finish, so the tests read as straight-line code. cleanup releases the clients
 * before the server.
 */
#include "services/stores/app_store/app_store_suggest_service.h"
#include "services/engine/aso_service.h"
#include "services/stores/play_store/play_store_service.h"
#include "services/stores/rate_limiter.h"

#include "store_standin_server.h"
#include "support/await.h"

#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace std::chrono_literals;

// The engine against the stand-in store server and its fixtures.
class TestStandinStores : public QObject {
    Q_OBJECT

    std::unique_ptr<StoreStandinServer> server;
    std::unique_ptr<AsoService> service;
    std::shared_ptr<PlayStoreService> play;

private Q_SLOTS:
    // If a check fails here, Qt Test does not run the test function, so no test meets a server
    // that is not listening.
    void init()
    {
        server = std::make_unique<StoreStandinServer>();
        QVERIFY(server->listen());
        service = std::make_unique<AsoService>();
        service->itunes().baseUrl = server->baseUrl();
        service->appStoreSuggest()->baseUrl = server->baseUrl();
        // The service's limiter and the Play transport pace their calls separately, so both waits
        // are shortened to keep the many data rows quick.
        service->rateLimiter()->interval = 1ms;
        play = std::make_shared<PlayStoreService>(server->baseUrl());
        play->transport().setMinInterval(0ms);
        service->setPlayStore(play);
    }
    // The service goes first because it was given the Play client, and the server last because
    // both were set up to call it. Resetting an empty pointer does nothing, so this also works
    // when init stopped early.
    void cleanup()
    {
        service.reset();
        play.reset();
        server.reset();
    }

    // Ranks count from 1 and are those of application 1000000001: in the us row its search lists
    // 1000000003, 1000000002, 1000000001 and 1000000004, so rank is 3 and results 4. Rank 0 means
    // the application is not in the list, whether that list has entries or none.
    void rankChecks_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QString>("country");
        QTest::addColumn<int>("rank");
        QTest::addColumn<int>("results");
        QTest::addColumn<int>("popularity");
        QTest::newRow("us") << "photo editor" << "us" << 3 << 4 << 100;
        QTest::newRow("de: second hint") << "Photo Editor" << "de" << 2 << 2 << 97;
        QTest::newRow("gb") << "photo editor" << "gb" << 1 << 2 << 100;
        QTest::newRow("not found, hint at six letters") << "vintage camera" << "us" << 0 << 2 << 69;
        QTest::newRow("unknown search") << "nothing here" << "us" << 0 << 0 << 5;
    }
    void rankChecks()
    {
        QFETCH(QString, keyword);
        QFETCH(QString, country);
        QFETCH(int, rank);
        QFETCH(int, results);
        QFETCH(int, popularity);
        const RankResult result =
            testkit::await(service->fetchAppStoreRank(QStringLiteral("1000000001"), keyword, country, std::nullopt));
        QCOMPARE(result.rank, rank);
        QCOMPARE(result.ids.size(), results);
        QCOMPARE(result.popularity, popularity);
        // first() needs a non-empty list, and the unknown search returns none.
        if (results > 0) {
            QVERIFY(result.competitors.first().iconUrl().endsWith(QLatin1String("/100x100bb.jpg")));
        }
    }

    // The icons the answers name are served here too, as pictures, without a look-up of the
    // fixtures' made-up hosts; their downloads are not store requests.
    void iconsComeFromTheServer()
    {
        const RankResult result =
            testkit::await(service->fetchAppStoreRank(QStringLiteral("1000000001"), QStringLiteral("photo editor"), QStringLiteral("us"), std::nullopt));
        QVERIFY(!result.competitors.empty());
        const QString icon = result.competitors.first().iconUrl();
        QVERIFY2(icon.startsWith(server->baseUrl().toString() + QStringLiteral("/artwork/")), qPrintable(icon));
        // Read after the rank check, so that only the icon download lies between this count and
        // the one compared at the end.
        const int requests = server->requestCount();
        // Declared before the reply so that it is destroyed after it; a manager destroyed first
        // would delete the reply as its child, and the unique_ptr would then delete it again.
        QNetworkAccessManager manager;
        std::unique_ptr<QNetworkReply> reply(manager.get(QNetworkRequest(QUrl(icon))));
        QSignalSpy finished(reply.get(), &QNetworkReply::finished);
        QVERIFY(finished.wait(5000));
        QCOMPARE(reply->error(), QNetworkReply::NoError);
        QCOMPARE(reply->header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("image/png"));
        // Data that cannot be decoded gives a null image of size 0 by 0, so this also proves that
        // the body is a real picture.
        QCOMPARE(QImage::fromData(reply->readAll()).size(), QSize(100, 100));
        QCOMPARE(server->requestCount(), requests);
    }

    void lookups()
    {
        const auto hits = testkit::await(service->searchApps(QStringLiteral("photo editor")));
        QCOMPARE(hits.size(), 4);
        QCOMPARE(hits.first().trackName, QStringLiteral("PixelForge - Photo Filters"));
        const auto byBundle = testkit::await(service->lookupByBundleId(QStringLiteral("com.morvale.sample.snapster")));
        QCOMPARE(byBundle.value().trackId, QStringLiteral("1000000002"));
        const auto us = testkit::await(service->lookupRegion(QStringLiteral("1000000003"), QStringLiteral("us"), StorePlatform::ios));
        QCOMPARE(us.availability, RegionAvailability::available);
        // QCOMPARE allows doubles a small relative difference, so the parsed price need not equal
        // the literal bit for bit.
        QCOMPARE((*us.metadata)["appPrice"].get<double>(), 2.99);
        QCOMPARE(QString::fromStdString((*us.metadata)["appCurrentVersionReleaseDate"].get<std::string>()),
                 QStringLiteral("05.03.2024"));
        const auto de = testkit::await(service->lookupRegion(QStringLiteral("1000000003"), QStringLiteral("de"), StorePlatform::ios));
        QCOMPARE(de.availability, RegionAvailability::unavailable);
    }

    // The app picker's search finds the catalogue's applications by any word of their name,
    // developer or package, in either store and any case; a search the fixtures name keeps
    // their list and order (the rank checks read those).
    void pickerSearchFindsByWords_data()
    {
        QTest::addColumn<QString>("store");
        QTest::addColumn<QString>("search");
        // Only the android rows use the country; the ios branch passes the search text alone.
        QTest::addColumn<QString>("country");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("app store: word of the name") << "ios" << "Snapster" << "us" << QStringList{"1000000002"};
        QTest::newRow("app store: developer, any case") << "ios" << "FORGE apps" << "us" << QStringList{"1000000003"};
        QTest::newRow("app store: word of the bundle id") << "ios" << "sample.brush" << "us" << QStringList{"1000000005"};
        QTest::newRow("app store: listed search keeps its order")
            << "ios" << "photo editor" << "us" << QStringList{"1000000003", "1000000002", "1000000001", "1000000004"};
        QTest::newRow("app store: no such words") << "ios" << "nothing here" << "us" << QStringList{};
        QTest::newRow("play: beginning of a package word") << "android" << "paid" << "de" << QStringList{"com.example.paidnotes"};
        QTest::newRow("play: developer") << "android" << "morvale LABS" << "us" << QStringList{"com.morvale.notes"};
        QTest::newRow("play: whole package name") << "android" << "com.example.usonly" << "us" << QStringList{"com.example.usonly"};
        QTest::newRow("play: not listed in the country") << "android" << "us only" << "de" << QStringList{};
        QTest::newRow("play: listed search keeps its order")
            << "android" << "notizen" << "de" << QStringList{"com.morvale.notes", "com.example.paidnotes"};
    }
    void pickerSearchFindsByWords()
    {
        QFETCH(QString, store);
        QFETCH(QString, search);
        QFETCH(QString, country);
        QFETCH(QStringList, found);
        const QList<AppSearchResult> hits = store == QLatin1String("ios")
                                                ? testkit::await(service->searchApps(search))
                                                : testkit::await(service->searchPlayApps(search, country));
        // Ids are collected in the order of the hits, and the list comparison is exact, so a wrong
        // order, a duplicate or an extra hit fails the row.
        QStringList ids;
        for (const AppSearchResult &hit : hits) {
            ids << hit.trackId;
        }
        QCOMPARE(ids, found);
    }

    void candidatesFromStandinMetadata()
    {
        const auto metadata = testkit::await(service->fetchFullMetadata(QStringLiteral("1000000001"), StorePlatform::ios));
        QVERIFY(metadata);
        AsoService::CandidateOptions options;
        options.appName = QString::fromStdString((*metadata)["appName"].get<std::string>());
        options.country = QStringLiteral("us");
        options.regionMetadata = metadata;
        const QStringList candidates = testkit::await(service->extractCandidateKeywords(options));
        QVERIFY(candidates.contains(QStringLiteral("photo editor")));
        QVERIFY(candidates.contains(QStringLiteral("vintage filters")));
        // The two checks above would also pass if every word came back; this one shows that some
        // are left out.
        QVERIFY(!candidates.contains(QStringLiteral("morvale")));
    }
};

// Creates a QCoreApplication only, which is enough for the event loop, networking and QImage, so
// no display is needed.
QTEST_GUILESS_MAIN(TestStandinStores)
#include "tst_standin_stores.moc"
