// The Google Play side of AsoService against the stand-in store: the rank check with paging and
// popularity, the app picker's search and lookup, lookupRegion, and which failures end an item.

#include "services/engine/aso_service.h"
#include "services/stores/play_store/play_store_service.h"
#include "store_standin_server.h"
#include "support/await.h"
#include "support/virtual_clock.h"

#include <QTest>

using namespace std::chrono_literals;
using testkit::await;

class TestPlayStandin : public QObject {
    Q_OBJECT
    std::unique_ptr<testkit::VirtualClock> clock;
    // Refers to the clock above, so it has to be released before the clock is.
    std::unique_ptr<testkit::ScopedTimeSource> clockScope;
    std::unique_ptr<StoreStandinServer> store;
    std::shared_ptr<PlayStoreService> play;
    std::unique_ptr<AsoService> aso;

    // The requests in the order they came in, with "#" and the rpcids value added where there is
    // one. Calls that share the batchexecute path can thus be told apart.
    QStringList paths() const
    {
        QStringList out;
        for (const auto &request : store->requests()) {
            out << request.path + (request.queryValue("rpcids").isEmpty() ? QString() : u'#' + request.queryValue("rpcids"));
        }
        return out;
    }

private Q_SLOTS:
    // Order matters: the time source is in place before the services are made, and the store
    // listens before its address is taken.
    void init()
    {
        clock = std::make_unique<testkit::VirtualClock>();
        clockScope = std::make_unique<testkit::ScopedTimeSource>(*clock);
        store = std::make_unique<StoreStandinServer>();
        QVERIFY(store->listen());
        play = std::make_shared<PlayStoreService>(store->baseUrl());
        // No minimum gap between requests, so a test does not have to wait for one.
        play->transport().setMinInterval(0ms);
        aso = std::make_unique<AsoService>();
        aso->setPlayStore(play);
    }
    // Takes things down in the reverse order of init. A test may already have reset the store, and
    // resetting an empty pointer does nothing.
    void cleanup()
    {
        aso.reset();
        play.reset();
        store.reset();
        clockScope.reset();
        clock.reset();
    }

    // Ranks count from 1, so rank 23 is the competitor at index 22. The 27 ids come from more than
    // the first page. In these tests the expected difficulty is nine tenths of the popularity: 100
    // gives 90, 40 gives 36 and 80 gives 72.
    void rankCheckPagesAndAsksPopularity()
    {
        const RankResult result = await(aso->fetchPlayRank("com.morvale.notes", "notes", "US", std::nullopt));
        QCOMPARE(result.rank, 23);
        QCOMPARE(result.ids.size(), 27);
        QCOMPARE(result.ids.last(), QStringLiteral("com.example.usonly"));
        QCOMPARE(result.popularity, 100);
        QCOMPARE(result.difficulty, 90);
        QCOMPARE(result.competitors.size(), 27);
        QCOMPARE(result.competitors.at(22).appName(), QStringLiteral("Notes & Lists"));
        QVERIFY(result.competitors.at(22).platform() == StorePlatform::android);
        QCOMPARE(paths(), (QStringList{"/store/search", "/_/PlayStoreUi/data/batchexecute#qnKhOb",
                                       "/_/PlayStoreUi/data/batchexecute#IJ4APc"}));
        // The popularity is cached now.
        QCOMPARE(play->cachedPopularity("notes", "us"), std::optional<int>(100));
    }

    // A popularity passed in saves the request for it, so the search is the only path recorded. It
    // is remembered whatever the letter case of keyword and country.
    void knownPopularityIsUsedAndRemembered()
    {
        const RankResult result = await(aso->fetchPlayRank("com.example.paidnotes", "paid notes", "us", 40));
        QCOMPARE(result.rank, 1);
        QCOMPARE(result.popularity, 40);
        QCOMPARE(result.difficulty, 36);
        QCOMPARE(paths(), QStringList{"/store/search"});
        QCOMPARE(play->cachedPopularity("Paid Notes", "US"), std::optional<int>(40));

        // A popularity of 0 counts as not known, so the remembered 40 is used. An application
        // missing from the results has rank 0 and is no error.
        const RankResult unknown = await(aso->fetchPlayRank("com.absent", "paid notes", "us", 0));
        QCOMPARE(unknown.rank, 0);
        QCOMPARE(unknown.popularity, 40);
    }

    void popularityFromTheSecondProbe()
    {
        const RankResult result = await(aso->fetchPlayRank("x", "paid notes", "us", std::nullopt));
        QCOMPARE(result.popularity, 80);
        QCOMPARE(result.difficulty, 72);
    }

    // Spaces around the term and the id are tolerated, and the country "DE" leads to the language
    // "de" in the request.
    void pickerSearchAndLookup()
    {
        const auto hits = await(aso->searchPlayApps("  notizen ", "DE"));
        QCOMPARE(hits.size(), 2);
        // On this store the package name serves as both ids.
        QCOMPARE(hits.at(1).trackId, QStringLiteral("com.example.paidnotes"));
        QCOMPARE(hits.at(1).bundleId, QStringLiteral("com.example.paidnotes"));
        QCOMPARE(hits.at(1).trackName, QStringLiteral("Paid Notes"));
        QCOMPARE(hits.at(1).artistName, QStringLiteral("Example Co"));
        QVERIFY(hits.at(1).platform == StorePlatform::android);
        QCOMPARE(store->requests().first().queryValue("hl"), QStringLiteral("de"));

        // A blank term is answered without asking the store, so the count stays at one.
        QVERIFY(await(aso->searchPlayApps(" ", "de")).isEmpty());
        QCOMPARE(store->requestCount(), 1);

        const auto found = await(aso->lookupPlayApp(" com.morvale.notes ", "us"));
        QVERIFY(found);
        QCOMPARE(found->trackName, QStringLiteral("Notes & Lists"));
        QCOMPARE(found->iconUrl, store->baseUrl().toString() + QStringLiteral("/artwork/notes.png"));
        // An application not offered in the country gives an empty result, not an exception.
        QVERIFY(!await(aso->lookupPlayApp("com.example.usonly", "de")));
    }

    void regionLookup()
    {
        // The metadata is dereferenced below, which is why availability is checked first.
        const RegionLookup paid = await(aso->lookupRegion("com.example.paidnotes", "de", StorePlatform::android));
        QVERIFY(paid.availability == RegionAvailability::available);
        const Json &map = *paid.metadata;
        QCOMPARE(map["appPrice"].get<double>(), 2.99);
        QCOMPARE(map["appVersion"].get<std::string>(), std::string());
        QCOMPARE(map["appReleaseDate"].get<std::string>(), std::string("09.09.2020"));
        QCOMPARE(map["appStoreUrl"].get<std::string>(),
                 std::string("https://play.google.com/store/apps/details?id=com.example.paidnotes&gl=de"));

        QVERIFY(await(aso->lookupRegion("com.example.usonly", "de", StorePlatform::android)).availability ==
                RegionAvailability::unavailable);
        // Has to come last, as nothing can be asked afterwards. A failed connection says nothing
        // about the application, so the answer is unknown and not unavailable.
        store.reset(); // nobody answers any more
        QVERIFY(await(aso->lookupRegion("com.morvale.notes", "us", StorePlatform::android)).availability ==
                RegionAvailability::unknown);
    }

    void giveUpFailures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("givesUp");
        QTest::newRow("not found") << 0 << true;
        QTest::newRow("unreadable") << 1 << true;
        QTest::newRow("rate limited after the waits") << 2 << true;
        QTest::newRow("http status") << 3 << false;
        QTest::newRow("transport") << 4 << false;
        QTest::newRow("other") << 5 << false;
    }
    void giveUpFailures()
    {
        QFETCH(int, kind);
        QFETCH(bool, givesUp);
        std::exception_ptr failure;
        // The exceptions are made without being thrown, and the number stands in for the type,
        // which a data column could not hold as easily.
        switch (kind) {
        case 0: failure = std::make_exception_ptr(PlayNotFoundException("x")); break;
        case 1: failure = std::make_exception_ptr(PlayParseException("x")); break;
        case 2: failure = std::make_exception_ptr(PlayRateLimitedException()); break;
        case 3: failure = std::make_exception_ptr(PlayHttpException(503)); break;
        case 4: failure = std::make_exception_ptr(PlayStoreException("x")); break;
        default: failure = std::make_exception_ptr(std::runtime_error("x")); break;
        }
        QCOMPARE(AsoService::isPlayGiveUp(failure), givesUp);
    }
};

QTEST_GUILESS_MAIN(TestPlayStandin)
#include "tst_play_standin.moc"
