// A whole daily refresh in virtual time against the stand-in backend and the stand-in stores:
// the real data services, endpoint objects, rank-check engine and refresh services, with only
// the pauses between checks compressed. Loopback I/O runs in real time.
#include "backend/standin_backend.h"
#include "backend/standin_http.h"
#include "store_standin_server.h"

#include "services/refresh/auto_refresh_preferences_service.h"
#include "services/server_communication/request_failure_reporter.h"
#include "support/await.h"
#include "support/daily_team_seed.h"
#include "support/fake_channel_host.h"
#include "support/fake_id_token.h"
#include "support/in_memory_preference_store.h"
#include "support/refresh_graph.h"
#include "support/virtual_clock.h"
#include "support/virtual_time_driver.h"

#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <ctime>
#include <optional>

using namespace std::chrono_literals;

namespace {

std::int64_t localMicros(int y, int mo, int d, int h, int mi = 0, int s = 0)
{
    return Timestamp::fromParts(y, mo, d, h, mi, s)->microsSinceEpoch();
}

QString text(const Json &map, const char *key)
{
    const auto it = map.find(key);
    if (it == map.end()) return {};
    return it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString::fromStdString(it->dump());
}

Json parsed(const QByteArray &body)
{
    return Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
}

// Counts the parse failures that would go to crash reporting.
struct ParseReports : RequestFailureReporter {
    int parseErrors = 0;
    void serverError(int, const QString &, const QString &) override {}
    void parseError(std::exception_ptr, const QString &) override { ++parseErrors; }
    void requestFailure(std::exception_ptr, const QString &, const QString &) override {}
};

} // namespace

class TestDailyRun : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::VirtualClock> clock;
    std::unique_ptr<testkit::ScopedTimeSource> scope;
    std::unique_ptr<testkit::ScopedPreferenceStore> store;
    std::unique_ptr<standin::StandinBackend> backend;
    // The services talk to the backend through this server, which can alter the rank pages on
    // their way.
    std::unique_ptr<standin::HttpServer> proxy;
    std::function<void(QByteArray &body)> alterRankPage;
    std::unique_ptr<StoreStandinServer> stores;
    std::unique_ptr<testkit::FakeAuthTokenProvider> session;
    std::unique_ptr<testkit::FakeChannelHost> host;
    std::unique_ptr<testkit::RefreshGraph> graph;
    std::unique_ptr<testkit::VirtualTimeDriver> driver;
    testkit::DailyTeam team;

    AutoRefreshPreferencesService &prefs() { return AutoRefreshPreferencesService::instance(); }
    AutoRefreshService &refresh() { return *graph->autoRefresh; }

    // A team seeded on a fresh backend; the clock at the given local time on 10 June 2026 (the
    // daily time is 11:00).
    void build(int hour = 10, int minute = 59)
    {
        clock = std::make_unique<testkit::VirtualClock>(localMicros(2026, 6, 10, hour, minute));
        scope = std::make_unique<testkit::ScopedTimeSource>(*clock);
        store = std::make_unique<testkit::ScopedPreferenceStore>();
        testkit::await(prefs().initialize());
        backend = std::make_unique<standin::StandinBackend>();
        // The backend's record times follow the run's clock (the session's token is valid in real
        // time, which lies after the virtual days).
        backend->setClock([c = clock.get()] { return c->wallMicros() / 1000000; });
        QVERIFY(backend->listen());
        proxy = std::make_unique<standin::HttpServer>([this](const standin::HttpRequest &request) {
            standin::HttpReply reply = backend->handle(request);
            if (alterRankPage && request.method == "GET" && request.rawPath.startsWith("/api/v1/keyword-ranks")
                && !request.rawPath.contains("/count")) {
                alterRankPage(reply.body);
            }
            return reply;
        });
        QVERIFY(proxy->listen(QHostAddress::LocalHost, 0));
        stores = std::make_unique<StoreStandinServer>();
        QVERIFY(stores->listen());
        session = std::make_unique<testkit::FakeAuthTokenProvider>();
        session->token = QString::fromLatin1(testkit::fakeIdToken(QStringLiteral("user-1"), QStringLiteral("user1@example.com")));
        host = std::make_unique<testkit::FakeChannelHost>();
        graph = std::make_unique<testkit::RefreshGraph>(testkit::RefreshGraph::Options{
            QStringLiteral("http://127.0.0.1:%1/api/v1").arg(proxy->port()), stores->baseUrl(), session.get(),
            host->messenger()});
        driver = std::make_unique<testkit::VirtualTimeDriver>(*clock, QList<QObject *>{graph->aso.get()});
        team = testkit::await(testkit::seedDailyTeam(graph.get(), session.get(), localMicros(2026, 6, 10, 0, 0)));
        testkit::await(graph->load());
        backend->clearRequestLog();
    }

    QString nameOf(const QString &applicationId) const
    {
        if (applicationId == team.lumina.id()) return QStringLiteral("lumina");
        if (applicationId == team.snapster.id()) return QStringLiteral("snapster");
        if (applicationId == team.notes.id()) return QStringLiteral("notes");
        return applicationId;
    }

    // The backend's log of the refresh's writes, one compact line each.
    QStringList writes() const
    {
        QStringList lines;
        for (const auto &entry : backend->requestLog()) {
            if (entry.method != "POST") continue;
            const Json body = parsed(entry.body);
            if (entry.path == "/api/v1/competitor-apps") {
                QStringList ids;
                for (const Json &c : body) ids << text(c, "app_id");
                lines << QStringLiteral("competitors ") + ids.join(QLatin1Char(','));
            } else if (entry.path == "/api/v1/keyword-ranks-snapshots") {
                lines << QStringLiteral("snapshot %1 %2/%3 #%4")
                             .arg(nameOf(text(body, "application_id")), text(body, "keyword"), text(body, "country"),
                                  text(body, "rank"));
            } else if (entry.path == "/api/v1/keyword-ranks/refresh-from-results") {
                lines << QStringLiteral("refresh %1/%2 %3 %4 results")
                             .arg(text(body, "keyword"), text(body, "country"), nameOf(text(body, "application_id")))
                             .arg(body.value("raw_results", Json::array()).size());
            } else {
                lines << QStringLiteral("POST ") + QString::fromLatin1(entry.path);
            }
        }
        return lines;
    }

    int storeSearches(const QString &path, const QString &termKey, const QString &term, const QString &countryKey,
                      const QString &country) const
    {
        int count = 0;
        for (const auto &request : stores->requests()) {
            if (request.path == path && request.queryValue(termKey) == term
                && request.queryValue(countryKey).toLower() == country) {
                ++count;
            }
        }
        return count;
    }

    QStringList notificationBodies() const
    {
        QStringList list;
        for (const auto &call : host->callsOf(QStringLiteral("showNotification"))) {
            list << QString::fromStdString(call.arguments.value("title", std::string())) + QStringLiteral(": ")
                        + QString::fromStdString(call.arguments.value("body", std::string()));
        }
        return list;
    }

    bool ended() { return !refresh().isRunning && refresh().total > 0; }

private slots:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void cleanup()
    {
        driver.reset();
        graph.reset();
        alterRankPage = nullptr;
        proxy.reset();
        // The waits the run left sleeping (a worker's pause, the next scheduled run) run out
        // against the gone services: sleepers dropped with the virtual clock are frames never freed.
        if (clock) clock->runOutSleepers();
        host.reset();
        session.reset();
        stores.reset();
        backend.reset();
        store.reset();
        testkit::await(prefs().initialize());
        scope.reset();
        clock.reset();
    }

    void dailyRun_data()
    {
        QTest::addColumn<bool>("scheduled");
        QTest::addColumn<bool>("notify");
        QTest::addColumn<QStringList>("summary");
        QTest::addColumn<QString>("badge");
        // Changes against the held ranks, the checks before this run: Lumina #5 -> #3 and Snapster
        // #12 -> #2 in the US improved, Notes #20 -> #23 declined; unranked ranks never checked
        // (no results held) count as no change.
        const QStringList done{QStringLiteral("Daily update finished: 3 new in the top 10, 2 improved, 1 declined.")};
        QTest::newRow("scheduled, notifications on") << true << true << done << QStringLiteral("5"); // 3 new + 2 improved
        QTest::newRow("scheduled, notifications off") << true << false << QStringList() << QString();
        QTest::newRow("started by hand") << false << true << QStringList() << QString();
    }

    // One run over the seeded team: shared searches, the midnight boundary, the saving order on
    // the wire, alerts, the summary and badge, and the timer armed for the next day.
    void dailyRun()
    {
        QFETCH(bool, scheduled);
        QFETCH(bool, notify);
        QFETCH(QStringList, summary);
        QFETCH(QString, badge);
        // Started by hand after the day's scheduled time: the timer waits for the next day.
        build(scheduled ? 10 : 12, scheduled ? 59 : 0);
        testkit::await(prefs().setNotifyAfterUpdate(notify));
        if (scheduled) {
            refresh().initialize();
            // The catch-up 45 s after start-up comes before 11:00 and does nothing; the timer fires at 11:00.
            QVERIFY(driver->runUntil([this] { return ended(); }, 2h));
            QCOMPARE(prefs().getLastScheduledRunDay(), std::optional<QString>(QStringLiteral("2026-06-10")));
        } else {
            auto run = refresh().startAutoRefresh();
            QVERIFY(driver->runUntil([this] { return ended(); }, 2h));
            testkit::await(std::move(run));
        }
        driver->runFor(1min); // the background saves of the last result
        QVERIFY2(graph->syncErrors.isEmpty(), qPrintable(graph->syncErrors.join('\n')));
        const std::int64_t runEnd = clock->wallMicros();

        // Six pairs: one App Store search serves Lumina and Snapster for "photo editor" in the
        // US, while Morvale Notes' "photo editor" is a Google Play search of its own.
        QCOMPARE(refresh().total, 6);
        QCOMPARE(refresh().completed, 6);
        QCOMPARE(storeSearches("/search", "term", "photo editor", "country", "us"), 1);
        QCOMPARE(storeSearches("/store/search", "q", "photo editor", "gl", "us"), 1);
        QCOMPARE(storeSearches("/search", "term", "photo editor", "country", "gb"), 1);
        QCOMPARE(storeSearches("/search", "term", "vintage camera", "country", "us"), 0);

        // Midnight: Lumina's rank held exactly at 00:00:00 was checked, its rank of 00:00:01 was not.
        const QStringList log = writes();
        QVERIFY2(log.contains("snapshot lumina photo editor/us #3"), qPrintable(log.join('\n')));
        QVERIFY(!log.join('\n').contains("lumina photo editor/gb"));
        QVERIFY(log.contains("snapshot snapster photo editor/gb #2"));
        const auto luminaGb = graph->keywords->getLatestRank(team.lumina.id(), "photo editor", "gb");
        QCOMPARE(luminaGb->checkedAt().microsSinceEpoch(), localMicros(2026, 6, 10, 0, 0, 1));
        QCOMPARE(graph->keywords->getLatestRank(team.snapster.id(), "photo editor", "us")->rank(), 2);

        // Per result, on the wire: the competitors, a snapshot per application in the pair's
        // order, then the refresh from the raw results with the first application's id.
        const int shared = log.indexOf("refresh photo editor/us lumina 4 results");
        QVERIFY2(shared >= 3, qPrintable(log.join('\n')));
        QCOMPARE(log.mid(shared - 3, 4), (QStringList{"competitors 1000000003,1000000002,1000000001,1000000004",
                                                      "snapshot lumina photo editor/us #3",
                                                      "snapshot snapster photo editor/us #2",
                                                      "refresh photo editor/us lumina 4 results"}));
        const int play = log.indexOf("refresh notes/us notes 27 results");
        QVERIFY(play >= 2);
        QCOMPARE(log.at(play - 1), QStringLiteral("snapshot notes notes/us #23"));
        QVERIFY(log.at(play - 2).startsWith("competitors com.example.notes01,"));
        QCOMPARE(log.filter(QRegularExpression("^refresh ")).size(), 6);
        // One bulk save of competitors per result that found any, and no save per competitor.
        QCOMPARE(log.filter(QRegularExpression("^competitors ")).size(), 5);
        QCOMPARE(log.count("competitors "), 0);

        // The keys on the wire, in the order the endpoint writes them.
        for (const auto &entry : backend->requestLog()) {
            if (entry.path != "/api/v1/keyword-ranks/refresh-from-results") continue;
            const Json body = parsed(entry.body);
            QStringList keys;
            for (auto it = body.begin(); it != body.end(); ++it) keys << QString::fromStdString(it.key());
            QCOMPARE(keys, (QStringList{"keyword", "country", "raw_results", "popularity", "difficulty", "platform",
                                        "application_id"}));
            QVERIFY(body["raw_results"].empty() || body["raw_results"][0].contains("app_id"));
        }

        // Alerts of the "myApps" applications only (Morvale Notes is a client's), after the
        // summary when there is one.
        const QString alert = QString::fromUtf8("Rank alert: Snapster Collage Maker (US): “photo editor” entered the top 10 (#2)\n"
                                                "Snapster Collage Maker (US): “collage maker” entered the top 10 (#1)");
        QCOMPARE(notificationBodies(), summary + QStringList{alert});
        const auto badges = host->callsOf(QStringLiteral("setDockBadge"));
        if (badge.isEmpty()) {
            QVERIFY(badges.isEmpty());
        } else {
            QCOMPARE(badges.size(), 1);
            QCOMPARE(QString::fromStdString(badges.first().arguments.get<std::string>()), badge);
        }
        QCOMPARE(refresh().newTop10, 3);

        // The timer waits for 11:00 the next day.
        QVERIFY(refresh().nextScheduledRun());
        QCOMPARE(*refresh().nextScheduledRun(), QDateTime(QDate(2026, 6, 11), QTime(11, 0), Qt::LocalTime));

        // The backend keeps the run's ranks: a fresh load shows both applications of the shared
        // search with their new ranks, checked during the run.
        const std::int64_t runStart = localMicros(2026, 6, 10, scheduled ? 11 : 12, 0);
        auto load = graph->rankEndpoint->getAllRanks();
        const std::vector<KeywordRank> held = testkit::await(std::move(load));
        auto heldRank = [&held](const QString &applicationId, const QString &keyword, const QString &country) {
            const QString id = KeywordRank::makeId(applicationId, keyword, country);
            const auto it = std::find_if(held.begin(), held.end(), [&id](const KeywordRank &r) { return r.id() == id; });
            return it == held.end() ? std::optional<KeywordRank>() : std::optional<KeywordRank>(*it);
        };
        const QList<std::pair<QString, int>> sharedPair{{team.lumina.id(), 3}, {team.snapster.id(), 2}};
        for (const auto &[applicationId, rank] : sharedPair) {
            const auto loaded = heldRank(applicationId, "photo editor", "us");
            QVERIFY2(loaded, qPrintable(nameOf(applicationId)));
            QCOMPARE(loaded->rank(), rank);
            QVERIFY2(loaded->checkedAt().microsSinceEpoch() >= runStart - 1000000
                         && loaded->checkedAt().microsSinceEpoch() <= runEnd,
                     qPrintable(nameOf(applicationId) + ": " + loaded->checkedAt().toIso8601()));
        }
        QCOMPARE(heldRank(team.notes.id(), "notes", "us")->rank(), 23);

        // So the rank store's reload holds nothing stale, and a second run right after searches nothing.
        const int searches = stores->requestCount();
        auto again = refresh().startAutoRefresh();
        QVERIFY(driver->runUntil([this] { return !refresh().isRunning; }, 1h));
        testkit::await(std::move(again));
        QCOMPARE(refresh().total, 0);
        QCOMPARE(stores->requestCount(), searches);
        for (const auto &[applicationId, rank] : sharedPair) {
            QCOMPARE(graph->keywords->getLatestRank(applicationId, "photo editor", "us")->rank(), rank);
        }
    }

    // A stop ends the run at once: nothing more from its pool, the timer armed; a new run
    // started right after completes.
    void stopAndRestart()
    {
        build(12, 0);
        auto run = refresh().startAutoRefresh();
        QVERIFY(driver->runUntil([this] { return refresh().completed >= 2; }, 1h));
        refresh().stopAutoRefresh();
        QVERIFY(!refresh().isRunning);
        for (const auto &slot : refresh().workers) QVERIFY(!slot);
        QVERIFY(refresh().nextScheduledRun());
        testkit::await(std::move(run));
        const int searches = stores->requestCount();
        const int completed = refresh().completed;
        driver->runFor(30min);
        QCOMPARE(stores->requestCount(), searches);
        QCOMPARE(refresh().completed, completed);

        // The backend holds the new check times of the pairs finished before the stop, so the new
        // run checks the others.
        auto again = refresh().startAutoRefresh();
        QVERIFY(refresh().isRunning);
        QVERIFY(driver->runUntil([this] { return !refresh().isRunning; }, 2h));
        testkit::await(std::move(again));
        QCOMPARE(refresh().total, 6 - completed);
        QCOMPARE(refresh().completed, 6 - completed);
        QVERIFY(refresh().nextScheduledRun());
    }

    void hostileRankPage_data()
    {
        QTest::addColumn<QByteArray>("record");   // what Notes' "notes" record becomes; empty: the page is cut short
        QTest::addColumn<int>("pairs");           // pairs checked
        QTest::addColumn<bool>("notesSearched");
        QTest::addColumn<bool>("loadReported");   // the failed load told as a sync error
        QTest::newRow("rank of the wrong type") << QByteArray(R"({"rank":"first"})") << 5 << false << false;
        QTest::newRow("popularity out of range") << QByteArray(R"({"popularity":1e300})") << 5 << false << false;
        QTest::newRow("keyword missing") << QByteArray(R"({"keyword":null})") << 5 << false << false;
        QTest::newRow("page cut short") << QByteArray() << 6 << true << true;
    }

    // A rank page from the backend with one unreadable record, or one that cannot be read at all,
    // while the ranks of an earlier load are held: the run checks every pair it can read, the held
    // ranks are kept until a load comes whole, and a load that failed is told, not passed over. An
    // unreadable record's keyword is not checked, and the run counts it so: one pair of six failed.
    void hostileRankPage()
    {
        QFETCH(QByteArray, record);
        QFETCH(int, pairs);
        QFETCH(bool, notesSearched);
        QFETCH(bool, loadReported);
        build(12, 0);
        testkit::await(graph->keywords->loadAllRanksPaginated({}));
        QCOMPARE(graph->keywords->rankCount(), std::size_t(9));
        ParseReports reports;
        RequestFailureReporter::setInstance(&reports);
        alterRankPage = [record](QByteArray &body) {
            if (record.isEmpty()) {
                body.chop(body.size() / 2);
                return;
            }
            Json page = parsed(body);
            for (Json &rank : page) {
                if (rank.value("keyword", std::string()) == "notes") rank.update(parsed(record));
            }
            body = QByteArray::fromStdString(page.dump());
        };
        auto run = refresh().startAutoRefresh();
        QVERIFY(driver->runUntil([this] { return !refresh().isRunning; }, 2h));
        testkit::await(std::move(run));
        driver->runFor(1min);
        RequestFailureReporter::setInstance(nullptr);

        QCOMPARE(refresh().total, 6);
        QCOMPARE(refresh().completed, pairs);
        QCOMPARE(refresh().failed, 6 - pairs);
        QCOMPARE(storeSearches("/search", "term", "photo editor", "country", "us"), 1);
        QCOMPARE(storeSearches("/store/search", "q", "notes", "gl", "us"), notesSearched ? 1 : 0);
        QVERIFY(graph->keywords->getLatestRank(team.lumina.id(), "photo editor", "us"));
        const QStringList loadErrors = graph->syncErrors.filter(QStringLiteral("ranks: "));
        QVERIFY2(loadErrors.isEmpty() != loadReported, qPrintable(graph->syncErrors.join('\n')));
        // The unreadable record or page went to crash reporting.
        QVERIFY(reports.parseErrors >= 1);
    }

    // The timer fires while a manual refresh runs: the day counts as done, nothing is refreshed,
    // and the timer is armed for the next day, when the run happens.
    void timerDuringManualRefreshReArms()
    {
        build();
        testkit::await(prefs().setKeywordPause(64)); // the manual checks still run at 11:00
        refresh().initialize();
        // As the detail screen does: Lumina's ranks first, then its refresh (2 keywords x 2 countries).
        testkit::await(graph->keywords->loadRanksForApplication(team.lumina.id()));
        auto manual = graph->manualRefresh->startRefresh(team.lumina);
        QCOMPARE(graph->manualRefresh->total, 4);
        QVERIFY(graph->manualRefresh->isRunning);
        QVERIFY(driver->runUntil([this] { return prefs().getLastScheduledRunDay().has_value(); }, 5min));
        QVERIFY(graph->manualRefresh->isRunning);
        QVERIFY(!refresh().isRunning);
        QCOMPARE(refresh().total, 0);
        QCOMPARE(*refresh().nextScheduledRun(), QDateTime(QDate(2026, 6, 11), QTime(11, 0), Qt::LocalTime));
        QVERIFY(driver->runUntil([this] { return !graph->manualRefresh->isRunning; }, 1h));
        testkit::await(std::move(manual));
        QCOMPARE(graph->manualRefresh->completed, 4);
        driver->runFor(1min); // the background saves of the last result

        // The manual results on the wire: a snapshot and a refresh request with Lumina's id per
        // check, then Lumina's refresh time.
        const QStringList log = writes();
        QCOMPARE(log.filter(QRegularExpression("^snapshot lumina ")).size(), 4);
        QCOMPARE(log.filter(QRegularExpression("^refresh .* lumina ")).size(), 4);
        QVERIFY(log.contains("refresh vintage camera/gb lumina 0 results"));
        QVERIFY(graph->applications->getById(team.lumina.id())->lastRefreshedAt().has_value());
        const auto &entries = backend->requestLog();
        QVERIFY(std::any_of(entries.begin(), entries.end(), [this](const auto &entry) {
            return entry.method == "PUT" && entry.path.endsWith("/applications/" + team.lumina.id().toLatin1());
        }));
        QVERIFY2(graph->syncErrors.isEmpty(), qPrintable(graph->syncErrors.join('\n')));

        // The next day at 11:00 the scheduled run goes ahead.
        QVERIFY(driver->runUntil([this] { return ended(); }, 26h));
        QCOMPARE(prefs().getLastScheduledRunDay(), std::optional<QString>(QStringLiteral("2026-06-11")));
        QCOMPARE(*refresh().nextScheduledRun(), QDateTime(QDate(2026, 6, 12), QTime(11, 0), Qt::LocalTime));
    }
};

QTEST_GUILESS_MAIN(TestDailyRun)
#include "tst_daily_run.moc"
