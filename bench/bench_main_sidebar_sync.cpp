// The sidebar list brought up to date with the main state machine, as every repaint does: 500
// applications in the four categories and 40 folders. Three cases: a repaint that changes
// nothing, one that moves the selection (two rows repaint), and one that changes the rows (the
// list is made again). Offscreen; no backend.
#include "routes/main/main_bloc.h"
#include "routes/main/sidebar/sidebar_list_view.h"
#include "routes/main/sidebar/sidebar_rows.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kApplications = 500;
constexpr int kFolders = 40;

struct Team {
    QList<Application> applications;
    QList<Folder> folders;

    Team()
    {
        const QStringList categories{QStringLiteral("myApps"), QStringLiteral("clients"), QStringLiteral("competitors"),
                                     QStringLiteral("research")};
        for (int i = 0; i < kFolders; ++i) {
            Folder::Fields f;
            f.id = QStringLiteral("folder-%1").arg(i);
            f.name = QStringLiteral("Folder %1").arg(i);
            f.category = categories[i % 4];
            f.sortOrder = i + 1;
            f.isExpanded = i % 3 != 0;
            folders << Folder(f);
        }
        for (int i = 0; i < kApplications; ++i) {
            Application::Fields a;
            a.id = QStringLiteral("app-%1").arg(i);
            a.appId = QString::number(100000 + i);
            a.appName = QStringLiteral("Application number %1").arg(i);
            a.category = categories[i % 4];
            a.sortOrder = i;
            // Every third application sits in a folder of its category.
            if (i % 3 == 0) a.folderId = QStringLiteral("folder-%1").arg((i / 3 * 4 + i % 4) % kFolders / 4 * 4 + i % 4);
            applications << Application(a);
        }
    }
};

QApplication &app()
{
    static int argc = 1;
    static char name[] = "bench_main_sidebar_sync";
    static char *argv[] = {name, nullptr};
    static QApplication *instance = [] {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        return new QApplication(argc, argv);
    }();
    return *instance;
}

struct Sidebar {
    Team team;
    std::unique_ptr<MainBloc> bloc;
    std::unique_ptr<SidebarListView> list;

    Sidebar()
    {
        app();
        bloc = std::make_unique<MainBloc>();
        bloc->allApplications = team.applications;
        bloc->folders = team.folders;
        list = std::make_unique<SidebarListView>(bloc.get());
        list->resize(220, 700);
        list->sync();
    }
};

void rowsOnly(benchmark::State &state)
{
    const Team team;
    for (auto _ : state) {
        benchmark::DoNotOptimize(buildSidebarRows(team.applications, team.folders, QStringLiteral("app-7")));
    }
}

void repaintWithoutChange(benchmark::State &state)
{
    Sidebar sidebar;
    for (auto _ : state) {
        sidebar.list->sync();
    }
}

void selectionMoves(benchmark::State &state)
{
    Sidebar sidebar;
    int i = 0;
    for (auto _ : state) {
        sidebar.bloc->selectedApplicationId = QStringLiteral("app-%1").arg(i++ % kApplications);
        sidebar.list->sync();
    }
}

void rowsChange(benchmark::State &state)
{
    Sidebar sidebar;
    int i = 0;
    for (auto _ : state) {
        // A search text that alternately matches everything and half of the list.
        sidebar.bloc->searchQuery = i++ % 2 ? QStringLiteral("1") : QString();
        sidebar.list->sync();
    }
}

} // namespace

BENCHMARK(rowsOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(repaintWithoutChange)->Unit(benchmark::kMillisecond);
BENCHMARK(selectionMoves)->Unit(benchmark::kMillisecond);
BENCHMARK(rowsChange)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
