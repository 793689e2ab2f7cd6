// The data services end to end against the stand-in backend: applications, folders, teams,
// tracked keywords, the rank store with paging and history, versions, and what a failed
// background call leaves after a restart.
#include "backend/standin_backend.h"
#include "services/portfolio/data_services_fixture.h"
#include "support/await.h"
#include "support/closed_port.h"
#include "support/fake_id_token.h"
#include "support/virtual_clock.h"
#include "system/language/app_localizations.h"

#include <QTest>

#include <ctime>

using testkit::DataServices;

namespace {

Application newApp(const QString &name, const QString &appId, QStringList countries = {QStringLiteral("us")})
{
    Application::Fields f;
    f.appId = appId;
    f.appName = name;
    f.countries = countries;
    f.createdAt = Timestamp::now();
    f.platform = StorePlatform::resolve(std::optional<StorePlatform>(), appId);
    return Application(f);
}

QStringList names(const QList<Application> &apps)
{
    QStringList list;
    for (const Application &a : apps) list << QStringLiteral("%1#%2").arg(a.appName()).arg(a.sortOrder());
    return list;
}

QStringList folderNames(const QList<Folder> &folders)
{
    QStringList list;
    for (const Folder &f : folders) list << f.name() + (f.isExpanded() ? QString() : QStringLiteral("(closed)"));
    return list;
}

} // namespace

class TestDataServices : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<standin::StandinBackend> backend;
    std::unique_ptr<DataServices> services;
    QString teamId;

    std::unique_ptr<DataServices> connect(const QString &origin)
    {
        auto s = std::make_unique<DataServices>(origin);
        s->session.token = QString::fromLatin1(testkit::fakeIdToken(QStringLiteral("user-1"), QStringLiteral("user1@example.com")));
        s->session.teamId = teamId;
        return s;
    }

    // Lets the background calls of the last changes reach the backend.
    void settleBackground() { testkit::drain(std::chrono::milliseconds(300)); }

private slots:
    void initTestCase()
    {
        qputenv("TZ", "Europe/Berlin");
        tzset();
    }

    void init()
    {
        backend = std::make_unique<standin::StandinBackend>();
        QVERIFY(backend->listen());
        teamId.clear();
        services = connect(backend->origin());
        services->session.teamId.reset();
        const Team team = testkit::await(services->teams->createTeam(QStringLiteral("Alpha")));
        testkit::await(services->teams->switchTeam(team.id()));
        teamId = team.id();
        QCOMPARE(services->session.teamId, std::optional<QString>(teamId));
    }

    void cleanup()
    {
        settleBackground();
        services.reset();
        backend.reset();
    }

    // A new team is the one the backend answered, whatever place the list gives it.
    void createdTeamIsTheAnsweredOne()
    {
        const Team beta = testkit::await(services->teams->createTeam(QStringLiteral("Beta")));
        QCOMPARE(beta.name(), QStringLiteral("Beta"));
        QCOMPARE(services->teams->teams().size(), 2);
        // Reordered locally so that the new team is not last: the active one still resolves by id.
        QList<Team> reversed = services->teams->teams();
        std::reverse(reversed.begin(), reversed.end());
        services->teams->reorderLocal(reversed);
        QCOMPARE(services->teams->getActiveTeam()->name(), QStringLiteral("Alpha"));
        services->session.teamId = QStringLiteral("no-such-team");
        QCOMPARE(services->teams->getActiveTeam()->id(), reversed.first().id());
        services->session.teamId = teamId;
        testkit::await(services->teams->inviteMember(teamId, QStringLiteral("friend@example.com"), QStringLiteral("viewer")));
    }

    void applicationsLoadAddRenameReorderMoveDelete()
    {
        ApplicationService &apps = *services->applications;
        const Application first = testkit::await(apps.addToTeam(newApp(QStringLiteral("First"), QStringLiteral("111"))));
        QVERIFY(!first.id().isEmpty());
        QCOMPARE(first.category(), QStringLiteral("myApps"));
        Timestamp later = Timestamp::now().plus(std::chrono::seconds(5));
        Application::Fields second = newApp(QStringLiteral("Second"), QStringLiteral("com.example.second")).fields();
        second.createdAt = later;
        const Application added = testkit::await(apps.addToTeam(Application(second)));
        QVERIFY(added.platform() == StorePlatform::android);
        const Application third = testkit::await(apps.addToTeam(newApp(QStringLiteral("Third"), QStringLiteral("333"))));
        // Equal sort orders: the newest first.
        QCOMPARE(names(apps.getAll()).first(), QStringLiteral("Second#0"));

        // A rename is local at once and on the backend afterwards.
        Application::Changes rename;
        rename.appName = QStringLiteral("First renamed");
        apps.save(first.copyWith(rename));
        QCOMPARE(apps.getById(first.id())->appName(), QStringLiteral("First renamed"));

        // A folder, and a move of "Third" into it as the first of its group.
        const Folder folder(Folder::Fields{QStringLiteral("f1"), QStringLiteral("Clients A"), QStringLiteral("clients"), 1, true});
        services->folders->save(folder);
        Application::Changes move;
        move.category = QStringLiteral("clients");
        move.folderId = folder.id();
        apps.reorderApplications({third.copyWith(move)});
        apps.reorderApplications({apps.getById(added.id()).value(), apps.getById(first.id()).value()});
        // Equal orders: the newest first ("Second" was created last).
        QCOMPARE(names(apps.getAll()), (QStringList{"Second#1", "Third#1", "First renamed#2"}));
        settleBackground();

        // A restart sees the same.
        auto fresh = connect(backend->origin());
        testkit::await(fresh->applications->loadAll());
        QCOMPARE(names(fresh->applications->getAll()), (QStringList{"Second#1", "Third#1", "First renamed#2"}));
        const auto moved = fresh->applications->getById(third.id());
        QCOMPARE(moved->category(), QStringLiteral("clients"));
        QCOMPARE(moved->folderId(), std::optional<QString>(QStringLiteral("f1")));

        apps.deleteApplication(first.id());
        QVERIFY(!apps.getById(first.id()));
        settleBackground();
        testkit::await(fresh->applications->loadAll());
        QCOMPARE(fresh->applications->getAll().size(), 2);
        QVERIFY(services->syncErrors.isEmpty());
    }

    void foldersRenameToggleDelete()
    {
        FolderService &folders = *services->folders;
        folders.save(Folder(Folder::Fields{QStringLiteral("f2"), QStringLiteral("beta"), QStringLiteral("myApps"), 1, true}));
        folders.save(Folder(Folder::Fields{QStringLiteral("f1"), QStringLiteral("Alpha"), QStringLiteral("myApps"), 1, true}));
        folders.save(Folder(Folder::Fields{QStringLiteral("f3"), QStringLiteral("aardvark"), QStringLiteral("clients"), 0, true}));
        const Folder renamed = folders.rename(*folders.getById(QStringLiteral("f2")), QStringLiteral("Zulu"));
        QCOMPARE(renamed.isExpanded(), true);
        folders.toggleExpanded(*folders.getById(QStringLiteral("f1")));
        QCOMPARE(folderNames(folders.getAll()), (QStringList{"aardvark", "Alpha(closed)", "Zulu"}));
        QCOMPARE(folderNames(folders.getForCategory(QStringLiteral("myApps"))), (QStringList{"Alpha(closed)", "Zulu"}));
        QVERIFY(folders.getForCategory(QStringLiteral("research")).isEmpty());
        settleBackground();

        auto fresh = connect(backend->origin());
        testkit::await(fresh->folders->loadAll());
        QCOMPARE(folderNames(fresh->folders->getAll()), (QStringList{"aardvark", "Alpha(closed)", "Zulu"}));

        folders.deleteFolder(QStringLiteral("f3"));
        folders.deleteFolder(QStringLiteral("never-cached")); // still asks the backend: its 404 is a sync error
        settleBackground();
        testkit::await(fresh->folders->loadAll());
        QCOMPARE(folderNames(fresh->folders->getAll()), (QStringList{"Alpha(closed)", "Zulu"}));
        QCOMPARE(services->syncErrors.size(), 1);
        QVERIFY(services->syncErrors.first().startsWith(QStringLiteral("folders: ") +
                                                           AppLocalizations::of().translate(QStringLiteral("error_not_found"))));
    }

    void trackAndUntrackWithCounts()
    {
        const Application app = testkit::await(services->applications->addToTeam(newApp(QStringLiteral("A"), QStringLiteral("1"))));
        TeamTrackedKeywordService &tracked = *services->tracked;
        testkit::await(tracked.trackKeyword(app.id(), QStringLiteral("Photo Editor"), QStringLiteral("US")));
        QVERIFY(tracked.isTracked(app.id(), QStringLiteral("photo EDITOR"), QStringLiteral("us")));
        testkit::await(tracked.trackKeyword(app.id(), QStringLiteral("photo editor"), QStringLiteral("us"))); // sends nothing

        QList<TeamTrackedKeywordService::KeywordPair> pairs;
        for (const char *keyword : {"a", "b", "c"}) pairs.append({app.id(), QStringLiteral("de"), QString::fromLatin1(keyword)});
        pairs.append({app.id(), QStringLiteral("US"), QStringLiteral("PHOTO EDITOR")}); // exists already
        QCOMPARE(testkit::await(tracked.trackKeywordsBulk(pairs)), 3);
        QCOMPARE(testkit::await(tracked.trackKeywordsBulk(pairs)), 0); // all existing now
        QCOMPARE(testkit::await(tracked.trackKeywordsBulk({})), 0);
        QCOMPARE(tracked.trackedRankIdsForApplication(app.id()).size(), std::size_t(4));

        testkit::await(tracked.untrackKeyword(app.id(), QStringLiteral("B"), QStringLiteral("DE")));
        testkit::await(tracked.untrackKeyword(app.id(), QStringLiteral("never"), QStringLiteral("de"))); // sends nothing
        QVERIFY(!tracked.isTracked(app.id(), QStringLiteral("b"), QStringLiteral("de")));

        auto fresh = connect(backend->origin());
        testkit::await(fresh->tracked->loadAll());
        QStringList ids;
        for (const QString &id : fresh->tracked->trackedRankIds()) ids << id.section(QLatin1Char(':'), 1);
        QCOMPARE(ids, (QStringList{"photo editor:us", "a:de", "c:de"}));
        QVERIFY(services->syncErrors.isEmpty());

        // Without an active team nothing is sent and nothing is tracked.
        fresh->session.teamId.reset();
        testkit::await(fresh->tracked->loadAll());
        QCOMPARE(fresh->tracked->trackedCount(), std::size_t(0));
        QCOMPARE(testkit::await(fresh->tracked->trackKeywordsBulk(pairs)), 0);
    }

    void ranksPagedBy5000WithProgress()
    {
        const Application app = testkit::await(services->applications->addToTeam(newApp(QStringLiteral("A"), QStringLiteral("1"))));
        // 5,001 ranks on the backend (two pages), of which the first 100 are tracked.
        JsonList ranks;
        QList<TeamTrackedKeywordService::KeywordPair> pairs;
        for (int i = 0; i < 5001; ++i) {
            KeywordRank::Fields f;
            f.keyword = QStringLiteral("kw%1").arg(i);
            f.country = QStringLiteral("us");
            f.applicationId = app.id();
            f.id = KeywordRank::makeId(app.id(), f.keyword, f.country);
            f.rank = i % 200;
            f.checkedAt = Timestamp::now();
            ranks.push_back(KeywordRank(f).toMap());
            if (i < 100) pairs.append({app.id(), f.country, f.keyword});
        }
        testkit::await(services->rankEndpoint->saveBulk(ranks));
        QCOMPARE(testkit::await(services->tracked->trackKeywordsBulk(pairs)), 100);

        QList<QPair<int, int>> progress;
        testkit::await(services->keywords->loadAllRanksPaginated([&](int page, int pages) { progress.append({page, pages}); }));
        QCOMPARE(progress, (QList<QPair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
        QCOMPARE(services->keywords->rankCount(), std::size_t(100));
        QVERIFY(services->keywords->isApplicationLoaded(app.id()));
        QVERIFY(services->keywords->getLatestRank(app.id(), QStringLiteral("kw99"), QStringLiteral("us")));
        QVERIFY(!services->keywords->getLatestRank(app.id(), QStringLiteral("kw100"), QStringLiteral("us")));

        // One application's load asks per application and keeps the tracked ones too.
        services->keywords->clearLoadedApplicationIds();
        testkit::await(services->keywords->loadRanksForApplication(app.id()));
        QCOMPARE(services->keywords->getAllForApplication(app.id()).size(), 100);
    }

    void changeExamplesOnBothPlatforms_data()
    {
        QTest::addColumn<QString>("appId");
        QTest::addColumn<int>("previous");
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("change");
        QTest::newRow("ios unranked to 5") << QStringLiteral("123") << 0 << 5 << 196;
        QTest::newRow("android 5 to unranked") << QStringLiteral("com.example.app") << 5 << 0 << -26;
        QTest::newRow("android 40 to 3, no clamping") << QStringLiteral("com.example.app") << 40 << 3 << 37;
    }
    void changeExamplesOnBothPlatforms()
    {
        QFETCH(QString, appId);
        QFETCH(int, previous);
        QFETCH(int, current);
        QFETCH(int, change);
        const Application app = testkit::await(services->applications->addToTeam(newApp(QStringLiteral("A"), appId)));
        KeywordService &store = *services->keywords;
        QCOMPARE(store.computeChangeAndAppendSnapshot(app.id(), QStringLiteral("kw"), QStringLiteral("us"), previous, {}, 1, 2), 0);
        QTest::qWait(2); // a later millisecond: its own snapshot
        QCOMPARE(store.computeChangeAndAppendSnapshot(app.id(), QStringLiteral("kw"), QStringLiteral("us"), current, {}, 1, 2),
                 change);
        settleBackground();
        // Both snapshots reached the backend; a reload of the application's snapshots holds them.
        testkit::await(store.loadSnapshotsForApplication(app.id()));
        QCOMPARE(store.getHistory(app.id(), QStringLiteral("kw"), QStringLiteral("us")).size(), 2);
        QVERIFY(services->syncErrors.isEmpty());
    }

    // Daily counts over 30 days ending 2026-03-20 (Europe/Berlin), snapshots newest first.
    void dailyHistoryCarriesRanksForward()
    {
        testkit::VirtualClock clock(Timestamp::parse(QStringLiteral("2026-03-20T12:00:00Z"))->microsSinceEpoch());
        testkit::ScopedTimeSource scoped(clock);
        const Application app = testkit::await(services->applications->addToTeam(newApp(QStringLiteral("A"), QStringLiteral("1"))));
        KeywordService &store = *services->keywords;
        for (const char *keyword : {"alpha", "beta", "gamma"}) {
            KeywordRank::Fields f;
            f.applicationId = app.id();
            f.keyword = QString::fromLatin1(keyword);
            f.country = QStringLiteral("us");
            f.id = KeywordRank::makeId(f.applicationId, f.keyword, f.country);
            f.checkedAt = Timestamp::now();
            store.saveRankLocal(KeywordRank(f));
        }
        // Newest first, as the backend lists them.
        const QList<std::tuple<const char *, int, const char *>> snapshots{
            {"gamma", 4, "2026-03-10T09:00:00Z"}, {"gamma", 0, "2026-03-10T08:00:00Z"},
            {"beta", 0, "2026-03-10T07:00:00Z"},  {"alpha", 8, "2026-02-28T23:30:00Z"}, // 1 March in Berlin
            {"alpha", 12, "2026-02-28T10:00:00Z"}, {"alpha", 0, "2026-02-28T09:00:00Z"},
            {"beta", 45, "2026-02-10T10:00:00Z"}, // before the window: carried
            {"beta", 2, "2026-02-05T10:00:00Z"},  // older still: the newer one before the window wins
        };
        for (const auto &[keyword, position, at] : snapshots) {
            Json map = Json::object();
            map["applicationId"] = app.id().toStdString();
            map["keyword"] = keyword;
            map["country"] = "us";
            map["rank"] = position;
            map["checkedAt"] = at;
            testkit::await(services->snapshotEndpoint->save(map));
        }

        auto describe = [](const QList<DailyRankSummary> &days) {
            QStringList out;
            for (const DailyRankSummary &d : days) {
                const auto p = d.date().parts();
                out << QStringLiteral("%1-%2:%3/%4").arg(p.month).arg(p.day).arg(d.top10Count()).arg(d.top50Count());
                if (p.hour != 0 || d.date().isUtc()) out << QStringLiteral("not a local midnight");
            }
            return out;
        };
        const auto days = testkit::await(store.fetchApplicationRankHistory(app.id(), QStringLiteral("us"), 30));
        const QStringList described = describe(days);
        QCOMPARE(described.size(), 30); // beta's carried 45 starts the first day
        QCOMPARE(described.first(), QStringLiteral("2-19:0/1"));
        QCOMPARE(described[8], QStringLiteral("2-27:0/1"));
        QCOMPARE(described[9], QStringLiteral("2-28:0/2"));  // alpha 12 (and unranked): top 50 only
        QCOMPARE(described[10], QStringLiteral("3-1:1/2"));  // alpha 8 in Berlin's 1 March
        QCOMPARE(described[19], QStringLiteral("3-10:2/2")); // beta unranked, gamma 4: alpha 8 carried
        QCOMPARE(described.last(), QStringLiteral("3-20:2/2"));
        // Read one snapshot per turn of the event loop: the same days.
        store.historySliceSize = 1;
        QCOMPARE(describe(testkit::await(store.fetchApplicationRankHistory(app.id(), QStringLiteral("us"), 30))), described);
        store.historySliceSize = 2000;

        // 20 days from 1 March: alpha's 12 of 28 February is carried, and so is beta's 45.
        const auto whole = describe(testkit::await(store.fetchApplicationRankHistory(app.id(), QStringLiteral("us"), 20)));
        QCOMPARE(whole.size(), 20);
        QCOMPARE(whole.first(), QStringLiteral("3-1:1/2"));
        // Pages of 3: the read stops after the page that reached before the window (the second),
        // so beta's snapshot on the third page is never read and beta carries nothing.
        store.historyPageSize = 3;
        const auto paged = describe(testkit::await(store.fetchApplicationRankHistory(app.id(), QStringLiteral("us"), 20)));
        QCOMPARE(paged.size(), 20);
        QCOMPARE(paged.first(), QStringLiteral("3-1:1/1"));
        QCOMPARE(paged[9], QStringLiteral("3-10:2/2"));

        // No held ranks in the country: nothing, without a request.
        QVERIFY(testkit::await(store.fetchApplicationRankHistory(app.id(), QStringLiteral("de"), 30)).isEmpty());
    }

    void keywordHistoryMergesMetrics()
    {
        const Application app = testkit::await(services->applications->addToTeam(newApp(QStringLiteral("A"), QStringLiteral("1"))));
        // The backend records metrics when the engine refreshes from raw results.
        testkit::await(services->rankEndpoint->refreshFromResults(QStringLiteral("us"), 33, QStringLiteral("photo"),
                                                                  StorePlatform::ios, 71, JsonList{Json{{"appId", "c9"}}}));
        QTest::qWait(5);
        services->keywords->computeChangeAndAppendSnapshot(app.id(), QStringLiteral("photo"), QStringLiteral("us"), 6, {}, 0, 0);
        settleBackground();
        auto fresh = connect(backend->origin());
        testkit::await(fresh->applications->loadAll());
        const auto history = testkit::await(fresh->keywords->fetchHistory(app.id(), QStringLiteral("photo"), QStringLiteral("us")));
        QCOMPARE(history.size(), 1);
        QCOMPARE(history.first().rank(), 6);
        QCOMPARE(history.first().popularity(), 71);
        QCOMPARE(history.first().difficulty(), 33);
        QCOMPARE(history.first().competitorPositions().value(QStringLiteral("c9")), 1);
    }

    void versionsDedupeOrderAndStoreChecks()
    {
        Application::Fields f = newApp(QStringLiteral("A"), QStringLiteral("com.example.a"),
                                       {QStringLiteral("de"), QStringLiteral("fr")}).fields();
        const Application app = testkit::await(services->applications->addToTeam(Application(f)));
        AppVersionService &versions = *services->versions;
        // The store sells the app in de (2.1) and fr, not in us.
        services->metadata = [](const QString &, const QString &country) -> std::optional<Json> {
            if (country == QStringLiteral("us")) return std::nullopt;
            return Json{{"appName", "A " + country.toStdString()}, {"appVersion", "2.1"}, {"appDeveloper", "Dev"},
                        {"appPrimaryGenre", "Photo"}, {"appIconUrl", "icon.png"},
                        {"appCurrentVersionReleaseDate", "2026-03-01T10:00:00Z"}};
        };

        AppVersionService::ManualVersion manual;
        manual.applicationId = app.id();
        manual.versionString = QStringLiteral("2.1");
        manual.regionMetadata = Json{{"de", {{"appCurrentVersionReleaseDate", "05.03.2021"}}}};
        manual.regionAsoFields = Json{{"de", {{"asoKeywords", "a, b"}}}};
        const AppVersion created = testkit::await(versions.createManualVersion(manual));
        QCOMPARE(created.id().size(), 36);
        QCOMPARE(created.id().at(14), QLatin1Char('7'));
        QCOMPARE(created.releasedAt()->parts().day, 5);
        // The automatic twin comes in the background with the store's metadata.
        QVERIFY(testkit::settle([&] { return services->metadataRequests.size() >= 2; }));
        settleBackground();
        QCOMPARE(versions.getForApplication(app.id()).size(), 1); // one per text: the manual one
        QCOMPARE(versions.getLatest(app.id())->source(), QStringLiteral("manual"));

        manual.versionString = QStringLiteral("1.9");
        manual.source = QStringLiteral("automatic"); // no twin for this one
        manual.regionMetadata = Json{{"de", {{"appCurrentVersionReleaseDate", "2023-11-10T00:00:00Z"}}}};
        manual.regionAsoFields = Json{{"de", {{"asoKeywords", "b,c"}}}};
        testkit::await(versions.createManualVersion(manual));
        manual.versionString = QStringLiteral("0.1");
        manual.regionMetadata = Json::object();
        manual.regionAsoFields = Json::object();
        testkit::await(versions.createManualVersion(manual));
        settleBackground();
        QCOMPARE(services->metadataRequests.size(), 2);

        auto texts = [](const QList<AppVersion> &list) {
            QStringList out;
            for (const AppVersion &v : list) out << v.versionString() + QLatin1Char('/') + v.source();
            return out;
        };
        QCOMPARE(texts(versions.getForApplication(app.id())), (QStringList{"1.9/automatic", "2.1/manual", "0.1/automatic"}));
        QCOMPARE(versions.getAggregatedAsoFields(app.id(), QStringLiteral("de")).keywords, QStringLiteral("b,c,a"));

        // A restart loads the same versions from the backend, automatic twin included.
        auto fresh = connect(backend->origin());
        testkit::await(fresh->applications->loadAll());
        testkit::await(fresh->versions->loadAll());
        QCOMPARE(texts(fresh->versions->getForApplication(app.id())), (QStringList{"1.9/automatic", "2.1/manual", "0.1/automatic"}));

        // The store shows 2.1 in de but nothing in us: no update check is possible.
        QVERIFY(!testkit::await(versions.hasNewerVersion(app)));
        // A version from the store names the version the store gave, not a made-up "1.0.0".
        const AppVersion fromStore = testkit::await(versions.createVersionFromItunes(app, QStringLiteral("note")));
        QCOMPARE(fromStore.versionString(), QStringLiteral("2.1"));
        QCOMPARE(fromStore.appDeveloper(), std::optional<QString>(QStringLiteral("Dev")));
        QVERIFY(fromStore.regionMetadata().contains("de") && fromStore.regionMetadata().contains("fr"));
        QVERIFY(!fromStore.regionMetadata().contains("us"));
        QVERIFY(!fromStore.regionMetadata()["de"].contains("appIconUrl"));

        // When the store has nothing at all, "1.0.0" stands.
        services->metadata = [](const QString &, const QString &) -> std::optional<Json> { return std::nullopt; };
        QCOMPARE(testkit::await(versions.createVersionFromItunes(app)).versionString(), QStringLiteral("1.0.0"));

        // An update for a Google Play app when us shows another text.
        services->metadata = [](const QString &, const QString &) -> std::optional<Json> {
            return Json{{"appVersion", "3.0"}, {"appCurrentVersionReleaseDate", "2026-03-15T00:00:00Z"}};
        };
        QCOMPARE(testkit::await(versions.hasNewerVersion(app)), std::optional<QString>(QStringLiteral("3.0")));
        const auto update = testkit::await(versions.checkForUpdate(app));
        QVERIFY(update);
        QCOMPARE(update->notes(), std::optional<QString>(QStringLiteral("Auto-detected update from Google Play")));
        QVERIFY(!testkit::await(versions.checkForUpdate(app))); // 3.0 is now the latest

        // (Background calls are not serialised: a delete sent while its save is still in flight
        // could overtake it, so the saves are let through first.)
        settleBackground();
        versions.deleteVersion(app.id(), fromStore.id());
        settleBackground();
        testkit::await(fresh->versions->loadForApplication(app.id()));
        for (const AppVersion &v : fresh->versions->getForApplication(app.id())) QVERIFY(v.id() != fromStore.id());
        QVERIFY(services->syncErrors.isEmpty());
    }

    // What a failed background call costs: the change lives only in memory, so a restart loads
    // the backend's state and the change is gone. The services hand the failure to the
    // endpoint's onSyncError; with the callbacks the application sets (only the competitor
    // endpoint has one) nothing of it reaches the user.
    void failedBackgroundCallIsLostAfterRestart()
    {
        const Application app = testkit::await(services->applications->addToTeam(newApp(QStringLiteral("Kept"), QStringLiteral("1"))));
        services->folders->save(Folder(Folder::Fields{QStringLiteral("f1"), QStringLiteral("Folder"), QStringLiteral("myApps"), 0, true}));
        settleBackground();

        // The backend goes away; the user renames, tracks and moves on.
        auto offline = connect(QStringLiteral("http://127.0.0.1:%1").arg(testkit::closedPort()));
        for (auto *endpoint : std::initializer_list<BaseServerService *>{
                 offline->applicationEndpoint.get(), offline->teamApplicationEndpoint.get(), offline->folderEndpoint.get(),
                 offline->trackedEndpoint.get(), offline->rankEndpoint.get(), offline->snapshotEndpoint.get()}) {
            endpoint->onSyncError = nullptr; // as the application sets them up
        }
        QStringList shown;
        offline->competitorEndpoint->onSyncError = [&shown](const QString &text) { shown << text; };
        offline->applications->updateLocal(app);
        Application::Changes rename;
        rename.appName = QStringLiteral("Renamed offline");
        offline->applications->save(app.copyWith(rename));
        offline->folders->rename(Folder(Folder::Fields{QStringLiteral("f1"), QStringLiteral("Folder"), QStringLiteral("myApps"), 0, true}),
                                 QStringLiteral("Renamed folder"));
        offline->keywords->addKeyword(app.id(), QStringLiteral("lost keyword"), QStringLiteral("us"));
        QCOMPARE(offline->applications->getById(app.id())->appName(), QStringLiteral("Renamed offline"));
        QVERIFY(offline->keywords->getLatestRank(app.id(), QStringLiteral("lost keyword"), QStringLiteral("us")));
        settleBackground();
        QVERIFY(shown.isEmpty());            // nothing reached the user
        QVERIFY(offline->syncErrors.isEmpty());

        // Restart with the backend back: every one of those changes is gone.
        auto restarted = connect(backend->origin());
        testkit::await(restarted->applications->loadAll());
        testkit::await(restarted->folders->loadAll());
        testkit::await(restarted->tracked->loadAll());
        QCOMPARE(restarted->applications->getById(app.id())->appName(), QStringLiteral("Kept"));
        QCOMPARE(restarted->folders->getById(QStringLiteral("f1"))->name(), QStringLiteral("Folder"));
        QVERIFY(!restarted->tracked->isTracked(app.id(), QStringLiteral("lost keyword"), QStringLiteral("us")));

        // Had a callback been set on those endpoints, the same failures would have been told.
        auto told = connect(QStringLiteral("http://127.0.0.1:%1").arg(testkit::closedPort()));
        told->applications->updateLocal(app);
        told->applications->save(app.copyWith(rename));
        told->folders->rename(*restarted->folders->getById(QStringLiteral("f1")), QStringLiteral("x"));
        QVERIFY(testkit::settle([&] { return told->syncErrors.size() == 2; }));
        // Application failures go to the applications endpoint's callback, as the registry knows it.
        told->syncErrors.sort();
        QVERIFY2(told->syncErrors[0].startsWith(QStringLiteral("applications: ")), qPrintable(told->syncErrors[0]));
        QVERIFY2(told->syncErrors[1].startsWith(QStringLiteral("folders: ")), qPrintable(told->syncErrors[1]));
    }
};

QTEST_GUILESS_MAIN(TestDataServices)
#include "tst_data_services.moc"
