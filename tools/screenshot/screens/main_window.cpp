// The main window with a sample team: the dashboard with figures, the sidebar collapsed, the
// dashboard loading and failed, the first-steps card, the progress panel with four workers,
// the folder dialogs and the busy window. The services are filled locally; nothing is asked
// of a backend except where a screen shows a load (a loopback port that never answers, or a
// closed one).

#include "screen_registry.h"

#include "all_services.h"
#include "resources/widgets/progress/worker_panel.h"
#include "resources/widgets/shared/motion.h"
#include "routes/home/dashboard_bloc.h"
#include "routes/main/main_bloc.h"
#include "routes/main/main_route.h"
#include "services/portfolio/application_service.h"
#include "services/portfolio/team_service.h"
#include "services/refresh/auto_refresh_service.h"
#include "services/refresh/manual_refresh_service.h"
#include "services/server_communication/dashboard_stats_server_service.h"
#include "utils/time_source.h"

#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QVBoxLayout>

namespace {

// One row of the sample portfolio. sampleApps turns it into an Application and picks `name` or
// `ar` by the language of the run. The texts are string literals, which live as long as the
// program, so the rows can hold bare pointers.
struct SampleApp {
    const char *name;
    const char *appId;
    const char *category;
    // Zero-based, while the ids made from it count from one: a 1 here becomes "folder-2", the
    // agency clients.
    int folder; // index into the folders, -1 none
    bool android;
    const char *ar;
};

// The position of a row decides its id: the first becomes app-1 and the fourth app-4, which the
// main_selected screen asks for by that id, so moving rows changes what that screen shows. Each
// row that names a folder has the same category as that folder, and the twelve rows agree with the
// app_count in sampleStats.
const SampleApp kApps[] = {
    {"Lumina Photo Editor", "389801252", "myApps", -1, false, "محرر الصور لومينا"},
    {"Snapster Camera", "447188370", "myApps", -1, false, "كاميرا سنابستر"},
    {"Morvale Notes", "com.morvale.notes", "myApps", 0, true, "ملاحظات مورفال"},
    {"Morvale Tasks", "com.morvale.tasks", "myApps", 0, true, "مهام مورفال"},
    {"Harbor Bank", "com.harbor.bank", "clients", -1, true, "بنك هاربور"},
    {"Cityline Transit", "1122334455", "clients", 1, false, "سيتي لاين للنقل"},
    {"Greenleaf Grocer", "1200300400", "clients", 1, false, "بقالة غرينليف"},
    {"PixelPro Studio", "310633997", "competitors", -1, false, "بيكسل برو ستوديو"},
    {"Snapseed Rival with a Very Long Name That Gets Cut Short", "com.rival.snap", "competitors", -1, true,
     "منافس سنابسيد باسم طويل جدًا يُقصّ في الشريط الجانبي"},
    {"FotoFix", "com.fotofix.app", "competitors", 2, true, "فوتوفيكس"},
    {"Idea: habit tracker", "", "research", -1, false, "فكرة: متتبع العادات"},
    {"Idea: pet diary", "", "research", -1, false, "فكرة: مذكرات الحيوانات"},
};

// A folder row carries no id; sampleFolders derives it from the position in the table, and
// SampleApp::folder refers to the same position.
struct SampleFolder {
    const char *name;
    const char *category;
    bool expanded;
    const char *ar;
};

// New rows belong at the end. A row put in front would shift the positions, and the applications
// would land in other folders, perhaps of another category. The sample holds both expanded and
// collapsed folders.
const SampleFolder kFolders[] = {
    {"Launch 2027", "myApps", true, "إطلاق 2027"},
    {"Agency clients", "clients", false, "عملاء الوكالة"},
    {"Photo rivals", "competitors", true, "منافسو الصور"},
};

// An exact comparison: "ar" selects the Arabic texts, while a longer code such as "ar-EG" would
// get the English ones.
bool arabic(const ScreenContext &ctx)
{
    return ctx.language == QLatin1String("ar");
}

// Resets what an earlier screen of this run left in the process-wide services.
void resetServices()
{
    // These objects outlive a single window, so buildWindow calls this first. Each screen then
    // starts from the same state, whatever ran before it and in whichever order the screens are
    // taken.
    AllServices &services = AllServices::instance();
    services.applicationService.reset();
    services.teamService.reset();
    services.dashboardStatsServerService.reset();
    AutoRefreshService &automatic = AutoRefreshService::instance();
    // runningRefresh sets the running flags and no screen here clears them when it is done.
    // Without these lines, a screen taken after a progress panel would start with a refresh still
    // marked as running.
    automatic.isRunning = false;
    automatic.isPreparing = false;
    ManualRefreshService &manual = ManualRefreshService::instance();
    manual.isRunning = false;
    Motion::setStill(true);
}

// Gives the process one team, t1, in the language of the run. It replaces the whole team service,
// so it has to come after resetServices, which drops that service.
void sampleTeam(const ScreenContext &ctx, const QString &role = QStringLiteral("owner"))
{
    AllServices &services = AllServices::instance();
    // No endpoint is passed, and the callback is a coroutine that finishes at once. The list comes
    // from reorderLocal below, which is handed the complete list of one team.
    services.teamService = std::make_shared<TeamService>(nullptr, [](QString) -> QCoro::Task<void> { co_return; });
    Team::Fields team;
    team.id = QStringLiteral("t1");
    team.name = arabic(ctx) ? QStringLiteral("فريق مورفال") : QStringLiteral("Morvale Studio");
    team.role = role;
    services.teamService->reorderLocal({Team(team)});
}

// Builds the folders anew on each call with the same ids, so a folder taken from a second call, as
// the rename screen does, has the id of the one in the bloc.
QList<Folder> sampleFolders(const ScreenContext &ctx)
{
    QList<Folder> folders;
    int order = 1;
    for (const SampleFolder &f : kFolders) {
        Folder::Fields fields;
        fields.id = QStringLiteral("folder-%1").arg(order);
        fields.name = arabic(ctx) ? QString::fromUtf8(f.ar) : QString::fromUtf8(f.name);
        fields.category = QString::fromLatin1(f.category);
        // The id above has already used this number, so folder-1 gets sortOrder 1. The increment
        // has to stay behind both uses.
        fields.sortOrder = order++;
        fields.isExpanded = f.expanded;
        folders << Folder(fields);
    }
    return folders;
}

// Turns the rows of kApps into applications numbered from one. The folder ids made here must have
// the form that sampleFolders gives them, as the text of the id is the only link between the two
// lists.
QList<Application> sampleApps(const ScreenContext &ctx)
{
    QList<Application> apps;
    int order = 1;
    for (const SampleApp &a : kApps) {
        Application::Fields f;
        f.id = QStringLiteral("app-%1").arg(order);
        f.appId = QString::fromLatin1(a.appId);
        // The names need fromUtf8 because they hold Arabic letters; the store ids and categories
        // are plain ASCII, for which fromLatin1 is enough.
        f.appName = arabic(ctx) ? QString::fromUtf8(a.ar) : QString::fromUtf8(a.name);
        f.category = QString::fromLatin1(a.category);
        f.sortOrder = order++;
        f.countries = {QStringLiteral("us"), QStringLiteral("de")};
        f.platform = a.android ? StorePlatform::android : StorePlatform::ios;
        f.createdAt = Timestamp::now();
        // A row with -1 leaves folderId unset, so the application stands directly in its category.
        // For a folder value of 2 the result is "folder-3".
        if (a.folder >= 0) f.folderId = QStringLiteral("folder-%1").arg(a.folder + 1);
        if (f.appId.isEmpty()) {
            // Applications without a store id get a gradient, alternating between two pairs.
            // `order` was already advanced for sortOrder, so the test sees the next number:
            // sortOrder 11 tests 12, which is even, and starts with 0xFF0A84FF; sortOrder 12 tests
            // 13 and starts with 0xFFFF9F0A.
            f.gradientStart = order % 2 ? 0xFFFF9F0A : 0xFF0A84FF;
            f.gradientEnd = order % 2 ? 0xFFFF375F : 0xFF7B6FEE;
        }
        apps << Application(f);
    }
    return apps;
}

// Makes one entry for either mover table. The sign of `change` goes with the table: gains are
// passed as positive numbers and drops as negative ones, and nothing here checks it.
Json sampleMover(const char *keyword, const char *country, const char *app, int rank, int change, const char *platform)
{
    return Json{{"keyword", keyword}, {"country", country}, {"app_name", app}, {"icon_url", ""},
                {"rank", rank},       {"change", change},   {"platform", platform}};
}

// Builds the figures through the same two parsing steps a caller with real answers could use,
// first the overview and then the changes, so the key names here must be those that DashboardStats
// reads.
DashboardStats sampleStats()
{
    Json overview = Json::object();
    overview["team"] = Json{{"member_count", 4}, {"app_count", 12}, {"keyword_count", 386}, {"region_count", 7}};
    // The numbers agree with each other: 812 ranked and 342 unranked make 1154, and the ten
    // distribution groups add up to 812 (82 in the first five, then 61, 104, 233, 188 and 144).
    // Change one and the others have to follow.
    overview["ranking"] = Json{{"total", 1154},
                               {"ranked", 812},
                               {"unranked", 342},
                               {"distribution",
                                Json{{"r1", 21}, {"r2", 18}, {"r3", 17}, {"r4", 12}, {"r5", 14}, {"r6_10", 61},
                                     {"r11_20", 104}, {"r21_50", 233}, {"r51_100", 188}, {"r100_plus", 144}}}};
    // The counts cover three periods, but the two mover lists exist for 24 hours alone. That is
    // why the screens that show them ask the dashboard for a period of 24 hours.
    Json changes = Json::object();
    changes["changes_24h"] = Json{{"improved", 96}, {"declined", 71}, {"new_entries", 12}, {"dropped", 5}};
    changes["changes_7d"] = Json{{"improved", 240}, {"declined", 198}, {"new_entries", 41}, {"dropped", 17}};
    changes["changes_28d"] = Json{{"improved", 512}, {"declined", 430}, {"new_entries", 88}, {"dropped", 39}};
    changes["top_movers_24h"] = Json::array({sampleMover("photo editor", "us", "Lumina Photo Editor", 4, 9, "ios"),
                                              sampleMover("collage maker", "de", "Snapster Camera", 12, 7, "ios"),
                                              sampleMover("notes app", "gb", "Morvale Notes", 8, 5, "android"),
                                              sampleMover("vintage camera filters for film look", "us", "Snapster Camera", 19, 4, "ios")});
    changes["biggest_drops_24h"] = Json::array({sampleMover("budget planner", "us", "Harbor Bank", 31, -12, "android"),
                                                 sampleMover("bus times", "de", "Cityline Transit", 17, -6, "ios"),
                                                 sampleMover("grocery list", "fr", "Greenleaf Grocer", 44, -3, "ios")});
    // withChanges is applied to the result of fromOverview, so the returned object holds both
    // parts.
    return DashboardStats::fromOverview(overview).withChanges(changes);
}

// What buildWindow made, for callers that go on working with it. The pointers are plain references
// into the window's content; a caller must not delete them.
struct Built {
    MainBloc *bloc = nullptr;
    MainRoute *route = nullptr;
};

// Common base of the main window screens. The order matters: services first, then the bloc and its
// data, then `prepare`, and the route last, so that the route is built on a bloc that is already
// in its final state. Anything a screen wants to differ from the sample belongs in `prepare`; set
// before this call, it could be wiped by resetServices.
Built buildWindow(ScreenContext &ctx, bool withData, const std::function<void(MainBloc *)> &prepare = {})
{
    resetServices();
    sampleTeam(ctx);
    AllServices &services = AllServices::instance();
    services.applicationService = std::make_shared<ApplicationService>(nullptr, nullptr);
    auto *bloc = new MainBloc(ctx.window);
    if (withData) {
        bloc->allApplications = sampleApps(ctx);
        bloc->folders = sampleFolders(ctx);
        // The application service gets the same objects as the bloc, so a lookup by id finds the
        // same application in both places.
        for (const Application &application : bloc->allApplications) {
            services.applicationService->updateLocal(application);
        }
        DashboardBloc *dashboard = bloc->dashboardBloc();
        dashboard->stats = sampleStats();
        // The sample figures already include the changes, so the dashboard is told that this
        // second part is there too.
        dashboard->changesLoaded = true;
    }
    // Called before this function returns, so a `prepare` lambda may capture the caller's locals
    // by reference. It runs after the sample data is set and can therefore replace or clear parts
    // of it.
    if (prepare) prepare(bloc);
    auto *layout = new QVBoxLayout(ctx.window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *route = new MainRoute(bloc);
    // Adding the route to the layout makes the window its parent, so it is destroyed with the
    // window.
    layout->addWidget(route);
    // Sent once the route exists. The lists above were written straight into the bloc's fields;
    // this is the one event that buildWindow itself sends, a search with a null query.
    bloc->add(SearchApplicationsMainEvent{QString()});
    return {bloc, route};
}

// A port that takes connections and never answers: a load against it stays pending.
QString silentServer(QObject *owner)
{
    auto *server = new QTcpServer(owner);
    // Port 0 lets the system pick a free port, so runs side by side do not collide; serverPort
    // then tells which one it was. Nothing handles newConnection, so a client can connect but gets
    // no byte back. The server lasts as long as its owner.
    server->listen(QHostAddress::LocalHost, 0);
    return QStringLiteral("http://127.0.0.1:%1").arg(server->serverPort());
}

// A refresh of both kinds under way; with `storesDown` the workers wait on stores that do not
// answer and some checks have failed.
void runningRefresh(const ScreenContext &ctx, bool storesDown = false)
{
    // Writes the state straight into the refresh services, with no refresh started. Must run after
    // resetServices, which would clear the running flags again, so the screens call it from
    // `prepare`.
    AutoRefreshService &automatic = AutoRefreshService::instance();
    const Timestamp now = Timestamp::now();
    // Returns an optional because the worker lists hold optionals: a slot without a worker is
    // std::nullopt and stands beside the filled ones.
    auto worker = [&](const char *keyword, const char *country, WorkerPhase phase, int secondsAgo, int seconds, const char *app) {
        WorkerState state;
        state.keyword = QString::fromUtf8(keyword);
        state.country = QString::fromLatin1(country);
        state.phase = phase;
        // Start times lie before `now`, which is read once for all workers, so their distances are
        // exact: a worker with secondsAgo 3 started two seconds before one with secondsAgo 1.
        state.since = now.plus(std::chrono::seconds(-secondsAgo));
        state.seconds = seconds;
        state.apps = {WorkerAppInfo{QString::fromUtf8(app), QString(), std::nullopt}};
        // Both conditions are needed. With the stores down, the "photo editor" worker, which is
        // waiting, gets the mark, and the two that are fetching do not.
        state.storeUnreachable = storesDown && phase == WorkerPhase::waiting;
        return std::optional<WorkerState>(state);
    };
    automatic.isRunning = true;
    automatic.isPreparing = false;
    automatic.forceAll = false;
    // Counts that fit a total of 40: either 30 done with no failure, or 12 done with 3 failed.
    automatic.completed = storesDown ? 12 : 30;
    automatic.total = 40;
    automatic.failed = storesDown ? 3 : 0;
    automatic.workers = {worker(arabic(ctx) ? "محرر الصور" : "photo editor", "us", WorkerPhase::waiting, 3, 8, "Lumina Photo Editor"),
                         worker("collage maker", "de", WorkerPhase::fetching, 1, 2, "Snapster Camera"),
                         worker("notes app with reminders and widgets", "gb", WorkerPhase::fetching, 4, 2, "Morvale Notes"),
                         std::nullopt};
    ManualRefreshService &manual = ManualRefreshService::instance();
    manual.isRunning = true;
    manual.applicationName = arabic(ctx) ? QStringLiteral("بنك هاربور") : QStringLiteral("Harbor Bank");
    manual.completed = 5;
    manual.total = 18;
    manual.failed = storesDown ? 2 : 0;
    // With the stores down this worker is waiting instead of paused, as a paused one would not get
    // the unreachable mark from the helper above.
    manual.workers = {worker("budget planner", "us", storesDown ? WorkerPhase::waiting : WorkerPhase::paused, 2,
                             storesDown ? 32 : 2, "Harbor Bank"),
                      std::nullopt};
}

// A registrar takes the name, a description, the window size, a callback that builds the screen
// and a second one for what has to happen afterwards; an empty second one means there is nothing
// more to do. Being namespace-scope objects, the registrars register their screens when they are
// constructed, before any of the callbacks is used.
ScreenRegistrar mainWindow({"main_window", "the main window with a sample team and its dashboard", QSize(1280, 820),
                            [](ScreenContext &ctx) {
                                buildWindow(ctx, true, [](MainBloc *bloc) {
                                    // The sample movers exist for 24 hours only, so the dashboard
                                    // is set to that period.
                                    bloc->dashboardBloc()->add(ChangePeriodDashboardEvent{std::chrono::hours(24)});
                                });
                            },
                            {}});

ScreenRegistrar mainMovers({"main_dashboard_movers", "the dashboard scrolled to its changes and mover tables", QSize(1280, 820),
                            [](ScreenContext &ctx) {
                                buildWindow(ctx, true, [](MainBloc *bloc) {
                                    bloc->dashboardBloc()->add(ChangePeriodDashboardEvent{std::chrono::hours(24)});
                                });
                            },
                            [](ScreenContext &ctx) {
                                // Scrolled in the second callback, since the maximum of the bar
                                // depends on the laid-out height of the content. The area is found
                                // by its object name; if that name changes, the screen is still
                                // taken, but unscrolled.
                                if (auto *body = ctx.window->findChild<QScrollArea *>(QStringLiteral("DashboardBody"))) {
                                    body->verticalScrollBar()->setValue(body->verticalScrollBar()->maximum());
                                }
                            }});

ScreenRegistrar mainCollapsed({"main_sidebar_collapsed", "the main window with the sidebar hidden", QSize(1100, 720),
                               [](ScreenContext &ctx) {
                                   buildWindow(ctx, true, [](MainBloc *bloc) { bloc->sidebarCollapsed = true; });
                               },
                               {}});

ScreenRegistrar mainSelected({"main_selected", "an application selected: its detail screen in the content area",
                              QSize(1100, 720),
                              [](ScreenContext &ctx) {
                                  // app-4 is the fourth row of kApps, Morvale Tasks. The id is set
                                  // before the route is built.
                                  buildWindow(ctx, true, [](MainBloc *bloc) { bloc->selectedApplicationId = QStringLiteral("app-4"); });
                              },
                              {}});

ScreenRegistrar mainLoading({"main_dashboard_loading", "the dashboard while its figures load", QSize(1100, 720),
                             [](ScreenContext &ctx) {
                                 buildWindow(ctx, true, [&ctx](MainBloc *bloc) {
                                     // Replaces the service that resetServices dropped with one
                                     // whose address accepts connections and stays silent, so a
                                     // load started later remains pending. The server belongs to
                                     // the window and so stays open while the screen is shown.
                                     auto endpoint = std::make_shared<DashboardStatsServerService>();
                                     endpoint->setBaseUrl(silentServer(ctx.window));
                                     AllServices::instance().dashboardStatsServerService = endpoint;
                                     // Removes the sample figures that buildWindow has just set;
                                     // with them in place the dashboard would have something to
                                     // show during the load.
                                     bloc->dashboardBloc()->stats.reset();
                                 });
                             },
                             [](ScreenContext &ctx) {
                                 // After the view's own first repaint, so the load's state is the last one.
                                 if (auto *route = ctx.window->findChild<MainRoute *>()) {
                                     route->bloc()->dashboardBloc()->add(LoadDashboardEvent{});
                                 }
                             }});

ScreenRegistrar mainFailed({"main_dashboard_failed", "the dashboard when its first load failed", QSize(1100, 720),
                            [](ScreenContext &ctx) {
                                buildWindow(ctx, true, [](MainBloc *bloc) {
                                    auto endpoint = std::make_shared<DashboardStatsServerService>();
                                    endpoint->setBaseUrl(QStringLiteral("http://127.0.0.1:9"));
                                    // A single attempt, so the load fails at the first refused
                                    // connection and not after a series of retries.
                                    endpoint->maxAttempts = 1;
                                    AllServices::instance().dashboardStatsServerService = endpoint;
                                    bloc->dashboardBloc()->stats.reset();
                                    // Unlike in the loading screen, the load starts before the
                                    // route is built; the second callback then gives it time to
                                    // fail.
                                    bloc->dashboardBloc()->add(LoadDashboardEvent{});
                                });
                            },
                            [](ScreenContext &) {
                                const qint64 until = TimeSource::instance().monotonicMillis() + 1500;
                                // The failure arrives through the event loop, so the loop has to
                                // run for it to reach the bloc. This waits the full 1.5 seconds in
                                // slices of at most 20 milliseconds, however early the load fails.
                                while (TimeSource::instance().monotonicMillis() < until) {
                                    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
                                }
                            }});

ScreenRegistrar mainOnboarding({"main_onboarding", "a new team: the first-steps card on the dashboard", QSize(1100, 760),
                                [](ScreenContext &ctx) {
                                    // Without sample data the bloc keeps its own initial lists and
                                    // the application service stays empty.
                                    buildWindow(ctx, false, [](MainBloc *bloc) {
                                        // The figures are present but name one member and nothing
                                        // else, so this is a loaded dashboard of a new team, not
                                        // one that is still loading.
                                        Json overview{{"team", Json{{"member_count", 1}}}, {"ranking", Json::object()}};
                                        bloc->dashboardBloc()->stats = DashboardStats::fromOverview(overview);
                                    });
                                },
                                {}});

ScreenRegistrar mainProgress({"main_progress_panel", "a refresh running: the progress panel with its workers", QSize(1280, 820),
                              [](ScreenContext &ctx) {
                                  buildWindow(ctx, true, [&ctx](MainBloc *bloc) {
                                      runningRefresh(ctx);
                                      bloc->dashboardBloc()->add(ChangePeriodDashboardEvent{std::chrono::hours(24)});
                                  });
                              },
                              [](ScreenContext &) {
                                  // runningRefresh only assigns fields, which announces nothing.
                                  // The signal is emitted by hand once the window stands, so that
                                  // whatever listens to the service reads the new state.
                                  emit AutoRefreshService::instance().changes();
                              }});

ScreenRegistrar mainProgressStoresDown({"main_progress_stores_down",
                                        "a refresh while the stores do not answer: the panel says so, with the failed checks",
                                        QSize(1280, 820),
                                        [](ScreenContext &ctx) {
                                            buildWindow(ctx, true, [&ctx](MainBloc *bloc) {
                                                // The same refresh with `storesDown` set: 12 of 40
                                                // done, 3 failed, and the waiting workers marked as
                                                // not reaching their store.
                                                runningRefresh(ctx, true);
                                                bloc->dashboardBloc()->add(ChangePeriodDashboardEvent{std::chrono::hours(24)});
                                            });
                                        },
                                        [](ScreenContext &) {
                                            emit AutoRefreshService::instance().changes();
                                        }});

ScreenRegistrar mainBusy({"main_busy", "a team switch running: the content area dimmed", QSize(1100, 720),
                          [](ScreenContext &ctx) {
                              // Nothing sets the flag back, so the window stays in this state
                              // until it is discarded.
                              buildWindow(ctx, true, [](MainBloc *bloc) { bloc->isBusy = true; });
                          },
                          {}});

ScreenRegistrar folderCreate({"main_folder_dialog_create", "the dialog that names a new folder", QSize(1100, 720),
                              [](ScreenContext &ctx) {
                                  Built built = buildWindow(ctx, true);
                                  built.route->setObjectName(QStringLiteral("MainRoute"));
                              },
                              [](ScreenContext &ctx) {
                                  // The dialog is opened on the finished window, so it belongs in
                                  // the second callback. The argument is the category for the new
                                  // folder, one of those used in kApps.
                                  if (auto *route = ctx.window->findChild<MainRoute *>()) {
                                      route->showCreateFolderDialog(QStringLiteral("myApps"));
                                  }
                              }});

ScreenRegistrar folderRename({"main_folder_dialog_rename", "the dialog that renames a folder", QSize(1100, 720),
                              [](ScreenContext &ctx) { buildWindow(ctx, true); },
                              [](ScreenContext &ctx) {
                                  if (auto *route = ctx.window->findChild<MainRoute *>()) {
                                      // A freshly built folder-1, "Launch 2027" or its Arabic
                                      // name, with the same id and category as the one the bloc
                                      // holds.
                                      route->showRenameFolderDialog(sampleFolders(ctx).first());
                                  }
                              }});

} // namespace
