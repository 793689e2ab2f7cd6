/*
 * Runs one automatic refresh of a team inside a console process and prints what happens as JSON
 * lines. runChecked validates the options, puts a recorder between the service graph and the
 * backend, connects the printing callbacks and starts runDaily from the event loop. runDaily picks
 * the team, loads, refreshes and hands over to finishWhenQuiet, which polls until nothing is in
 * flight, prints the summary and ends the loop. They share one Context on runChecked's stack, so
 * no callback may use it after that function returns. With virtual time, a driver moves the clock
 * that the services read.
 */
#include "daily_command.h"

#include "backend_recorder.h"
#include "channel/web_address.h"

#include "services/refresh/refresh_result_saving.h"
#include "services/server_communication/auth_token_provider.h"
#include "services/server_communication/backend_address.h"
#include "services/stores/store_http.h"
#include "support/fake_id_token.h"
#include "support/refresh_graph.h"
#include "support/virtual_time_driver.h"
#include "utils/detached.h"
#include "utils/json.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace daily_command {

namespace {

// These option objects serve twice: addOptions registers them and runChecked looks their values
// up, so a renamed flag changes in one place.
const QCommandLineOption backendOption(QStringLiteral("backend"),
                                       QStringLiteral("daily: the backend's address (https, or http on loopback)."),
                                       QStringLiteral("URL"));
const QCommandLineOption storesOption(QStringLiteral("stores"),
                                      QStringLiteral("daily: the store server's address (https, or http on loopback)."),
                                      QStringLiteral("URL"));
const QCommandLineOption teamOption(QStringLiteral("team"), QStringLiteral("daily: the team (default: the user's first)."),
                                    QStringLiteral("ID"));
const QCommandLineOption forceAllOption(QStringLiteral("force-all"),
                                        QStringLiteral("daily: refresh every rank, also those checked today."));
const QCommandLineOption onlyMyAppsOption(QStringLiteral("only-my-apps"),
                                          QStringLiteral("daily: only the applications of the category myApps."));
const QCommandLineOption scheduledOption(QStringLiteral("scheduled"),
                                         QStringLiteral("daily: run as the scheduled refresh (summary and badge)."));
// The default given here makes parser.value return user-1 when the flag is absent, so runChecked
// needs no isSet test for it.
const QCommandLineOption tokenUidOption(
    QStringLiteral("token-uid"),
    QStringLiteral("daily: user of the sign-in token the tool makes itself, only for a loopback backend that "
                   "accepts Auth-emulator tokens (default user-1). TALLYFOX_ID_TOKEN, when set, is used instead, "
                   "and any other backend needs it. The token is never printed."),
    QStringLiteral("UID"), QStringLiteral("user-1"));
const QCommandLineOption virtualTimeOption(
    QStringLiteral("virtual-time"),
    QStringLiteral("daily: let the pauses between checks pass at once (loopback store servers only)."));

// Marks a mistake on the command line. run turns it into status 2, while other exceptions leave
// run and reach the caller.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes one compact line per value and flushes at once, so a program reading the pipe sees events
// while the run is still going.
void printLine(const Json &value)
{
    // Bad UTF-8 is written as a replacement character. The strict default would throw from inside
    // a callback, and bodySummary can cut a text in the middle of a multi-byte character.
    const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string str(const QString &text) { return text.toStdString(); }

// A short view of a request body: scalars as they are (long texts cut), lists and maps by size.
Json bodySummary(const QByteArray &body)
{
    // Exceptions are switched off, so a body that is not JSON gives a discarded value and is
    // reported by its byte count alone.
    Json parsed = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    if (parsed.is_discarded()) return Json{{"bytes", body.size()}};
    const auto scalar = [](const Json &value) -> Json {
        if (value.is_string()) {
            const std::string text = value.get<std::string>();
            // Lengths are in bytes: a text of 60 stays whole, one of 61 becomes its first 57 plus
            // three dots, which is 60 again.
            return text.size() > 60 ? Json(text.substr(0, 57) + "...") : value;
        }
        if (value.is_array()) return std::to_string(value.size()) + " items";
        if (value.is_object()) return std::to_string(value.size()) + " keys";
        return value;
    };
    if (parsed.is_object()) {
        Json out = Json::object();
        // Only one level is shown: {"ids":[1,2,3],"name":"x"} becomes {"ids":"3
        // items","name":"x"}.
        for (auto it = parsed.begin(); it != parsed.end(); ++it) out[it.key()] = scalar(it.value());
        return out;
    }
    if (parsed.is_array()) {
        Json out{{"items", parsed.size()}};
        Json ids = Json::array();
        for (const Json &item : parsed) {
            // The contains test must come first, because reading a missing key of a const object
            // is undefined. For [{"app_id":"a"},{"x":1}] the summary is 2 items with app_ids
            // ["a"]; without a single id the app_ids key is left out.
            if (item.is_object() && item.contains("app_id")) ids.push_back(item["app_id"]);
        }
        if (!ids.empty()) out["app_ids"] = ids;
        return out;
    }
    return scalar(parsed);
}

// The signed-in user as the tool knows it: a fixed token and the team of the run.
class Session final : public AuthTokenProvider {
public:
    QString token;
    // Empty until runDaily sets it, so the request for the team list goes out while no team is
    // active.
    std::optional<QString> teamId;

    // Hands out the same token for the whole run and never renews it.
    QCoro::Task<std::optional<QString>> getIdToken() override
    {
        const std::optional<QString> copy = token;
        co_return copy;
    }
    std::optional<QString> activeTeamId() const override { return teamId; }
};

// No host application stands behind the messenger here, so its calls are answered with plain
// success after being printed.
QCoro::Task<channel::Reply> answered() { co_return channel::Reply::success(); }

// Everything one run owns or remembers. Members are destroyed from last to first, so the driver
// goes before the graph, the graph before the recorder, messenger and session it was given, and
// the time scope before its clock. Keep that order when adding members: it also covers an
// exception thrown half way through the setup.
struct Context {
    QCoreApplication *app = nullptr;
    bool forceAll = false;
    bool onlyMyApps = false;
    bool scheduled = false;
    std::optional<QString> team;

    // Null unless --virtual-time was given; later code tests this pointer to tell the two modes
    // apart.
    std::unique_ptr<testkit::VirtualClock> clock;
    std::unique_ptr<testkit::ScopedTimeSource> scope;
    Session session;
    channel::Messenger messenger;
    std::unique_ptr<BackendRecorder> recorder;
    std::unique_ptr<testkit::RefreshGraph> graph;
    std::unique_ptr<testkit::VirtualTimeDriver> driver;

    // Starts as a failure, so a loop that ends before a result is known does not report success.
    int status = 1;
    // No real page is -1, so the first loading state always differs and gets printed.
    std::pair<int, int> lastLoad{-1, -1};
    int lastTotal = 0;

    // The objects to watch for unfinished work. They are QPointers, so an entry turns null when
    // its object is destroyed, and the second is null while no graph exists.
    QList<QPointer<QObject>> roots() const
    {
        return {recorder.get(), graph ? graph->aso.get() : nullptr};
    }
};

// Turns one worker event into one line. The tests run in a fixed order (worker done, status,
// result), and whatever matches none of them is printed as failed.
void printPairEvent(const PairRefreshEvent &event)
{
    Json line = Json::object();
    if (event.isWorkerDone) {
        line["event"] = "worker-done";
        line["worker"] = event.workerIndex;
    } else if (event.isStatus) {
        line["event"] = event.isWaiting ? "waiting" : "fetching";
        line["worker"] = event.workerIndex;
        line["keyword"] = str(event.keyword);
        line["country"] = str(event.country);
        line["seconds"] = event.seconds;
        if (event.storeUnreachable) line["storeUnreachable"] = true;
    } else if (event.result) {
        line["event"] = "result";
        line["worker"] = event.workerIndex;
        line["keyword"] = str(event.keyword);
        line["country"] = str(event.country);
        Json apps = Json::array();
        for (const Application &app : event.apps) {
            // The rank is worked out from the same id list whose length is printed as results, so
            // the two can be compared.
            apps.push_back(Json{{"name", str(app.appName())},
                                {"platform", str(app.platform().value())},
                                {"rank", refresh_saving::rankAmongIds(app, event.result->ids)}});
        }
        line["apps"] = apps;
        line["results"] = event.result->ids.size();
        line["popularity"] = event.result->popularity;
        line["difficulty"] = event.result->difficulty;
    } else {
        line["event"] = "failed";
        line["worker"] = event.workerIndex;
        line["keyword"] = str(event.keyword);
        line["country"] = str(event.country);
        line["error"] = str(event.error.value_or(QString()));
    }
    printLine(line);
}

// The changes signal carries no details, so this compares the service's state with what was last
// printed. Page 1 of 3 signalled twice gives one line; page 2 of 3 then gives another.
void printChanges(Context *c)
{
    const AutoRefreshService &refresh = *c->graph->autoRefresh;
    if (refresh.isPreparing && std::pair(refresh.loadPage, refresh.loadPageCount) != c->lastLoad) {
        c->lastLoad = {refresh.loadPage, refresh.loadPageCount};
        printLine(Json{{"event", "loading"}, {"page", refresh.loadPage}, {"pages", refresh.loadPageCount}});
    }
    // The remembered total starts at 0, so nothing is printed until there are pairs.
    if (refresh.total != c->lastTotal) {
        c->lastTotal = refresh.total;
        printLine(Json{{"event", "pairs"}, {"total", refresh.total}});
    }
}

// Reads the final counters. It has to run after the background saves have ended, since those can
// still add requests and sync errors.
void printSummary(Context *c)
{
    const AutoRefreshService &refresh = *c->graph->autoRefresh;
    Json errors = Json::array();
    for (const QString &error : c->graph->syncErrors) errors.push_back(str(error));
    printLine(Json{{"summary",
                    Json{{"team", str(c->session.teamId.value_or(QString()))},
                         {"applications", c->graph->live->applications().size()},
                         {"pairs", refresh.total},
                         {"saved", refresh.completed},
                         {"failed", refresh.failed},
                         {"improved", refresh.improved},
                         {"declined", refresh.declined},
                         {"newTop10", refresh.newTop10},
                         {"requests", c->recorder->received()},
                         {"syncErrors", errors}}}});
}

// Ends the tool once the background saves of the run have reached the backend.
void finishWhenQuiet(Context *c)
{
    auto *poll = new QTimer(c->app);
    // Shared through a pointer because a lambda's by-value captures are const, and the count must
    // survive from one tick to the next.
    auto quietTurns = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, c->app, [c, poll, quietTurns] {
        // Both sides are asked: work under the root objects, and requests the recorder still has
        // open with the backend. Either one sets the count back to zero.
        if (testkit::workInFlight(c->roots()) || c->recorder->inFlight() > 0) {
            *quietTurns = 0;
            return;
        }
        // One quiet look is not enough, as finished work may start its next step in a later turn
        // of the loop. With a tick every 5 ms, five quiet ticks in a row take about 25 ms; quiet,
        // quiet, busy starts again from zero.
        if (++*quietTurns < 5) return;
        // The timer is stopped before anything else, so the summary cannot be printed a second
        // time.
        poll->stop();
        poll->deleteLater();
        printSummary(c);
        // A run that could not check every pair is not a clean run: the status says so.
        c->status = c->graph->autoRefresh->failed > 0 ? kExitNotAllChecked : 0;
        QCoreApplication::exit(c->status);
    });
    poll->start(5);
}

// The course of the run, from team to end. It is started detached and nobody awaits it, so it must
// catch its own errors and end the event loop itself; a failure exits at once, without summary or
// waiting for saves.
QCoro::Task<void> runDaily(Context *c)
{
    try {
        // A team given on the command line is used as it is, and the team list is not requested.
        if (c->team) {
            c->session.teamId = c->team;
        } else {
            auto request = c->graph->teamEndpoint->getAll();
            const QList<Team> teams = co_await std::move(request);
            if (teams.isEmpty()) throw std::runtime_error("the user belongs to no team");
            // The active team has to be set before load and the refresh, which run on its behalf.
            c->session.teamId = teams.front().id();
        }
        printLine(Json{{"event", "team"}, {"id", str(*c->session.teamId)}});
        auto load = c->graph->load();
        co_await std::move(load);
        printLine(Json{{"event", "loaded"}, {"applications", c->graph->live->applications().size()}});
        auto refresh = c->graph->autoRefresh->startAutoRefresh(c->forceAll, c->onlyMyApps, c->scheduled);
        co_await std::move(refresh);
        // One run only: the clock goes on only so far that the daily timer the run's end armed
        // never fires, and far enough that a background save whose answer hangs meets its own time
        // limit (its connection then closes, and the front gives up on it too).
        if (c->driver) {
            constexpr qint64 kAfterTheRun = 10 * 60 * 1000;
            qint64 span = kAfterTheRun;
            if (const auto next = c->graph->autoRefresh->nextScheduledRun()) {
                // Stops 1 ms short of the next scheduled run. If that is 2 minutes away the span
                // is 120000 - 1 = 119999 ms; if it is hours away the 600000 ms above apply.
                span = std::min(span, next->toMSecsSinceEpoch() - c->clock->wallMicros() / 1000 - 1);
            }
            // A scheduled time already reached would give a negative span; max turns it into 0, so
            // the limit is never behind the present.
            c->driver->setLimit(c->clock->monotonicMillis() + std::max<qint64>(span, 0));
        }
        printLine(Json{{"event", "run-ended"}});
        finishWhenQuiet(c);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        c->status = 1;
        QCoreApplication::exit(1);
    }
}

QUrl checkedStores(const QString &text)
{
    QUrl url(text);
    if (!web_address::isHttpsOrLoopback(url)) {
        throw UsageError("--stores must be an https address or a loopback http address");
    }
    // Drops one trailing slash, so that a path appended later does not start with two: /shop/
    // becomes /shop, and a bare / becomes empty.
    if (url.path().endsWith(QLatin1Char('/'))) url.setPath(url.path().chopped(1));
    return url;
}

// Reduces the checked address to its origin. Requests reach the recorder with their full path, so
// the backend URL it gets must not add one.
QUrl backendOrigin(const QString &text)
{
    QUrl base;
    try {
        base = BackendAddress::checked(text);
    } catch (const std::exception &) {
        throw UsageError("--backend must be an https address or a loopback http address");
    }
    QUrl origin = base;
    origin.setPath(QString());
    return origin;
}

} // namespace

// The parser is shared with the other commands, so these names must differ from theirs: Qt refuses
// an option whose name is already taken.
void addOptions(QCommandLineParser &parser)
{
    parser.addOptions({backendOption, storesOption, teamOption, forceAllOption, onlyMyAppsOption, scheduledOption,
                       tokenUidOption, virtualTimeOption});
}

// Sets up the run, drives the event loop and takes everything down again. Bad options throw before
// a service is created.
int runChecked(QCoreApplication &app, const QCommandLineParser &parser)
{
    if (!parser.isSet(backendOption) || !parser.isSet(storesOption)) {
        throw UsageError("daily needs --backend URL and --stores URL");
    }
    const QUrl origin = backendOrigin(parser.value(backendOption));
    const QUrl stores = checkedStores(parser.value(storesOption));

    Context c;
    c.app = &app;
    c.forceAll = parser.isSet(forceAllOption);
    c.onlyMyApps = parser.isSet(onlyMyAppsOption);
    c.scheduled = parser.isSet(scheduledOption);
    if (parser.isSet(teamOption)) c.team = parser.value(teamOption);

    // A token from the environment wins over --token-uid, also for a loopback backend.
    const QByteArray fromEnvironment = qgetenv("TALLYFOX_ID_TOKEN");
    if (!fromEnvironment.isEmpty()) {
        c.session.token = QString::fromUtf8(fromEnvironment);
    } else if (web_address::isLoopbackHost(origin.host())) {
        const QString uid = parser.value(tokenUidOption);
        c.session.token = QString::fromLatin1(testkit::fakeIdToken(uid, uid + QStringLiteral("@example.com")));
    } else {
        throw UsageError("set TALLYFOX_ID_TOKEN: a token is made by the tool only for a loopback backend");
    }

    if (parser.isSet(virtualTimeOption)) {
        if (!web_address::isLoopbackHost(stores.host())) {
            throw UsageError("--virtual-time needs a loopback store server");
        }
        // Starts at the real time, with milliseconds turned into microseconds. The clock is
        // installed before the graph is built, so the services find it from their first moment.
        c.clock = std::make_unique<testkit::VirtualClock>(QDateTime::currentMSecsSinceEpoch() * 1000);
        c.scope = std::make_unique<testkit::ScopedTimeSource>(*c.clock);
    }

    c.recorder = std::make_unique<BackendRecorder>(origin);
    // Listening comes before baseAddress is read below, because that address contains the port.
    if (!c.recorder->listen()) throw std::runtime_error("cannot listen on 127.0.0.1");
    c.recorder->onRequest = [](const BackendRecorder::Request &request) {
        Json line{{"request", request.method.toStdString()}, {"path", request.target.toStdString()}};
        // Requests without a body, such as a plain GET, get no body key at all.
        if (!request.body.isEmpty()) line["body"] = bodySummary(request.body);
        printLine(line);
    };
    c.messenger.setHandler(channel::Side::Host, MacPlatformService::kChannelName, [](channel::MethodCall call) {
        printLine(Json{{"host", str(call.method)}, {"arguments", call.arguments}});
        return answered();
    });

    // The graph talks to the recorder in place of the backend, but to the store server directly,
    // so store requests do not show up as request lines.
    c.graph = std::make_unique<testkit::RefreshGraph>(
        testkit::RefreshGraph::Options{c.recorder->baseAddress(), stores, &c.session, &c.messenger});
    Context *context = &c;
    QObject::connect(c.graph->autoRefresh.get(), &AutoRefreshService::pairEvent, &app,
                     [](const PairRefreshEvent &event) { printPairEvent(event); });
    QObject::connect(c.graph->autoRefresh.get(), &AutoRefreshService::changes, &app,
                     [context] { printChanges(context); });
    if (c.clock) {
        c.driver = std::make_unique<testkit::VirtualTimeDriver>(*c.clock, QList<QObject *>{});
        // A request that hangs or trickles still meets its time limit.
        c.driver->keepUpWithRealTime = true;
        // Recorder and graph both exist by now; earlier, the graph's entry would still be null.
        for (const QPointer<QObject> &root : c.roots()) c.driver->addRoot(root);
        c.driver->start();
    }

    // Started from inside the loop, because an exit called before exec has no effect and the tool
    // would then wait for ever.
    QTimer::singleShot(0, &app, [context] { spawnDetached(runDaily(context)); });
    app.exec();
    // The driver goes first, as it watches objects of the graph that is destroyed next. From here
    // on the clock is moved by hand.
    c.driver.reset();
    // The services go first; the sleeps they leave behind (the daily timer that the run's end
    // armed, a catch-up) then run out on the virtual clock, so that each waiting task finds its
    // service gone and ends instead of staying suspended when the tool exits.
    c.graph.reset();
    if (c.clock) {
        // Each round jumps to the nearest deadline, which may wake a task that sets another. The
        // cap of 100 keeps a task that always sleeps again from holding up the exit.
        for (int round = 0; round < 100 && c.clock->nextDeadline(); ++round) c.clock->advanceTo(*c.clock->nextDeadline());
    }
    return c.status;
}

// Handles only usage errors; a runtime failure such as a port that cannot be opened passes on to
// the caller's handler.
int run(QCoreApplication &app, const QCommandLineParser &parser)
{
    try {
        return runChecked(app, parser);
    } catch (const UsageError &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}

} // namespace daily_command
