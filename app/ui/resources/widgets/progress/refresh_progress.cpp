#include "resources/widgets/progress/refresh_progress.h"

#include "services/refresh/auto_refresh_preferences_service.h"
#include "services/refresh/auto_refresh_service.h"
#include "services/refresh/manual_refresh_service.h"

int RefreshProgress::secondsLeft(const Run &run, std::int64_t nowMicros) const
{
    return refresh_estimate::secondsLeft(run.completed, run.total, run.workers, workerCount, keywordPause, nowMicros);
}

RefreshProgressModel::RefreshProgressModel(QObject *parent) : QObject(parent)
{
    connect(&AutoRefreshService::instance(), &AutoRefreshService::changes, this, &RefreshProgressModel::changed);
    connect(&ManualRefreshService::instance(), &ManualRefreshService::changes, this, &RefreshProgressModel::changed);
}

RefreshProgress RefreshProgressModel::current() const
{
    const AutoRefreshService &automatic = AutoRefreshService::instance();
    const ManualRefreshService &manual = ManualRefreshService::instance();
    const AutoRefreshPreferencesService &prefs = AutoRefreshPreferencesService::instance();
    RefreshProgress progress;
    progress.manual = {manual.isRunning, manual.completed, manual.total, manual.workers};
    progress.manualApplicationName = manual.applicationName.value_or(QString());
    progress.automatic = {automatic.isRunning, automatic.completed, automatic.total, automatic.workers};
    progress.preparing = automatic.isPreparing;
    progress.forceAll = automatic.forceAll;
    progress.loadedPages = automatic.loadPage;
    progress.totalPages = automatic.loadPageCount;
    progress.workerCount = prefs.getWorkerCount();
    progress.keywordPause = prefs.getKeywordPause();
    return progress;
}
