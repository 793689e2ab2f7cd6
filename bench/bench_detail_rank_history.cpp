// The longest stall of the event loop while the detail screen loads an application's rank
// history of 180 days for 1,000 keywords in one country (180,000 daily checks, read from the
// stand-in backend in pages) and the statistics tab shows it. The page is open on the statistics
// tab; each iteration picks the 180-day period, which loads the whole history again, and ends
// when the chart has it. A 1 ms timer on the window's thread notes the gaps between its ticks;
// the counters are the longest gap, the 99th percentile and how many gaps passed 16 ms. The
// stand-in backend runs on a thread of its own, so its work is not counted.
#include "main_window_bench_kit.h"

#include "routes/application_detail/application_detail_bloc.h"
#include "routes/application_detail/application_detail_view.h"
#include "services/platform/mac_platform_service.h"
#include "services/portfolio/data_services_fixture.h"
#include "services/refresh/auto_refresh_service.h"
#include "services/refresh/manual_refresh_service.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace {

constexpr int kKeywords = 1000;
constexpr int kDays = 180;

// Writes the keywords, their ranks and one check a day for each into the team (on the
// stand-in's thread, straight through its request handler).
void seedHistory(standin::StandinBackend &backend, const QString &teamId, const QString &applicationId)
{
    using mainbench::Json;
    const std::string app = applicationId.toStdString();
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    Json tracked = Json::array();
    Json ranks = Json::array();
    for (int k = 0; k < kKeywords; ++k) {
        const std::string keyword = QStringLiteral("keyword %1").arg(k).toStdString();
        tracked.push_back(Json{{"application_id", app}, {"keyword", keyword}, {"country", "us"}});
        ranks.push_back(Json{{"id", app + ':' + keyword + ":us"},
                             {"application_id", app},
                             {"keyword", keyword},
                             {"country", "us"},
                             {"rank", 1 + (k * 37) % 120},
                             {"popularity", 5 + (k * 13) % 90},
                             {"difficulty", 10 + (k * 7) % 80},
                             {"checked_at", mainbench::timeText(now - 3600).toStdString()}});
    }
    mainbench::call(backend, "POST", QStringLiteral("/teams/%1/tracked-keywords/bulk").arg(teamId),
                    Json{{"keywords", tracked}}, teamId);
    mainbench::call(backend, "POST", QStringLiteral("/keyword-ranks"), ranks, teamId);

    standin::HttpRequest request;
    request.method = "POST";
    request.rawPath = "/api/v1/keyword-ranks-snapshots";
    request.segments = QString::fromUtf8(request.rawPath).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    request.headers["authorization"] =
        "Bearer " + testkit::fakeIdToken(QString::fromLatin1(mainbench::kUid), QString::fromLatin1(mainbench::kEmail));
    request.headers["x-team-id"] = teamId.toUtf8();
    request.headers["content-type"] = "application/json";
    for (int day = kDays - 1; day >= 0; --day) {
        const std::string checked = mainbench::timeText(now - qint64(day) * 86400 - 7200).toStdString();
        for (int k = 0; k < kKeywords; ++k) {
            const Json body{{"application_id", app},
                            {"keyword", QStringLiteral("keyword %1").arg(k).toStdString()},
                            {"country", "us"},
                            {"rank", (k * 37 + day * 3) % 160},
                            {"checked_at", checked}};
            request.body = QByteArray::fromStdString(body.dump());
            backend.handle(request);
        }
    }
}

void longestStallWhileTheRankHistoryLoads(benchmark::State &state)
{
    mainbench::StandinThread standin;
    testkit::ScopedPreferenceStore prefs;
    testkit::DataServices data(standin.backend->origin());
    data.session.token = QString::fromLatin1(
        testkit::fakeIdToken(QString::fromLatin1(mainbench::kUid), QString::fromLatin1(mainbench::kEmail)));
    data.session.teamId.reset();
    const Team team = testkit::await(data.teams->createTeam(QStringLiteral("Bench")));
    testkit::await(data.teams->switchTeam(team.id()));
    Application::Fields fields;
    fields.appId = QStringLiteral("500000001");
    fields.appName = QStringLiteral("History Bench");
    fields.countries = {QStringLiteral("us")};
    fields.createdAt = Timestamp::now();
    const Application app = testkit::await(data.applications->addToTeam(Application(fields)));
    standin.run([&] { seedHistory(*standin.backend, team.id(), app.id()); });
    testkit::await(data.tracked->loadAll());

    FilterPreferencesService filters;
    testkit::await(filters.initialize());
    testkit::FakeChannelHost host;
    ManualRefreshService manual;
    AutoRefreshService autoRefresh;
    ApplicationDetailServices services;
    services.keywords = data.lend(data.keywords);
    services.live = data.lend(data.live);
    services.applications = data.lend(data.applications);
    services.versions = data.lend(data.versions);
    services.tracked = data.lend(data.tracked);
    services.rankEndpoint = data.rankEndpoint;
    services.competitorEndpoint = data.competitorEndpoint;
    services.platform = std::make_shared<MacPlatformService>(host.messenger());
    services.manualRefresh = &manual;
    services.autoRefresh = &autoRefresh;
    services.filters = &filters;
    services.canEdit = [] { return true; };
    services.canDelete = [] { return true; };

    ApplicationDetailBloc bloc(app, [] {}, services, ApplicationDetailViewMode::statistics);
    QWidget window;
    window.resize(1240, 900);
    auto *view = new ApplicationDetailView(&bloc, &window);
    view->setGeometry(0, 0, 1240, 900);
    window.show();
    bloc.add(InitialApplicationDetailEvent{app.id(), false});
    if (!mainbench::settle([&] {
            return bloc.isLoaded() && bloc.rows().size() == kKeywords && !bloc.rankHistory().isEmpty()
                   && !bloc.rankHistoryLoading();
        }, 300000)) {
        state.SkipWithError("the detail screen did not load");
        return;
    }

    mainbench::StallMeter meter;
    qsizetype days = 0;
    for (auto _ : state) {
        QElapsedTimer run;
        run.start();
        meter.start();
        bloc.add(ChangeRankHistoryPeriodApplicationDetailEvent{kDays});
        const bool loaded = mainbench::settle([&] { return bloc.rankHistoryLoading(); }, 10000)
                            && mainbench::settle([&] { return !bloc.rankHistoryLoading(); }, 300000);
        // One more pass of the loop: the repaint of the chart with the new history.
        QCoreApplication::processEvents();
        meter.stop();
        state.SetIterationTime(run.nsecsElapsed() / 1e9);
        days = bloc.rankHistory().size();
        if (!loaded || bloc.rankHistoryFailed() || days != kDays) {
            state.SkipWithError("the rank history did not load");
            break;
        }
    }
    meter.report(state);
    state.counters["days"] = double(days);
    bloc.closeBloc();
}

// The same measure over an event loop with nothing to do for as long: what the machine itself
// adds (other programs' load) to every figure above.
void longestStallOfAnIdleLoop(benchmark::State &state)
{
    mainbench::StallMeter meter;
    for (auto _ : state) {
        meter.start();
        mainbench::settle([] { return false; }, 5000);
        meter.stop();
    }
    meter.report(state);
}

} // namespace

BENCHMARK(longestStallOfAnIdleLoop)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(longestStallWhileTheRankHistoryLoads)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    initBenchAssets();
    AppLocalizations::setActive(AppLocalizationsDelegate::load(QStringLiteral("en")));
    benchmark::Initialize(&argc, argv);
    std::printf("load average: %s\n", [] {
        QFile f(QStringLiteral("/proc/loadavg"));
        return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toStdString() : std::string("?");
    }().c_str());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
