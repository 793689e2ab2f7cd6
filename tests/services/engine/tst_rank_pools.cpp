/*
 * Drives the worker pools of AsoService on a virtual clock and compares what they do, to the
 * second, with expected text. A Script supplies the outcome of each rank check and logs the calls;
 * a Recorder listens to a run's stream and turns its events into strings through describe. Tests
 * start a run, advance the clock, then compare events, calls or both, so the pauses, staggers and
 * back-offs are part of what is checked. A few tests replace the scripted checks with a local HTTP
 * server or a scripted App Store search. The init and cleanup order matters, because the time
 * source must be in place before the service exists and must outlast its sleeping workers.
 */
#include "services/engine/aso_service.h"
#include "services/engine/paced_workers.h"
#include "services/network/network_exceptions.h"
#include "services/stores/play_store/play_store_exceptions.h"
#include "services/stores/store_http.h"

#include "services/stores/app_store/app_store_suggest_service.h"
#include "services/stores/play_store/play_store_service.h"
#include "support/play_fixtures.h"
#include "support/scripted_http_server.h"
#include "support/virtual_clock.h"
#include "support/virtual_time_driver.h"

#include <QHash>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// A failure the pools must not retry (stands for the Google Play kinds).
struct GiveUpFailure : std::runtime_error {
    // The text is part of a test: pairPoolCarriesAppsAndErrors expects it unchanged in the error
    // of the pair's result event.
    GiveUpFailure() : std::runtime_error("package does not exist") {}
};

// Scripted outcomes per keyword: "ok" (rank 7), "fail" (a time-out), "bad" (an answer that cannot be
// read), "gone" (a give-up failure).
struct Script {
    // Not owned. It has to be set before the first check or event, since at() dereferences it
    // without a test.
    testkit::VirtualClock *clock = nullptr;
    // Clock reading at the start of the test, subtracted in at(), so expected strings count from 0
    // whatever the clock itself shows.
    qint64 start = 0;
    // Used up from the front, one entry per attempt. A keyword that is missing or used up answers
    // "ok", so {"fail", "fail"} means two time-outs and then rank 7.
    QHash<QString, QStringList> outcomes;
    // One line per attempt, written as the check starts, so failed and cancelled checks count too.
    QStringList calls;
    // Virtual time a check takes before its outcome. It is read when a check starts, so a test can
    // change it halfway through a run.
    std::chrono::milliseconds inFlight{0};
};

// Time since the test started, in seconds: 16000 ms gives "16" and 1500 ms gives "1.5". Whole
// seconds carry no decimals, which keeps the expected strings short.
QString at(const Script *s)
{
    const qint64 ms = s->clock->monotonicMillis() - s->start;
    return ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(double(ms) / 1000.0);
}

// The strings are taken by value because a coroutine keeps its parameters in its frame: they must
// still be there after the sleep. The Script is only pointed to and has to outlive every check.
QCoro::Task<RankResult> scriptedCheck(Script *s, QString appId, QString keyword, QString country,
                                      std::optional<int> known)
{
    s->calls << QStringLiteral("%1@%2:%3/%4 known=%5").arg(appId, at(s), keyword, country)
                    .arg(known ? QString::number(*known) : QStringLiteral("-"));
    if (s->inFlight.count() > 0) {
        auto wait = TimeSource::instance().sleep(s->inFlight);
        co_await std::move(wait);
    }
    // Looked up after the sleep on purpose. operator[] inserts unknown keywords, and an insertion
    // by another check during the sleep could invalidate a reference taken earlier; from here to
    // the end nothing suspends.
    QStringList &queue = s->outcomes[keyword];
    const QString outcome = queue.isEmpty() ? QStringLiteral("ok") : queue.takeFirst();
    if (outcome == QLatin1String("fail")) {
        // A time-out counts as a failure to reach the store (see unreachableFailures), so a long
        // row of "fail" opens the breaker. The plain runtime_error of "bad" is retried without
        // counting toward it.
        throw TimeoutException(QStringLiteral("no answer"));
    }
    if (outcome == QLatin1String("bad")) {
        throw std::runtime_error("unreadable answer");
    }
    if (outcome == QLatin1String("gone")) {
        throw GiveUpFailure();
    }
    RankResult result;
    result.rank = 7;
    // Hands the known popularity back, so a pair event shows what the pool passed in; nothing
    // known prints as pop0.
    result.popularity = known.value_or(0);
    co_return result;
}

// Wraps the script in the signature the service expects. The cancel handle is ignored, so a
// scripted check runs to its end even after a cancel, and the cancel tests show that the pool
// itself drops the late result.
AsoService::RankCheck checkOf(Script *s)
{
    return [s](QString appId, QString keyword, QString country, std::optional<int> known,
               std::shared_ptr<store_http::Cancel>) {
        return scriptedCheck(s, appId, keyword, country, known);
    };
}

// The two ids serve different purposes: id is the key used in popularity lookups ("r3:photo
// editor:us"), while appId is what the store check receives ("902").
Application app(const QString &id, const QString &appId, QStringList countries,
                StorePlatform platform = StorePlatform::ios)
{
    Application::Fields f;
    f.id = id;
    f.appId = appId;
    f.appName = QStringLiteral("App ") + id;
    f.countries = countries;
    f.platform = platform;
    return Application(f);
}

// Works for the two refresh event types. The discovery events are described by keyword alone.
template <typename Event>
QString itemOf(const Event &e)
{
    return e.keyword + QLatin1Char('/') + e.country;
}

// The order of the tests matters. Waiting events carry isStatus as well, so isWaiting has to be
// looked at first or a wait would print as a fetch; what is left after all three is a result.
QString describe(const Script *s, const RefreshEvent &e)
{
    const QString head = QStringLiteral("w%1@%2:").arg(e.workerIndex).arg(at(s));
    if (e.isWorkerDone) {
        return head + QStringLiteral("done");
    }
    if (e.isWaiting) {
        // The wait before a worker's first item names no keyword and prints as "wait8"; a pause or
        // back-off names the item just handled, as in "wait8 a/us".
        return head + QStringLiteral("wait%1").arg(e.seconds) + (e.keyword.isEmpty() ? QString() : QLatin1Char(' ') + itemOf(e));
    }
    if (e.isStatus) {
        return head + QStringLiteral("fetch ") + itemOf(e);
    }
    // The number after # is the run's shared count of finished items, not the worker's own: with
    // two workers, w0 reports #1 and w1 reports #2.
    return head + QStringLiteral("result %1 #%2 %3").arg(itemOf(e)).arg(e.completed)
        .arg(e.result ? QStringLiteral("rank%1").arg(e.result->rank) : QStringLiteral("none"));
}

// Same order of tests as for RefreshEvent, with the number of apps of the pair added, and the
// popularity and error on results. Events that belong to no pair, the start wait and the end of a
// worker, show apps=0.
QString describe(const Script *s, const PairRefreshEvent &e)
{
    const QString head = QStringLiteral("w%1@%2:").arg(e.workerIndex).arg(at(s));
    if (e.isWorkerDone) {
        return head + QStringLiteral("done apps=%1").arg(e.apps.size());
    }
    if (e.isWaiting) {
        return head + QStringLiteral("wait%1").arg(e.seconds) + (e.keyword.isEmpty() ? QString() : QLatin1Char(' ') + itemOf(e))
            + QStringLiteral(" apps=%1").arg(e.apps.size());
    }
    if (e.isStatus) {
        return head + QStringLiteral("fetch ") + itemOf(e) + QStringLiteral(" apps=%1").arg(e.apps.size());
    }
    return head + QStringLiteral("result %1 #%2 %3 error=%4").arg(itemOf(e)).arg(e.completed)
        .arg(e.result ? QStringLiteral("rank%1 pop%2").arg(e.result->rank).arg(e.result->popularity) : QStringLiteral("none"))
        .arg(e.error.value_or(QStringLiteral("-")));
}

// Has no branch for a worker's end: the discovery runs here end with the closing of the stream,
// which Recorder::closed shows. A failed candidate prints "none failed", which tells it from an
// app that was merely not found.
QString describe(const Script *s, const DiscoverEvent &e)
{
    const QString head = QStringLiteral("w%1@%2:").arg(e.workerIndex).arg(at(s));
    if (e.isWaiting) {
        return head + QStringLiteral("wait%1").arg(e.seconds) + (e.keyword.isEmpty() ? QString() : QLatin1Char(' ') + e.keyword);
    }
    if (e.isStatus) {
        return head + QStringLiteral("fetch ") + e.keyword;
    }
    return head + QStringLiteral("result %1 %2%3").arg(e.keyword)
        .arg(e.result ? QStringLiteral("rank%1").arg(e.result->rank) : QStringLiteral("none"))
        .arg(e.failed ? QStringLiteral(" failed") : QString());
}

// Collects one run as text. The callbacks keep a pointer to this object, so it must stay at its
// address after attach and must not be copied or moved while the run lives.
template <typename Event>
struct Recorder {
    QStringList events;
    // Set by the stream's closing callback. It stays false after a cancel, which
    // cancellingStopsEveryFurtherEventAndRequest relies on.
    bool closed = false;
    // Keeps the run going while the recorder lives. When the recorder leaves the test, this
    // reference goes with it, and cleanup counts on that to make the workers stop.
    std::shared_ptr<EventStream<Event>> stream;

    void attach(Script *s, std::shared_ptr<EventStream<Event>> str)
    {
        stream = str;
        // The time in each string is read when the event arrives, so an event delivered late would
        // show up as a wrong second.
        stream->listen([this, s](const Event &e) { events << describe(s, e); }, [this] { closed = true; });
    }
};

} // namespace

// Qt calls init before and cleanup after each test function, and for data-driven tests around each
// row, so no run, outcome or clock position carries over to the next.
class TestRankPools : public QObject {
    Q_OBJECT

    std::unique_ptr<testkit::VirtualClock> clock;
    // Puts the virtual clock in place as the process's time source. It refers to the clock, so it
    // must be gone before the clock is.
    std::unique_ptr<testkit::ScopedTimeSource> scope;
    std::unique_ptr<AsoService> service;
    Script script;

    // Leaves the pause and stagger at their defaults, which the expected times are built on: 8 s
    // between checks and 3 s between workers, so workers 0, 1 and 2 start at 8, 11 and 14 s. The
    // retries come on top of the first attempt, so 5 allows six.
    AsoService::PoolOptions options(int workers, int retries = 5)
    {
        AsoService::PoolOptions o;
        o.workerCount = workers;
        o.maxRetries = retries;
        return o;
    }

private Q_SLOTS:
    void init()
    {
        clock = std::make_unique<testkit::VirtualClock>();
        // Installed before the service is made, so nothing the service does at construction can
        // see real time.
        scope = std::make_unique<testkit::ScopedTimeSource>(*clock);
        service = std::make_unique<AsoService>();
        // Assigned in place rather than replaced: the checks plugged in below hold the address of
        // this member.
        script = Script{};
        script.clock = clock.get();
        script.start = clock->monotonicMillis();
        // Both stores answer from the same script and write to the same log, so a test tells them
        // apart by the app id in the call.
        service->setAppStoreRankCheck(checkOf(&script));
        service->setPlayRankCheck(checkOf(&script));
        // A stored exception can be inspected only by throwing it again. Anything but
        // GiveUpFailure returns false, which leaves it to the usual retries.
        service->setGiveUpTest([](std::exception_ptr e) {
            try {
                std::rethrow_exception(e);
            } catch (const GiveUpFailure &) {
                return true;
            } catch (...) {
                return false;
            }
        });
    }
    void cleanup()
    {
        service.reset();
        // The waits a run left sleeping run out against the gone service (its streams are gone,
        // so the workers stop): sleepers dropped with the virtual clock are frames never freed.
        clock->runOutSleepers();
        // The scope goes before the clock it was built on, and only after the sleepers have run
        // out.
        scope.reset();
        clock.reset();
    }

    // Worker i starts at 8 + 3i seconds and pauses 8 s after a check, so w0 is back at 16 and
    // takes c before w1 wakes at 19. No pause follows c because no item is left, while w1 still
    // sleeps out the pause it had begun at 11 s and then finds nothing.
    void workersStartStaggeredAndShareItems()
    {
        Recorder<RefreshEvent> rec;
        rec.attach(&script, service->refreshApplication(app("a1", "111", {"us"}), {"a", "b", "c"}, options(2)));
        clock->advance(100s);
        QCOMPARE(rec.events, QStringList({
                                 "w0@0:wait8",
                                 "w1@0:wait11",
                                 "w0@8:fetch a/us",
                                 "w0@8:result a/us #1 rank7",
                                 "w0@8:wait8 a/us",
                                 "w1@11:fetch b/us",
                                 "w1@11:result b/us #2 rank7",
                                 "w1@11:wait8 b/us",
                                 "w0@16:fetch c/us",
                                 "w0@16:result c/us #3 rank7",
                                 "w0@16:done",
                                 "w1@19:done",
                             }));
        QVERIFY(rec.closed);
        QCOMPARE(script.calls, QStringList({"111@8:a/us known=-", "111@11:b/us known=-", "111@16:c/us known=-"}));
    }

    // The countries form the outer loop and the keywords the inner one: all keywords for us, then
    // all for de. With one worker the four checks run 8 s apart, from 8 to 32 s.
    void itemsAreCountriesTimesKeywords()
    {
        Recorder<RefreshEvent> rec;
        rec.attach(&script, service->refreshApplication(app("a1", "111", {"us", "de"}), {"a", "b"}, options(1)));
        clock->advance(100s);
        QCOMPARE(script.calls, QStringList({"111@8:a/us known=-", "111@16:b/us known=-", "111@24:a/de known=-",
                                            "111@32:b/de known=-"}));
    }

    // The wait doubles from the 8 s pause: 16 s after the first failure, 32 s after the second, so
    // the attempts fall at 8, 24 and 56 s. Failed attempts give no result event and leave the
    // completed count alone, hence #1 at the end.
    void backOffDoublesThenSucceeds()
    {
        script.outcomes["a"] = QStringList{"fail", "fail"};
        Recorder<RefreshEvent> rec;
        rec.attach(&script, service->refreshApplication(app("a1", "111", {"us"}), {"a"}, options(1)));
        clock->advance(200s);
        QCOMPARE(rec.events, QStringList({"w0@0:wait8", "w0@8:fetch a/us", "w0@8:wait16 a/us", "w0@24:fetch a/us",
                                          "w0@24:wait32 a/us", "w0@56:fetch a/us", "w0@56:result a/us #1 rank7",
                                          "w0@56:done"}));
    }

    void attemptsAreBounded_data()
    {
        QTest::addColumn<int>("retries");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<int>("attempts");
        QTest::addColumn<QString>("lastEvent");
        QTest::newRow("no retries") << 0 << "fail" << 1 << "w0@8:result a/us #1 none";
        // Two retries make three attempts, at 8, 24 and 56 s. The result follows the third failure
        // directly, with no further back-off.
        QTest::newRow("retries used up") << 2 << "fail" << 3 << "w0@56:result a/us #1 none";
        QTest::newRow("give-up failure is not retried") << 5 << "gone" << 1 << "w0@8:result a/us #1 none";
        // Answers that cannot be read: the store answers, so it is not given up on.
        QTest::newRow("retries clamped to 10") << 50 << "bad" << 11 << "";
    }
    void attemptsAreBounded()
    {
        QFETCH(int, retries);
        QFETCH(QString, outcome);
        QFETCH(int, attempts);
        QFETCH(QString, lastEvent);
        // Twenty entries are more than the 11 attempts the largest row can make, so the script
        // never falls back to "ok" here.
        script.outcomes["a"] = QStringList(20, outcome);
        Recorder<RefreshEvent> rec;
        rec.attach(&script, service->refreshApplication(app("a1", "111", {"us"}), {"a"}, options(1, retries)));
        // Ample for ten doublings: 8 s plus 16 + 32 + ... + 8192 s comes to 16376 s, about four
        // and a half hours.
        clock->advance(std::chrono::hours(24 * 30));
        QCOMPARE(script.calls.size(), attempts);
        if (!lastEvent.isEmpty()) {
            // The very last event is the worker's end, so the item's result is the one before it.
            QCOMPARE(rec.events.at(rec.events.size() - 2), lastEvent);
        }
        // Drops the part up to the first colon, as the second at which the worker ends differs
        // from row to row.
        QCOMPARE(rec.events.last().section(':', 1), QStringLiteral("done"));
        QVERIFY(rec.closed);
    }

    // Four items leave c and d open at the cancel, so both workers would go on if it were missed.
    // At 12 s their pauses have until 16 and 19 s to run; these still run out on the clock, but no
    // worker starts another one, so no sleeper is left at the end.
    void cancellingStopsEveryFurtherEventAndRequest()
    {
        Recorder<RefreshEvent> rec;
        rec.attach(&script, service->refreshApplication(app("a1", "111", {"us"}), {"a", "b", "c", "d"}, options(2)));
        clock->advance(12s); // w0 checked a and sleeps; w1 checked b and sleeps
        const QStringList before = rec.events;
        const int calls = script.calls.size();
        rec.stream->cancel();
        clock->advance(1000s);
        QCOMPARE(rec.events, before);
        QCOMPARE(script.calls.size(), calls);
        QVERIFY(!rec.closed);
        QCOMPARE(clock->pendingSleepers(), 0);
    }

    // The first failure at 8 s starts a back-off until 24 s and the cancel comes at 10 s. The
    // announced wait stays the last event and the second attempt is never made.
    void cancellingDuringBackOff()
    {
        script.outcomes["a"] = QStringList{"fail", "fail", "fail"};
        Recorder<RefreshEvent> rec;
        rec.attach(&script, service->refreshApplication(app("a1", "111", {"us"}), {"a"}, options(1)));
        clock->advance(10s);
        rec.stream->cancel();
        clock->advance(1000s);
        QCOMPARE(script.calls.size(), 1);
        QCOMPARE(rec.events.last(), QStringLiteral("w0@8:wait16 a/us"));
    }

    // The check runs from 8 to 13 s and the cancel comes at 10 s. The scripted check still
    // finishes, but its result is not reported and b is not started.
    void cancellingWhileACheckIsInFlight()
    {
        script.inFlight = 5s;
        Recorder<RefreshEvent> rec;
        rec.attach(&script, service->refreshApplication(app("a1", "111", {"us"}), {"a", "b"}, options(1)));
        clock->advance(10s);
        rec.stream->cancel();
        clock->advance(1000s);
        QCOMPARE(script.calls.size(), 1);
        QCOMPARE(rec.events.last(), QStringLiteral("w0@8:fetch a/us")); // no result after the cancel
    }

    // A pause does not stop a sleep that has begun: the waits run on and the workers stop at the
    // gate when they wake. On resume the held workers are let go 3 s apart, so that they do not
    // all ask the store at once.
    void pauseHoldsWorkersAndStaggersThemOnResume()
    {
        PauseController gate;
        Recorder<RefreshEvent> rec;
        rec.attach(&script, service->refreshApplication(app("a1", "111", {"us"}), {"a", "b", "c"}, options(2), &gate));
        clock->advance(5s);
        gate.pause();
        clock->advance(15s); // both start waits end while paused: the workers stop at the gate
        QCOMPARE(script.calls.size(), 0);
        gate.resume();       // at 20 s: worker 0 goes at once, worker 1 after 1 x stagger
        clock->advance(3s);
        QCOMPARE(script.calls, QStringList({"111@20:a/us known=-", "111@23:b/us known=-"}));
        // Pausing during a check lets it finish; the worker holds after it and goes on at once.
        script.inFlight = 2s;
        clock->advance(5s); // t = 28: worker 0 starts c
        QCOMPARE(script.calls.last(), QStringLiteral("111@28:c/us known=-"));
        // The check of c would end at 30 s, inside this pause, so its result has to stay back
        // until the resume at 38 s.
        gate.pause();
        clock->advance(10s);
        QCOMPARE(rec.events.filter("result c/us").size(), 0);
        gate.resume();
        // The clock has not moved since the resume, so the held result must be out by the time
        // resume() returns.
        QCOMPARE(rec.events.filter("result c/us").size(), 1);
        QVERIFY(rec.events.filter("result c/us").first().startsWith("w0@38:result c/us"));
        // The gate is this test's own: the run ends before it goes.
        clock->advance(100s);
        QVERIFY(rec.closed);
    }

    // A worker takes an item only after its start wait, so a surplus worker waits its 11 or 14 s,
    // finds nothing and ends without a fetch.
    void moreWorkersThanItemsAndNoItems()
    {
        Recorder<RefreshEvent> rec;
        rec.attach(&script, service->refreshApplication(app("a1", "111", {"us"}), {"a"}, options(3)));
        clock->advance(100s);
        QCOMPARE(rec.events.filter("w2@").join(','), QStringLiteral("w2@0:wait14,w2@14:done"));
        QCOMPARE(rec.events.filter("w1@").join(','), QStringLiteral("w1@0:wait11,w1@11:done"));

        Recorder<RefreshEvent> none;
        // No countries means no items, whatever the keywords. The clock already stands at 100 s
        // from the first run, hence a start wait from 100 to 108.
        none.attach(&script, service->refreshApplication(app("a2", "222", {}), {"a"}, options(1)));
        clock->advance(100s);
        QCOMPARE(none.events, QStringList({"w0@100:wait8", "w0@108:done"}));
        QVERIFY(none.closed);
    }

    // Values that are too low are raised: no workers become one and a zero pause becomes one
    // second, which puts the checks at 1 and 2 s. The negative stagger must not pull the first
    // start below that second.
    void tuningIsClamped()
    {
        AsoService::PoolOptions zero;
        zero.workerCount = 0;
        zero.keywordPause = 0ms;
        zero.workerStagger = -5s;
        Recorder<RefreshEvent> rec;
        rec.attach(&script, service->refreshApplication(app("a1", "111", {"us"}), {"a", "b"}, zero));
        clock->advance(100s);
        // One worker, one second between checks: a zero pause never floods the store.
        QCOMPARE(script.calls, QStringList({"111@1:a/us known=-", "111@2:b/us known=-"}));
        // The upper bound is checked on the clamped options directly, without starting a run.
        AsoService::PoolOptions many;
        many.workerCount = 50;
        QCOMPARE(AsoService::clampedOptions(many).workerCount, AsoService::kMaxWorkers);
    }

    // The lookup goes through the pair's apps in order with the key app id, lower-cased keyword
    // and country, until one gives a usable value. The bad app throws and is passed over, r2 gives
    // 0, r3 gives 40. The check itself still gets the first app's store id, 900, and the keyword
    // as it was written.
    void knownPopularityComesFromTheKeywordStore()
    {
        QStringList asked;
        service->setStoredPopularity([&asked](const QString &rankId) -> std::optional<int> {
            asked << rankId;
            if (rankId.startsWith("bad:")) {
                throw std::runtime_error("broken store");
            }
            if (rankId == QLatin1String("r3:photo editor:us")) {
                return 40;
            }
            // Zero counts as not known: the lookup goes on from r2 to r3 instead of stopping here.
            return 0;
        });
        RefreshPair pair{QStringLiteral("Photo Editor"), QStringLiteral("us"),
                         {app("bad", "900", {"us"}), app("r2", "901", {"us"}), app("r3", "902", {"us"})},
                         StorePlatform::ios};
        Recorder<PairRefreshEvent> rec;
        rec.attach(&script, service->refreshPairs({pair}, options(1)));
        clock->advance(100s);
        QCOMPARE(asked, QStringList({"bad:photo editor:us", "r2:photo editor:us", "r3:photo editor:us"}));
        QCOMPARE(script.calls, QStringList({"900@8:Photo Editor/us known=40"})); // the first app's store id
    }

    // Three pairs show three cases: a pair shared by two apps is checked once, a give-up failure
    // ends its item on the first attempt with the exception's text as error, and a pair without
    // apps is still checked, with an empty store id, as "@24:c/fr" shows.
    void pairPoolCarriesAppsAndErrors()
    {
        script.outcomes["b"] = QStringList{"gone"};
        PauseController unusedGate;
        const QList<RefreshPair> pairs = {
            {QStringLiteral("a"), QStringLiteral("us"), {app("r1", "111", {"us"}), app("r2", "222", {"us"})}, StorePlatform::ios},
            {QStringLiteral("b"), QStringLiteral("de"), {app("r3", "com.x.y", {"de"}, StorePlatform::android)}, StorePlatform::android},
            {QStringLiteral("c"), QStringLiteral("fr"), {}, StorePlatform::ios},
        };
        Recorder<PairRefreshEvent> rec;
        rec.attach(&script, service->refreshPairs(pairs, options(1)));
        clock->advance(100s);
        QCOMPARE(rec.events, QStringList({
                                 "w0@0:wait8 apps=0",
                                 "w0@8:fetch a/us apps=2",
                                 "w0@8:result a/us #1 rank7 pop0 error=-",
                                 "w0@8:wait8 a/us apps=2",
                                 "w0@16:fetch b/de apps=1",
                                 "w0@16:result b/de #2 none error=package does not exist",
                                 "w0@16:wait8 b/de apps=1",
                                 "w0@24:fetch c/fr apps=0",
                                 "w0@24:result c/fr #3 rank7 pop0 error=-",
                                 "w0@24:done apps=0",
                             }));
        QCOMPARE(script.calls.at(1), QStringLiteral("com.x.y@16:b/de known=-"));
        QCOMPARE(script.calls.at(2), QStringLiteral("@24:c/fr known=-"));
    }

    // The result comes at 8 s although five retries are allowed: a check that is not plugged in
    // ends the item on its first attempt. Index 2 follows the start wait and the fetch.
    void unpluggedStoreIsNotRetried()
    {
        AsoService plain; // no Google Play check plugged in
        Recorder<PairRefreshEvent> rec;
        rec.attach(&script, plain.refreshPairs({{QStringLiteral("a"), QStringLiteral("de"),
                                                 {app("r1", "com.x.y", {"de"}, StorePlatform::android)},
                                                 StorePlatform::android}},
                                               options(1)));
        clock->advance(100s);
        QCOMPARE(rec.events.at(2),
                 QStringLiteral("w0@8:result a/de #1 none error=Google Play rank checks are not available"));
    }

    // With no retries the single time-out is also the last failure, and its text becomes the error
    // of the result.
    void pairPoolErrorIsTheLastFailure()
    {
        script.outcomes["a"] = QStringList{"fail"};
        Recorder<PairRefreshEvent> rec;
        rec.attach(&script, service->refreshPairs({{QStringLiteral("a"), QStringLiteral("us"), {app("r1", "111", {"us"})},
                                                    StorePlatform::ios}},
                                                  options(1, 0)));
        clock->advance(100s);
        QCOMPARE(rec.events.at(2), QStringLiteral("w0@8:result a/us #1 none error=no answer"));
    }

    // A store that stops answering is given up on for the rest of the run: after a row of failures
    // to reach it, the item being retried ends at once (its worker's back-off is cut short), its
    // other items end without a request, and the other store's items are checked as usual.
    void storeThatStopsAnsweringIsGivenUpForTheRun()
    {
        for (const QString keyword : {"a", "b", "c", "d", "e", "f"}) script.outcomes[keyword] = QStringList(20, "fail");
        QList<RefreshPair> pairs;
        for (const QString keyword : {"a", "b", "c", "d", "e", "f"}) {
            pairs << RefreshPair{keyword, QStringLiteral("us"), {app("r1", "111", {"us"})}, StorePlatform::ios};
        }
        // The run's order is now a, b, c, g, d, e, f: the Google Play item sits among the App
        // Store items, so it is reached after the breaker has opened.
        pairs.insert(3, RefreshPair{QStringLiteral("g"), QStringLiteral("de"),
                                    {app("r2", "com.x.y", {"de"}, StorePlatform::android)}, StorePlatform::android});
        QStringList unreachableWaits;
        QStringList results;
        auto stream = service->refreshPairs(pairs, options(2));
        stream->listen([&](const PairRefreshEvent &e) {
            // Start waits name no keyword and are left out. The ordinary 8 s pauses after b and a
            // do name one, but are not marked storeUnreachable, or the count below would be higher
            // than 7.
            if (e.isWaiting && !e.keyword.isEmpty() && e.storeUnreachable) unreachableWaits << itemOf(e);
            // Waits need no test of their own here because they carry isStatus too.
            if (!e.isStatus && !e.isWorkerDone) {
                results << QStringLiteral("%1@%2 %3").arg(itemOf(e), at(&script),
                                                          e.result ? QStringLiteral("rank%1").arg(e.result->rank)
                                                                   : e.error.value_or(QString()));
            }
        });
        clock->advance(std::chrono::hours(2));
        // a and b fail at 8/11, 24/27, 56/59 and 120/123 (back-offs 16, 32, 64): eight in a row.
        QCOMPARE(script.calls.filter(QStringLiteral("111@")).size(), paced_workers::StoreBreaker::kTripAfter);
        const QString down = QStringLiteral("Not checked: the App Store did not answer 8 times in a row in this run");
        QCOMPARE(results, QStringList({
                              "b/us@123 no answer",   // its last failure opened the breaker
                              "a/us@123 no answer",   // woken from its 128 s back-off
                              "c/us@131 " + down,     // after the pause: no request, and no pause after it
                              "g/de@131 rank7",       // the other store as usual
                              "d/us@131 " + down,
                              "e/us@131 " + down,
                              "f/us@131 " + down,
                          }));
        // Every back-off after a failure to reach the store says so: the waits after the first seven.
        QCOMPARE(unreachableWaits.size(), 7);

        // The breaker holds for that run only: the next run asks the store again.
        script.outcomes.clear();
        QStringList again;
        // Started on the same service object, so an answered check shows that the breaker's state
        // belongs to the run and not to the service.
        auto next = service->refreshPairs({pairs.first()}, options(1));
        next->listen([&](const PairRefreshEvent &e) {
            if (!e.isStatus && !e.isWorkerDone) again << itemOf(e) + (e.result ? QStringLiteral(" checked") : QStringLiteral(" failed"));
        });
        clock->advance(std::chrono::minutes(5));
        QCOMPARE(again, QStringList({"a/us checked"}));
    }

    // Failures to reach a store with an answer between them are isolated: each item keeps all its
    // attempts with the usual back-off.
    void answerBetweenFailuresKeepsTheStore()
    {
        script.outcomes["a"] = QStringList(6, "fail");
        script.outcomes["c"] = QStringList(6, "fail");
        Recorder<RefreshEvent> rec;
        rec.attach(&script, service->refreshApplication(app("a1", "111", {"us"}), {"a", "b", "c", "d"}, options(1)));
        clock->advance(std::chrono::hours(3));
        QCOMPARE(script.calls.size(), 6 + 1 + 6 + 1);
        QVERIFY(rec.events.contains(QStringLiteral("w0@248:wait256 a/us")));
        QCOMPARE(rec.events.filter(QStringLiteral("result")),
                 QStringList({"w0@504:result a/us #1 none", "w0@512:result b/us #2 rank7", "w0@1016:result c/us #3 none",
                              "w0@1024:result d/us #4 rank7"}));
    }

    // What counts as a store not answering, and so toward giving it up: not an answer that says
    // no, and not the end of a request its owner cancelled.
    void unreachableFailures_data()
    {
        // The number picks a case in the switch of unreachableFailures. Row 9 is handled by the
        // default branch, so a new row needs its own case there.
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("unreachable");
        QTest::newRow("App Store 503") << 0 << true;
        QTest::newRow("App Store 429") << 1 << false;
        QTest::newRow("App Store 404") << 2 << false;
        QTest::newRow("Google Play 500") << 3 << true;
        QTest::newRow("Google Play rate limit") << 4 << false;
        QTest::newRow("no connection to Google Play") << 5 << true;
        QTest::newRow("no connection to the App Store") << 6 << true;
        QTest::newRow("no answer in time") << 7 << true;
        QTest::newRow("cancelled") << 8 << false;
        QTest::newRow("unreadable answer") << 9 << false;
    }
    void unreachableFailures()
    {
        QFETCH(int, kind);
        QFETCH(bool, unreachable);
        // Every failure is wrapped with its concrete type, since the classification has only the
        // exception pointer to go by.
        std::exception_ptr failure;
        switch (kind) {
        case 0: failure = std::make_exception_ptr(ItunesHttpError("iTunes Search HTTP 503", 503)); break;
        case 1: failure = std::make_exception_ptr(ItunesHttpError("iTunes Search HTTP 429", 429)); break;
        case 2: failure = std::make_exception_ptr(ItunesHttpError("iTunes Search HTTP 404", 404)); break;
        case 3: failure = std::make_exception_ptr(PlayHttpException(500)); break;
        case 4: failure = std::make_exception_ptr(PlayRateLimitedException()); break;
        case 5: failure = std::make_exception_ptr(PlayUnreachableException("Connection refused")); break;
        case 6: failure = std::make_exception_ptr(store_http::UnreachableError("Connection refused")); break;
        case 7: failure = std::make_exception_ptr(TimeoutException("no answer")); break;
        case 8: failure = std::make_exception_ptr(store_http::CancelledError("cancelled")); break;
        default: failure = std::make_exception_ptr(PlayParseException("x")); break;
        }
        QCOMPARE(AsoService::isStoreUnreachable(failure), unreachable);
    }

    // Google Play keeps limiting one search: the transport waits the store out three times (60 s
    // each, holding every other Google Play request meanwhile) and then the item ends, with no
    // retry by the pool, so the queue is held no longer than those waits. The same in the
    // discovery scan.
    void playRateLimitEndsTheItem_data()
    {
        QTest::addColumn<bool>("discovery");
        QTest::newRow("rank check") << false;
        QTest::newRow("discovery scan") << true;
    }
    void playRateLimitEndsTheItem()
    {
        QFETCH(bool, discovery);
        testkit::ScriptedHttpServer store;
        QList<qint64> otherSearches; // seconds into the run
        store.setHandler([&](const testkit::RecordedRequest &request) -> std::optional<testkit::ScriptedResponse> {
            // Only the search page is answered by this script; any other path is left to the
            // server's own handling.
            if (request.path != QLatin1String("/store/search")) return std::nullopt;
            if (request.rawQuery.contains("q=limited")) return testkit::ScriptedResponse::withStatus(429);
            // Noted in virtual seconds when the request arrives, which is how the test measures
            // how long the other search was held up.
            otherSearches << (clock->monotonicMillis() - script.start) / 1000;
            return testkit::ScriptedResponse::ok(
                testkit::play::searchPage({{"com.x.y", "Mine", "Me", "https://example.com/i.png"}}).toUtf8(),
                "text/html; charset=utf-8");
        });
        auto play = std::make_shared<PlayStoreService>(store.baseUrl());
        // From here Google Play checks go through the real service to the local server instead of
        // the Script, so script.calls says nothing in this test.
        service->setPlayStore(play);
        // This lookup serves the pair pool and the next one the discovery scan. With a popularity
        // of 50 known in both, the searches are the requests that matter.
        service->setStoredPopularity([](const QString &) -> std::optional<int> { return 50; });
        service->setPlayCachedPopularity([](QString, QString) -> std::optional<int> { return 50; });

        QStringList results;
        // The two branches have streams of different types. A shared_ptr<void> can hold either,
        // and without it the run would lose its stream at the end of the branch.
        std::shared_ptr<void> keep;
        if (discovery) {
            auto stream = service->discoverKeywordsForApp(QStringLiteral("com.x.y"), {"limited", "other"},
                                                          QStringLiteral("us"), StorePlatform::android, options(2));
            stream->listen([&](const DiscoverEvent &e) {
                if (!e.isStatus) results << e.keyword + (e.failed ? QStringLiteral(" failed") : QStringLiteral(" found"));
            });
            keep = stream;
        } else {
            const Application mine = app("r1", "com.x.y", {"us"}, StorePlatform::android);
            auto stream = service->refreshPairs({{QStringLiteral("limited"), QStringLiteral("us"), {mine}, StorePlatform::android},
                                                 {QStringLiteral("other"), QStringLiteral("us"), {mine}, StorePlatform::android}},
                                                options(2));
            stream->listen([&](const PairRefreshEvent &e) {
                if (!e.isStatus && !e.isWorkerDone) results << e.keyword + QLatin1Char(' ') + e.error.value_or(QStringLiteral("found"));
            });
            keep = stream;
        }
        // Real loopback answers in virtual time: the clock moves on only while no answer is awaited.
        testkit::VirtualTimeDriver driver(*clock, {service.get()});
        driver.runFor(std::chrono::minutes(20));
        int limited = 0;
        for (const auto &request : store.requests()) limited += request.rawQuery.contains("q=limited") ? 1 : 0;
        QCOMPARE(limited, 4); // the first answer and the three waited out; no further attempt
        QCOMPARE(results.size(), 2);
        QVERIFY2(results.contains(discovery ? QStringLiteral("limited failed")
                                            : QStringLiteral("limited Google Play is limiting requests from this "
                                                             "network. Wait a few minutes and try again.")),
                 qPrintable(results.join('|')));
        // The other search waited for the three rate-limit waits and the spacing, no longer.
        QCOMPARE(otherSearches.size(), 1);
        // A discovery worker waits twice before its first search, 8 s at the start and 8 s for the
        // candidate, and a pair worker only once. With 3 x 60 s of waiting and 2 s of slack the
        // limits are 198 and 190 s.
        const qint64 limitedStart = discovery ? 16 : 8;
        QVERIFY2(otherSearches.first() <= limitedStart + 3 * 60 + 2, qPrintable(QString::number(otherSearches.first())));
    }

    // Discovery pauses before a candidate and not after it, on top of the start wait: w0 searches
    // at 8 + 8 = 16 s and w1 at 11 + 8 = 19 s. The gate is never paused, which shows that passing
    // one leaves the times alone.
    void discoveryWaitsBeforeEveryCandidate()
    {
        PauseController gate;
        Recorder<DiscoverEvent> rec;
        rec.attach(&script, service->discoverKeywordsForApp(QStringLiteral("com.x.y"), {"a", "b"}, QStringLiteral("de"),
                                                            StorePlatform::android, options(2), &gate));
        clock->advance(100s);
        QCOMPARE(rec.events, QStringList({
                                 "w0@0:wait8",
                                 "w1@0:wait11",
                                 "w0@8:wait8 a",
                                 "w1@11:wait8 b",
                                 "w0@16:fetch a",
                                 "w0@16:result a rank7",
                                 "w1@19:fetch b",
                                 "w1@19:result b rank7",
                             }));
        QVERIFY(rec.closed);
    }

    // A cached value reaches the check as known=55 and a missing one as "-". The failed candidate
    // still gets its result event, marked as failed.
    void discoveryUsesPlayCachedPopularityAndMarksFailures()
    {
        script.outcomes["b"] = QStringList{"gone"};
        service->setPlayCachedPopularity([](QString keyword, QString) -> std::optional<int> {
            return keyword == QLatin1String("a") ? std::optional<int>(55) : std::nullopt;
        });
        Recorder<DiscoverEvent> rec;
        rec.attach(&script, service->discoverKeywordsForApp(QStringLiteral("com.x.y"), {"a", "b"}, QStringLiteral("de"),
                                                            StorePlatform::android, options(1)));
        clock->advance(100s);
        QCOMPARE(script.calls, QStringList({"com.x.y@16:a/de known=55", "com.x.y@24:b/de known=-"}));
        QCOMPARE(rec.events.last(), QStringLiteral("w0@24:result b none failed"));
    }

    // Discovery on the App Store goes through the plugged-in search and not the scripted rank
    // check: the rank comes out as 2, the place of 123 in the answer, where the script would have
    // given 7. The three 503 answers cost 16, 32 and 64 s, so the fourth search is at 128 s.
    void discoveryAppStoreRetriesServerErrors()
    {
        QList<int> statuses = {503, 503, 503, 200};
        int requests = 0;
        service->setItunesSearch([&statuses, &requests](QString, QString,
                                                        std::shared_ptr<store_http::Cancel>) -> QCoro::Task<store_http::Answer> {
            ++requests;
            // The status is passed as a parameter because a coroutine keeps its parameters but not
            // the captures of a temporary lambda. There are four statuses, and takeFirst needs a
            // list that is not empty, so a fifth request is not provided for.
            return [](int status) -> QCoro::Task<store_http::Answer> {
                store_http::Answer answer;
                answer.status = status;
                answer.path = QStringLiteral("/search");
                answer.body = "{\"results\":[{\"trackId\":5},{\"trackId\":123,\"trackName\":\"Me\"}]}";
                co_return answer;
            }(statuses.takeFirst());
        });
        Recorder<DiscoverEvent> rec;
        // "zz" has no storefront: popularity 0 without a request
        rec.attach(&script, service->discoverKeywordsForApp(QStringLiteral("123"), {"a"}, QStringLiteral("zz"),
                                                            StorePlatform::ios, options(1)));
        clock->advance(1000s);
        QCOMPARE(rec.events, QStringList({"w0@0:wait8", "w0@8:wait8 a", "w0@16:fetch a", "w0@16:wait16 a",
                                          "w0@32:fetch a", "w0@32:wait32 a", "w0@64:fetch a", "w0@64:wait64 a",
                                          "w0@128:fetch a", "w0@128:result a rank2"}));
        QCOMPARE(requests, 4);
    }

    // Without candidates both workers still announce their start waits, and the stream closes once
    // they are over. In the second run the cancel at 10 s falls in the wait for a, from 8 to 16 s,
    // so the two waits are its only events.
    void discoveryEmptyListAndCancel()
    {
        Recorder<DiscoverEvent> empty;
        empty.attach(&script, service->discoverKeywordsForApp(QStringLiteral("1"), {}, QStringLiteral("de"),
                                                              StorePlatform::android, options(2)));
        clock->advance(100s);
        QCOMPARE(empty.events, QStringList({"w0@0:wait8", "w1@0:wait11"}));
        QVERIFY(empty.closed);

        Recorder<DiscoverEvent> rec;
        rec.attach(&script, service->discoverKeywordsForApp(QStringLiteral("1"), {"a", "b"}, QStringLiteral("de"),
                                                            StorePlatform::android, options(1)));
        clock->advance(10s); // waiting before "a"
        rec.stream->cancel();
        clock->advance(100s);
        QCOMPARE(script.calls.size(), 0);
        QCOMPARE(rec.events.size(), 2);
    }

    // A stop aborts whichever store request the scan is waiting for: the App Store search, the
    // App Store popularity hints, the Google Play search or the Google Play suggestions behind
    // its popularity. The store answers every other request and never answers the one named.
    void discoveryStopEndsTheRequestInFlight_data()
    {
        QTest::addColumn<StorePlatform>("platform");
        QTest::addColumn<QString>("hangingPath");
        // Requests the server has seen when the scan hangs, the hanging one included. A search
        // hangs as the first request; popularity is asked for after an answered search, so it
        // hangs as the second.
        QTest::addColumn<int>("requestsBefore");
        QTest::newRow("App Store search") << StorePlatform(StorePlatform::ios) << "/search" << 1;
        QTest::newRow("App Store popularity")
            << StorePlatform(StorePlatform::ios) << "/WebObjects/MZSearchHints.woa/wa/hints" << 2;
        QTest::newRow("Google Play search") << StorePlatform(StorePlatform::android) << "/store/search" << 1;
        QTest::newRow("Google Play popularity")
            << StorePlatform(StorePlatform::android) << "/_/PlayStoreUi/data/batchexecute" << 2;
    }
    void discoveryStopEndsTheRequestInFlight()
    {
        QFETCH(StorePlatform, platform);
        QFETCH(QString, hangingPath);
        QFETCH(int, requestsBefore);
        testkit::ScriptedHttpServer store;
        store.setHandler([hangingPath](const testkit::RecordedRequest &request) -> std::optional<testkit::ScriptedResponse> {
            if (request.path == hangingPath) {
                // Leaves the connection open, so the open connection count shows whether the
                // request is still alive.
                return testkit::ScriptedResponse::neverAnswer();
            }
            if (request.path == QLatin1String("/search")) {
                return testkit::ScriptedResponse::json(200, R"({"resultCount":0,"results":[]})").closeConnection();
            }
            if (request.path == QLatin1String("/store/search")) {
                return testkit::ScriptedResponse::ok(
                    testkit::play::searchPage({{"com.other.app", "Other", "Other Inc", "https://example.com/i.png"}}).toUtf8(),
                    "text/html; charset=utf-8").closeConnection();
            }
            return std::nullopt;
        });
        service->itunes().baseUrl = store.baseUrl();
        service->appStoreSuggest()->baseUrl = store.baseUrl();
        auto play = std::make_shared<PlayStoreService>(store.baseUrl());
        // The clock stands still once the search has gone out, so a spacing between requests could
        // keep the popularity request from being sent.
        play->transport().setMinInterval(0ms);
        service->setPlayStore(play);

        auto stream = service->discoverKeywordsForApp(QStringLiteral("1"), {"photo", "video"}, QStringLiteral("us"),
                                                      platform, options(1));
        stream->listen([](const DiscoverEvent &) {});
        // 8 s of start wait and 8 s before the candidate.
        clock->advance(16s); // the worker asks for "photo"
        QVERIFY(store.waitForRequests(requestsBefore));
        // The QTRY macros run the real event loop, which the sockets need, while the virtual clock
        // stays at 16 s.
        QTRY_COMPARE(store.lastRequest().path, hangingPath);
        QTRY_COMPARE(store.openConnectionCount(), 1); // answered requests close their connection
        // Shows that the closing seen below comes from the cancel and not from a scan that had
        // already ended.
        QVERIFY(!stream->isClosed());

        stream->cancel();
        QTRY_COMPARE(store.openConnectionCount(), 0); // the request was aborted
        // The stream's own state does turn to closed after a cancel, although the closing callback
        // is not called then.
        QTRY_VERIFY(stream->isClosed());             // every worker has ended
        // Long enough for the waits before "video", so a worker that had survived the cancel would
        // send its search now. The events are then processed so that such a request could arrive
        // before the count.
        clock->advance(100s);
        QCoreApplication::processEvents();
        QCOMPARE(store.requestCount(), requestsBefore); // and nothing more was asked
    }

    // The candidate waits end at 16 and 19 s, inside the pause, and both workers stop at the gate
    // before they ask the store. After the resume at 32 s the searches keep the 3 s stagger.
    void discoveryPauseBeforeASearch()
    {
        PauseController gate;
        Recorder<DiscoverEvent> rec;
        rec.attach(&script, service->discoverKeywordsForApp(QStringLiteral("1"), {"a", "b"}, QStringLiteral("de"),
                                                            StorePlatform::android, options(2), &gate));
        clock->advance(12s); // both wait before their candidate (w0 until 16, w1 until 19)
        gate.pause();
        clock->advance(20s);
        QCOMPARE(script.calls.size(), 0);
        gate.resume(); // t = 32: w0 goes at once, w1 after one stagger
        clock->advance(5s);
        QCOMPARE(script.calls, QStringList({"1@32:a/de known=-", "1@35:b/de known=-"}));
    }
};

// A core application is enough: the local server and the sockets need an event loop but no
// display. The moc file is included below because the Q_OBJECT class is defined in this source
// file.
QTEST_GUILESS_MAIN(TestRankPools)
#include "tst_rank_pools.moc"
