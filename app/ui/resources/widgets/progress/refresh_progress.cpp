/*
 * Combines the automatic and the manual refresh with the stored pace in one RefreshProgress value,
 * and passes on the notices of both services. A view hears changed(), calls current() for a new
 * snapshot and can give one of its runs to secondsLeft().
 */
#include "resources/widgets/progress/refresh_progress.h"

#include "services/refresh/auto_refresh_preferences_service.h"
#include "services/refresh/auto_refresh_service.h"
#include "services/refresh/manual_refresh_service.h"

#include <algorithm>

int RefreshProgress::secondsLeft(const Run &run, std::int64_t nowMicros) const
{
    // Counts settled items, not completed ones, so failed automatic checks do not add time: of 20
    // items with 10 saved and 2 failed, 8 remain, not 10.
    return refresh_estimate::secondsLeft(run.settled, run.total, run.workers, workerCount, keywordPause, nowMicros);
}

bool RefreshProgress::Run::storeUnreachable() const
{
    return std::any_of(workers.begin(), workers.end(), [](const std::optional<WorkerState> &slot) {
        // The empty slot is ruled out before it is read, and the flag counts only while the worker
        // waits.
        return slot && slot->phase == WorkerPhase::waiting && slot->storeUnreachable;
    });
}

RefreshProgressModel::RefreshProgressModel(QObject *parent) : QObject(parent)
{
    // Signals are joined straight to signals, and Qt ends these connections when the model is
    // destroyed.
    connect(&AutoRefreshService::instance(), &AutoRefreshService::changes, this, &RefreshProgressModel::changed);
    connect(&ManualRefreshService::instance(), &ManualRefreshService::changes, this, &RefreshProgressModel::changed);
    connect(&AutoRefreshService::instance(), &AutoRefreshService::runFinished, this, &RefreshProgressModel::runFinished);
    connect(&ManualRefreshService::instance(), &ManualRefreshService::runFinished, this,
            &RefreshProgressModel::runFinished);
}

RefreshProgress RefreshProgressModel::current() const
{
    const AutoRefreshService &automatic = AutoRefreshService::instance();
    const ManualRefreshService &manual = ManualRefreshService::instance();
    const AutoRefreshPreferencesService &prefs = AutoRefreshPreferencesService::instance();
    RefreshProgress progress;
    // The manual refresh counts a failed check among the completed ones; the automatic refresh
    // counts only saved results there.
    progress.manual = {manual.isRunning, manual.completed, manual.total, manual.workers, manual.failed,
                       manual.completed};
    progress.manualApplicationName = manual.applicationName.value_or(QString());
    // The values go in by position, in the order Run declares its fields. Four of them are ints,
    // so reordering those fields would still compile but swap the figures. With 10 completed and 2
    // failed, settled is 12.
    progress.automatic = {automatic.isRunning, automatic.completed,       automatic.total,
                          automatic.workers,   automatic.failed,          automatic.completed + automatic.failed};
    progress.preparing = automatic.isPreparing;
    progress.forceAll = automatic.forceAll;
    progress.loadedPages = automatic.loadPage;
    progress.totalPages = automatic.loadPageCount;
    progress.workerCount = prefs.getWorkerCount();
    progress.keywordPause = prefs.getKeywordPause();
    return progress;
}
