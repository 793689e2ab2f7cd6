// The application detail screen with sample data: keywords, empty state, selection mode,
// statistics, versions, the rank history chart and the bulk-add dialog.

#include "screen_registry.h"

#include "resources/widgets/shared/blur_dialog.h"
#include "routes/application_detail/application_detail_bloc.h"
#include "resources/widgets/shared/country_and_more_pill.h"
#include "routes/application_detail/application_detail_header.h"
#include "routes/application_detail/application_detail_statistics_view.h"
#include "routes/application_detail/application_detail_view.h"
#include "routes/application_detail/application_detail_keywords_view.h"
#include "resources/widgets/tables/keyword_table/keyword_table.h"
#include "routes/application_detail/bulk_add_keywords_dialog.h"
#include "routes/application_detail/rank_history_chart.h"
#include "resources/widgets/tiles/version_tile.h"
#include "services/portfolio/app_version_service.h"
#include "services/portfolio/keyword_service.h"
#include "services/refresh/auto_refresh_service.h"
#include "services/refresh/manual_refresh_service.h"
#include "services/server_communication/app_version_server_service.h"
#include "utils/detached.h"

#include <QChartView>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace {

// Every call uses the same id, so versions stored for one sample application are also found
// through another. The tooltip screen relies on this when it builds its own copy beside the
// page's.
Application sampleApp(QStringList countries = {"us", "gb", "de"})
{
    Application::Fields f;
    f.id = QStringLiteral("sample-app");
    f.appId = QStringLiteral("1234567890");
    f.appName = QStringLiteral("Lumen Photo Editor — Filters, Collage & Retouch Studio");
    f.bundleId = QStringLiteral("com.example.lumen");
    f.countries = countries;
    f.category = QStringLiteral("myApps");
    f.gradientStart = 0xFF7B6FEE;
    f.gradientEnd = 0xFF00BFA5;
    f.createdAt = Timestamp::now();
    return Application(f);
}

// Builds n rows by arithmetic on the index, so apart from the check times each run gives the same
// rows. The differing multipliers and moduli keep the columns from rising and falling together.
// Zero gives an empty list.
QList<KeywordRankDisplayRow> sampleRows(int n)
{
    const QStringList words{"photo editor", "collage maker", "retouch selfie", "background eraser", "picture frames",
                            "vintage film filter for portraits and landscapes", "blur background", "face tune",
                            "cartoon yourself", "text on photos", "sky replacement", "batch resize"};
    const QStringList countries{"us", "gb", "de"};
    QList<KeywordRankDisplayRow> rows;
    for (int i = 0; i < n; ++i) {
        KeywordRankDisplayRow::Fields f;
        // Words repeat after twelve rows, and a round number keeps each keyword distinct: row 0 is
        // "photo editor", row 12 "photo editor 2" and row 59 "batch resize 5".
        f.keyword = words[i % words.size()] + (i >= words.size() ? QStringLiteral(" %1").arg(i / words.size() + 1) : QString());
        // Three divides the twelve words evenly, so a word keeps its country in every round:
        // "photo editor" is always a us row.
        f.country = countries[i % countries.size()];
        const int ranks[] = {1, 4, 0, 12, 37, 88, 150, 7, 0, 23, 61, 2};
        f.rank = ranks[i % 12];
        // Runs from -3 to 3, so falls, no change and rises all occur: row 0 gives -3, row 3 gives
        // 0 and row 6 gives 3.
        f.change = (i % 7) - 3;
        // The remainder stays within 0 to 100. Since 101 is prime, the values do not repeat within
        // the first 101 rows; row 4 gives 116 % 101 = 15.
        f.popularity = (i * 29) % 101;
        f.difficulty = (i * 17 + 20) % 101;
        f.relevance = (i * 23) % 101;
        f.competitorCount = 3 + i % 6;
        // The count runs from 3 to 8 but at most seven competitors are listed. Row 5 therefore
        // claims 8 and carries 7, which covers a count larger than the list.
        for (int c = 0; c < std::min(7, f.competitorCount); ++c)
            f.competitors << CompetitorApp(QStringLiteral("%1").arg(500 + c * 11 + i), QString());
        // Each row was checked 37 minutes before the previous one, so row 59 lies 2183 minutes
        // back. The remainder keeps longer lists under 5000 minutes and starts to wrap at row 136.
        f.checkedAt = Timestamp::now().plus(std::chrono::minutes(-(i * 37 % 5000)));
        // New rows are 3, 14, 25 and so on, dropped rows 5, 18, 31 and so on. The two flags first
        // meet at row 135, beyond the 60 rows used at most here.
        f.isNewEntry = i % 11 == 3;
        f.isDropped = i % 13 == 5;
        rows << KeywordRankDisplayRow(f);
    }
    return rows;
}

// Fills a version service with three releases of the given application, newest first. The caller
// shares ownership of the service, which in turn is given the endpoint.
std::shared_ptr<AppVersionService> sampleVersions(const Application &app)
{
    auto endpoint = std::make_shared<AppVersionServerService>(nullptr);
    // A loopback address, a single attempt and an error callback that does nothing stand in for a
    // real server, since the samples are meant to live on this machine alone.
    endpoint->setBaseUrl(QStringLiteral("http://127.0.0.1:9"));
    endpoint->maxAttempts = 1;
    endpoint->onSyncError = [](const QString &) {};
    auto versions = std::make_shared<AppVersionService>(endpoint, nullptr, nullptr);
    const char *names[] = {"3.4.0", "3.3.2", "3.3.0"};
    // Day offsets from today, paired by index with the names above. All three lie within the 90
    // days of history the charts use, so each release has a day to be marked on.
    const int days[] = {-12, -47, -80};
    for (int i = 0; i < 3; ++i) {
        AppVersion::Fields f;
        f.id = QStringLiteral("v%1").arg(i);
        f.applicationId = app.id();
        f.versionString = QString::fromLatin1(names[i]);
        f.createdAt = Timestamp::now().plus(std::chrono::hours(24 * days[i]));
        f.releasedAt = Timestamp::now().plus(std::chrono::hours(24 * days[i]));
        f.appDeveloper = QStringLiteral("Lumen Labs GmbH");
        const QDate released = QDate::currentDate().addDays(days[i]);
        // The us entry is complete while gb has only a name, so both full and sparse region data
        // are present in every version.
        f.regionMetadata = Json{{"us",
                                 {{"appName", "Lumen Photo Editor"},
                                  {"appDeveloper", "Lumen Labs GmbH"},
                                  {"appVersion", names[i]},
                                  {"appCurrentVersionReleaseDate", released.toString(Qt::ISODate).toStdString()},
                                  {"appRating", 4.6},
                                  {"appRatingCount", 1274},
                                  {"appGenres", Json::array({"Photo & Video", "Graphics & Design"})},
                                  {"appContentRating", "4+"},
                                  {"appPrice", 0},
                                  {"appDescription", "Edit photos with filters, collages and retouch tools."}}},
                                {"gb", {{"appName", "Lumen Photo Editor"}}}};
        // Only the newest version has notes, and only the middle one is marked as manual, so one
        // page shows the variants side by side.
        if (i == 0) f.notes = QStringLiteral("New collage layouts and a faster export");
        f.source = i == 1 ? QStringLiteral("manual") : QStringLiteral("automatic");
        versions->save(AppVersion(f));
    }
    return versions;
}

// A detail page over sample rows; the state machine and services live as long as the window.
ApplicationDetailView *samplePage(ScreenContext &ctx, QList<KeywordRankDisplayRow> rows,
                                  ApplicationDetailViewMode mode = ApplicationDetailViewMode::keywords,
                                  QStringList countries = {"us", "gb", "de"}, bool load = true)
{
    const Application app = sampleApp(countries);
    // Services not assigned below keep their defaults. The keyword store is one of them unless
    // load is false.
    ApplicationDetailServices s;
    s.manualRefresh = new ManualRefreshService(ctx.window);
    s.autoRefresh = new AutoRefreshService(ctx.window);
    s.versions = sampleVersions(app);
    s.canEdit = [] { return true; };
    s.canDelete = [] { return true; };
    // A rank store that has not loaded this application yet keeps the tab on its placeholder.
    if (!load) s.keywords = std::make_shared<KeywordService>(KeywordService::Endpoints{}, nullptr, nullptr);
    // The rows are captured by value because the bloc calls this long after samplePage() has
    // returned. The time span and country list are ignored; only the single country filters. With
    // 60 rows "gb" leaves 20, and no country leaves all 60.
    s.buildRows = [rows](const Application &, std::chrono::microseconds, const QStringList &,
                         const std::optional<QString> &country) {
        QList<KeywordRankDisplayRow> out;
        for (const auto &r : rows)
            if (!country || r.country() == *country) out << r;
        return out;
    };
    // The mode decides which tab the page opens on, so the statistics and versions screens need no
    // click to get there.
    auto *bloc = new ApplicationDetailBloc(app, [] {}, s, mode, ctx.window);
    auto *view = new ApplicationDetailView(bloc, ctx.window);
    view->setDialogs(DetailDialogs::working());
    auto *layout = new QVBoxLayout(ctx.window);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
    // Not loaded: the tab shows its placeholder.
    if (!load) return view;
    // The application is loaded first and the country chosen after it. The empty optional stands
    // for all countries, the case in which the row function above filters nothing.
    bloc->add(InitialApplicationDetailEvent{app.id(), false});
    bloc->add(SelectCountryApplicationDetailEvent{std::nullopt});
    return view;
}

// Returns one summary per day, oldest first and ending today. Zero days gives an empty list.
QList<DailyRankSummary> sampleHistory(int days)
{
    QList<DailyRankSummary> out;
    const QDate today = QDate::currentDate();
    for (int i = days - 1; i >= 0; --i) {
        DailyRankSummary::Fields f;
        f.date = Timestamp::fromQDateTime(today.addDays(-i).startOfDay());
        // Counts days from 1 for the oldest to days for today, so the curves below rise towards
        // the present.
        const int t = days - i;
        // A repeating wobble plus a slow climb: with 90 days the oldest gives 18 + 7 + 0 = 25 and
        // today 18 + 3 + 15 = 36.
        f.top50Count = 18 + (t * 7 % 11) + t / 6;
        // Integer division flattens the wobble to 0 to 3, so the oldest day gives 6 and today 4 +
        // 1 + 6 = 11. The result stays below the top-50 count on every day, as a subset must.
        f.top10Count = 4 + (t * 5 % 7) / 2 + t / 15;
        out << DailyRankSummary(f);
    }
    return out;
}

// Has to stay above the registrars that copy it: statics within one file are initialised from top
// to bottom.
const QSize kPage(1240, 780);

// Sixty rows make five rounds of the twelve words, twenty rows per country.
ScreenRegistrar keywords({QStringLiteral("detail_keywords"), QStringLiteral("Detail page: many keywords in all countries"),
                          kPage, [](ScreenContext &ctx) { samplePage(ctx, sampleRows(60)); }, {}});

// The page as an 800 x 600 window leaves it beside the sidebar: the header's controls take a
// second line.
ScreenRegistrar narrow({QStringLiteral("detail_narrow"), QStringLiteral("Detail page in an 800 x 600 window"),
                        QSize(560, 600), [](ScreenContext &ctx) { samplePage(ctx, sampleRows(30)); }, {}});

// Passes no rows but still loads, so the page reaches its empty state instead of the loading
// placeholder.
ScreenRegistrar empty({QStringLiteral("detail_empty"), QStringLiteral("Detail page: no keywords yet"), kPage,
                       [](ScreenContext &ctx) { samplePage(ctx, {}); }, {}});

// The mode and countries repeat the default arguments only because load comes last; false is the
// value that matters.
ScreenRegistrar loading({QStringLiteral("detail_loading"), QStringLiteral("Detail page: keywords loading"), kPage,
                         [](ScreenContext &ctx) { samplePage(ctx, {}, ApplicationDetailViewMode::keywords, {"us", "gb", "de"}, false); },
                         {}});

ScreenRegistrar selection({QStringLiteral("detail_selection"), QStringLiteral("Detail page: selection mode"), kPage,
                           [](ScreenContext &ctx) { samplePage(ctx, sampleRows(30)); },
                           [](ScreenContext &ctx) {
                               // Used without a null check, so the builder must have put a detail
                               // view into this window. The other settle hooks that look up the
                               // view rely on the same thing.
                               auto *view = ctx.window->findChild<ApplicationDetailView *>();
                               view->selectKeywords();
                               // Three rows chosen.
                               KeywordTable *table = view->keywordsView()->table();
                               // The mode is switched on before these calls so that the clicks
                               // arrive while rows can be chosen. Rows 1, 2 and 5 give both
                               // neighbouring and separate choices.
                               for (int row : {1, 2, 5}) table->rowClicked(row, QPoint(40, 10), false);
                           }});

ScreenRegistrar filter({QStringLiteral("detail_filter"), QStringLiteral("Detail page: keyword filter open"), kPage,
                        [](ScreenContext &ctx) { samplePage(ctx, sampleRows(30)); },
                        [](ScreenContext &ctx) {
                            auto *view = ctx.window->findChild<ApplicationDetailView *>();
                            QWidget *button = view->header()->countryAndMorePill()->filterButton();
                            const QPointF at = QRectF(button->rect()).center();
                            // Only a release is sent, with no press before it. The button goes in
                            // the first button argument and the held buttons are empty, because a
                            // released button no longer counts as held.
                            QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton,
                                                Qt::NoButton, Qt::NoModifier);
                            // sendEvent() delivers before it returns, which is why the event may
                            // live on the stack. The pass after it handles what the click has
                            // posted.
                            QCoreApplication::sendEvent(button, &release);
                            QCoreApplication::processEvents();
                        }});

ScreenRegistrar statistics({QStringLiteral("detail_statistics"), QStringLiteral("Detail page: statistics tab"), QSize(1240, 1400),
                            [](ScreenContext &ctx) { samplePage(ctx, sampleRows(60), ApplicationDetailViewMode::statistics); },
                            {}});

// The statistics tab of one country with 90 days of history, the pointer over a day of the chart.
ScreenRegistrar statisticsTooltip({QStringLiteral("detail_statistics_tooltip"),
                                   QStringLiteral("Detail page: statistics tab, chart tooltip shown"), QSize(1240, 1400),
                                   [](ScreenContext &ctx) { samplePage(ctx, sampleRows(60), ApplicationDetailViewMode::statistics); },
                                   [](ScreenContext &ctx) {
                                       auto *view = ctx.window->findChild<ApplicationDetailView *>();
                                       RankHistoryChart *chart = view->statisticsView()->chart();
                                       const Application app = sampleApp();
                                       auto versions = sampleVersions(app);
                                       // Replaces the data the page gave its chart with a full
                                       // history, so the hover below has a line to meet. The 90
                                       // must match the length of the history.
                                       chart->setData(sampleHistory(90), versions->getForApplication(app.id()), false, false, 90,
                                                      [](int) {});
                                       // The lines' 150 ms animation ends first.
                                       QElapsedTimer wait;
                                       wait.start();
                                       while (wait.elapsed() < 400) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
                                       QChartView *plot = chart->chartView();
                                       // Read only after the wait, as the area is final once the
                                       // chart is laid out. It is in the chart's own coordinates.
                                       const QRectF area = plot->chart()->plotArea();
                                       const QPointF at(area.left() + area.width() * 0.62, area.center().y());
                                       // Goes from chart to scene to view coordinates, since the
                                       // hover position is given relative to the plot widget. The
                                       // point sits 62 percent across and halfway down, clear of
                                       // the edges.
                                       chart->hoverAt(plot->mapFromScene(plot->chart()->mapToScene(at)));
                                   }});

ScreenRegistrar versions({QStringLiteral("detail_versions"), QStringLiteral("Detail page: versions tab, the newest open"), kPage,
                          [](ScreenContext &ctx) { samplePage(ctx, sampleRows(10), ApplicationDetailViewMode::versions); },
                          [](ScreenContext &ctx) {
                              // The tiles are looked up after the window was shown, when the page
                              // has had time to create them. If there are none, the tab is
                              // pictured as it is.
                              const QList<VersionTile *> tiles = ctx.window->findChildren<VersionTile *>();
                              if (!tiles.isEmpty()) tiles.first()->toggleExpanded();
                          }});

ScreenRegistrar chart({QStringLiteral("detail_chart"), QStringLiteral("Rank history chart with release markers"),
                       QSize(900, 320), [](ScreenContext &ctx) {
                           auto *chartWidget = new RankHistoryChart(ctx.window);
                           auto *layout = new QVBoxLayout(ctx.window);
                           layout->addWidget(chartWidget);
                           const Application app = sampleApp();
                           auto versions = sampleVersions(app);
                           // No settle hook is needed: render() waits 200 ms after showing the
                           // window, longer than the lines' 150 ms animation.
                           chartWidget->setData(sampleHistory(90), versions->getForApplication(app.id()), false, false, 90,
                                                [](int) {});
                       },
                       {}});

ScreenRegistrar bulkAdd({QStringLiteral("detail_bulk_add"), QStringLiteral("Bulk-add keywords dialog"), kPage,
                         [](ScreenContext &ctx) { samplePage(ctx, sampleRows(20)); },
                         [](ScreenContext &ctx) {
                             auto *view = ctx.window->findChild<ApplicationDetailView *>();
                             // The dialog's task is started without waiting for it, because the
                             // hook still has to fill in the dialog while it is open.
                             spawnDetached(view->openBulkAddDialog());
                             // Lets the dialog appear before it is searched for; if it is not
                             // found, the page is pictured without it.
                             QCoreApplication::processEvents();
                             if (auto *dialog = ctx.window->findChild<BulkAddKeywordsDialog *>()) {
                                 QStringList many;
                                 for (int i = 0; i < 36; ++i) many << QStringLiteral("keyword idea %1").arg(i + 1);
                                 // Mixes comma, semicolon and line breaks as separators, 38
                                 // keywords in all. The first two already exist among the sample
                                 // rows, "Collage Maker" in different letter case, so the input
                                 // also covers duplicates.
                                 dialog->input()->setPlainText(QStringLiteral("photo editor, Collage Maker; ") + many.join(u'\n'));
                             }
                         }});

} // namespace
