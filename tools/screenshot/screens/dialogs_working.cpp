// The working dialogs, each opened over an empty window with sample data behind fake services.

#include "screen_registry.h"

#include "resources/widgets/dialogs/add_application_dialog.h"
#include "resources/widgets/dialogs/add_application_form.h"
#include "resources/widgets/dialogs/add_version_dialog.h"
#include "resources/widgets/dialogs/app_picker_dialog.h"
#include "resources/widgets/dialogs/app_picker_search.h"
#include "resources/widgets/dialogs/competitor_keywords_dialog.h"
#include "resources/widgets/dialogs/competitor_list_dialog.h"
#include "resources/widgets/dialogs/competitor_picker_dialog.h"
#include "resources/widgets/dialogs/country_picker_dialog.h"
#include "resources/widgets/dialogs/dialog_services.h"
#include "resources/widgets/dialogs/discovery_run.h"
#include "resources/widgets/dialogs/import_csv_dialog.h"
#include "resources/widgets/dialogs/import_csv_view.h"
#include "resources/widgets/dialogs/keyword_discovery_dialog.h"
#include "resources/widgets/dialogs/keyword_rank_chart_dialog.h"
#include "resources/widgets/dialogs/move_application_dialog.h"
#include "resources/widgets/dialogs/rank_chart_view.h"
#include "resources/widgets/dialogs/transfer_keywords_dialog.h"
#include "resources/widgets/dialogs/transfer_keywords_view.h"
#include "utils/detached.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <QElapsedTimer>
#include <QTimer>

namespace {

// Registers the dialog screens, whose names all begin with dialog-, and fills them with fixed
// sample data. The static registrars call entry() at start-up, which stores the name, the size and
// a settle step and leaves the build step empty. When settle runs, open() makes sampleServices()
// the current services and then calls the screen's function, which shows the dialog over
// ctx.window. Several screens go on to drive the dialog's form or view, so the dialog has to be on
// the overlay host by the time spawnDetached returns. The current services, the competitor cache
// and g_stream are shared by the whole process.
const QSize kWindow(1280, 820);

// One of the fifteen entries is a whole phrase that needs far more room than the others. Order and
// length both matter: keywordsForCompetitor reads indices 0 to 8 and the discovery screen reads 0
// to 12, so at least thirteen entries have to stay. The CSV and transfer screens also rely on
// certain words being in the list.
QStringList sampleKeywords()
{
    return {"habit tracker",       "daily planner",  "focus timer",   "pomodoro",        "to do list",
            "goal setting",        "mood journal",   "water reminder", "sleep tracker",  "meditation",
            "study timer",         "budget planner", "gratitude journal with prompts and reminders every day",
            "morning routine",     "streaks"};
}

// Only the version and the name vary. Description, developer, genres and rating are the same for
// every country, so a difference between two regions comes from the version passed in.
Json listing(const QString &version, const QString &name)
{
    Json m = Json::object();
    m["appName"] = toJson(name);
    m["appDescription"] = "Plan your day, build habits that last and see your progress at a glance. "
                          "Streaks, reminders and widgets keep you on track.";
    m["appVersion"] = toJson(version);
    m["appDeveloper"] = "Bright Orchard Studio Ltd.";
    m["appPrimaryGenre"] = "Productivity";
    m["appGenres"] = Json::array({"Productivity", "Lifestyle"});
    m["appContentRating"] = "4+";
    m["appRating"] = 4.7;
    m["appRatingCount"] = 18234;
    m["appPrice"] = 0.0;
    m["appCurrentVersionReleaseDate"] = "05.03.2026";
    return m;
}

CompetitorApp competitorRecord(const QString &id, const QString &name)
{
    CompetitorApp::Fields f;
    f.appId = id;
    f.appName = name;
    return CompetitorApp(std::move(f));
}

// The list is a local static, built on the first call and kept until the program ends, so the
// returned reference stays valid for loops that bind names to its elements.
const QList<std::pair<QString, QString>> &competitors()
{
    static const QList<std::pair<QString, QString>> list = {
        {"1001", "Streaks – Habit Tracker"}, {"1002", "Habitica: Gamify Your Tasks"}, {"1003", "Productive"},
        {"1004", "Done: A Simple Habit Tracker"}, {"1005", "Way of Life"}, {"1006", "Loop Habit Tracker"},
        {"1007", "Fabulous Daily Routine Planner"}, {"1008", "Tiimo"}};
    return list;
}

// The appId is also the id of the first searchApps hit, so a search finds this same application.
// Its countries include jp, the one country for which fetchFullMetadata answers with a different
// version.
Application sampleApplication()
{
    Application::Fields f;
    f.id = "app-1";
    f.appId = "1436811229";
    f.appName = "Orchard: Habits & Planner";
    f.countries = {"us", "de", "fr", "jp"};
    f.category = "myApps";
    return Application(f);
}

// Sample services: immediate answers from the fixtures above.
DialogServices sampleServices()
{
    // Any service that is not replaced below keeps its default behaviour. When a dialog starts to
    // use another service it needs a replacement here too, or its picture will depend on what the
    // default does.
    DialogServices s = DialogServices::defaults();
    // The sample tasks contain no co_await, so they run straight through to their result. Their
    // parameters are taken by value and live in the coroutine frame, and the lambdas capture
    // nothing, so a task never refers to data of a caller that has returned.
    s.lookupRegion = [](QString, QString country, StorePlatform) -> QCoro::Task<RegionLookup> {
        // br is the one country answered as unavailable. The add application screen selects us, de
        // and br, so it covers both answers.
        if (country == "br") {
            co_return RegionLookup::unavailable();
        }
        co_return RegionLookup{RegionAvailability::available, listing("4.2.0", "Orchard: Habits & Planner")};
    };
    s.fetchFullMetadata = [](QString, StorePlatform, QString country) -> QCoro::Task<std::optional<Json>> {
        // With the sample application's countries, us, de and fr get 4.2.0 while jp gets 4.1.3,
        // which gives the regions unequal versions.
        co_return listing(country == "jp" ? "4.1.3" : "4.2.0", "Orchard: Habits & Planner");
    };
    s.searchApps = [](QString) -> QCoro::Task<QList<AppSearchResult>> {
        QList<AppSearchResult> hits;
        const QStringList names = {"Orchard: Habits & Planner", "Habit Tracker – Daily Routine Builder With Widgets",
                                   "Streaks", "Daily Planner & Calendar"};
        // The search text is ignored, so any query gives these four hits. Their ids run from
        // 1436811229 to 1436811232, which still fits an int.
        for (int i = 0; i < names.size(); ++i) {
            AppSearchResult r;
            r.trackId = QString::number(1436811229 + i);
            r.trackName = names.at(i);
            r.artistName = i == 0 ? "Bright Orchard Studio Ltd." : "Another Studio";
            hits << r;
        }
        co_return hits;
    };
    s.keywordsForApplication = [](QString, QString country) {
        // Both keywords of the other countries are also in the us list, so a transfer from us to
        // de meets words that the target already has.
        return country == "us" ? sampleKeywords() : QStringList{"habit tracker", "pomodoro"};
    };
    s.keywordsForCompetitor = [](QString, QString) {
        QList<CompetitorKeyword> rows;
        const QStringList keywords = sampleKeywords();
        for (int i = 0; i < 9; ++i) {
            // Indices 2, 5 and 8 get gb and the rest us. The third value is 0 for indices 0, 4 and
            // 8 and otherwise grows with the index: 7 for index 1, 11 for index 2, 31 for index 7.
            // The last value runs from 1 to 9.
            rows.append(CompetitorKeyword(keywords.at(i), i % 3 == 2 ? "gb" : "us", i % 4 == 0 ? 0 : 3 + i * 4, 1 + i));
        }
        return rows;
    };
    // Records the dialogs put into the cache themselves (the application's own, for the chart).
    static QHash<QString, CompetitorApp> cached;
    s.cachedCompetitor = [](QString id) -> std::optional<CompetitorApp> {
        // Records stored through cacheCompetitor win over the fixtures. The fixtures skip 1008, so
        // that competitor has no record until one is stored. The map is static, which is why the
        // lambdas reach it without a capture and why its records outlast a single screen.
        if (cached.contains(id)) {
            return cached.value(id);
        }
        for (const auto &[cid, name] : competitors()) {
            if (cid == id && cid != "1008") {
                return competitorRecord(cid, name);
            }
        }
        return std::nullopt;
    };
    s.cacheCompetitor = [](CompetitorApp record) { cached.insert(record.appId(), std::move(record)); };
    s.fillCompetitorNames = [](QStringList) -> QCoro::Task<int> { co_return 0; };
    s.versionsFor = [](QString) {
        AppVersion::Fields f;
        f.versionString = "4.2.0";
        // Release times are counted back from now, so the versions are 12 and 26 days old whenever
        // the pictures are taken. The newer one comes first in the returned list.
        f.releasedAt = Timestamp::now().minus(std::chrono::hours(24 * 12));
        AppVersion::Fields g;
        g.versionString = "4.1.0";
        g.releasedAt = Timestamp::now().minus(std::chrono::hours(24 * 26));
        return QList<AppVersion>{AppVersion(f), AppVersion(g)};
    };
    s.fetchHistory = [](QString, QString, QString) -> QCoro::Task<QList<KeywordRanksSnapshot>> {
        QList<KeywordRanksSnapshot> history;
        const Timestamp now = Timestamp::now();
        // Counting down gives thirty snapshots from oldest to newest, the last one two hours old.
        // Days 4, 13 and 22 get rank 0, the others a rank from 6 to 16. Day 29, for example, has
        // 203 % 11 = 5 and so rank 11, with the competitors at 3, 14 and 15.
        for (int day = 29; day >= 0; --day) {
            KeywordRanksSnapshot::Fields f;
            f.keyword = "habit tracker";
            f.country = "us";
            f.rank = day % 9 == 4 ? 0 : 6 + (day * 7) % 11;
            f.checkedAt = now.minus(std::chrono::hours(24 * day + 2));
            f.competitorPositions = {{"1001", 1 + day % 3}, {"1002", 9 + (day * 5) % 14}, {"1003", 20 - day % 6}};
            history.append(KeywordRanksSnapshot(f));
        }
        co_return history;
    };
    s.latestRank = [](QString, QString, QString) { return std::optional<KeywordRank>(); };
    s.applicationById = [](QString) { return std::optional<Application>(sampleApplication()); };
    s.versionExists = [](QString, QString) { return false; };
    // A fixed country keeps the pictures independent of the locale of the machine. It is in upper
    // case, unlike the country codes in the other fixtures.
    s.localeCountry = [] { return QStringLiteral("DE"); };
    s.postDiscoveryResult = [](QString, QString, int, int, StorePlatform, QStringList) {};
    // The discovery screen sends events with worker indices 0 to 3, so this number and the i % 4
    // there have to change together.
    s.workerCount = [] { return 4; };
    s.keywordPauseSeconds = [] { return 8; };
    s.maxRetries = [] { return 2; };
    s.workerStaggerSeconds = [] { return 3; };
    s.updateLocalApplication = [](Application) {};
    s.updateApplicationMetadata = [](QString, QString, std::optional<QString>) -> QCoro::Task<void> { co_return; };
    s.alert = [](QWidget *, QString, QString) {};
    return s;
}

// The discovery engine of the screenshot: keeps the streams so the screen can feed them.
std::shared_ptr<EventStream<DiscoverEvent>> g_stream;

// Installing fresh services before every show discards what an earlier screen changed, such as the
// discover function that the discovery screen replaces. It has to come first, because a dialog may
// ask its services as soon as it is shown.
void open(ScreenContext &ctx, const std::function<void(QWidget *)> &show)
{
    DialogServices::setCurrent(sampleServices());
    show(ctx.window);
}

ScreenEntry entry(const char *name, const char *description, std::function<void(QWidget *)> show)
{
    ScreenEntry e;
    e.name = QString::fromLatin1(name);
    e.description = QString::fromLatin1(description);
    e.size = kWindow;
    e.build = [](ScreenContext &) {};
    // The function is captured by value, because the entry is used long after this call and its
    // argument are gone.
    e.settle = [show](ScreenContext &ctx) { open(ctx, show); };
    return e;
}

static ScreenRegistrar countryPicker(entry("dialog-country-picker", "Country picker with a selection",
                                           [](QWidget *w) {
                                               spawnDetached(CountryPickerDialog::show(
                                                   w, {"us", "de", "fr", "gb", "jp", "br", "ca", "es", "it", "nl",
                                                       "se", "au"}));
                                           }));

static ScreenRegistrar moveApplication(entry("dialog-move-application", "Move application dialog", [](QWidget *w) {
    spawnDetached(MoveApplicationDialog::show(w, "clients"));
}));

static ScreenRegistrar addApplication(entry("dialog-add-application", "Add application with a picked app",
                                            [](QWidget *w) {
                                                spawnDetached(AddApplicationDialog::show(w, 220, "myApps"));
                                                // The layer just opened must be the top one:
                                                // static_cast does no check at run time, and
                                                // qobject_cast gives null when the content is a
                                                // dialog of another type. The screens below that
                                                // reach into their dialog follow the same rule.
                                                QWidget *layer = OverlayHost::of(w)->topLayer();
                                                auto *dialog = qobject_cast<AddApplicationDialog *>(
                                                    static_cast<BlurDialogLayer *>(layer)->content());
                                                AppSearchResult app;
                                                app.trackId = "1436811229";
                                                app.trackName = "Orchard: Habits & Planner";
                                                app.artistName = "Bright Orchard Studio Ltd.";
                                                dialog->form()->setCountries({"us", "de", "br"});
                                                dialog->form()->setSelectedApp(app);
                                            }));

static ScreenRegistrar appPicker(entry("dialog-app-picker", "Store app picker with hits", [](QWidget *w) {
    spawnDetached(AppPickerDialog::show(w, "us", StorePlatform::ios, 220));
    auto *dialog = qobject_cast<AppPickerDialog *>(
        static_cast<BlurDialogLayer *>(OverlayHost::of(w)->topLayer())->content());
    dialog->search()->onSearchChanged("habit");
    // The search has to deliver its hits before select(0) can pick the first one. The sample
    // searchApps never suspends, so nothing in the service itself delays them.
    dialog->search()->search("habit");
    dialog->search()->select(0);
}));

static ScreenRegistrar addVersion(entry("dialog-add-version", "Add version from the stores", [](QWidget *w) {
    spawnDetached(AddVersionDialog::show(w, sampleApplication(), std::nullopt, 220, false));
}));

// A Google Play app in thirty countries (more tabs than the strip shows) whose full
// description is close to its limit.
static ScreenRegistrar addVersionRegions(entry("dialog-add-version-regions",
                                               "Add version by hand: thirty regions and a long full description",
                                               [](QWidget *w) {
    Application::Fields f;
    f.id = "app-2";
    f.appId = "com.brightorchard.habits";
    f.appName = "Orchard: Habits & Planner";
    f.platform = StorePlatform::android;
    f.category = "myApps";
    f.countries = {"us", "de", "fr", "gb", "jp", "br", "ca", "es", "it", "nl", "se", "au", "at", "ch", "be",
                   "dk", "fi", "no", "pl", "pt", "ie", "nz", "mx", "ar", "cl", "kr", "in", "tr", "gr", "cz"};
    AppVersion::Fields v;
    v.versionString = "4.2.0";
    QString full;
    const QString sentence = QStringLiteral("Plan your day, build habits that last and see your progress at a glance. ");
    // The sentence has 73 characters including its trailing space, so the loop stops after 53
    // copies, at 3869; one more would make 3942 and pass the bound. Trimming drops the last space
    // and leaves 3868, below the 4000 characters that Google Play allows.
    while (full.size() + sentence.size() <= 3890) {
        full += sentence;
    }
    // Only us gets texts. The other twenty-nine regions have a place in countries but no entry in
    // regionAsoFields.
    v.regionAsoFields["us"]["playTitle"] = "Orchard: Habits & Planner";
    v.regionAsoFields["us"]["playShortDescription"] = "Daily habits, streaks and a planner that keeps you on track.";
    v.regionAsoFields["us"]["playFullDescription"] = toJson(full.trimmed());
    spawnDetached(AddVersionDialog::show(w, Application(f), AppVersion(v), 220, true));
}));

static ScreenRegistrar importCsv(entry("dialog-import-csv", "CSV import with loaded keywords", [](QWidget *w) {
    spawnDetached(ImportCsvDialog::show(w, "app-1", "us", 220));
    auto *dialog = qobject_cast<ImportCsvDialog *>(
        static_cast<BlurDialogLayer *>(OverlayHost::of(w)->topLayer())->content());
    const QString path = QDir::temp().filePath(QStringLiteral("tallyfox-keywords.csv"));
    QFile file(path);
    // WriteOnly truncates, so a file left by an earlier run is replaced, and closing it puts the
    // whole text on disk before loadFile reads it. Of the seven keywords, habit tracker, morning
    // routine and water reminder are already in the us list of the sample services; the other four
    // are new.
    if (file.open(QIODevice::WriteOnly)) {
        file.write("keyword,notes\nhabit tracker,x\nstreak counter,x\nmorning routine,x\nhabit builder,x\n"
                   "self care checklist,x\nwater reminder,x\nquit smoking tracker,x\n");
        file.close();
    }
    dialog->view()->loadFile(path);
}));

static ScreenRegistrar importCsvEmpty(entry("dialog-import-csv-drop", "CSV import drop zone with an error",
                                            [](QWidget *w) {
                                                spawnDetached(ImportCsvDialog::show(w, "app-1", "us", 220));
                                                auto *dialog = qobject_cast<ImportCsvDialog *>(
                                                    static_cast<BlurDialogLayer *>(OverlayHost::of(w)->topLayer())
                                                        ->content());
                                                // The xlsx ending is what makes this drop unsuitable
                                                // for a CSV import and leads to the error in the
                                                // picture.
                                                dialog->view()->dropPaths({QStringLiteral("/tmp/report.xlsx")});
                                            }));

static ScreenRegistrar transfer(entry("dialog-transfer-keywords", "Keyword transfer with a source", [](QWidget *w) {
    spawnDetached(TransferKeywordsDialog::show(w, sampleApplication(), "de", 220));
    auto *dialog = qobject_cast<TransferKeywordsDialog *>(
        static_cast<BlurDialogLayer *>(OverlayHost::of(w)->topLayer())->content());
    // The source comes first, because the two keywords toggled next belong to the us list. Neither
    // is among the two keywords the target de already has.
    dialog->view()->chooseSource("us");
    dialog->view()->toggle("daily planner");
    dialog->view()->toggle("focus timer");
}));

static ScreenRegistrar rankChart(entry("dialog-rank-chart", "Rank chart with competitors", [](QWidget *w) {
    spawnDetached(KeywordRankChartDialog::show(w, "app-1", "habit tracker", "us", "Orchard", 220));
    auto *dialog = qobject_cast<KeywordRankChartDialog *>(
        static_cast<BlurDialogLayer *>(OverlayHost::of(w)->topLayer())->content());
    // The view can still be null at this point, so the selection waits for the event loop and
    // checks again. With dialog as the context object, the call is dropped if the dialog is
    // destroyed first. The three ids are the ones fetchHistory supplies positions for.
    QTimer::singleShot(10, dialog, [dialog] {
        if (dialog->view()) {
            dialog->view()->setSelection({"1001", "1002", "1003"});
        }
    });
    // The chart animates its lines in: let the animation end before the picture is taken.
    QElapsedTimer animation;
    animation.start();
    // Sleeping would not do here: the single-shot timer above and the animation both advance only
    // while events are processed. The selection is due after about 10 ms, which leaves most of the
    // 1200 ms for the lines.
    while (animation.elapsed() < 1200) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}));

static ScreenRegistrar competitorPicker(entry("dialog-competitor-picker", "Competitor picker", [](QWidget *w) {
    QStringList ids;
    QMap<QString, int> positions;
    for (int i = 0; i < competitors().size(); ++i) {
        ids << competitors().at(i).first;
        // Positions go up in steps of three, from 1 for the competitor 1001 to 22 for 1008.
        positions.insert(competitors().at(i).first, 1 + i * 3);
    }
    spawnDetached(CompetitorPickerDialog::show(w, ids, {"1001", "1003"}, positions, 5, 220, StorePlatform::ios));
}));

static ScreenRegistrar competitorList(entry("dialog-competitor-list", "Competitor list", [](QWidget *w) {
    QList<CompetitorApp> list;
    for (const auto &[id, name] : competitors()) {
        // The records carry the ids without the names from competitors(). The cachedCompetitor
        // service can supply a name for each of them except 1008.
        list.append(CompetitorApp(id, ""));
    }
    spawnDetached(CompetitorListDialog::show(w, "habit tracker", list, [](QString) {}, 220, StorePlatform::ios));
}));

static ScreenRegistrar competitorKeywords(entry("dialog-competitor-keywords", "Competitor keywords", [](QWidget *w) {
    spawnDetached(CompetitorKeywordsDialog::show(
        w, "1001", "Streaks – Habit Tracker", "", "app-1", std::nullopt, {"habit tracker", "pomodoro"},
        [](QStringList) -> QCoro::Task<void> { co_return; }, StorePlatform::ios));
}));

static ScreenRegistrar discovery(entry("dialog-keyword-discovery", "Keyword discovery while scanning", [](QWidget *w) {
    DialogServices s = DialogServices::current();
    // Only discover is replaced, on a copy of the services that open() has just installed. Storing
    // the stream in g_stream lets this function feed events to the dialog after show, so the
    // dialog must have called discover before the first add below.
    s.discover = [](QString, QStringList, QString, StorePlatform, AsoService::PoolOptions, PauseController *) {
        g_stream = EventStream<DiscoverEvent>::create();
        return g_stream;
    };
    DialogServices::setCurrent(s);
    KeywordDiscoveryDialog::Arguments a;
    a.storeAppId = "1436811229";
    a.appName = "Orchard: Habits & Planner";
    a.countries = {"us"};
    a.existingKeywords = {{"us", {"pomodoro"}}};
    a.bulkKeywords = sampleKeywords();
    a.anchorX = 220;
    spawnDetached(KeywordDiscoveryDialog::show(w, a));
    const QStringList keywords = sampleKeywords();
    // These are the finished keywords. Index 6 fails and carries no result, and indices 1, 4, 7
    // and 10 get rank 0. Index 5, for example, comes from worker 1 with rank 27, popularity 15 +
    // 115 % 80 = 50 and difficulty 10 + 155 % 85 = 80.
    for (int i = 0; i < 11; ++i) {
        DiscoverEvent e;
        e.keyword = keywords.at(i);
        e.workerIndex = i % 4;
        e.failed = i == 6;
        if (!e.failed) {
            DiscoveredKeyword k;
            k.keyword = e.keyword;
            k.country = "us";
            k.rank = i % 3 == 1 ? 0 : 2 + i * 5;
            k.popularity = 15 + (i * 23) % 80;
            k.difficulty = 10 + (i * 31) % 85;
            e.result = k;
        }
        g_stream->add(e);
    }
    // Two status events follow: worker 0 is busy with index 11 and worker 1 is waiting with index
    // 12. The last two keywords get no event and the stream is not closed, so the scan still looks
    // unfinished.
    for (int i = 11; i < 13; ++i) {
        DiscoverEvent e;
        e.keyword = keywords.at(i);
        e.isStatus = true;
        e.isWaiting = i == 12;
        e.workerIndex = i - 11;
        g_stream->add(e);
    }
}));

} // namespace
