// From signed in to the main window drawn, for a team of 300 applications in 40 folders with
// 50,000 tracked ranks held by the stand-in backend. Each iteration is a fresh process (this
// program with --start-child): it starts the signed-in user's services as the splash screen
// does (team, applications, the 50,000 tracked keywords, folders, versions; the ranks themselves
// load per application when a screen or a refresh needs them), opens the main
// window offscreen, and stops the clock once the sidebar lists every application, the dashboard
// shows the team's figures and the window has been painted. The figure is that span; "peak_MB"
// is the child's peak resident memory. The backend runs in the parent on a thread of its own.
#include "main_window_bench_kit.h"

#include "routes/home/dashboard_bloc.h"
#include "routes/main/main_bloc.h"
#include "routes/main/main_route.h"
#include "routes/main/sidebar/sidebar_list_view.h"
#include "services/portfolio/team_tracked_keyword_service.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMainWindow>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kApplications = 300;

int runChild()
{
    mainbench::SignedIn world;
    QElapsedTimer clock;
    clock.start();
    world.startServices();
    auto *bloc = new MainBloc();
    QMainWindow window;
    window.resize(1440, 900);
    auto *route = new MainRoute(bloc, &window);
    window.setCentralWidget(route);
    bloc->add(InitialMainEvent{});
    window.show();
    const bool ready = mainbench::settle([&] {
        DashboardBloc *dashboard = bloc->dashboardBloc();
        return bloc->allApplications.size() == kApplications && dashboard && dashboard->stats && dashboard->changesLoaded;
    });
    window.repaint();
    const qint64 elapsed = clock.nsecsElapsed();
    const std::shared_ptr<TeamTrackedKeywordService> tracked = AllServices::instance().teamTrackedKeywordService;
    const int ranks = tracked ? int(tracked->trackedCount()) : -1;
    std::printf("ready %d %lld %.1f %d\n", ready ? 1 : 0, static_cast<long long>(elapsed), mainbench::peakResidentMb(), ranks);
    std::fflush(stdout);
    bloc->close();
    return ready ? 0 : 1;
}

QString g_origin;

void signedInToWindowDrawn(benchmark::State &state)
{
    double peak = 0;
    int ranks = 0;
    for (auto _ : state) {
        QTemporaryDir home;
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TALLYFOX_BACKEND_URL"), g_origin);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path() + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home.path() + QStringLiteral("/cache"));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--start-child")});
        if (!child.waitForFinished(180000)) {
            child.kill();
            state.SkipWithError("the child did not finish");
            break;
        }
        const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split('\n').constLast().split(' ');
        if (words.size() < 5 || words[0] != "ready" || words[1] != "1") {
            state.SkipWithError("the main window did not show the team");
            break;
        }
        state.SetIterationTime(words[2].toDouble() / 1e9);
        peak = std::max(peak, words[3].toDouble());
        ranks = words[4].toInt();
    }
    state.counters["peak_MB"] = peak;
    state.counters["tracked"] = ranks;
}

} // namespace

BENCHMARK(signedInToWindowDrawn)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char **argv)
{
    const bool child = argc > 1 && std::strcmp(argv[1], "--start-child") == 0;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (child) {
        return runChild();
    }
    mainbench::StandinThread standin;
    QString teamId;
    standin.run([&] { teamId = mainbench::seedTeam(*standin.backend, mainbench::TeamShape{}); });
    if (teamId.isEmpty()) {
        std::fprintf(stderr, "the team could not be seeded\n");
        return 1;
    }
    g_origin = standin.backend->origin();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
