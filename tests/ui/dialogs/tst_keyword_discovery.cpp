/*
 * Drives keyword scans and the dialogs around them with in-memory services, so a scan moves only
 * when the test feeds it. A test starts a DiscoveryRun, or the dialog that starts one, takes the
 * stream that the discover service handed out from the Engine, and adds events or closes it to
 * move the run on. The recorded runs, the posted results and the candidate lists are rebuilt
 * before each test function. Dialog tests keep the task returned by show and await it last,
 * because services and callbacks refer to the test's locals.
 */
#include "dialog_test_kit.h"

#include "resources/widgets/dialogs/competitor_keywords_dialog.h"
#include "resources/widgets/dialogs/competitor_list_dialog.h"
#include "resources/widgets/dialogs/discovery_run.h"
#include "resources/widgets/dialogs/discovery_view.h"
#include "resources/widgets/dialogs/keyword_discovery_dialog.h"
#include "resources/widgets/shared/motion.h"
#include "support/await.h"

#include <QLabel>

using namespace dialogtest;

// Lets a data table hold std::optional<int> as a column, which the scroll test needs to tell "no
// scrolling" from "scroll to 0". The macro has to stand at global scope, so it comes before the
// unnamed namespace.
Q_DECLARE_METATYPE(std::optional<int>)

namespace {

using S = DiscoveryRun::ScanState;

// The engine as the run sees it: every started run is recorded and fed by the test.
struct Engine {
    // One call of the discover service. The stream is shared with the run under test: what a test
    // adds here is what the run receives, and closing it tells the run that this batch is over.
    struct Run {
        QString country;
        QStringList keywords;
        std::shared_ptr<EventStream<DiscoverEvent>> stream;
    };
    // In order of start, so the index tells which batch a test is feeding. A country that yields
    // no keywords adds no entry, and a retry appends one.
    QList<Run> runs;
};

// Builds a progress event, which carries no outcome. With waiting true the worker is held back
// before its request, with false it is busy on the keyword; an empty keyword means that the wait
// belongs to the worker alone.
DiscoverEvent status(const QString &keyword, int worker, bool waiting)
{
    DiscoverEvent e;
    e.keyword = keyword;
    e.isStatus = true;
    e.isWaiting = waiting;
    e.workerIndex = worker;
    e.seconds = 8;
    return e;
}

// Builds the event that settles a keyword. A rank of 0 is a successful lookup in which the app was
// not found, so it still carries a result; a failed event leaves result empty and its rank
// argument is ignored.
DiscoverEvent result(const QString &keyword, const QString &country, int worker, int rank, bool failed = false)
{
    DiscoverEvent e;
    e.keyword = keyword;
    e.workerIndex = worker;
    e.failed = failed;
    if (!failed) {
        DiscoveredKeyword k;
        k.keyword = keyword;
        k.country = country;
        k.rank = rank;
        // These fixed values come back in the expectations: 40 and 60 in the exported CSV rows,
        // the two ids as "1,2" in the posted results.
        k.popularity = 40;
        k.difficulty = 60;
        k.ids = {"1", "2"};
        e.result = k;
    }
    return e;
}

} // namespace

class TestKeywordDiscovery : public QObject {
    Q_OBJECT
private:
    // Held by shared_ptr because the discover function keeps its own reference. A run that
    // outlives its test would then still write to its own engine and not to the next test's.
    std::shared_ptr<Engine> m_engine;
    QStringList m_posted;
    QHash<QString, QStringList> m_candidates;

    // Tracks "notes" in the us only, so a test can put that word among its keywords and see it
    // left out. Without bulkKeywords the run asks extractCandidates for its keywords; tests that
    // set them skip that step.
    KeywordDiscoveryDialog::Arguments arguments(QStringList countries)
    {
        KeywordDiscoveryDialog::Arguments a;
        a.storeAppId = "284882215";
        a.appName = "Notes Pro";
        a.countries = countries;
        a.existingKeywords = {{"us", {"notes"}}};
        return a;
    }

private slots:
    // Runs once, before any widget exists. English is fixed because the CSV test compares header
    // and status texts literally, and still motion keeps the position and visibility checks from
    // depending on a running animation.
    void initTestCase()
    {
        Q_INIT_RESOURCE(assets);
        useEnglish();
        Motion::setStill(true);
    }
    // Qt Test calls this before each test function and again before each data row, so no test sees
    // the runs or posts of another. Tests that need more services start from the set installed
    // here.
    void init()
    {
        m_engine = std::make_shared<Engine>();
        m_posted.clear();
        m_candidates = {{"us", {"Notes", "journal", "diary", "todo"}}, {"gb", {"journal"}}};
        DialogServices s = emptyServices();
        auto engine = m_engine;
        s.discover = [engine](QString, QStringList keywords, QString country, StorePlatform, AsoService::PoolOptions,
                              PauseController *) {
            auto stream = EventStream<DiscoverEvent>::create();
            engine->runs.append({country, keywords, stream});
            return stream;
        };
        // A coroutine, so the exception for "fr" is kept in the task and reaches the run when it
        // awaits the answer. A country that is not in m_candidates gives an empty list, which is a
        // different case from a failure.
        s.extractCandidates = [this](AsoService::CandidateOptions options) -> QCoro::Task<QStringList> {
            if (options.country == "fr") {
                throw std::runtime_error("no metadata");
            }
            co_return m_candidates.value(options.country);
        };
        s.postDiscoveryResult = [this](QString keyword, QString country, int, int, StorePlatform, QStringList ids) {
            m_posted << keyword + ":" + country + ":" + ids.join(",");
        };
        DialogServices::setCurrent(s);
    }

    // The rows fit a budget of 1200 keywords shared by the countries and held between 20 and 150.
    // For 9 countries 1200 / 9 gives 133 after truncation; for 61 it would give 19, so the lower
    // bound of 20 applies.
    void capsCandidatesPerCountry_data()
    {
        QTest::addColumn<int>("countries");
        QTest::addColumn<int>("cap");
        QTest::newRow("1") << 1 << 150;
        QTest::newRow("8") << 8 << 150;
        QTest::newRow("9") << 9 << 133;
        QTest::newRow("12") << 12 << 100;
        QTest::newRow("24") << 24 << 50;
        QTest::newRow("61") << 61 << 20;
    }
    void capsCandidatesPerCountry()
    {
        QFETCH(int, countries);
        QFETCH(int, cap);
        QCOMPARE(DiscoveryRun::candidatesPerCountry(countries), cap);
    }

    void scansCountriesInTurnAndPostsEveryResult()
    {
        DiscoveryRun run(arguments({"us", "fr", "gb"}));
        run.start();
        // Extraction is a coroutine, so the phase is polled while the event loop turns. From here
        // on the run handles events inside add() and close(), and plain QCOMPARE is enough.
        QTRY_COMPARE(run.phase(), DiscoveryRun::Phase::scanning);
        // "Notes" differs from the tracked "notes" only in case: not scanned; fr failed: nothing.
        QCOMPARE(run.items().size(), 4);
        QCOMPARE(m_engine->runs.size(), 1);
        QCOMPARE(m_engine->runs[0].keywords, (QStringList{"journal", "diary", "todo"}));
        auto stream = m_engine->runs[0].stream;
        stream->add(status(QString(), 0, true)); // a worker's start-up wait
        stream->add(status("journal", 0, true));
        // Items are looked up by keyword and country together, since "journal" is scanned in both
        // us and gb and a wait in one must not show in the other.
        QVERIFY(run.isWaiting("journal:us"));
        stream->add(status("journal", 0, false));
        QCOMPARE(run.items()[0].state, S::scanning);
        stream->add(result("journal", "us", 0, 4));
        stream->add(result("diary", "us", 7, 0)); // a worker index beyond the slots
        // Worker 7 needs a slot at index 7, hence at least 8 slots: the list grows to fit the
        // index that an event brings.
        QVERIFY(run.workerSlots().size() >= 8);
        stream->add(result("todo", "us", 1, 0, true));
        QCOMPARE(run.items()[0].state, S::found);
        QCOMPARE(run.items()[1].state, S::missed);
        QCOMPARE(run.items()[2].state, S::failed);
        QCOMPARE(m_posted, (QStringList{"journal:us:1,2", "diary:us:1,2"}));
        QCOMPARE(run.doneCount(), 3);
        stream->close();
        // Closing the us stream starts the next country within the same call. The failed "fr" is
        // passed over without a run of its own, so the second entry is "gb".
        QCOMPARE(m_engine->runs.size(), 2);
        QCOMPARE(m_engine->runs[1].country, QString("gb"));
        m_engine->runs[1].stream->close();
        QCOMPARE(run.items()[3].state, S::missed); // never reported: missed at the end of its run
        QCOMPARE(run.phase(), DiscoveryRun::Phase::done);

        // A retry of the failed keyword runs in a batch of its country, then the run is done again.
        run.retryKeyword(2);
        QCOMPARE(m_engine->runs.size(), 3);
        QCOMPARE(m_engine->runs[2].keywords, QStringList{"todo"});
        m_engine->runs[2].stream->add(result("todo", "us", 0, 2));
        m_engine->runs[2].stream->close();
        QCOMPARE(run.items()[2].state, S::found);
        QCOMPARE(run.phase(), DiscoveryRun::Phase::done);
    }

    // Bulk keywords need no extraction, so the scan is under way as soon as start() returns and
    // the first stream can be used at once. The candidate cap has no meaning here and reads 0.
    void pauseHoldsAndStopReleasesTheGate()
    {
        auto a = arguments({"us"});
        a.bulkKeywords = QStringList{"alpha", "beta", "notes", "gamma"};
        DiscoveryRun run(a);
        run.start();
        QCOMPARE(run.items().size(), 3); // the tracked one is left out
        QCOMPARE(run.candidateCap(), 0);
        auto stream = m_engine->runs[0].stream;
        stream->add(status("alpha", 0, false));
        stream->add(result("beta", "us", 1, 0, true));
        run.pause();
        QVERIFY(run.pauseController()->isPaused());
        QCOMPARE(run.workerSlots()[0]->phase, WorkerPhase::paused);
        run.resume();
        // Resuming does not put the worker straight back to scanning: it shows as waiting, as the
        // run has heard nothing new from it yet.
        QCOMPARE(run.workerSlots()[0]->phase, WorkerPhase::waiting);
        run.pause();
        // Stopped while paused on purpose. Workers held at the pause gate could not notice the
        // cancelled stream, so stop() has to open the gate as well as cancel.
        run.stop();
        QVERIFY(!run.pauseController()->isPaused());
        QVERIFY(stream->isCancelled()); // the engine's workers see the run stopped
        // "alpha" was still being scanned and ends as missed, while "beta" keeps its failure. That
        // difference matters for the retry below, which starts a second run even though the first
        // one was stopped.
        QCOMPARE(run.items()[0].state, S::missed);
        QCOMPARE(run.items()[1].state, S::failed);
        QCOMPARE(run.phase(), DiscoveryRun::Phase::done);
        run.retryKeyword(1);
        QCOMPARE(m_engine->runs.size(), 2);
        QCOMPARE(run.phase(), DiscoveryRun::Phase::scanning);
    }

    void noCandidatesEndsWithAMessage()
    {
        m_candidates.clear();
        DiscoveryRun run(arguments({"us"}));
        run.start();
        QTRY_COMPARE(run.phase(), DiscoveryRun::Phase::done);
        QCOMPARE(run.messageKey(), std::optional<QString>("discovery_no_keywords"));
    }

    // "three" never gets a result and is left out, so two rows are counted. A field with a comma
    // or a quote is put in quotes and its inner quotes are doubled; rank 0 becomes an empty cell
    // with the status "not ranked".
    void exportWritesTheFinishedItems()
    {
        auto a = arguments({"us"});
        a.bulkKeywords = QStringList{"one, two", "say \"hi\"", "three"};
        DiscoveryRun run(a);
        run.start();
        auto stream = m_engine->runs[0].stream;
        stream->add(result("one, two", "us", 0, 3));
        stream->add(result("say \"hi\"", "us", 0, 0));
        int rows = 0;
        QCOMPARE(DiscoveryView::exportCsv(run, &rows),
                 std::optional<QString>("Keyword,Country,Rank,Popularity,Difficulty,Status\r\n"
                                        "\"one, two\",US,3,40,60,ranked\r\n"
                                        "\"say \"\"hi\"\"\",US,,40,60,not ranked"));
        QCOMPARE(rows, 2);
    }

    // An empty target means the row is in view already and the list must not move. Index 9 from
    // offset 0 needs 200, index 2 seen from offset 400 goes back to 0, and index 99 stops at the
    // limit of 1000.
    void scrollsOnlyWhenTheRowLeavesTheView_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("offset");
        QTest::addColumn<std::optional<int>>("target");
        QTest::newRow("inside") << 5 << 0 << std::optional<int>();
        QTest::newRow("near the bottom") << 9 << 0 << std::optional<int>(200);
        QTest::newRow("above") << 2 << 400 << std::optional<int>(0);
        QTest::newRow("clamped") << 99 << 0 << std::optional<int>(1000);
    }
    void scrollsOnlyWhenTheRowLeavesTheView()
    {
        QFETCH(int, index);
        QFETCH(int, offset);
        QFETCH(std::optional<int>, target);
        QCOMPARE(DiscoveryView::scrollTarget(index, offset, 400, 1000), target);
    }

    void theDialogImportsRankedKeywordsAndCloses()
    {
        QWidget window;
        window.resize(1280, 860);
        window.show();
        // The clicks and the isVisible() checks need a window that is really on screen: a child
        // widget counts as visible only when its ancestors are shown.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QList<DiscoveredKeyword> imported;
        auto a = arguments({"us"});
        a.bulkKeywords = QStringList{"alpha", "beta", "gamma"};
        a.onImport = [&imported](QList<DiscoveredKeyword> keywords) -> QCoro::Task<void> {
            imported = keywords;
            co_return;
        };
        auto task = KeywordDiscoveryDialog::show(&window, a, false);
        auto *dialog = findDialog<KeywordDiscoveryDialog>(&window);
        QVERIFY(dialog);
        auto stream = m_engine->runs[0].stream;
        stream->add(result("alpha", "us", 0, 5));
        stream->add(result("beta", "us", 0, 0));
        QVERIFY(dialog->findChild<QWidget *>("stop")->isVisible());
        // Stopping ends the scan with "gamma" unsettled and swaps the stop button for the close
        // button. Of the three keywords only "alpha" has a rank, so it alone is imported; "beta"
        // with rank 0 is not.
        click(dialog->findChild<QWidget *>("stop"));
        QVERIFY(dialog->findChild<QWidget *>("closeButton")->isVisible());
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2)); // the barrier does not close it
        QVERIFY(findDialog<KeywordDiscoveryDialog>(&window));
        click(dialog->findChild<QWidget *>("importAll"));
        testkit::await(std::move(task));
        QCOMPARE(imported.size(), 1);
        QCOMPARE(imported.first().keyword, QString("alpha"));
        QCOMPARE(imported.first().rank, 5);
    }

    // When the scan ends the rows stay where they were, so a click aimed at one during the last
    // result does not land on another.
    void theListStaysPutWhenTheScanEnds()
    {
        QWidget window;
        window.resize(1280, 860);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto a = arguments({"us"});
        a.bulkKeywords = QStringList{"alpha", "beta"};
        auto task = KeywordDiscoveryDialog::show(&window, a, false);
        auto *dialog = findDialog<KeywordDiscoveryDialog>(&window);
        QVERIFY(dialog);
        auto stream = m_engine->runs[0].stream;
        stream->add(result("alpha", "us", 0, 5));
        auto *rows = dialog->findChild<QWidget *>("results");
        QVERIFY(rows);
        // Lets pending layout work finish before the position is taken. The position is measured
        // in window coordinates, so a shift of any parent between the two readings would show as
        // well.
        QCoreApplication::processEvents();
        const QPoint before = rows->mapTo(&window, QPoint(0, 0));
        QVERIFY(dialog->findChild<QWidget *>("stop")->isVisible());
        stream->add(result("beta", "us", 0, 9));
        stream->close();
        QTRY_VERIFY(dialog->findChild<QWidget *>("closeButton")->isVisible());
        QCoreApplication::processEvents();
        QCOMPARE(rows->mapTo(&window, QPoint(0, 0)), before);
        click(dialog->findChild<QWidget *>("closeButton"));
        testkit::await(std::move(task));
    }

    void competitorKeywordsImportOnlyNewOnesAndCompetitorListHandsOverTheTap()
    {
        QWidget window;
        window.resize(1200, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Starts from the services that init() installed and replaces single functions. The set is
        // installed again further down, once s has gained the functions that the second dialog
        // uses.
        DialogServices s = DialogServices::current();
        s.keywordsForCompetitor = [](QString, QString) {
            return QList<CompetitorKeyword>{{"zen", "us", 5, 1}, {"notes", "us", 2, 2}, {"calm", "gb", 0, 3},
                                            {"journal", "us", 0, 4}};
        };
        DialogServices::setCurrent(s);
        QStringList imported;
        auto task = CompetitorKeywordsDialog::show(
            &window, "999", "Rival", "", "app-1", QString("us"), {"notes"},
            [&imported](QStringList keywords) -> QCoro::Task<void> {
                imported = keywords;
                co_return;
            },
            StorePlatform::ios);
        auto *dialog = findDialog<CompetitorKeywordsDialog>(&window);
        auto *list = dialog->findChild<TickListView *>("keywords");
        QCOMPARE(keys(list), (QStringList{"zen", "notes", "journal"})); // the country's rows only
        clickRow(list, "notes");                                      // tracked
        QVERIFY(!dialog->findChild<QWidget *>("importSelected")->isVisible());
        click(dialog->findChild<QWidget *>("importAll"));
        testkit::await(std::move(task));
        // The tracked "notes" is listed but cannot be ticked, and importAll leaves it out. "calm"
        // belongs to gb and was never in the list.
        QCOMPARE(imported, (QStringList{"zen", "journal"}));

        // Competitors without names shimmer until their records arrive, then the shimmer stops.
        auto bulk = std::make_shared<Reply<QList<CompetitorApp>>>();
        QHash<QString, CompetitorApp> cache;
        // Suspends until the test resolves bulk, which holds the dialog in its shimmering state
        // for as long as the test wants. The records are in the cache before the count is
        // returned, so a lookup made after that finds them.
        s.fillCompetitorNames = [bulk, &cache](QStringList ids) -> QCoro::Task<int> {
            auto answer = Reply<QList<CompetitorApp>>::wait(bulk);
            for (const CompetitorApp &record : co_await std::move(answer)) cache.insert(record.appId(), record);
            co_return int(ids.size());
        };
        s.cachedCompetitor = [&cache](QString id) {
            return cache.contains(id) ? std::optional<CompetitorApp>(cache.value(id)) : std::nullopt;
        };
        DialogServices::setCurrent(s);
        QString tapped;
        auto list2 = CompetitorListDialog::show(&window, "notes",
                                                {CompetitorApp("a", ""), CompetitorApp("b", "https://x/b.png"),
                                                 CompetitorApp("c", "")},
                                                [&tapped](QString id) { tapped = id; }, 200, std::nullopt);
        auto *competitors = findDialog<CompetitorListDialog>(&window);
        QVERIFY(competitors);
        auto *rows = competitors->findChild<TickListView *>("competitors");
        QTRY_VERIFY(rows->isShimmering());
        // "b" comes back without an icon: its row's old icon gives way to the placeholder.
        QList<CompetitorApp> records;
        for (const char *id : {"a", "b", "c"}) {
            // The id is turned into a std::string because comparing a const char * with a literal
            // would compare addresses, not text.
            const std::string icon = std::string(id) == "b" ? "" : "https://x/i.png";
            records.append(CompetitorApp::fromMap(
                Json{{"appId", id}, {"appName", std::string("App ") + id}, {"iconUrl", icon}}));
        }
        bulk->resolve(records);
        QTRY_COMPARE(rows->tickModel()->row(0).iconUrl, QString("https://x/i.png"));
        QCOMPARE(rows->tickModel()->row(1).iconUrl, QString());
        QVERIFY(rows->tickModel()->row(1).iconSkeleton);
        QCOMPARE(rows->tickModel()->row(1).text, QString("App b"));
        // A tap on a row both reports its id and closes the dialog, so the task below finishes
        // without a click on a close button.
        clickRow(rows, "c");
        testkit::await(std::move(list2));
        QCOMPARE(tapped, QString("c"));
    }
};

// Supplies main() with the application object that the widgets need. The moc include has to follow
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestKeywordDiscovery)
#include "tst_keyword_discovery.moc"
