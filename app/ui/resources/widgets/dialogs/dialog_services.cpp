/*
 * Fills a table of replaceable functions with defaults that forward to the service registry, the
 * refresh preferences, the file dialogs, the toasts and the theme. One table lives in a
 * function-local static: dialogs read it through current(), while setCurrent() and reset()
 * overwrite it in place, so a reference obtained earlier sees the new functions. The defaults look
 * their service up when they are called, not when the table is built. Without their service the
 * store look-ups, the history fetch, the metadata update and discovery throw, whereas reads of
 * cached data give an empty value and local updates do nothing.
 */
#include "resources/widgets/dialogs/dialog_services.h"
#include "services/portfolio/background_sync.h"

#include "all_services.h"
#include "services/export/export_service.h"
#include "services/portfolio/app_version_service.h"
#include "services/portfolio/application_service.h"
#include "services/portfolio/live_service.h"
#include "services/refresh/auto_refresh_preferences_service.h"
#include "services/server_communication/application_server_service.h"
#include "services/server_communication/competitor_app_server_service.h"
#include "services/server_communication/keyword_rank_server_service.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"
#include "utils/toast_service.h"
#include "resources/widgets/dialogs/file_dialogs.h"
#include "resources/widgets/dialogs/alert_dialog.h"
#include "resources/widgets/dialogs/dialog_frame.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "system/extensions/build_context_extension.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <QCoro/QCoroSignal>
#include <QLocale>
#include <QPointer>

#include <stdexcept>

namespace {

AllServices &all() { return AllServices::instance(); }

// Turns an absent service into a std::logic_error that names it, for calls that have no sensible
// empty answer. The reference does not extend the service's life, so use it within the calling
// expression and do not store it.
template <typename T>
T &need(const std::shared_ptr<T> &service, const char *name)
{
    if (!service) {
        throw std::logic_error(std::string(name) + " is not set up");
    }
    return *service;
}

// Not a coroutine itself: it hands on the task of chooseFileToOpen, which the caller awaits.
QCoro::Task<std::optional<QString>> chooseCsv(QWidget *context)
{
    return chooseFileToOpen(context, translate(QStringLiteral("import_select_file")), {QStringLiteral("csv")});
}

// The strings are taken by value because the coroutine frame then owns them across the suspension;
// references could dangle once the caller's expression has ended.
QCoro::Task<std::optional<QString>> saveCsvText(QWidget *context, QString appName, QString csv, QString title,
                                                QString kind)
{
    // The exporter holds a pointer to this local. Both live in the coroutine frame, so they stay
    // alive until the awaited save has finished.
    WindowFileSaveDialog files(context);
    ExportService exporter(nullptr, nullptr, &files);
    auto save = exporter.saveCsvToFile(appName, csv, title, kind);
    co_return co_await std::move(save);
}

// Built from the defaults on first use and changed only by assignment afterwards, so its address
// stays the same for the rest of the program.
DialogServices &slot()
{
    static DialogServices services = DialogServices::defaults();
    return services;
}

} // namespace

// Tests the function before calling it, since a replaced table may leave it empty and calling an
// empty std::function throws.
QString DialogServices::cachedCompetitorName(const QString &appId) const
{
    const std::optional<CompetitorApp> record = cachedCompetitor ? cachedCompetitor(appId) : std::nullopt;
    return record ? record->appName() : QString();
}

DialogServices DialogServices::defaults()
{
    DialogServices s;
    // The look-ups are plain lambdas that return the service's task, so an absent service throws
    // at the call itself, before there is anything to await.
    s.searchApps = [](QString term) { return need(all().asoService, "asoService").searchApps(term); };
    s.lookupApp = [](QString id) { return need(all().asoService, "asoService").lookupApp(id); };
    s.lookupByBundleId = [](QString id) { return need(all().asoService, "asoService").lookupByBundleId(id); };
    s.searchPlayApps = [](QString term, QString country) {
        return need(all().asoService, "asoService").searchPlayApps(term, country);
    };
    s.lookupPlayApp = [](QString id, QString country) {
        return need(all().asoService, "asoService").lookupPlayApp(id, country);
    };
    s.lookupRegion = [](QString appId, QString country, StorePlatform platform) {
        return need(all().asoService, "asoService").lookupRegion(appId, country, platform);
    };
    s.fetchFullMetadata = [](QString appId, StorePlatform platform, QString country) {
        return need(all().asoService, "asoService").fetchFullMetadata(appId, platform, country);
    };
    // The shared_ptr is copied first, so the service that was tested is also the one that is
    // called, and it stays alive during the call.
    s.keywordsForApplication = [](QString applicationId, QString country) {
        auto service = all().keywordService;
        return service ? service->getKeywordsForApplication(applicationId, country) : QStringList();
    };
    s.keywordsForCompetitor = [](QString applicationId, QString competitor) {
        auto service = all().keywordService;
        return service ? service->getKeywordsForCompetitor(applicationId, competitor) : QList<CompetitorKeyword>();
    };
    s.latestRank = [](QString applicationId, QString keyword, QString country) -> std::optional<KeywordRank> {
        auto service = all().keywordService;
        return service ? service->getLatestRank(applicationId, keyword, country) : std::nullopt;
    };
    s.fetchHistory = [](QString applicationId, QString keyword, QString country) {
        return need(all().keywordService, "keywordService").fetchHistory(applicationId, keyword, country);
    };
    s.versionsFor = [](QString applicationId) {
        auto service = all().appVersionService;
        return service ? service->getForApplication(applicationId) : QList<AppVersion>();
    };
    s.versionExists = [](QString applicationId, QString version) {
        auto service = all().appVersionService;
        return service && service->versionExists(applicationId, version);
    };
    s.applicationById = [](QString applicationId) -> std::optional<Application> {
        auto service = all().applicationService;
        return service ? service->getById(applicationId) : std::nullopt;
    };
    // The local record is updated before the reload starts. The reload runs detached, so this
    // returns without waiting for it, and either step is skipped when its service is absent.
    s.updateLocalApplication = [](Application application) {
        if (auto service = all().applicationService) {
            service->updateLocal(application);
        }
        if (auto live = all().liveService) {
            spawnDetached(live->loadApplications());
        }
    };
    s.updateApplicationMetadata = [](QString id, QString name, std::optional<QString> icon) {
        return need(all().applicationServerService, "applicationServerService").updateMetadata(id, name, icon);
    };
    s.cachedCompetitor = [](QString appId) -> std::optional<CompetitorApp> {
        auto live = all().liveService;
        return live ? live->getCachedCompetitorApp(appId) : std::nullopt;
    };
    s.cacheCompetitor = [](CompetitorApp competitor) {
        if (auto live = all().liveService) {
            live->cacheCompetitorApp(competitor);
        }
    };
    // A coroutine, so an absent service can end it with 0 instead of an exception. It must stay
    // free of captures: those would live in the lambda object and not in the frame, and would
    // dangle if the table were replaced during the wait. The local shared_ptr keeps the service
    // alive meanwhile.
    s.fillCompetitorNames = [](QStringList ids) -> QCoro::Task<int> {
        auto live = all().liveService;
        if (!live) {
            co_return 0;
        }
        auto filling = live->fillCompetitorNames(std::move(ids));
        co_return co_await std::move(filling);
    };
    s.extractCandidates = [](AsoService::CandidateOptions options) {
        return need(all().asoService, "asoService").extractCandidateKeywords(std::move(options));
    };
    s.discover = [](QString appId, QStringList keywords, QString country, StorePlatform platform,
                    AsoService::PoolOptions options, PauseController *gate) {
        return need(all().asoService, "asoService")
            .discoverKeywordsForApp(appId, keywords, country, platform, options, gate);
    };
    // Starts the post and returns at once. Errors of the detached task go to the sync error
    // report, and without a server the result is dropped.
    s.postDiscoveryResult = [](QString keyword, QString country, int popularity, int difficulty,
                               StorePlatform platform, QStringList ids) {
        auto server = all().keywordRankServerService;
        if (!server) {
            return;
        }
        // Wraps each id in an object and keeps the order: the ids 11 and 22 become [{"appId":
        // "11"}, {"appId": "22"}].
        JsonList raw;
        raw.reserve(ids.size());
        for (const QString &id : ids) {
            Json entry = Json::object();
            entry["appId"] = toJson(id);
            raw.push_back(std::move(entry));
        }
        KeywordRankRefreshOptions options;
        options.updateOnly = true;
        // The error handler holds only a weak reference, so it does not prolong the server's life;
        // lock() gives null if the server is gone by then.
        std::weak_ptr<KeywordRankServerService> weak = server;
        spawnDetached(server->refreshFromResults(country, difficulty, keyword, platform, popularity, raw, options),
                      [weak](std::exception_ptr error) {
                          reportSyncError(weak.lock(), error);
                      });
    };
    s.workerCount = [] { return AutoRefreshPreferencesService::instance().getWorkerCount(); };
    s.keywordPauseSeconds = [] { return AutoRefreshPreferencesService::instance().getKeywordPause(); };
    s.maxRetries = [] { return AutoRefreshPreferencesService::instance().getMaxRetries(); };
    s.workerStaggerSeconds = [] { return AutoRefreshPreferencesService::instance().getWorkerStagger(); };
    // A system locale of de_AT gives "AT": the territory counts, not the language.
    s.localeCountry = [] { return QLocale::territoryToCode(QLocale::system().territory()).toUpper(); };
    s.chooseCsvFile = chooseCsv;
    s.saveCsv = saveCsvText;
    s.alert = AlertDialog::show;
    s.toast = [](QObject *context, QString text, bool warning) {
        if (warning) {
            ToastService().show(context, text, ToastType::warning);
        } else {
            ToastService().showSuccess(text, context);
        }
    };
    // rgba() packs the colour as 0xAARRGGBB, so the alpha is part of the value.
    s.accentArgb = [] { return CurrentTheme::instance().colors().accent.rgba(); };
    return s;
}

DialogServices &DialogServices::current() { return slot(); }

// Replaces the whole table. Functions left empty in the argument are empty in use too, so a caller
// that wants to change just a few should start from defaults().
void DialogServices::setCurrent(DialogServices services) { slot() = std::move(services); }

void DialogServices::reset() { slot() = defaults(); }
