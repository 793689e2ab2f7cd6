// One change notice of a running refresh as the progress panel takes it: five worker slots, one
// of which changes its state per notice (the others keep theirs), the bars re-read and the cards
// updated in place. Offscreen; nothing runs a real refresh.
#include "resources/widgets/progress/worker_panel.h"
#include "resources/widgets/shared/motion.h"
#include "routes/main/main_bloc.h"
#include "services/refresh/auto_refresh_service.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace {

QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_main_worker_notice";
    static char *argv[] = {name, nullptr};
    static QApplication *instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *instance;
}

WorkerState workerAt(int i, int step)
{
    WorkerState state;
    state.keyword = QStringLiteral("keyword %1 %2").arg(i).arg(step);
    state.country = QStringLiteral("us");
    state.phase = step % 2 ? WorkerPhase::waiting : WorkerPhase::fetching;
    state.since = Timestamp::now();
    state.seconds = 8;
    state.apps = {WorkerAppInfo{QStringLiteral("Application %1").arg(i), QString(), std::nullopt}};
    return state;
}

void notice(benchmark::State &state)
{
    app();
    Motion::setStill(true);
    AutoRefreshService &refresh = AutoRefreshService::instance();
    refresh.isRunning = true;
    refresh.isPreparing = false;
    refresh.total = 500;
    refresh.completed = 0;
    refresh.workers.clear();
    for (int i = 0; i < 5; ++i) refresh.workers.append(workerAt(i, 0));
    MainBloc bloc;
    WorkerPanel panel(&bloc);
    panel.resize(260, 800);
    panel.onChanges();
    int step = 0;
    for (auto _ : state) {
        ++step;
        refresh.completed = step % 500;
        refresh.workers[step % 5] = workerAt(step % 5, step);
        panel.onChanges();
    }
    refresh.isRunning = false;
    bloc.close();
}

} // namespace

BENCHMARK(notice)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
