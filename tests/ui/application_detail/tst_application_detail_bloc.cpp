// The detail screen's state machine: country choice, command guards, the refresh flow, rank
// history, the remembered tab, and the keyword, version and export operations.
#include "ui/application_detail/detail_fixture.h"

#include "routes/application_detail/version_text_export.h"
#include "support/closed_port.h"
#include "support/scripted_http_server.h"
#include "utils/preference_keys.h"

#include <QFile>
#include <QTest>

using namespace detailtest;
using Kind = ApplicationDetailState::Kind;

namespace {

// Exists in memory alone and is never sent to the backend, which is enough for choices that depend
// on the country list.
Application localApp(QStringList countries)
{
    Application::Fields f;
    f.id = QStringLiteral("local");
    f.appName = QStringLiteral("Local");
    f.countries = countries;
    return Application(f);
}

// A result as a running refresh would deliver it. The id comes from makeId, as in Fixture::seed(),
// so a result for a seeded pair has the same id as the stored rank.
KeywordRank resultRank(const Application &app, const QString &keyword, const QString &country, int rank)
{
    KeywordRank::Fields f;
    f.id = KeywordRank::makeId(app.id(), keyword, country);
    f.applicationId = app.id();
    f.keyword = keyword;
    f.country = country;
    f.rank = rank;
    f.checkedAt = Timestamp::now();
    return KeywordRank(f);
}

// An origin where nothing listens, so a request fails at connection level without any scripted
// reply.
QString closedOrigin() { return QStringLiteral("http://127.0.0.1:%1").arg(testkit::closedPort()); }

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failed check returns from this helper and marks the test as failed, but the caller carries
    // on.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// Each test gets a new Fixture, and most open a loaded bloc on it, add events and wait for the
// rows, the recorded calls or the emitted states to change. Failures are produced by pointing one
// endpoint at a closed port or a scripted server after loading, so the other services keep
// working. A StateLog is normally created after open(), which keeps the loading states out of the
// log.
class TestApplicationDetailBloc : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<Fixture> fx;

    // A loaded state machine for an application with the given seeds.
    std::unique_ptr<ApplicationDetailBloc> open(const Application &app)
    {
        auto bloc = fx->bloc(app);
        bloc->add(InitialApplicationDetailEvent{app.id(), false});
        // QVERIFY returns without a value, which this function cannot do, hence the lambda. A bloc
        // that fails to load is still returned, with the test already marked as failed.
        [&] { QVERIFY(waitFor([&] { return bloc->isLoaded(); })); }();
        return bloc;
    }

private slots:
    void init()
    {
        fx = std::make_unique<Fixture>();
    }
    void cleanup()
    {
        // Lets work still queued by the test finish while the services it uses exist; the fixture
        // is destroyed only afterwards.
        testkit::drain(std::chrono::milliseconds(100));
        fx.reset();
    }

    void countryChoice_data()
    {
        QTest::addColumn<QStringList>("countries");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("working");
        // "us" is chosen wherever it stands in the list; without it the first country is taken.
        // With no country at all nothing is selected, and the working country falls back to "us".
        QTest::newRow("us among them") << QStringList{"de", "us"} << "us" << "us";
        QTest::newRow("first country") << QStringList{"de", "fr"} << "de" << "de";
        QTest::newRow("no country") << QStringList{} << QString() << "us";
    }
    void countryChoice()
    {
        QFETCH(QStringList, countries);
        QFETCH(QString, selected);
        QFETCH(QString, working);
        auto bloc = fx->bloc(localApp(countries));
        QCOMPARE(bloc->selectedCountry().value_or(QString()), selected);
        QCOMPARE(bloc->workingCountry(), working);
        QCOMPARE(bloc->lookupCountry(), selected.isEmpty() ? QStringLiteral("us") : selected);
        // No selected country means all countries. The two fallbacks then differ: for de, us the
        // working country is the first one, "de", while the lookup country is "us"; for de, fr
        // they are "de" and "us".
        bloc->add(SelectCountryApplicationDetailEvent{std::nullopt});
        QVERIFY(waitFor([&] { return !bloc->selectedCountry(); }));
        QCOMPARE(bloc->workingCountry(), countries.value(0, QStringLiteral("us")));
        QCOMPARE(bloc->lookupCountry(), QStringLiteral("us"));
    }

    void refreshCommandGuards_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<bool>("starts");
        QTest::newRow("editor, keywords, idle") << "ok" << true;
        QTest::newRow("viewer") << "viewer" << false;
        QTest::newRow("no keywords in the lookup country") << "no-keywords" << false;
        QTest::newRow("own refresh running") << "own" << false;
        QTest::newRow("automatic refresh running") << "auto" << false;
        QTest::newRow("other application refreshing") << "other" << false;
    }
    void refreshCommandGuards()
    {
        QFETCH(QString, situation);
        QFETCH(bool, starts);
        const Application app = fx->addApp({"de", "us"});
        // For "no-keywords" the keyword is tracked in de while the screen selects us, so the
        // application has a keyword but none in the country to be refreshed.
        fx->seed(app, {{"alpha", situation == "no-keywords" ? "de" : "us", 3}});
        auto bloc = open(app);
        // The conditions are set after loading, so the guard has to read them when the command
        // arrives and not remember them from the start.
        if (situation == "viewer") fx->edit = false;
        if (situation == "own") { fx->manual.isRunning = true; fx->manual.applicationId = app.id(); }
        if (situation == "other") { fx->manual.isRunning = true; fx->manual.applicationId = QStringLiteral("other"); }
        if (situation == "auto") fx->autoRefresh.isRunning = true;
        // Emits the platform's signal directly, as if the command had been chosen in the
        // application menu.
        emit fx->platform->commands(QStringLiteral("refresh"));
        // Most rows expect that nothing starts, and there is no event to wait for in that case, so
        // all rows get the same fixed time.
        spin();
        QCOMPARE(fx->starts.size(), starts ? 1 : 0);
        // A refresh started by the command covers the keywords without a list of its own.
        if (starts) QVERIFY(!fx->starts[0].onlyKeywords);
    }

    void exportCommandNeedsRows()
    {
        const Application app = fx->addApp({"us"});
        auto bloc = open(app);
        StateLog log(bloc.get());
        QVERIFY(bloc->rows().isEmpty());
        emit fx->platform->commands(QStringLiteral("exportKeywords"));
        spin();
        QVERIFY(!log.has(Kind::loading));
        // The command is offered even without rows, so the missing rows must be caught when it is
        // handled. Closing the bloc then withdraws it.
        QVERIFY(fx->platform->enabledCommands().contains(QStringLiteral("exportKeywords")));
        bloc->closeBloc();
        QVERIFY(!fx->platform->enabledCommands().contains(QStringLiteral("exportKeywords")));
    }

    // Results of the running refresh: another country's changes nothing; with all countries shown
    // a new pair is appended and a known one replaced; the end reloads and tells the owner.
    void refreshFlow()
    {
        const Application app = fx->addApp({"us", "gb"});
        fx->seed(app, {{"alpha", "us", 3}, {"alpha", "gb", 9}});
        auto bloc = open(app);
        StateLog log(bloc.get());
        bloc->add(StartRefreshApplicationDetailEvent{});
        QVERIFY(waitFor([&] { return fx->starts.size() == 1; }));
        // With both us and gb available the screen has us selected, and the refresh is asked for
        // that country.
        QCOMPARE(fx->starts[0].country, std::optional<QString>(QStringLiteral("us")));
        QCOMPARE(log.kinds(), QList<Kind>{Kind::initial});

        fx->manual.isRunning = true;
        fx->manual.applicationId = app.id();
        const quint64 before = bloc->rowsGeneration();
        // The screen shows us, so this gb result must leave the rows as they are. The generation
        // number is compared because it would show a rebuild even if the rows came out equal.
        fx->manual.lastRank = resultRank(app, "alpha", "gb", 1);
        emit fx->manual.changes();
        spin();
        QCOMPARE(bloc->rowsGeneration(), before);
        QVERIFY(bloc->isRefreshing());

        // A notice without a result still has to reach the screen, as workerUpdated, so that
        // progress can be repainted.
        fx->manual.lastRank.reset();
        emit fx->manual.changes();
        QVERIFY(waitFor([&] { return log.has(Kind::workerUpdated); }));

        // With all countries shown, the rows are alpha:us and alpha:gb, and gb results now count.
        bloc->add(SelectCountryApplicationDetailEvent{std::nullopt});
        QVERIFY(waitFor([&] { return bloc->rows().size() == 2; }));
        // The same result as before now replaces the seeded gb rank 9 with 1. The count stays at
        // 2, which shows that the pair was not added a second time.
        fx->manual.lastRank = resultRank(app, "alpha", "gb", 1);
        emit fx->manual.changes();
        QVERIFY(waitFor([&] { return bloc->rows().size() == 2 && std::any_of(bloc->rows().begin(), bloc->rows().end(),
                                                                                [](auto &r) { return r.rank() == 1; }); }));
        // beta was never seeded, so its result adds a third row.
        fx->manual.lastRank = resultRank(app, "beta", "gb", 7);
        emit fx->manual.changes();
        QVERIFY(waitFor([&] { return bloc->rows().size() == 3; }));

        // Taken just before the end of the run, so that the check counts the one call made by
        // finishing and not earlier ones.
        const int changed = fx->changedCalls;
        // The running flag and the application id are both cleared before the signal, so the bloc
        // sees a finished run when it reads them.
        fx->manual.isRunning = false;
        fx->manual.applicationId.reset();
        emit fx->manual.changes();
        QVERIFY(waitFor([&] { return fx->changedCalls == changed + 1; }));
        QVERIFY(!bloc->isRefreshing());
    }

    void startWhileAnyRefreshRunsDoesNothing_data()
    {
        QTest::addColumn<bool>("automatic");
        QTest::newRow("automatic") << true;
        QTest::newRow("manual") << false;
    }
    void startWhileAnyRefreshRunsDoesNothing()
    {
        QFETCH(bool, automatic);
        const Application app = fx->addApp({"us"});
        auto bloc = open(app);
        StateLog log(bloc.get());
        (automatic ? fx->autoRefresh.isRunning : fx->manual.isRunning) = true;
        bloc->add(StartRefreshApplicationDetailEvent{});
        spin();
        QVERIFY(fx->starts.isEmpty());
        // Not even a repaint is emitted: the event is dropped before it changes anything.
        QVERIFY(log.states.isEmpty());
    }

    void autoRefreshNoticesCountOnlyWhenIdle()
    {
        const Application app = fx->addApp({"us"});
        auto bloc = open(app);
        const quint64 before = bloc->rowsGeneration();
        // While the automatic refresh runs, its notices must not rebuild the rows. The notice sent
        // after it has stopped brings the new data in.
        fx->autoRefresh.isRunning = true;
        emit fx->autoRefresh.changes();
        spin();
        QCOMPARE(bloc->rowsGeneration(), before);
        fx->autoRefresh.isRunning = false;
        emit fx->autoRefresh.changes();
        QVERIFY(waitFor([&] { return bloc->rowsGeneration() > before; }));
    }

    void cancelClearsFailedMarks()
    {
        const Application app = fx->addApp({"us"});
        auto bloc = open(app);
        StateLog log(bloc.get());
        bloc->add(CancelRefreshApplicationDetailEvent{});
        // Cancelling with no refresh running still emits a state, and this is what the wait relies
        // on.
        QVERIFY(waitFor([&] { return log.has(Kind::initial); }));
        QVERIFY(bloc->failedKeywords().isEmpty());
    }

    // A failed load says so and can be retried, in place of a skeleton for good.
    void failedLoadReportsAndRetries()
    {
        const Application app = fx->addApp({"us"});
        fx->seed(app, {{"alpha", "us", 2}});
        const QString origin = fx->backend.origin();
        // Set after the seeding, which needs the endpoint to work, and before the bloc is created,
        // so that its first load fails.
        fx->data->rankEndpoint->setBaseUrl(closedOrigin());
        auto bloc = fx->bloc(app);
        StateLog log(bloc.get());
        bloc->add(InitialApplicationDetailEvent{app.id(), true});
        QVERIFY(waitFor([&] { return log.has(Kind::error); }));
        QVERIFY(!bloc->isLoaded());
        QVERIFY(bloc->loadFailed());
        // A failed load must not go on to start a refresh, although this event was sent with its
        // flag set to true.
        QVERIFY(fx->starts.isEmpty());
        fx->data->rankEndpoint->setBaseUrl(origin);
        // The same bloc is asked again, so the earlier failure must not block a new load, and a
        // success must clear loadFailed().
        bloc->add(InitialApplicationDetailEvent{app.id(), false});
        QVERIFY(waitFor([&] { return bloc->isLoaded(); }));
        QCOMPARE(bloc->rows().size(), 1);
        QVERIFY(!bloc->loadFailed());
    }

    void rankHistory_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("success") << false;
        QTest::newRow("failure") << true;
    }
    void rankHistory()
    {
        QFETCH(bool, fails);
        const Application app = fx->addApp({"us", "de"});
        fx->seed(app, {{"alpha", "us", 2}});
        auto bloc = open(app);
        const QString origin = fx->backend.origin();
        // Only the snapshot endpoint is broken, so the screen's data is loaded and the history
        // alone fails.
        if (fails) fx->data->snapshotEndpoint->setBaseUrl(closedOrigin());
        bloc->add(ChangeViewModeApplicationDetailEvent{ApplicationDetailViewMode::statistics});
        // Ends on either outcome. Waiting for loading to be over would not do by itself, since
        // that also holds before the request has begun.
        QVERIFY(waitFor([&] { return !bloc->rankHistoryLoading() && (bloc->rankHistoryFailed() || bloc->rankHistoryCountry()); }));
        QCOMPARE(bloc->rankHistoryFailed(), fails);
        QCOMPARE(bloc->rankHistoryCountry().has_value(), !fails);
        // After a failure the history must be empty. After a success its content is not checked,
        // because the seeds save ranks and no history.
        QVERIFY(bloc->rankHistory().isEmpty() || !fails);
        // Back to the tab: a failed history is asked again, a loaded one is not.
        fx->data->snapshotEndpoint->setBaseUrl(origin);
        StateLog log(bloc.get());
        bloc->add(ChangeViewModeApplicationDetailEvent{ApplicationDetailViewMode::keywords});
        bloc->add(ChangeViewModeApplicationDetailEvent{ApplicationDetailViewMode::statistics});
        spin();
        QVERIFY(waitFor([&] { return !bloc->rankHistoryLoading(); }));
        // The two tab changes account for up to two initial states; more than two means the
        // history was requested again. That must happen after a failure and must not after a
        // success.
        QCOMPARE(log.count(Kind::initial) > 2, fails);
        QCOMPARE(bloc->rankHistoryCountry(), std::optional<QString>(QStringLiteral("us")));
        // All countries: no request, the previous history stays.
        bloc->add(SelectCountryApplicationDetailEvent{std::nullopt});
        spin();
        // Clearing the country leaves the history's own country at us: the history belongs to one
        // country, so there is nothing to request for all of them.
        QCOMPARE(bloc->rankHistoryCountry(), std::optional<QString>(QStringLiteral("us")));
    }

    // The filter is kept per application; the screen opens on the tab it is given and, on the
    // statistics tab, loads the history after the data.
    void keptFilterAndGivenTab()
    {
        const Application app = fx->addApp({"us"});
        fx->seed(app, {{"alpha", "us", 2}});
        {
            auto first = open(app);
            FilterState::Fields narrowed;
            narrowed.minCompetitors = 2;
            first->add(UpdateFilterApplicationDetailEvent{FilterState(narrowed)});
            QVERIFY(waitFor([&] { return first->filterState().minCompetitors() == 2; }));
            // The filter is visible in the bloc before it is sure to be stored, so the write gets
            // some time before the scope ends.
            spin();
        }
        auto second = fx->bloc(app, ApplicationDetailViewMode::statistics);
        QCOMPARE(second->viewMode(), ApplicationDetailViewMode::statistics);
        // Checked before the initial event is added: the kept filter must be in place from
        // construction, not after loading.
        QCOMPARE(second->filterState().minCompetitors(), 2);
        second->add(InitialApplicationDetailEvent{app.id(), false});
        QVERIFY(waitFor([&] { return second->rankHistoryCountry().has_value(); }));
    }

    // --- Operations --------------------------------------------------------------------------

    // Discovered keywords are saved in chunks; a failing chunk is reported and the next still goes.
    void importSavesInChunks()
    {
        const Application app = fx->addApp({"us"});
        auto bloc = open(app);
        testkit::ScriptedHttpServer ranks;
        // Replies are taken in the order queued, so the second of the three chunks is the one that
        // fails.
        ranks.enqueue(testkit::ScriptedResponse::json(200, "[]"));
        ranks.enqueue(testkit::ScriptedResponse::json(500, "{\"message\":\"down\"}"));
        ranks.enqueue(testkit::ScriptedResponse::json(200, "[]"));
        // Only rank saving goes to the scripted server. It is redirected after open(), so loading
        // does not use up a queued reply.
        fx->data->rankEndpoint->setBaseUrl(ranks.baseUrl().toString());
        QList<DiscoveredKeyword> found;
        // Has outer spaces and capitals on purpose. The lookup further down expects it under
        // "photo editor" and "us", so the keyword must be trimmed and both values lowercased.
        found.append(DiscoveredKeyword{QStringLiteral(" Photo Editor "), 4, QStringLiteral("US"), 50, 20, {}, {}});
        // Adds 249 to the one above, 250 in all, which gives chunks of 100, 100 and 50.
        for (int i = 1; i < 250; ++i)
            found.append(DiscoveredKeyword{QStringLiteral("kw %1").arg(i), i, QStringLiteral("us"), 10, 10, {}, {}});
        StateLog log(bloc.get());
        bloc->add(ImportDiscoveredKeywordsApplicationDetailEvent{found});
        QVERIFY(waitFor([&] { return log.has(Kind::finishLoading); }));
        QCOMPARE(ranks.requests().size(), 3);
        QList<int> sizes;
        for (const auto &r : ranks.requests()) sizes << int(Json::parse(r.body.toStdString()).size());
        QCOMPARE(sizes, (QList<int>{100, 100, 50}));
        // One failed chunk leaves one reported error; the third request above shows that the
        // import carried on after it.
        QCOMPARE(fx->data->syncErrors.filter(QStringLiteral("ranks:")).size(), 1);
        QCOMPARE(log.kinds().first(), Kind::loading);
        QCOMPARE(log.kinds().last(), Kind::initial);
        // Found in the local store, with the key made of application id, normalised keyword and
        // country.
        QVERIFY(fx->data->keywords->getRankById(app.id() + QStringLiteral(":photo editor:us")));
        // An import does not start a refresh, unlike a CSV drop that adds keywords.
        QVERIFY(fx->starts.isEmpty());
    }

    void csvDrop_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<bool>("error");
        // The first cell of every row after the header, as text, in the order first seen.
        QTest::newRow("crlf") << QByteArray("Keyword,Rank\r\nFoo,1\r\nfoo ,2\r\n,3\r\nbar,4\r\n") << QStringList{"foo", "bar"} << false;
        QTest::newRow("lf") << QByteArray("Keyword\nFoo\nfoo \n\nbar\n") << QStringList{"foo", "bar"} << false;
        // A lone carriage return ends a line too, and the last line counts without a line end.
        QTest::newRow("cr") << QByteArray("Keyword\rFoo\rbar") << QStringList{"foo", "bar"} << false;
        // The keyword column is second here, yet the first is read: position decides, not the
        // header's name.
        QTest::newRow("first column whatever its header") << QByteArray("rank,keyword\n1,foo\n2,bar\n") << QStringList{"1", "2"} << false;
        QTest::newRow("no header named keyword") << QByteArray("k\nzeta\nalpha\n") << QStringList{"zeta", "alpha"} << false;
        // Quotes are removed, but leading and trailing zeros stay. Reading the cells as numbers
        // would turn 007 into 7 and 1.50 into 1.5.
        QTest::newRow("numbers stay text") << QByteArray("keyword\n\"007\"\n008\n1.50\n") << QStringList{"007", "008", "1.50"} << false;
        QTest::newRow("header only") << QByteArray("Keyword\r\n") << QStringList{} << false;
        QTest::newRow("empty file") << QByteArray() << QStringList{} << false;
        // The byte ff cannot occur in UTF-8, so the file is refused as a whole. The space after
        // \xfe matters: without it the letters b and a would be read as part of the hex escape.
        QTest::newRow("invalid utf-8") << QByteArray("keyword\n\xff\xfe bad\n") << QStringList{} << true;
    }
    void csvDrop()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, added);
        QFETCH(bool, error);
        const Application app = fx->addApp({"us"});
        auto bloc = open(app);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("keywords.csv"));
        writeFile(path, bytes);
        StateLog log(bloc.get());
        bloc->add(CsvDropApplicationDetailEvent{path});
        QVERIFY(waitFor([&] { return !log.states.isEmpty(); }));
        // The first state may not be the last. The pause collects the others, so that the exact
        // list of kinds and the number of refreshes can be checked.
        spin();
        QCOMPARE(log.has(Kind::error), error);
        QCOMPARE(fx->data->keywords->getKeywordsForApplication(app.id(), "us"), added);
        if (added.isEmpty()) {
            // Nothing to add: a repaint (or the error) and no refresh.
            QCOMPARE(log.kinds(), QList<Kind>{error ? Kind::error : Kind::initial});
            QVERIFY(fx->starts.isEmpty());
        } else {
            QCOMPARE(fx->starts.size(), 1);
            // The refresh is limited to the keywords just added, in the same order.
            QCOMPARE(fx->starts[0].onlyKeywords, std::optional<QStringList>(added));
        }
    }

    // A viewer's drop (or any other change) leaves the data alone.
    void viewerChangesNothing()
    {
        const Application app = fx->addApp({"us"});
        fx->seed(app, {{"alpha", "us", 2}});
        auto bloc = open(app);
        // The rights are taken away after loading, so each handler has to check them when its
        // event arrives.
        fx->edit = false;
        fx->owner = false;
        QTemporaryDir dir;
        writeFile(dir.filePath("k.csv"), "k\nnew one\n");
        bloc->add(CsvDropApplicationDetailEvent{dir.filePath("k.csv")});
        bloc->add(BulkAddKeywordsApplicationDetailEvent{{"other"}});
        bloc->add(RemoveKeywordApplicationDetailEvent{"alpha", std::nullopt});
        bloc->add(DeleteProjectApplicationDetailEvent{});
        // One wait covers the four events above. The checks that follow look at the data itself:
        // the keyword list is unchanged, the application exists and no refresh was started.
        spin();
        QCOMPARE(fx->data->keywords->getKeywordsForApplication(app.id(), "us"), QStringList{"alpha"});
        QVERIFY(fx->data->applications->getById(app.id()));
        QVERIFY(fx->starts.isEmpty());
    }

    // Removal hits the row's own country; bulk removal the selected pairs exactly.
    void removalUsesTheRowsCountry()
    {
        const Application app = fx->addApp({"us", "gb"});
        fx->seed(app, {{"a", "us", 1}, {"a", "gb", 2}, {"b", "us", 3}, {"b", "gb", 4}, {"c", "gb", 5}});
        auto bloc = open(app);
        // All countries are shown so that the rows of us and gb can be checked together; with five
        // seeds there are five rows.
        bloc->add(SelectCountryApplicationDetailEvent{std::nullopt});
        bloc->add(RemoveKeywordApplicationDetailEvent{"c", QStringLiteral("gb")});
        QVERIFY(waitFor([&] { return bloc->rows().size() == 4; }));
        QCOMPARE(rowIds(bloc->rows()), (QStringList{"a:gb", "a:us", "b:gb", "b:us"}));
        // Names both keywords but just two keyword and country pairs. Going by the keywords alone
        // would remove all four rows; going by the pairs leaves a:us and b:gb.
        bloc->add(RemoveBulkKeywordsApplicationDetailEvent{{"a", "b"}, {"a:gb", "b:us"}});
        QVERIFY(waitFor([&] { return bloc->rows().size() == 2; }));
        QCOMPARE(rowIds(bloc->rows()), (QStringList{"a:us", "b:gb"}));
        // Removes the keyword in whichever countries it has left, here a:us, so that b:gb remains.
        bloc->add(RemoveKeywordFromAllApplicationDetailEvent{"a"});
        QVERIFY(waitFor([&] { return bloc->rows().size() == 1; }));
    }

    void perCountryPinToggledTwiceStoresEmpty()
    {
        const Application app = fx->addApp({"us", "gb"});
        auto bloc = open(app);
        // The keyword is not tracked in this test; pinning works on the name and the country and
        // needs no rank.
        bloc->add(TogglePinKeywordForCountryApplicationDetailEvent{"a", "gb"});
        QVERIFY(waitFor([&] { return bloc->pinnedByCountry().value("gb").contains("a"); }));
        bloc->add(TogglePinKeywordForCountryApplicationDetailEvent{"a", "gb"});
        QVERIFY(waitFor([&] { return bloc->pinnedByCountry().value("gb").isEmpty(); }));
        // value() gives an empty set for a missing country as well, so this line is needed to show
        // that the entry itself stays.
        QVERIFY(bloc->pinnedByCountry().contains("gb"));
        const auto stored = fx->prefs->getStringList(prefkeys::pinnedInCountry(app.id(), "gb"));
        // A stored empty list differs from no list at all: it records that the country's pins were
        // cleared.
        QVERIFY(stored.has_value());
        QVERIFY(stored->isEmpty());
        bloc->add(PinBulkKeywordsApplicationDetailEvent{{"x", "y"}, true});
        QVERIFY(waitFor([&] { return bloc->pinnedKeywords().size() == 2; }));
        // The flag chooses between pinning and unpinning the listed keywords. Unpinning x leaves y
        // alone, so a bulk change must not replace the whole set.
        bloc->add(PinBulkKeywordsApplicationDetailEvent{{"x"}, false});
        QVERIFY(waitFor([&] { return bloc->pinnedKeywords() == QSet<QString>{"y"}; }));
    }

    void editVersionReleaseDate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        // Dotted dates are read with the day first: 5.3.2024 is 5 March, not 3 May.
        QTest::newRow("day first") << "5.3.2024" << "2024-03-05";
        QTest::newRow("iso") << "2024-06-01T10:00:00Z" << "2024-06-01";
        // The expected date is the one the version already has. Text that cannot be read must not
        // clear it or put today in its place.
        QTest::newRow("unreadable keeps") << "soon" << "2023-01-02";
        QTest::newRow("missing keeps") << "" << "2023-01-02";
    }
    void editVersionReleaseDate()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const Application app = fx->addApp({"us"});
        AppVersion::Fields vf;
        vf.id = QStringLiteral("v1");
        vf.applicationId = app.id();
        vf.versionString = QStringLiteral("1.0");
        vf.createdAt = Timestamp::now();
        vf.releasedAt = Timestamp::fromParts(2023, 1, 2);
        vf.source = QStringLiteral("manual");
        // Saved before the bloc is opened, so that the version exists when the edit event names it
        // by id.
        fx->data->versions->save(AppVersion(vf));
        auto bloc = open(app);
        Json meta = Json::object();
        meta["us"] = Json::object();
        // An empty text stands for a missing field: the key is left out, so this row tests absence
        // and not an empty value.
        if (!text.isEmpty()) meta["us"]["appCurrentVersionReleaseDate"] = toJson(text);
        bloc->add(EditVersionApplicationDetailEvent{"v1", "1.1", std::nullopt, std::nullopt, meta, Json::object()});
        // The new version string is the sign that the edit was stored. The release date is read
        // after that, since an unchanged date could not be told from an edit still under way.
        QVERIFY(waitFor([&] { return fx->data->versions->getForApplication(app.id()).value(0).versionString() == "1.1"; }));
        const AppVersion edited = fx->data->versions->getForApplication(app.id()).first();
        QCOMPARE(edited.releasedAt()->toQDateTime().date().toString(Qt::ISODate), expected);
    }

    // A version added without a developer or genre names none: the backend gets null, not an
    // empty text, and the report reads "—" on both lines.
    void versionWithoutDeveloperOrGenreNamesNone()
    {
        const Application app = fx->addApp({"us"});
        auto bloc = open(app);
        // Drops the requests made while setting up, so the search below finds the one sent by this
        // event.
        fx->backend.clearRequestLog();
        Json meta = Json::object();
        meta["us"] = Json{{"appName", "My App"}};
        bloc->add(AddVersionApplicationDetailEvent{"2.0", std::nullopt, std::nullopt, meta, Json::object()});
        std::optional<Json> sent;
        QVERIFY(waitFor([&] {
            // Looks for a successful POST to a path ending in /app-versions and keeps its body.
            // Refused requests are ignored, so the wait ends when the backend has accepted the
            // version.
            for (const auto &request : fx->backend.requestLog())
                if (request.method == "POST" && request.path.endsWith("/app-versions") && request.status < 300)
                    sent = Json::parse(request.body.toStdString());
            return sent.has_value();
        }));
        // Both halves matter: the key must be present and its value null. A key left out of the
        // request would not satisfy this.
        QVERIFY(sent->contains("app_developer") && (*sent)["app_developer"].is_null());
        QVERIFY(sent->contains("app_primary_genre") && (*sent)["app_primary_genre"].is_null());
        // As the next start reads it back.
        testkit::await(fx->data->versions->loadForApplication(app.id()));
        const QList<AppVersion> stored = fx->data->versions->getForApplication(app.id());
        QCOMPARE(stored.size(), 1);
        const QString report = VersionTextExport::buildReport(app, stored.first());
        // The line breaks around the text make sure that the dash is the whole value of the line.
        QVERIFY2(report.contains(QStringLiteral("\nDeveloper:     \u2014\n")), qPrintable(report));
        QVERIFY2(report.contains(QStringLiteral("\nGenre:         \u2014\n")), qPrintable(report));
    }

    void exports_data()
    {
        QTest::addColumn<QString>("answer"); // "cancel", "ok" or "unwritable"
        QTest::addColumn<bool>("success");
        QTest::addColumn<bool>("error");
        QTest::newRow("cancelled") << "cancel" << false << false;
        QTest::newRow("written") << "ok" << true << false;
        QTest::newRow("write fails") << "unwritable" << false << true;
    }
    void exports()
    {
        QFETCH(QString, answer);
        QFETCH(bool, success);
        QFETCH(bool, error);
        const Application app = fx->addApp({"us"});
        fx->seed(app, {{"alpha", "us", 2}});
        auto bloc = open(app);
        QTemporaryDir dir;
        if (answer == "ok") fx->saveDialog.answer = dir.filePath("out");
        // The folders in this path do not exist, so the file cannot be opened for writing,
        // whatever the rights of the user running the test.
        if (answer == "unwritable") fx->saveDialog.answer = dir.filePath("missing/folder/out.csv");
        StateLog log(bloc.get());
        bloc->add(ExportCsvApplicationDetailEvent{});
        // All three rows reach this state, the cancelled one included; the pause after it leaves
        // time for a success or an error that follows.
        QVERIFY(waitFor([&] { return log.has(Kind::finishLoading); }));
        spin();
        QCOMPARE(log.has(Kind::exportSuccess), success);
        QCOMPARE(log.has(Kind::error), error);
        // For each loading state there must be a finishLoading, or the loading dialog would stay
        // open after a cancel or a failed write.
        QCOMPARE(log.count(Kind::loading), log.count(Kind::finishLoading));
        // The answer was "out", so this also checks that the extension was added to the chosen
        // name.
        if (success) QVERIFY(QFile::exists(dir.filePath("out.csv")));
        QCOMPARE(fx->saveDialog.titles.value(0), QStringLiteral("Export Keywords CSV"));
    }

    void failedHistoryExportClosesTheLoadingDialog()
    {
        const Application app = fx->addApp({"us"});
        auto bloc = open(app);
        fx->data->snapshotEndpoint->setBaseUrl(closedOrigin());
        StateLog log(bloc.get());
        bloc->add(ExportHistoryCsvApplicationDetailEvent{});
        QVERIFY(waitFor([&] { return log.has(Kind::error); }));
        // The order is the point: finishLoading comes before the error, so the loading dialog is
        // closed by the time the message appears.
        QCOMPARE(log.kinds(), (QList<Kind>{Kind::loading, Kind::finishLoading, Kind::error}));
    }

    // Competitor keywords without a rank get one and are checked, instead of vanishing.
    void competitorKeywordsStay()
    {
        const Application app = fx->addApp({"us"});
        fx->seed(app, {{"known", "us", 5}});
        auto bloc = open(app);
        // Three names give one new keyword: "Known" matches the seeded known once lowercased, and
        // the other two are equal after trimming and lowercasing.
        bloc->add(ImportCompetitorKeywordsApplicationDetailEvent{{"Known", " New One ", "new one"}});
        QVERIFY(waitFor([&] { return bloc->rows().size() == 2; }));
        QCOMPARE(rowIds(bloc->rows()), (QStringList{"known:us", "new one:us"}));
        // The check starts after the rows are shown, a turn of the event loop or more later.
        QVERIFY(waitFor([&] { return !fx->starts.isEmpty(); }));
        QCOMPARE(fx->starts.size(), 1);
        // The check covers the added keyword alone; known has a rank already and is not asked for
        // again.
        QCOMPARE(fx->starts[0].onlyKeywords, std::optional<QStringList>(QStringList{"new one"}));
    }

    void countriesUpdateReselectsAGoneCountry()
    {
        const Application app = fx->addApp({"us", "gb"});
        auto bloc = open(app);
        QCOMPARE(bloc->selectedCountry(), std::optional<QString>("us"));
        // The new list no longer has us, the selected country, so another must be chosen. It has
        // no us to prefer either, so the first one, gb, is taken.
        bloc->add(UpdateCountriesApplicationDetailEvent{{"gb", "de"}});
        QVERIFY(waitFor([&] { return bloc->application().countries() == QStringList{"gb", "de"}; }));
        QCOMPARE(bloc->selectedCountry(), std::optional<QString>("gb"));
    }
};

QTEST_MAIN(TestApplicationDetailBloc)
#include "tst_application_detail_bloc.moc"
