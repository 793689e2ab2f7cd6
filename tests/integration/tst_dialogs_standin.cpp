// The working dialogs against the stand-in stores through the real store services: adding an App
// Store and a Google Play application found by name and by id, and a keyword discovery of a
// seeded application run to its end, its results stored by the stand-in backend, and imported.

#include "all_services.h"
#include "backend/standin_backend.h"
#include "resources/widgets/dialogs/add_application_dialog.h"
#include "resources/widgets/dialogs/add_application_form.h"
#include "resources/widgets/dialogs/app_picker_dialog.h"
#include "resources/widgets/dialogs/app_picker_search.h"
#include "resources/widgets/dialogs/dialog_services.h"
#include "resources/widgets/dialogs/discovery_run.h"
#include "resources/widgets/dialogs/keyword_discovery_dialog.h"
#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/shared/image_cache.h"
#include "resources/widgets/shared/liquid_glass_search_bar.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "resources/widgets/shared/motion.h"
#include "resources/widgets/shared/overlay_host.h"
#include "services/engine/aso_service.h"
#include "services/server_communication/auth_server_service.h"
#include "services/server_communication/keyword_metrics_snapshot_server_service.h"
#include "services/server_communication/keyword_rank_server_service.h"
#include "services/server_communication/team_application_server_service.h"
#include "services/server_communication/team_server_service.h"
#include "services/stores/play_store/play_store_service.h"
#include "services/stores/rate_limiter.h"
#include "standin/stores/store_standin_server.h"
#include "support/await.h"
#include "support/backend_fakes.h"
#include "support/fake_id_token.h"
#include "support/virtual_clock.h"
#include "support/virtual_time_driver.h"

#include <QLineEdit>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Gives the content of the overlay's top layer when it is a D. An empty overlay, a layer of
// another kind and a dialog of another type all end in null, since qobject_cast passes null
// through, so callers check just the one pointer.
template <typename D>
D *topDialog(QWidget *window)
{
    auto *layer = qobject_cast<BlurDialogLayer *>(OverlayHost::of(window)->topLayer());
    return layer ? qobject_cast<D *>(layer->content()) : nullptr;
}

// Waits until the widget is visible, then clicks its centre. A failed check here returns from this
// helper alone: the test is marked failed, but the caller runs on and then meets its own time
// limits.
void click(QWidget *widget)
{
    QVERIFY(widget);
    QTRY_VERIFY(widget->isVisible());
    QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

} // namespace

// The tests share no store state: init builds a new store server, new services and a new window
// for each, and cleanup takes them down. The picker and add tests wait in real time; the discovery
// test puts a virtual clock in place for its run.
class TestDialogsStandin : public QObject {
    Q_OBJECT
private:
    // The services below are given this server's address, so it is built before them and released
    // after them.
    std::unique_ptr<StoreStandinServer> m_store;
    std::shared_ptr<PlayStoreService> m_play;
    // Keeps the service alive for a test: the functions put into DialogServices hold it weakly.
    std::shared_ptr<AsoService> m_aso;
    std::unique_ptr<QWidget> m_window;
    // The icons' cache, with a short time cap: the caps of the last loads run out before the end.
    std::unique_ptr<ImageCache> m_images;
    static constexpr std::chrono::milliseconds kImageTimeCap{1000};

    // Picks the app found for the query in the store, adds it and gives the dialog's result.
    std::optional<AddApplicationResult> addApp(StorePlatform platform, const QString &query)
    {
        // The dialog is looked up straight after the call, with no wait, so show must put its
        // layer up before it first suspends. The task is kept and awaited at the end for the
        // result.
        auto task = AddApplicationDialog::show(m_window.get(), 200, "myApps");
        auto *dialog = topDialog<AddApplicationDialog>(m_window.get());
        if (!dialog) {
            return std::nullopt;
        }
        AddApplicationForm *form = dialog->form();
        // Nothing is clicked for iOS: the form has to start there, and the App Store test checks
        // the platform in the result.
        if (platform == StorePlatform::android) {
            click(form->findChild<QWidget *>("store_android"));
        }
        click(form->findChild<QWidget *>("pickApp"));
        // The picker now lies over the add dialog, so the same lookup finds another type. The form
        // pointer stays in use for the steps after the picker closes.
        auto *picker = topDialog<AppPickerDialog>(m_window.get());
        if (!picker) {
            return std::nullopt;
        }
        auto *field = picker->findChild<LiquidGlassSearchBar *>("search");
        field->editor()->setFocus();
        QTest::keyClicks(field->editor(), query);
        // No row is selected by hand: the typed query must lead to a selection by itself, within
        // 15 real seconds. A query that gives just a list would end here with no result.
        if (!QTest::qWaitFor([&] { return picker->search()->selected().has_value(); }, 15000)) {
            return std::nullopt;
        }
        click(picker->findChild<QWidget *>("done"));
        // Taking over the picked app starts work in the form. Add is clicked when the form both
        // holds the app and has stopped syncing; holding it alone is not enough.
        if (!QTest::qWaitFor([&] { return form->selectedApp() && !form->isSyncing(); }, 15000)) {
            return std::nullopt;
        }
        click(form->findChild<QWidget *>("add"));
        return testkit::await(std::move(task));
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(assets);
        Motion::setStill(true);
        m_images = std::make_unique<ImageCache>();
        m_images->setTimeout(kImageTimeCap);
        // The instance is set as a plain pointer while m_images keeps the ownership, so
        // cleanupTestCase clears the instance before it frees the cache.
        ImageCache::setInstance(m_images.get());
    }
    void cleanupTestCase()
    {
        ImageCache::setInstance(nullptr);
        m_images.reset();
        // The time caps of the icon loads were left sleeping; they end against the gone cache.
        QTest::qWait(int(kImageTimeCap.count()) * 2);
    }
    void init()
    {
        m_store = std::make_unique<StoreStandinServer>();
        // The server listens before its base URL is handed to the two store services. If this
        // fails, Qt Test does not run the test function.
        QVERIFY(m_store->listen());
        m_play = std::make_shared<PlayStoreService>(m_store->baseUrl());
        // No spacing between requests, here and in the rate limiter below: the stores are local,
        // and these waits would only lengthen the tests.
        m_play->transport().setMinInterval(0ms);
        m_aso = std::make_shared<AsoService>();
        m_aso->itunes().baseUrl = m_store->baseUrl();
        m_aso->rateLimiter()->interval = 0ms;
        m_aso->setPlayStore(m_play);

        DialogServices s = DialogServices::defaults();
        // DialogServices is global and can outlast a test, so its functions must not own the
        // service. With a strong pointer here, m_aso.reset() in cleanup would not free it.
        std::weak_ptr<AsoService> aso = m_aso;
        // Turns the weak pointer into a strong one at each call. A call that comes after cleanup
        // gets an exception instead of a freed service.
        auto need = [aso] {
            auto service = aso.lock();
            if (!service) {
                throw std::runtime_error("the store services are gone");
            }
            return service;
        };
        s.searchApps = [need](QString term) { return need()->searchApps(term); };
        s.lookupApp = [need](QString id) { return need()->lookupApp(id); };
        s.lookupByBundleId = [need](QString id) { return need()->lookupByBundleId(id); };
        s.searchPlayApps = [need](QString term, QString country) { return need()->searchPlayApps(term, country); };
        s.lookupPlayApp = [need](QString id, QString country) { return need()->lookupPlayApp(id, country); };
        s.lookupRegion = [need](QString appId, QString country, StorePlatform platform) {
            return need()->lookupRegion(appId, country, platform);
        };
        s.discover = [need](QString appId, QStringList keywords, QString country, StorePlatform platform,
                            AsoService::PoolOptions options, PauseController *gate) {
            return need()->discoverKeywordsForApp(appId, keywords, country, platform, options, gate);
        };
        // Fixed, so the machine's own locale plays no part. It differs from "us" on purpose of
        // coverage: the App Store test still expects "us" among the regions.
        s.localeCountry = [] { return QStringLiteral("DE"); };
        // Two workers can finish keywords in either order, so the discovery test checks items by
        // their place in the list, not by time of arrival.
        s.workerCount = [] { return 2; };
        s.keywordPauseSeconds = [] { return 1; };
        s.maxRetries = [] { return 1; };
        s.workerStaggerSeconds = [] { return 0; };
        DialogServices::setCurrent(s);

        m_window = std::make_unique<QWidget>();
        m_window->resize(1280, 860);
        m_window->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    void cleanup()
    {
        // The window goes first and takes any dialog still open with it, while the services that
        // dialog may call still exist.
        m_window.reset();
        DialogServices::reset();
        // The discovery test leaves its rank service in this global. That service was built on a
        // token provider local to the test, so it must not reach the next one.
        AllServices::instance().keywordRankServerService.reset();
        m_aso.reset();
        m_play.reset();
        m_store.reset();
    }

    // The name has to lead to an id the query does not contain; the id query has to come back as
    // itself.
    void addsAnAppStoreAppFoundByNameAndById_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QString>("appId");
        QTest::newRow("by name") << "lumina" << "1000000001";
        QTest::newRow("by id") << "1000000002" << "1000000002";
    }
    void addsAnAppStoreAppFoundByNameAndById()
    {
        QFETCH(QString, query);
        QFETCH(QString, appId);
        const auto result = addApp(StorePlatform::ios, query);
        QVERIFY(result);
        // The expected value is wrapped in an optional so that both sides have one type. An absent
        // id fails the comparison as well.
        QCOMPARE(result->appId, std::optional<QString>(appId));
        QCOMPARE(result->platform, StorePlatform(StorePlatform::ios));
        QVERIFY(!result->name.isEmpty());
        QVERIFY(result->appVersion.has_value());
        QVERIFY(result->regionMetadata.contains("us"));
    }

    // Found by its package name (a search by name is the next test).
    void addsAGooglePlayAppFoundByPackage()
    {
        const auto result = addApp(StorePlatform::android, "com.morvale.notes");
        QVERIFY(result);
        QCOMPARE(result->appId, std::optional<QString>("com.morvale.notes"));
        QCOMPARE(result->platform, StorePlatform(StorePlatform::android));
        // The name must arrive with a plain ampersand, not as an HTML entity.
        QCOMPARE(result->name, QString("Notes & Lists"));
    }

    void googlePlaySearchByNameListsTheHits()
    {
        auto task = AppPickerDialog::show(m_window.get(), "us", StorePlatform::android, 200);
        auto *picker = topDialog<AppPickerDialog>(m_window.get());
        QVERIFY(picker);
        auto *field = picker->findChild<LiquidGlassSearchBar *>("search");
        field->editor()->setFocus();
        QTest::keyClicks(field->editor(), "notes");
        // More than one hit is required, which a lookup of a single package could not give. With
        // several hits the test selects the first row itself before it confirms.
        QTRY_VERIFY_WITH_TIMEOUT(picker->search()->results().size() > 1, 15000);
        QVERIFY(!picker->search()->error());
        picker->search()->select(0);
        click(picker->findChild<QWidget *>("done"));
        const auto hit = testkit::await(std::move(task));
        QVERIFY(hit);
        QCOMPARE(hit->platform, StorePlatform(StorePlatform::android));
    }

    // Traces four keywords to the end: "lumina" is already held and drops out, three are scanned
    // and posted, two are found and imported, and one tracked row is updated.
    void aDiscoveryOfASeededAppRunsToTheEndAndImports()
    {
        // A team on the stand-in backend tracking "photo editor" for the application, unchecked.
        standin::StandinBackend backend;
        QVERIFY(backend.listen());
        testkit::FakeAuthTokenProvider auth;
        auth.token = QString::fromLatin1(testkit::fakeIdToken("owner-uid", "owner-uid@example.com", backend.projectId()));
        AuthServerService account(&auth);
        TeamServerService teams(&auth);
        TeamApplicationServerService applications(&auth);
        KeywordMetricsSnapshotServerService metrics(&auth);
        auto ranks = std::make_shared<KeywordRankServerService>(&auth);
        for (BaseServerService *service :
             std::initializer_list<BaseServerService *>{&account, &teams, &applications, &metrics, ranks.get()}) {
            service->setBaseUrl(backend.origin());
        }
        // The setup builds on itself: the user is synced, the team is created and its id kept on
        // the token provider, the application is added to that team, and the rank row needs the
        // application's id.
        testkit::await(account.syncUser());
        auth.teamId = testkit::await(teams.create(Json{{"name", "Growth"}}));
        const Application added = testkit::await(applications.add(
            *auth.teamId, Json{{"appId", "1000000001"}, {"appName", "Lumina Photo Editor"}, {"platform", "ios"},
                               {"countries", Json::array({"us"})}}));
        // This is the backend's id for the application. The store's id, "1000000001", is a
        // different value: the dialog and the competitor positions use that one.
        const QString applicationId = added.id();
        QVERIFY(!applicationId.isEmpty());
        // Rank 0 is the starting value, so the 3 read back at the end can only come from the
        // discovery.
        testkit::await(ranks->save(Json{{"applicationId", toJson(applicationId)}, {"keyword", "photo editor"},
                                        {"country", "us"}, {"rank", 0}}));
        // The discovery posts its results through the application's own endpoint.
        AllServices::instance().keywordRankServerService = ranks;
        DialogServices s = DialogServices::current();
        s.postDiscoveryResult = DialogServices::defaults().postDiscoveryResult;
        DialogServices::setCurrent(s);
        backend.clearRequestLog();

        // Created after the setup, whose requests ran in real time. The clock is declared before
        // the scope and the driver, so it is destroyed after both.
        testkit::VirtualClock clock;
        testkit::ScopedTimeSource scope(clock);
        // The clock waits while a store request is on its way, so a slow machine never times
        // the requests out in virtual time.
        testkit::VirtualTimeDriver driver(clock, {m_aso.get()});
        driver.start();
        QList<DiscoveredKeyword> imported;
        KeywordDiscoveryDialog::Arguments a;
        a.storeAppId = "1000000001";
        a.appName = "Lumina Photo Editor";
        a.countries = {"us"};
        // The keywords already held, by country. "lumina" is also in the bulk list below, which
        // leaves 4 - 1 = 3 to scan.
        a.existingKeywords = {{"us", {"lumina"}}};
        a.bulkKeywords = QStringList{"photo editor", "photo filters", "lumina", "sketch pad"};
        // The callback has to be a coroutine, and it ends at once. It writes to the local list by
        // reference, which holds because the dialog's task is awaited before that list goes out of
        // scope.
        a.onImport = [&imported](QList<DiscoveredKeyword> keywords) -> QCoro::Task<void> {
            imported = keywords;
            co_return;
        };
        auto task = KeywordDiscoveryDialog::show(m_window.get(), a);
        auto *dialog = topDialog<KeywordDiscoveryDialog>(m_window.get());
        QVERIFY(dialog);
        QVERIFY(driver.runUntil([&] { return dialog->run()->phase() == DiscoveryRun::Phase::done; }, 10min));
        // The items keep the order of the bulk list without "lumina": "photo editor" at 3, "photo
        // filters" at 2, "sketch pad" not found. The reference points into the dialog's run, so it
        // is read before the import ends the dialog.
        const auto &items = dialog->run()->items();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0].state, DiscoveryRun::ScanState::found);
        QCOMPARE(items[0].rank, 3);
        QCOMPARE(items[1].rank, 2);
        QCOMPARE(items[2].state, DiscoveryRun::ScanState::missed);
        // Every store answer reached the backend: one metrics check per keyword, and the tracked
        // keyword's row took the application's position.
        auto posted = [&backend] {
            int n = 0;
            for (const auto &request : backend.requestLog()) {
                // Adds 1 for a post answered with 200 and 0 otherwise, so a refused post keeps the
                // count below 3 and the wait below fails.
                n += request.path.endsWith("/keyword-ranks/refresh-from-results") && request.status == 200;
            }
            return n;
        };
        // A wait of its own, since the run can be done while its last post is still being
        // answered.
        QVERIFY(driver.runUntil([&] { return posted() == 3; }, 1min));
        click(dialog->findChild<QWidget *>("importAll"));
        // Returns once the dialog has ended, and so after onImport has filled the list. The dialog
        // pointer is not used after this.
        testkit::await(std::move(task));
        driver.stop();
        // "sketch pad" is included: a keyword that did not find the application still leaves its
        // metrics check.
        for (const char *keyword : {"photo editor", "photo filters", "sketch pad"}) {
            QCOMPARE(int(testkit::await(metrics.getAll("us", keyword, StorePlatform::ios)).size()), 1);
        }
        const QList<KeywordMetricsSnapshot> checked = testkit::await(metrics.getAll("us", "photo editor", StorePlatform::ios));
        // The fallback 0 stands for an application missing from the positions, so 3 shows both
        // that it is there and where.
        QCOMPARE(checked.front().competitorPositions().value(QStringLiteral("1000000001"), 0), 3);
        const std::vector<KeywordRank> rows = testkit::await(ranks->getAllRanks());
        QCOMPARE(int(rows.size()), 1); // updates only: no row for the untracked keywords
        QCOMPARE(rows.front().rank(), 3);
        // Import all takes the found keywords alone: 3 scanned less the missed "sketch pad" gives
        // 2.
        QCOMPARE(imported.size(), 2);
        QCOMPARE(imported.first().keyword, QString("photo editor"));
        // What the run and the icons left sleeping runs out while this clock lives.
        clock.runOutSleepers();
    }
};

QTEST_MAIN(TestDialogsStandin)
#include "tst_dialogs_standin.moc"
