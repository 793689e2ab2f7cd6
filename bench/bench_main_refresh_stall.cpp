// The longest stall of the main window's event loop while a refresh runs: the window open on a
// team of 300 applications in 40 folders with 50,000 tracked ranks, of which a few dozen were
// last checked the day before; the host's "refresh" command checks those against the stand-in
// stores (eight workers, the shortest pause), saves the results to the stand-in backend, and
// the window follows (progress panel, worker cards, sidebar, dashboard reload at the end). A
// 1 ms timer on the window's thread notes the gaps between its ticks; the counters are the
// longest gap, the 99th percentile and how many gaps passed 16 ms. The stand-in backend and
// stores run on a thread of their own, so their work is not counted.
#include "main_window_bench_kit.h"

#include "resources/widgets/progress/worker_panel.h"
#include "routes/home/dashboard_bloc.h"
#include "routes/main/main_bloc.h"
#include "routes/main/main_route.h"
#include "services/refresh/auto_refresh_service.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>


namespace {

constexpr int kApplications = 300;
constexpr int kStaleRanks = 48;

void longestStallDuringRefresh(benchmark::State &state)
{
    mainbench::StandinThread standin;
    QString teamId;
    mainbench::TeamShape shape;
    shape.staleRanks = kStaleRanks;
    standin.run([&] { teamId = mainbench::seedTeam(*standin.backend, shape); });
    if (teamId.isEmpty()) {
        state.SkipWithError("the team could not be seeded");
        return;
    }
    qputenv("TALLYFOX_BACKEND_URL", standin.backend->origin().toUtf8());
    const QByteArray stores = standin.stores->baseUrl().toString().toUtf8();
    qputenv("TALLYFOX_ITUNES_BASE", stores);
    qputenv("TALLYFOX_HINTS_BASE", stores);
    qputenv("TALLYFOX_PLAY_BASE", stores);

    mainbench::SignedIn world;
    AutoRefreshPreferencesService &prefs = AutoRefreshPreferencesService::instance();
    testkit::await(prefs.setWorkerCount(8));
    testkit::await(prefs.setKeywordPause(1));
    testkit::await(prefs.setWorkerStagger(0));
    testkit::await(prefs.setMaxRetries(0));
    world.startServices();
    auto *bloc = new MainBloc();
    QMainWindow window;
    window.resize(1440, 900);
    window.setCentralWidget(new MainRoute(bloc, &window));
    bloc->add(InitialMainEvent{});
    window.show();
    if (!mainbench::settle([&] {
            return bloc->allApplications.size() == kApplications && bloc->dashboardBloc()->changesLoaded;
        })) {
        state.SkipWithError("the main window did not load the team");
        return;
    }

    AutoRefreshService &refresh = AutoRefreshService::instance();
    // The dashboard's figures are loaded again when the run ends (the figures held staying on
    // screen): the span ends when that load has finished.
    int finishedLoads = 0;
    QObject::connect(bloc->dashboardBloc(), &BlocBase::stateChanged, &window, [&] {
        if (bloc->dashboardBloc()->state().kind == DashboardState::finishLoading) ++finishedLoads;
    });
    // One iteration: the meter's gaps are those of the one run.
    mainbench::StallMeter meter;
    int checked = 0;
    for (auto _ : state) {
        QElapsedTimer run;
        run.start();
        meter.start();
        testkit::await(world.host.sendCommand(QStringLiteral("refresh")));
        const bool ended = mainbench::settle([&] { return refresh.isRunning; }, 10000)
                           && mainbench::settle([&] { return !refresh.isRunning; }, 600000);
        const int loadsAtEnd = finishedLoads;
        const bool reloaded = ended && mainbench::settle([&] {
            return finishedLoads > loadsAtEnd && bloc->dashboardBloc()->changesLoaded;
        }, 30000);
        meter.stop();
        state.SetIterationTime(run.nsecsElapsed() / 1e9);
        checked = refresh.total;
        if (!reloaded) {
            state.SkipWithError("the refresh did not end");
            break;
        }
    }
    state.counters["pairs"] = checked;
    meter.report(state);
    bloc->close();
}

} // namespace

BENCHMARK(longestStallDuringRefresh)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
