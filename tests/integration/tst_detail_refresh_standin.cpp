// The detail screen's refresh for real: the page over the data services, the rank-check engine
// and the manual refresh wired to the stand-in backend and the stand-in stores, in virtual time.
// The header's refresh fills the table's rows as the store searches answer, and its stop ends
// the run before the next search.
#include "backend/standin_backend.h"
#include "resources/widgets/shared/motion.h"
#include "store_standin_server.h"

#include "resources/widgets/shared/blur_dialog.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "routes/application_detail/application_detail_bloc.h"
#include "routes/application_detail/application_detail_header.h"
#include "routes/application_detail/application_detail_keywords_view.h"
#include "routes/application_detail/application_detail_view.h"
#include "resources/widgets/tables/keyword_table/keyword_table.h"
#include "services/preferences/filter_preferences_service.h"
#include "services/refresh/auto_refresh_preferences_service.h"
#include "support/await.h"
#include "support/daily_team_seed.h"
#include "support/fake_channel_host.h"
#include "support/fake_id_token.h"
#include "support/in_memory_preference_store.h"
#include "support/refresh_graph.h"
#include "support/virtual_clock.h"
#include "support/virtual_time_driver.h"
#include "ui/application_detail/detail_fixture.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/app_localizations.h"
#include "utils/detached.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using namespace std::chrono_literals;

namespace {

std::int64_t localMicros(int y, int mo, int d, int h, int mi = 0)
{
    return Timestamp::fromParts(y, mo, d, h, mi, 0)->microsSinceEpoch();
}

} // namespace

class TestDetailRefreshStandin : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::VirtualClock> clock;
    std::unique_ptr<testkit::ScopedTimeSource> scope;
    std::unique_ptr<testkit::ScopedPreferenceStore> store;
    std::unique_ptr<standin::StandinBackend> backend;
    std::unique_ptr<StoreStandinServer> stores;
    std::unique_ptr<testkit::FakeAuthTokenProvider> session;
    std::unique_ptr<testkit::FakeChannelHost> host;
    std::unique_ptr<testkit::RefreshGraph> graph;
    std::unique_ptr<testkit::VirtualTimeDriver> driver;
    std::unique_ptr<FilterPreferencesService> filters;
    testkit::DailyTeam team;
    mutable detailtest::ScriptedSaveDialog saveDialog; // where exports are written

    // The App Store searches the stand-in answered for a term in the US.
    int usSearches(const QString &term) const
    {
        int count = 0;
        for (const auto &request : stores->requests())
            if (request.path == "/search" && request.queryValue("term") == term && request.queryValue("country").toLower() == "us")
                ++count;
        return count;
    }

    ApplicationDetailServices services() const
    {
        ApplicationDetailServices s;
        s.keywords = graph->lend(graph->keywords);
        s.live = graph->lend(graph->live);
        s.applications = graph->lend(graph->applications);
        s.tracked = graph->lend(graph->tracked);
        s.rankEndpoint = graph->rankEndpoint;
        s.competitorEndpoint = graph->competitorEndpoint;
        s.platform = graph->lend(graph->platform);
        s.manualRefresh = graph->manualRefresh.get();
        s.autoRefresh = graph->autoRefresh.get();
        s.filters = filters.get();
        s.saveDialog = &saveDialog;
        s.canEdit = [] { return true; };
        s.canDelete = [] { return true; };
        // The header's refresh starts the graph's manual refresh, as the application's does.
        ManualRefreshService *manual = graph->manualRefresh.get();
        s.startManualRefresh = [manual](const Application &app, std::optional<QStringList> only,
                                        std::optional<QString> country) {
            spawnDetached(manual->startRefresh(app, std::move(only), std::move(country)));
        };
        return s;
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(assets);
        AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("en")));
        Motion::setStill(true);
    }

    void init()
    {
        clock = std::make_unique<testkit::VirtualClock>(localMicros(2026, 6, 10, 12, 0));
        scope = std::make_unique<testkit::ScopedTimeSource>(*clock);
        store = std::make_unique<testkit::ScopedPreferenceStore>();
        auto &prefs = AutoRefreshPreferencesService::instance();
        testkit::await(prefs.initialize());
        // One check at a time with a minute between checks: a stop lands between two searches.
        testkit::await(prefs.setWorkerCount(1));
        testkit::await(prefs.setWorkerStagger(0));
        testkit::await(prefs.setKeywordPause(60));
        filters = std::make_unique<FilterPreferencesService>();
        testkit::await(filters->initialize());
        backend = std::make_unique<standin::StandinBackend>();
        backend->setClock([c = clock.get()] { return c->wallMicros() / 1000000; });
        QVERIFY(backend->listen());
        stores = std::make_unique<StoreStandinServer>();
        QVERIFY(stores->listen());
        session = std::make_unique<testkit::FakeAuthTokenProvider>();
        session->token = QString::fromLatin1(testkit::fakeIdToken(QStringLiteral("user-1"), QStringLiteral("user1@example.com")));
        host = std::make_unique<testkit::FakeChannelHost>();
        graph = std::make_unique<testkit::RefreshGraph>(testkit::RefreshGraph::Options{
            backend->origin() + QStringLiteral("/api/v1"), stores->baseUrl(), session.get(), host->messenger()});
        driver = std::make_unique<testkit::VirtualTimeDriver>(*clock, QList<QObject *>{graph->aso.get()});
        team = testkit::await(testkit::seedDailyTeam(graph.get(), session.get(), localMicros(2026, 6, 10, 0, 0)));
        testkit::await(graph->load());
    }

    void cleanup()
    {
        driver.reset();
        graph.reset();
        // The waits the run left sleeping (a worker's pause, the next scheduled run) run out
        // against the gone services: sleepers dropped with the virtual clock are frames never freed.
        if (clock) clock->runOutSleepers();
        host.reset();
        session.reset();
        stores.reset();
        backend.reset();
        filters.reset();
        store.reset();
        testkit::await(AutoRefreshPreferencesService::instance().initialize());
        scope.reset();
        clock.reset();
    }

    // Lumina's US keywords as seeded: "photo editor" #5 and "vintage camera" #3. The stand-in's
    // US searches put Lumina third for "photo editor" and do not find it for "vintage camera".
    void refreshFillsRowsAndStopEndsIt()
    {
        const QHash<QString, int> held{{"photo editor", 5}, {"vintage camera", 3}};
        const QHash<QString, int> found{{"photo editor", 3}, {"vintage camera", 0}};

        ApplicationDetailBloc bloc(team.lumina, [] {}, services());
        QWidget window;
        window.resize(1200, 800);
        auto *view = new ApplicationDetailView(&bloc, &window);
        view->setGeometry(0, 0, 1200, 800);
        window.show();
        bloc.add(InitialApplicationDetailEvent{team.lumina.id(), false});
        QVERIFY(driver->runUntil([&] { return view->keywordsView()->content() == ApplicationDetailKeywordsView::Content::table; }, 1min));
        KeywordTable *table = view->keywordsView()->table();
        ApplicationDetailHeader *header = view->header();
        const QString stop = translate(QStringLiteral("stop"));

        // The ranks the table shows, by keyword.
        auto shown = [table] {
            QHash<QString, int> ranks;
            for (int i = 0; i < table->state().visibleCount(); ++i)
                ranks.insert(table->state().visibleRow(i).keyword(), table->state().visibleRow(i).rank());
            return ranks;
        };
        QCOMPARE(shown(), held);

        // The first result shows while the run goes on; the stop comes during the pause before
        // the second search, which is then never made.
        QTest::mouseClick(header->refreshButton(), Qt::LeftButton);
        QVERIFY(driver->runUntil([&] { return shown() != held; }, 5min));
        QVERIFY(graph->manualRefresh->isRunning);
        QCOMPARE(graph->manualRefresh->total, 2);
        QVERIFY(bloc.isRefreshing());
        QVERIFY(driver->runUntil([&] { return header->refreshButton()->label() == stop; }, 1s));
        const QHash<QString, int> first = shown();
        QString checked;
        for (auto it = first.begin(); it != first.end(); ++it) {
            if (it.value() != held.value(it.key())) {
                QVERIFY2(checked.isEmpty(), "more than one row changed after the first search");
                checked = it.key();
            }
        }
        QCOMPARE(first.value(checked), found.value(checked));
        const QString other = checked == "photo editor" ? QStringLiteral("vintage camera") : QStringLiteral("photo editor");
        QCOMPARE(usSearches(other), 0);

        QTest::mouseClick(header->refreshButton(), Qt::LeftButton);
        QVERIFY(driver->runUntil([&] { return !graph->manualRefresh->isRunning && header->refreshButton()->label() != stop; }, 1s));
        driver->runFor(10min);
        QCOMPARE(usSearches(other), 0);
        QCOMPARE(shown().value(other), held.value(other));
        QCOMPARE(shown().value(checked), found.value(checked));
        QVERIFY(!bloc.isRefreshing());

        // A second refresh runs to its end: both rows hold the stand-in's ranks, the header offers
        // the refresh again, and the backend keeps the new ranks.
        QTest::mouseClick(header->refreshButton(), Qt::LeftButton);
        QVERIFY(driver->runUntil([&] { return graph->manualRefresh->isRunning; }, 1s));
        QVERIFY(driver->runUntil([&] { return !graph->manualRefresh->isRunning; }, 10min));
        QVERIFY(driver->runUntil([&] { return shown() == found && header->refreshButton()->label() != stop; }, 1min));
        QCOMPARE(graph->manualRefresh->completed, 2);
        QCOMPARE(usSearches(other), 1);
        driver->runFor(1min); // the background saves of the last result
        QVERIFY2(graph->syncErrors.isEmpty(), qPrintable(graph->syncErrors.join('\n')));
        auto load = graph->rankEndpoint->getAllRanks();
        const std::vector<KeywordRank> stored = testkit::await(std::move(load));
        for (auto it = found.begin(); it != found.end(); ++it) {
            const QString id = KeywordRank::makeId(team.lumina.id(), it.key(), "us");
            const auto match = std::find_if(stored.begin(), stored.end(), [&id](const KeywordRank &r) { return r.id() == id; });
            QVERIFY2(match != stored.end(), qPrintable(id));
            QCOMPARE(match->rank(), it.value());
        }
        // The other country was not part of the run: the US is the screen's country.
        QCOMPARE(graph->keywords->getLatestRank(team.lumina.id(), "photo editor", "gb")->rank(), 1);
        // Closing the screen withdraws its menu commands from the host.
        const qsizetype before = host->callsOf(QStringLiteral("setEnabledCommands")).size();
        bloc.closeBloc();
        QTRY_COMPARE(host->callsOf(QStringLiteral("setEnabledCommands")).size(), before + 1);
    }

    // After a refresh the change column shows the new rank against the stored history: the rank
    // a day before, not the change the row held before the refresh; the backend keeps the same
    // figures for the next start.
    void refreshedChangeFollowsTheHistory()
    {
        // Yesterday's checks: "photo editor" #5 and "vintage camera" #3 in the US. The stored rows
        // still carry an older day's change (+1), as a team's data does before its first refresh.
        const std::int64_t yesterday = localMicros(2026, 6, 9, 8, 0);
        for (const auto &[keyword, rank] : {std::pair<QString, int>{"photo editor", 5}, {"vintage camera", 3}}) {
            auto saving = graph->snapshotEndpoint->save(Json{{"applicationId", team.lumina.id().toStdString()},
                                                             {"keyword", keyword.toStdString()},
                                                             {"country", "us"},
                                                             {"rank", rank},
                                                             {"checkedAt", Timestamp::fromMicrosSinceEpoch(yesterday).toIso8601().toStdString()}});
            testkit::await(std::move(saving));
        }
        auto before = graph->rankEndpoint->getAllRanks();
        JsonList stale;
        for (const KeywordRank &held : testkit::await(std::move(before))) {
            if (held.applicationId() != team.lumina.id() || held.country() != u"us") continue;
            KeywordRank::Fields f = held.fields();
            f.change24h = 1;
            stale.push_back(KeywordRank(f).toMap());
        }
        QCOMPARE(int(stale.size()), 2);
        auto saving = graph->rankEndpoint->saveBulk(stale);
        testkit::await(std::move(saving));
        testkit::await(graph->load());

        ApplicationDetailBloc bloc(team.lumina, [] {}, services());
        QWidget window;
        window.resize(1200, 800);
        auto *view = new ApplicationDetailView(&bloc, &window);
        view->setGeometry(0, 0, 1200, 800);
        window.show();
        bloc.add(InitialApplicationDetailEvent{team.lumina.id(), false});
        QVERIFY(driver->runUntil([&] { return view->keywordsView()->content() == ApplicationDetailKeywordsView::Content::table; }, 1min));
        KeywordTable *table = view->keywordsView()->table();
        auto row = [table](const QString &keyword) {
            for (int i = 0; i < table->state().visibleCount(); ++i)
                if (table->state().visibleRow(i).keyword() == keyword) return table->state().visibleRow(i);
            return KeywordRankDisplayRow();
        };
        QCOMPARE(row("photo editor").change(), 1);

        QTest::mouseClick(view->header()->refreshButton(), Qt::LeftButton);
        QVERIFY(driver->runUntil([&] { return graph->manualRefresh->isRunning; }, 1s));
        QVERIFY(driver->runUntil([&] { return !graph->manualRefresh->isRunning; }, 10min));
        QVERIFY(driver->runUntil([&] { return row("vintage camera").rank() == 0 && !bloc.isRefreshing(); }, 1min));
        driver->runFor(1min);

        // #5 yesterday, #3 now: up 2. #3 yesterday, out of the results now: down to the unranked
        // place (201 on the App Store), and marked dropped.
        QCOMPARE(row("photo editor").rank(), 3);
        QCOMPARE(row("photo editor").change(), 2);
        QVERIFY(!row("photo editor").isDropped());
        QCOMPARE(row("vintage camera").change(), 3 - 201);
        QVERIFY(row("vintage camera").isDropped());

        // What the next start loads agrees.
        auto load = graph->rankEndpoint->getAllRanks();
        const std::vector<KeywordRank> stored = testkit::await(std::move(load));
        QHash<QString, std::pair<int, bool>> figures;
        for (const KeywordRank &r : stored)
            if (r.applicationId() == team.lumina.id() && r.country() == u"us") figures.insert(r.keyword(), {r.change24h(), r.isDropped24h()});
        QCOMPARE(figures.value("photo editor"), std::make_pair(2, false));
        QCOMPARE(figures.value("vintage camera"), std::make_pair(3 - 201, true));
        bloc.closeBloc();
    }

    // A refreshed rank's own change is this check against the previous one, also at the first
    // refresh after a start (no snapshot held yet): the row shows it while the run goes on, and
    // the keyword export writes it after the run, when the ranks have been loaded again from the
    // backend.
    void exportWritesTheRefreshedChange()
    {
        // Seeded: "photo editor" #5 and "vintage camera" #3 in the US; found #3 and not at all.
        const QHash<QString, int> changes{{"photo editor", 5 - 3}, {"vintage camera", 3 - 201}};
        ApplicationDetailBloc bloc(team.lumina, [] {}, services());
        QWidget window;
        window.resize(1200, 800);
        auto *view = new ApplicationDetailView(&bloc, &window);
        view->setGeometry(0, 0, 1200, 800);
        window.show();
        bloc.add(InitialApplicationDetailEvent{team.lumina.id(), false});
        QVERIFY(driver->runUntil([&] { return view->keywordsView()->content() == ApplicationDetailKeywordsView::Content::table; }, 1min));
        KeywordTable *table = view->keywordsView()->table();
        auto row = [table](const QString &keyword) {
            for (int i = 0; i < table->state().visibleCount(); ++i)
                if (table->state().visibleRow(i).keyword() == keyword) return table->state().visibleRow(i);
            return KeywordRankDisplayRow();
        };

        QTest::mouseClick(view->header()->refreshButton(), Qt::LeftButton);
        QVERIFY(driver->runUntil([&] { return graph->manualRefresh->completed >= 1; }, 5min));
        QVERIFY(graph->manualRefresh->isRunning);
        const QString first = graph->manualRefresh->lastRank->keyword();
        QVERIFY(driver->runUntil([&] { return row(first).change() == changes.value(first); }, 1s));
        QVERIFY(driver->runUntil([&] { return !graph->manualRefresh->isRunning && !bloc.isRefreshing(); }, 10min));
        driver->runFor(1min); // the background saves of the last result

        QTemporaryDir dir;
        saveDialog.answer = dir.filePath(QStringLiteral("lumina"));
        bloc.add(ExportCsvApplicationDetailEvent{});
        QVERIFY(driver->runUntil([&] { return QFile::exists(dir.filePath(QStringLiteral("lumina.csv"))); }, 1min));
        QFile file(dir.filePath(QStringLiteral("lumina.csv")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.value(0), QStringLiteral("Keyword,Country,Rank,Change,Popularity,Difficulty,Checked At"));
        QHash<QString, QStringList> written; // keyword -> rank, change (US rows)
        for (const QString &line : lines) {
            const QStringList fields = line.split(QLatin1Char(','));
            if (fields.value(1) == QLatin1String("US")) written.insert(fields.value(0), {fields.value(2), fields.value(3)});
        }
        QCOMPARE(written.value("photo editor"), (QStringList{"3", QString::number(changes.value("photo editor"))}));
        QCOMPARE(written.value("vintage camera"), (QStringList{"", QString::number(changes.value("vintage camera"))}));
        // The backend holds the same change for the next start.
        auto load = graph->rankEndpoint->getAllRanks();
        for (const KeywordRank &r : testkit::await(std::move(load))) {
            if (r.applicationId() == team.lumina.id() && r.country() == u"us") QCOMPARE(r.change(), changes.value(r.keyword()));
        }
        bloc.closeBloc();
    }
};

QTEST_MAIN(TestDetailRefreshStandin)
#include "tst_detail_refresh_standin.moc"
