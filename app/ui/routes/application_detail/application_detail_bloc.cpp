/*
 * Runs one application's detail page: it keeps the keyword rows, country, filter, pins and rank
 * history, and turns each event into store calls, new member values and an emitted state. Events
 * enter through handle, which picks a handler; signals from the two refresh services and the
 * platform menu are turned into the same events. Most emitted states carry just a kind, and the
 * page reads the values from the bloc, so members must be set before the emit. A handler that
 * suspends takes guard() first and tests it before touching members again. Changes to the rows go
 * through replaceRows, which counts a generation.
 */
#include "routes/application_detail/application_detail_bloc.h"
#include "services/errors/error_text.h"

#include "all_services.h"
#include "resources/widgets/dialogs/dialog_services.h"
#include "resources/widgets/dialogs/keyword_csv_import.h"
#include "routes/application_detail/detail_keywords.h"
#include "routes/application_detail/keyword_import.h"
#include "routes/application_detail/version_editing.h"
#include "services/export/export_service.h"
#include "services/platform/mac_platform_service.h"
#include "services/portfolio/app_version_service.h"
#include "services/portfolio/application_deletion.h"
#include "services/portfolio/sync_queue.h"
#include "services/portfolio/application_service.h"
#include "services/portfolio/display_row_service.h"
#include "services/portfolio/keyword_service.h"
#include "services/portfolio/live_service.h"
#include "services/portfolio/team_tracked_keyword_service.h"
#include "services/preferences/filter_preferences_service.h"
#include "services/refresh/auto_refresh_service.h"
#include "services/refresh/manual_refresh_service.h"
#include "services/server_communication/competitor_app_server_service.h"
#include "services/network/network_exceptions.h"
#include "services/server_communication/keyword_rank_server_service.h"
#include "utils/app_run.h"
#include "utils/detached.h"
#include "utils/outside_text.h"

#include <QDebug>

namespace {

// Command ids as the platform service sends them; _onMacCommand compares against these, and the
// constructor enables the export one.
const QString kExportKeywords = QStringLiteral("exportKeywords");
const QString kRefresh = QStringLiteral("refresh");

} // namespace

// Fills the services from the application's registry. The two refresh services fall back to their
// shared instances, so they are set here in any case; the stores may still be null, which is why
// much of the bloc tests them before use.
ApplicationDetailServices ApplicationDetailServices::fromRegistry(FileSaveDialog *saveDialog)
{
    AllServices &all = AllServices::instance();
    ApplicationDetailServices s;
    s.keywords = all.keywordService;
    s.live = all.liveService;
    s.applications = all.applicationService;
    s.versions = all.appVersionService;
    s.tracked = all.teamTrackedKeywordService;
    s.rankEndpoint = all.keywordRankServerService;
    s.competitorEndpoint = all.competitorAppServerService;
    s.platform = all.macPlatformService;
    s.manualRefresh = all.manualRefreshService ? all.manualRefreshService : &ManualRefreshService::instance();
    s.autoRefresh = all.autoRefreshService ? all.autoRefreshService : &AutoRefreshService::instance();
    s.filters = &FilterPreferencesService::instance();
    s.saveDialog = saveDialog;
    s.canEdit = &AllServices::mayEdit;
    s.canDelete = &AllServices::mayDelete;
    // The lambda below copies this plain pointer and not s, because s is a local that is gone when
    // the lambda is called.
    ManualRefreshService *manual = s.manualRefresh;
    s.startManualRefresh = [manual](const Application &app, std::optional<QStringList> only,
                                    std::optional<QString> country) {
        // Returns without waiting for the run. Progress and the end of the run come back through
        // the service's changes signal, which the constructor connects.
        spawnDetached(manual->startRefresh(app, std::move(only), std::move(country)));
    };
    // The dialog services are looked up at each call and not once here, so the lambda uses
    // whichever set is current when discovery asks for metadata.
    s.fetchMetadata = [](QString appId, StorePlatform platform, QString country) {
        return DialogServices::current().fetchFullMetadata(std::move(appId), platform, std::move(country));
    };
    return s;
}

// Builds the helpers, subscribes to the platform and refresh services, and reads the stored
// preferences. Rows are built here when the keyword store already holds the application; otherwise
// they wait for the initial event, whose handler does the loading.
ApplicationDetailBloc::ApplicationDetailBloc(Application application, std::function<void()> onChanged,
                                             ApplicationDetailServices services, ApplicationDetailViewMode viewMode,
                                             QObject *parent)
    : Bloc(ApplicationDetailState(), parent), m_services(std::move(services)), m_onChanged(std::move(onChanged)),
      m_application(std::move(application)), m_viewMode(viewMode)
{
    // The row builder and the exporter get plain pointers, so the shared pointers in m_services
    // have to stay set for as long as these helpers are used.
    m_displayRows = std::make_unique<DisplayRowService>(m_services.live.get(), m_services.tracked.get());
    m_exports = std::make_unique<ExportService>(m_services.live.get(), m_services.keywords.get(), m_services.saveDialog);
    m_import = std::make_unique<KeywordImport>(KeywordImport::Services{m_services.keywords, m_services.live,
                                                                       m_services.tracked, m_services.rankEndpoint,
                                                                       m_services.competitorEndpoint});
    m_versions = std::make_unique<VersionEditing>(m_services.versions);

    if (m_services.platform) {
        // The bloc itself is the key for enabling and later disabling the commands. The flag
        // records that this happened, so closeBloc can undo it once.
        m_services.platform->enableCommands(this, {kExportKeywords});
        m_commandsRegistered = true;
        m_commandSubscription = connect(m_services.platform.get(), &MacPlatformService::commands, this,
                                        [this](const QString &id) { _onMacCommand(id); });
    }

    const QString id = m_application.id();
    if (m_services.filters) {
        // Pins exist in two forms: one set for the whole application and one set per country. Each
        // has its own toggle event and its own save call.
        m_pinnedKeywords = m_services.filters->getPinnedKeywords(id);
        m_pinnedByCountry = detail_keywords::pinsByCountry(*m_services.filters, id, m_application.countries());
    }
    // Must come before _loadRows, which reads the selected country both for the keyword list and
    // for the rows.
    m_selectedCountry = initialCountry(m_application);
    if (m_services.filters) m_filterState = m_services.filters->loadFilterState(id);
    // Without a keyword store (a tool's sample screen) the rows come from buildRows alone.
    m_isLoaded = !m_services.keywords || m_services.keywords->isApplicationLoaded(id);
    // Building the rows now lets the first paint show them without a loading phase.
    if (m_isLoaded) _loadRows();

    if (m_services.autoRefresh) {
        // The queued connection runs the slot from the event loop, after the service has finished
        // its own step. By then the bloc may be closed or the run may have ended, so both are read
        // inside the slot and not taken from the signal.
        m_autoRefreshSubscription = connect(
            m_services.autoRefresh, &AutoRefreshService::changes, this,
            [this] {
                if (isClosed()) return;
                // Notices "running, running, stopped" give one repaint for the first, nothing for
                // the second, and a done event for the third, which builds the rows again.
                // Resetting the flag lets the next run repaint once more.
                if (!m_services.autoRefresh->isRunning) {
                    m_shownAutoRunning = false;
                    add(AutoRefreshDoneApplicationDetailEvent{});
                } else if (!m_shownAutoRunning) {
                    // The header withdraws its refresh actions while the automatic refresh runs.
                    m_shownAutoRunning = true;
                    // Emitted directly, since no data has changed yet and the header alone has to
                    // follow.
                    emitKind(ApplicationDetailState::initial);
                }
            },
            Qt::QueuedConnection);
    }
    if (m_services.manualRefresh) {
        // A run for this application gives a tick per notice, a run for another application gives
        // nothing while it lasts, and the end of either gives a done event.
        m_manualRefreshSubscription = connect(
            m_services.manualRefresh, &ManualRefreshService::changes, this,
            [this] {
                if (isClosed()) return;
                ManualRefreshService *manual = m_services.manualRefresh;
                // The application id is compared because the service is shared: a run started from
                // another page must not be shown as progress here.
                if (manual->isRunning && manual->applicationId == m_application.id())
                    add(ManualRefreshTickApplicationDetailEvent{});
                else if (!manual->isRunning)
                    add(ManualRefreshDoneApplicationDetailEvent{});
            },
            Qt::QueuedConnection);
    }
}

ApplicationDetailBloc::~ApplicationDetailBloc() { closeBloc(); }

// Ends the subscriptions before the bloc is closed. The destructor calls this too, so it can run a
// second time after an explicit call; the flag then keeps the commands from being disabled twice.
// A queued notice posted before the disconnect can still arrive, which is why the slots test
// isClosed() first.
void ApplicationDetailBloc::closeBloc()
{
    disconnect(m_commandSubscription);
    if (m_commandsRegistered && m_services.platform) m_services.platform->disableCommands(this);
    m_commandsRegistered = false;
    disconnect(m_autoRefreshSubscription);
    disconnect(m_manualRefreshSubscription);
    close();
}

// Prefers "us" wherever it stands in the list, then the first country, then none. {"de", "us"}
// gives "us", {"de", "fr"} gives "de", and an empty list gives no selection.
std::optional<QString> ApplicationDetailBloc::initialCountry(const Application &application)
{
    const QStringList &countries = application.countries();
    if (countries.contains(QStringLiteral("us"))) return QStringLiteral("us");
    if (!countries.isEmpty()) return countries.first();
    return std::nullopt;
}

// The country that keyword changes apply to, which must exist even when none is selected. Without
// a selection it takes the first country in the list and does not look for "us": {"de", "us"}
// gives "de" here but "us" from initialCountry.
QString ApplicationDetailBloc::workingCountry() const
{
    if (m_selectedCountry) return *m_selectedCountry;
    if (!m_application.countries().isEmpty()) return m_application.countries().first();
    return QStringLiteral("us");
}

// Unlike workingCountry it ignores the application's list: with no selection and the list {"de"}
// this gives "us", while workingCountry gives "de".
QString ApplicationDetailBloc::lookupCountry() const { return m_selectedCountry.value_or(QStringLiteral("us")); }

bool ApplicationDetailBloc::autoRefreshRunning() const
{
    return m_services.autoRefresh && m_services.autoRefresh->isRunning;
}

bool ApplicationDetailBloc::manualRefreshRunning() const
{
    return m_services.manualRefresh && m_services.manualRefresh->isRunning;
}

bool ApplicationDetailBloc::anyRefreshRunning() const { return autoRefreshRunning() || manualRefreshRunning(); }

// Narrower than manualRefreshRunning, which is also true for a run on another application. The
// first test also covers a missing service, so the pointer is read only when it is set.
bool ApplicationDetailBloc::isRefreshing() const
{
    return manualRefreshRunning() && m_services.manualRefresh->applicationId == m_application.id();
}

QSet<QString> ApplicationDetailBloc::fetchingKeywords() const
{
    // The worker slots belong to the shared service, so during another application's run they hold
    // that one's keywords; returning an empty set keeps those from marking rows on this page.
    if (!isRefreshing()) return {};
    return detail_keywords::slotIds(m_services.manualRefresh, WorkerPhase::fetching);
}

QSet<QString> ApplicationDetailBloc::waitingKeywords() const
{
    if (!isRefreshing()) return {};
    return detail_keywords::slotIds(m_services.manualRefresh, WorkerPhase::waiting);
}

QList<CountryOpportunity> ApplicationDetailBloc::countryOpportunities() const
{
    if (!m_services.keywords) return {};
    // Ranks are asked for with the application id alone, so the selected country does not narrow
    // the comparison.
    return CountryOpportunity::fromRanks(m_services.keywords->getAllForApplication(m_application.id()));
}

QStringList ApplicationDetailBloc::keywordsIn(const QString &country) const
{
    if (!m_services.keywords) return {};
    return m_services.keywords->getKeywordsForApplication(m_application.id(), country);
}

// A missing check means opposite things in these two: without canEdit editing is allowed, without
// canDelete deleting is refused. A caller that fills the services by hand has to set canDelete to
// offer deletion.
bool ApplicationDetailBloc::canEdit() const { return !m_services.canEdit || m_services.canEdit(); }
bool ApplicationDetailBloc::canDelete() const { return m_services.canDelete && m_services.canDelete(); }

bool ApplicationDetailBloc::showRelevanceColumn() const
{
    return m_services.filters && m_services.filters->getShowRelevanceColumn();
}

QList<AppVersion> ApplicationDetailBloc::versions() const { return m_versions->versionsOf(m_application.id()); }

std::optional<AppVersion> ApplicationDetailBloc::latestVersion() const { return m_versions->latestOf(m_application.id()); }

// Not a coroutine itself: it passes on the task from the version helper, so the caller awaits that
// one directly.
QCoro::Task<std::optional<QString>> ApplicationDetailBloc::newerStoreVersion() const
{
    return m_versions->newerStoreVersion(m_application);
}

QCoro::Task<std::optional<CompetitorApp>> ApplicationDetailBloc::competitorEntry(QString competitorId) const
{
    // The shared pointer is copied into the coroutine's frame, so the service stays alive through
    // the wait even if the bloc is destroyed meanwhile. The id is taken by value for the same
    // reason.
    const std::shared_ptr<LiveService> live = m_services.live;
    if (!live) co_return std::nullopt;
    auto fetching = live->fetchCompetitorApp(competitorId);
    co_return co_await std::move(fetching);
}

// The application as stored now, when it still is.
void ApplicationDetailBloc::refreshApplication()
{
    // When the store is missing or no longer knows the id, the copy held so far stays, so
    // m_application is not emptied by a deletion elsewhere.
    if (!m_services.applications) return;
    if (std::optional<Application> fresh = m_services.applications->getById(m_application.id())) m_application = *fresh;
}

// The gate for the handlers that change data. It differs from canEdit, which the page can ask
// freely, by logging a refusal, because a change that gets this far without the right was offered
// by mistake.
bool ApplicationDetailBloc::mayEdit() const
{
    if (canEdit()) return true;
    qWarning() << "ApplicationDetailBloc: a change was asked without the right to edit; ignored";
    return false;
}

// Starts from a fresh state, so a message, path, version or discovery from an earlier state is not
// carried along.
void ApplicationDetailBloc::emitKind(ApplicationDetailState::Kind kind)
{
    ApplicationDetailState s;
    s.kind = kind;
    emitState(s);
}

void ApplicationDetailBloc::emitError(const QString &message)
{
    ApplicationDetailState s;
    s.kind = ApplicationDetailState::error;
    s.message = message;
    emitState(s);
}

// The one place where m_rows is assigned. The generation rises with each replacement, even by
// equal rows, so a reader can tell by comparing numbers whether its own copy is out of date.
void ApplicationDetailBloc::replaceRows(QList<KeywordRankDisplayRow> rows)
{
    m_rows = std::move(rows);
    ++m_rowsGeneration;
}

// Builds the rows from what the stores already hold and fetches nothing, so callers that need new
// ranks must load them first. It emits no state either; the caller does that after setting its
// other values.
void ApplicationDetailBloc::_loadRows()
{
    // Building calls out to other code; if that leads back here, the inner call returns and the
    // outer one finishes the rows.
    if (m_isLoadingRows) return;
    m_isLoadingRows = true;
    // The keyword list needs a definite country, while the builders below receive the optional
    // selection, so they can still tell "none selected" from a chosen country.
    const QStringList keywords = keywordsIn(workingCountry());
    if (m_services.buildRows)
        replaceRows(m_services.buildRows(m_application, m_period, keywords, m_selectedCountry));
    else if (m_services.live && m_services.tracked)
        replaceRows(m_displayRows->buildDisplayRows(m_application, m_period, keywords, m_selectedCountry));
    else
        replaceRows({});
    m_isLoadingRows = false;
}

// Puts a single fresh result into the rows during a refresh, without building all of them again.
void ApplicationDetailBloc::_updateDisplayRow(const KeywordRank &rank, const QList<CompetitorApp> &competitors)
{
    // A result for another country is left out of the table. With no country selected, results
    // from every country pass.
    if (m_selectedCountry && *m_selectedCountry != rank.country()) return;
    const QList<CompetitorApp> minis = detail_keywords::withCachedIcons(m_services.live.get(), competitors);
    replaceRows(withResult(m_rows, KeywordRankDisplayRow::fromKeywordRank(rank, rank.change(), minis)));
}

// Keyword and country together identify a row. With rows a/us and a/de, a result for a/de replaces
// the second in its place, so the order holds, and a result for b/us is appended. The input list
// is not changed, since the work is done on a copy.
QList<KeywordRankDisplayRow> ApplicationDetailBloc::withResult(const QList<KeywordRankDisplayRow> &rows,
                                                               const KeywordRankDisplayRow &row)
{
    QList<KeywordRankDisplayRow> out = rows;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (out[i].keyword() == row.keyword() && out[i].country() == row.country()) {
            out[i] = row;
            return out;
        }
    }
    out.append(row);
    return out;
}

// A menu command can come at a moment when the page would not offer the action, so the conditions
// are tested here before an event is added.
void ApplicationDetailBloc::_onMacCommand(const QString &commandId)
{
    if (isClosed()) return;
    if (commandId == kExportKeywords) {
        if (!m_rows.isEmpty()) add(ExportCsvApplicationDetailEvent{});
    } else if (commandId == kRefresh) {
        // A refresh needs the right to edit, at least one keyword in the country and no run in
        // progress, be it automatic or manual, for this or another application.
        if (canEdit() && !keywordsIn(lookupCountry()).isEmpty() && !isRefreshing() && !autoRefreshRunning()
            && !manualRefreshRunning())
            add(StartRefreshApplicationDetailEvent{});
    }
}

// The common ending after stored keywords changed or a refresh finished: load the ranks, build the
// rows from them, tell the owner, repaint. The order matters, as the rows read what the load
// brings in. If the load throws, the old rows stay and the exception goes to the awaiting handler.
QCoro::Task<void> ApplicationDetailBloc::reload()
{
    auto alive = guard();
    if (m_services.live) co_await m_services.live->loadRanksForApplication(m_application.id());
    if (!alive) co_return;
    _loadRows();
    if (m_onChanged) m_onChanged();
    emitKind(ApplicationDetailState::initial);
}

// Sends each event to its handler. Short cases are done inside the visitor and fall through to the
// empty task at its end; the others return their handler's task, which is awaited here.
QCoro::Task<void> ApplicationDetailBloc::handle(ApplicationDetailEvent event)
{
    auto alive = guard();
    // The visitor is a plain function that returns a task, not a coroutine. The handlers that need
    // event data across a wait take the event by value, so it is moved into their own frame.
    co_await std::visit(
        [this](auto &&e) -> QCoro::Task<void> {
            using E = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<E, InitialApplicationDetailEvent>) {
                return onInitial(std::move(e));
            } else if constexpr (std::is_same_v<E, SelectCountryApplicationDetailEvent>) {
                return onSelectCountry(std::move(e));
            } else if constexpr (std::is_same_v<E, LoadRankHistoryApplicationDetailEvent>) {
                return onLoadRankHistory();
            } else if constexpr (std::is_same_v<E, ChangeRankHistoryPeriodApplicationDetailEvent>) {
                m_rankHistoryDays = e.days;
                // Added as an event of its own, so a changed period takes the same path as any
                // other history load.
                add(LoadRankHistoryApplicationDetailEvent{});
            } else if constexpr (std::is_same_v<E, ChangePeriodApplicationDetailEvent>) {
                m_period = e.period;
                // The period only affects how rows are built from ranks already held, so no load
                // is needed.
                _loadRows();
                emitKind(ApplicationDetailState::initial);
            } else if constexpr (std::is_same_v<E, StartRefreshApplicationDetailEvent>) {
                return onStartRefresh(std::move(e));
            } else if constexpr (std::is_same_v<E, CancelRefreshApplicationDetailEvent>) {
                if (m_services.manualRefresh) m_services.manualRefresh->stopRefresh();
                m_failedKeywords.clear();
                emitKind(ApplicationDetailState::initial);
            } else if constexpr (std::is_same_v<E, ChangeViewModeApplicationDetailEvent>) {
                m_viewMode = e.mode;
                emitKind(ApplicationDetailState::initial);
                // m_rankHistoryCountry is set by a successful load, so returning to statistics
                // with the same country reuses the history, and a country changed in the meantime
                // loads a new one.
                if (e.mode == ApplicationDetailViewMode::statistics && m_rankHistoryCountry != m_selectedCountry)
                    add(LoadRankHistoryApplicationDetailEvent{});
            } else if constexpr (std::is_same_v<E, UpdateFilterApplicationDetailEvent>) {
                m_filterState = e.filterState;
                // Counted separately from the rows, so a reader can notice a new filter while the
                // rows stay as they are.
                ++m_filterGeneration;
                // The save runs on its own and the repaint does not wait for it.
                if (m_services.filters)
                    spawnDetached(m_services.filters->saveFilterState(m_application.id(), m_filterState));
                emitKind(ApplicationDetailState::initial);
            } else if constexpr (std::is_same_v<E, AutoRefreshDoneApplicationDetailEvent>) {
                _loadRows();
                emitKind(ApplicationDetailState::initial);
            } else if constexpr (std::is_same_v<E, ManualRefreshTickApplicationDetailEvent>) {
                ManualRefreshService *manual = m_services.manualRefresh;
                // Tested again although the signal's slot did so, because the event is handled
                // later: the run may have ended, or one for another application may have begun.
                if (manual && manual->isRunning && manual->applicationId == m_application.id()) {
                    // Whoever started the refresh (the header, a menu command, an import), its
                    // first notice repaints the page, so the header shows Stop at once, also when
                    // no result comes for a long time.
                    const bool firstNotice = !m_shownManualRunning;
                    m_shownManualRunning = true;
                    // A tick with a result for this application updates that row and repaints.
                    // Without one, the first tick of a run emits initial and the later ones
                    // workerUpdated, which tells the page that just the workers' progress moved.
                    if (manual->lastRank && manual->lastRank->applicationId() == m_application.id()) {
                        _updateDisplayRow(*manual->lastRank, manual->lastCompetitors.value_or(QList<CompetitorApp>()));
                        emitKind(ApplicationDetailState::initial);
                    } else {
                        emitKind(firstNotice ? ApplicationDetailState::initial : ApplicationDetailState::workerUpdated);
                    }
                }
            } else if constexpr (std::is_same_v<E, ManualRefreshDoneApplicationDetailEvent>) {
                // Reset at the end of a run, so the first notice of the next run repaints the page
                // again.
                m_shownManualRunning = false;
                return onManualRefreshDone();
            } else if constexpr (std::is_same_v<E, RemoveKeywordApplicationDetailEvent>) {
                return onRemoveKeyword(std::move(e));
            } else if constexpr (std::is_same_v<E, RemoveKeywordFromAllApplicationDetailEvent>) {
                return onRemoveKeywordFromAll(std::move(e));
            } else if constexpr (std::is_same_v<E, RemoveBulkKeywordsApplicationDetailEvent>) {
                return onRemoveBulk(std::move(e));
            } else if constexpr (std::is_same_v<E, RemoveBulkKeywordsFromAllApplicationDetailEvent>) {
                return onRemoveBulkFromAll(std::move(e));
            } else if constexpr (std::is_same_v<E, TogglePinKeywordApplicationDetailEvent>) {
                return onTogglePin(std::move(e));
            } else if constexpr (std::is_same_v<E, TogglePinKeywordForCountryApplicationDetailEvent>) {
                return onTogglePinForCountry(std::move(e));
            } else if constexpr (std::is_same_v<E, PinBulkKeywordsApplicationDetailEvent>) {
                return onPinBulk(std::move(e));
            } else if constexpr (std::is_same_v<E, UpdateRelevanceApplicationDetailEvent>) {
                return onUpdateRelevance(std::move(e));
            } else if constexpr (std::is_same_v<E, ImportDiscoveredKeywordsApplicationDetailEvent>) {
                return onImportDiscovered(std::move(e));
            } else if constexpr (std::is_same_v<E, BulkAddKeywordsApplicationDetailEvent>) {
                return onBulkAdd(std::move(e));
            } else if constexpr (std::is_same_v<E, ImportCompetitorKeywordsApplicationDetailEvent>) {
                return onImportCompetitor(std::move(e));
            } else if constexpr (std::is_same_v<E, CsvDropApplicationDetailEvent>) {
                return onCsvDrop(std::move(e));
            } else if constexpr (std::is_same_v<E, UpdateCountriesApplicationDetailEvent>) {
                return onUpdateCountries(std::move(e));
            } else if constexpr (std::is_same_v<E, DeleteProjectApplicationDetailEvent>) {
                return onDeleteProject();
            } else if constexpr (std::is_same_v<E, AddVersionApplicationDetailEvent>) {
                return onAddVersion(std::move(e));
            } else if constexpr (std::is_same_v<E, EditVersionApplicationDetailEvent>) {
                return onEditVersion(std::move(e));
            } else if constexpr (std::is_same_v<E, DeleteVersionApplicationDetailEvent>) {
                return onDeleteVersion(std::move(e));
            } else if constexpr (std::is_same_v<E, CheckForUpdateApplicationDetailEvent>) {
                return onCheckForUpdate();
            } else if constexpr (std::is_same_v<E, ExportCsvApplicationDetailEvent>) {
                return onExportCsv();
            } else if constexpr (std::is_same_v<E, ExportHistoryCsvApplicationDetailEvent>) {
                return onExportHistoryCsv();
            } else if constexpr (std::is_same_v<E, OpenDiscoveryApplicationDetailEvent>) {
                return onOpenDiscovery(std::move(e));
            } else if constexpr (std::is_same_v<E, MoveToCategoryApplicationDetailEvent>) {
                onMoveToCategory(e);
            }
            // A finished task for the cases handled inline. This lambda captures nothing, which
            // matters because the lambda object is gone before the returned task is awaited.
            return []() -> QCoro::Task<void> { co_return; }();
        },
        event);
}

// --- Data and loading ---------------------------------------------------------------------

QCoro::Task<void> ApplicationDetailBloc::onInitial(InitialApplicationDetailEvent e)
{
    // Serves the first load and also a retry after a failed one: it takes the stored application,
    // goes back to the initial country and the saved filter, and loads ranks unless the store
    // already has them.
    auto alive = guard();
    if (m_services.applications) {
        if (std::optional<Application> fresh = m_services.applications->getById(e.applicationId))
            m_application = *fresh;
    }
    m_selectedCountry = initialCountry(m_application);
    if (m_services.filters) {
        m_filterState = m_services.filters->loadFilterState(m_application.id());
        ++m_filterGeneration;
    }
    if (m_services.keywords && !m_services.keywords->isApplicationLoaded(m_application.id())) {
        m_isLoaded = false;
        m_loadFailed = false;
        // Emitted before the wait with both flags cleared, so the page can show that it is loading
        // and an earlier failure disappears on a retry.
        emitKind(ApplicationDetailState::initial);
        try {
            co_await m_services.keywords->loadRanksForApplication(m_application.id());
            if (!alive) co_return;
            co_await m_services.live->loadRanksForApplication(m_application.id());
        } catch (const std::exception &) {
            // The failure can arrive after the bloc is gone, so the guard is tested on this path
            // as well before any member is set.
            if (!alive) co_return;
            // A failed load says so and offers a retry in place of a skeleton that never ends.
            m_loadFailed = true;
            // The error state carries the message; the initial state after it lets the page draw
            // itself with m_loadFailed set.
            emitError(userErrorText(std::current_exception()));
            emitKind(ApplicationDetailState::initial);
            co_return;
        }
        if (!alive) co_return;
    }
    _loadRows();
    m_isLoaded = true;
    m_loadFailed = false;
    emitKind(ApplicationDetailState::initial);
    // Follow-up work is added after the rows are shown, so neither the refresh nor the history
    // holds back the first view of the table.
    if (e.startRefresh && alive) add(StartRefreshApplicationDetailEvent{});
    if (m_viewMode == ApplicationDetailViewMode::statistics && alive) add(LoadRankHistoryApplicationDetailEvent{});
}

QCoro::Task<void> ApplicationDetailBloc::onSelectCountry(SelectCountryApplicationDetailEvent e)
{
    // Switching country builds the rows from ranks already held. The history is fetched per
    // country, so it is asked for again, but just while the statistics are in view.
    m_selectedCountry = e.country;
    _loadRows();
    emitKind(ApplicationDetailState::initial);
    if (m_viewMode == ApplicationDetailViewMode::statistics) add(LoadRankHistoryApplicationDetailEvent{});
    co_return;
}

// Loads the daily history for the selected country and the chosen number of days. Without a
// selection or a keyword store it returns before any flag is set, so the loading mark cannot be
// left on.
QCoro::Task<void> ApplicationDetailBloc::onLoadRankHistory()
{
    auto alive = guard();
    if (!m_selectedCountry || !m_services.keywords) co_return;
    // A copy, because the selection can change during the fetch; the result is then labelled with
    // the country it was asked for.
    const QString country = *m_selectedCountry;
    m_rankHistoryLoading = true;
    emitKind(ApplicationDetailState::initial);
    bool failed = false;
    QList<DailyRankSummary> history;
    try {
        history = co_await m_services.keywords->fetchApplicationRankHistory(m_application.id(), country,
                                                                            m_rankHistoryDays);
    } catch (const std::exception &) {
        // The failure is only noted here, so success and failure share one guard test and one
        // place that ends the loading mark.
        failed = true;
    }
    if (!alive) co_return;
    if (failed) {
        // The old history is dropped, so figures from an earlier load do not stand beside the
        // failure mark.
        m_rankHistory.clear();
        m_rankHistoryFailed = true;
    } else {
        m_rankHistory = history;
        m_rankHistoryCountry = country;
        m_rankHistoryFailed = false;
    }
    m_rankHistoryLoading = false;
    emitKind(ApplicationDetailState::initial);
}

QCoro::Task<void> ApplicationDetailBloc::onStartRefresh(StartRefreshApplicationDetailEvent e)
{
    // Tested before the right to edit, so a repeated start during a run ends quietly and is not
    // logged as a refused change.
    if (manualRefreshRunning() || autoRefreshRunning()) co_return;
    if (!mayEdit()) co_return;
    emitKind(ApplicationDetailState::initial);
    // An event without keywords refreshes without that limit, one with keywords is restricted to
    // them. The selected country goes along as an optional, so the service is told when none is
    // chosen.
    if (m_services.startManualRefresh) m_services.startManualRefresh(m_application, e.onlyKeywords, m_selectedCountry);
}

QCoro::Task<void> ApplicationDetailBloc::onManualRefreshDone()
{
    // Comes before reload, which builds the rows from m_application. This also runs when the
    // finished refresh was for another application.
    refreshApplication();
    co_await reload();
}

// --- Keyword operations -------------------------------------------------------------------

QCoro::Task<void> ApplicationDetailBloc::onRemoveKeyword(RemoveKeywordApplicationDetailEvent e)
{
    if (!mayEdit()) co_return;
    // The row's own country when the page names it, so a row shown under "all countries" is
    // removed where it lives.
    const QString country = e.country.value_or(workingCountry());
    // The store is changed first and the ranks are loaded afterwards, so the rows built by reload
    // no longer rest on the list from before the removal.
    m_services.keywords->removeKeyword(m_application.id(), e.keyword, country);
    co_await reload();
}

QCoro::Task<void> ApplicationDetailBloc::onRemoveKeywordFromAll(RemoveKeywordFromAllApplicationDetailEvent e)
{
    if (!mayEdit()) co_return;
    // Uses the application's own country list, so the selection on the page plays no part in what
    // is removed.
    detail_keywords::removeEverywhere(m_services.keywords.get(), m_application.id(), {e.keyword},
                                      m_application.countries());
    co_await reload();
}

QCoro::Task<void> ApplicationDetailBloc::onRemoveBulk(RemoveBulkKeywordsApplicationDetailEvent e)
{
    if (!mayEdit()) co_return;
    // Row ids take precedence, because a selection made across countries can hold rows from
    // several of them. With plain keywords the removal is limited to the working country: {"a",
    // "b"} while "de" is selected goes out for "de" alone.
    if (!e.rowIds.isEmpty())
        detail_keywords::removeRows(m_services.keywords.get(), m_application.id(), e.rowIds);
    else
        detail_keywords::removeEverywhere(m_services.keywords.get(), m_application.id(), e.keywords, {workingCountry()});
    co_await reload();
}

QCoro::Task<void> ApplicationDetailBloc::onRemoveBulkFromAll(RemoveBulkKeywordsFromAllApplicationDetailEvent e)
{
    if (!mayEdit()) co_return;
    detail_keywords::removeEverywhere(m_services.keywords.get(), m_application.id(), e.keywords,
                                      m_application.countries());
    co_await reload();
}

// Pins are preferences and not team data, so no right to edit is asked.
QCoro::Task<void> ApplicationDetailBloc::onTogglePin(TogglePinKeywordApplicationDetailEvent e)
{
    auto alive = guard();
    const QSet<QString> pins = detail_keywords::toggled(m_pinnedKeywords, e.keyword);
    // The member changes before the save is awaited, so a second toggle made during the save
    // starts from the new set and does not undo this one. The save gets its own copy in pins.
    m_pinnedKeywords = pins;
    ++m_pinsGeneration;
    if (m_services.filters) co_await m_services.filters->setPinnedKeywords(m_application.id(), pins);
    if (!alive) co_return;
    emitKind(ApplicationDetailState::initial);
}

QCoro::Task<void> ApplicationDetailBloc::onTogglePinForCountry(TogglePinKeywordForCountryApplicationDetailEvent e)
{
    auto alive = guard();
    // A country without pins yields an empty set from value(), so the first pin there needs no
    // special case; the insert below creates the entry.
    const QSet<QString> pins = detail_keywords::toggled(m_pinnedByCountry.value(e.country), e.keyword);
    m_pinnedByCountry.insert(e.country, pins);
    ++m_pinsGeneration;
    if (m_services.filters) co_await m_services.filters->setPinnedKeywordsForCountry(m_application.id(), e.country, pins);
    if (!alive) co_return;
    emitKind(ApplicationDetailState::initial);
}

QCoro::Task<void> ApplicationDetailBloc::onPinBulk(PinBulkKeywordsApplicationDetailEvent e)
{
    auto alive = guard();
    // The event states whether to pin or unpin, so a mixed selection ends up uniform, where
    // toggling each keyword would swap them. One set is built and saved for the whole selection.
    const QSet<QString> pins = detail_keywords::withPins(m_pinnedKeywords, e.keywords, e.pin);
    m_pinnedKeywords = pins;
    ++m_pinsGeneration;
    if (m_services.filters) co_await m_services.filters->setPinnedKeywords(m_application.id(), pins);
    if (!alive) co_return;
    emitKind(ApplicationDetailState::initial);
}

QCoro::Task<void> ApplicationDetailBloc::onUpdateRelevance(UpdateRelevanceApplicationDetailEvent e)
{
    if (!mayEdit()) co_return;
    // When nothing was saved the handler stops without a state, and the rows keep the old value.
    if (!detail_keywords::saveRelevance(m_services.keywords.get(), m_services.live.get(), m_application.id(), e.keyword,
                                        e.country, e.relevance))
        co_return;
    // Changes the value in the rows already held, so no ranks are loaded for it. When the helper
    // returns no list, the rows and their generation stay as they are.
    if (auto rows = detail_keywords::withRelevance(m_rows, e.keyword, e.country, e.relevance))
        replaceRows(std::move(*rows));
    emitKind(ApplicationDetailState::initial);
}

QCoro::Task<void> ApplicationDetailBloc::onImportDiscovered(ImportDiscoveredKeywordsApplicationDetailEvent e)
{
    auto alive = guard();
    if (!mayEdit()) co_return;
    // The loading state must be answered by finishLoading on each path that still has a live bloc;
    // both the failure and the success branch below do so.
    emitKind(ApplicationDetailState::loading);
    try {
        auto importing = m_import->importDiscovered(m_application.id(), e.keywords);
        co_await std::move(importing);
    } catch (const std::exception &error) {
        // Logged before the guard test, which is possible because no member is used. The raw text
        // goes through the log filter, while the user gets the wording from userErrorText.
        qDebug().noquote() << "[IMPORT] ERROR:" << outside_text::forLog(QString::fromUtf8(error.what()));
        if (!alive) co_return;
        // Loading ends before the error is shown, so the message does not appear over a page that
        // still looks busy.
        emitKind(ApplicationDetailState::finishLoading);
        emitError(userErrorText(std::current_exception()));
        co_return;
    }
    if (!alive) co_return;
    _loadRows();
    if (m_onChanged) m_onChanged();
    emitKind(ApplicationDetailState::finishLoading);
    emitKind(ApplicationDetailState::initial);
}

// Stores the keywords in the working country and shows them as rows at once; their ranks follow
// through a refresh. Three keywords added while "de" is selected give three store calls for "de"
// and one refresh request naming those three.
QCoro::Task<void> ApplicationDetailBloc::onBulkAdd(BulkAddKeywordsApplicationDetailEvent e)
{
    if (!mayEdit()) co_return;
    const QString country = workingCountry();
    for (const QString &keyword : e.keywords) m_services.keywords->addKeyword(m_application.id(), keyword, country);
    _loadRows();
    if (m_onChanged) m_onChanged();
    emitKind(ApplicationDetailState::initial);
    // Limits the refresh to the new keywords. If another run is in progress, onStartRefresh drops
    // this request, but the keywords are stored by then.
    add(StartRefreshApplicationDetailEvent{e.keywords});
}

QCoro::Task<void> ApplicationDetailBloc::onImportCompetitor(ImportCompetitorKeywordsApplicationDetailEvent e)
{
    auto alive = guard();
    if (!mayEdit()) co_return;
    const QString appId = m_application.id();
    // Normalized before the empty test, so a list that has nothing left afterwards ends here with
    // a plain repaint and no import.
    const QStringList keywords = KeywordImport::normalized(e.keywords);
    if (keywords.isEmpty()) {
        emitKind(ApplicationDetailState::initial);
        co_return;
    }
    // The working country is read before the wait, so a switch of country during the import does
    // not change where the keywords go.
    auto importing = m_import->importCompetitorKeywords(appId, workingCountry(), keywords);
    // The import reports which keywords it added, and just those decide whether ranks are loaded
    // and a refresh is requested.
    const QStringList added = co_await std::move(importing);
    if (!alive) co_return;
    // Keywords that got an empty rank show as rows and are checked at once.
    if (!added.isEmpty()) co_await m_services.live->loadRanksForApplication(appId);
    if (!alive) co_return;
    _loadRows();
    if (m_onChanged) m_onChanged();
    emitKind(ApplicationDetailState::initial);
    if (!added.isEmpty()) add(StartRefreshApplicationDetailEvent{added});
}

QCoro::Task<void> ApplicationDetailBloc::onCsvDrop(CsvDropApplicationDetailEvent e)
{
    // A viewer's drop changes nothing.
    if (!mayEdit()) co_return;
    // The first cell of every row after the header, on a worker thread.
    auto alive = guard();
    // The guard above is taken before this wait, since reading a file can take longer than the
    // page stays open.
    auto reading = KeywordCsvImport::fromFileInBackground(e.path, KeywordCsvImport::Rule::firstColumn);
    const KeywordCsvImport::Outcome outcome = co_await std::move(reading);
    if (!alive) co_return;
    // An empty error key means the file was read. A failed read shows its message, which is kept
    // apart from a readable file that has no keywords.
    if (!outcome.errorKey.isEmpty()) {
        emitError(KeywordCsvImport::errorText(outcome.errorKey));
        co_return;
    }
    // A file without keywords (only a header) changes nothing.
    if (outcome.keywords.isEmpty()) {
        emitKind(ApplicationDetailState::initial);
        co_return;
    }
    // Handed on as a bulk add, so dropped keywords are stored, shown and refreshed in the same way
    // as typed ones. The right to edit is tested again there.
    add(BulkAddKeywordsApplicationDetailEvent{outcome.keywords});
}

QCoro::Task<void> ApplicationDetailBloc::onUpdateCountries(UpdateCountriesApplicationDetailEvent e)
{
    if (!mayEdit()) co_return;
    // The service returns the updated application, which replaces the copy held here; the country
    // test below must see the new list.
    m_application = m_services.applications->updateCountries(m_application, e.countries);
    // A selected country that the application no longer has is chosen again.
    if (m_selectedCountry && !m_application.countries().contains(*m_selectedCountry)) {
        // With "de" selected and the new list {"fr", "us"}, the selection becomes "us" and the
        // rows are built for it. A selection that is still in the list keeps its rows, and having
        // no selection stays so.
        m_selectedCountry = initialCountry(m_application);
        _loadRows();
    }
    if (m_onChanged) m_onChanged();
    emitKind(ApplicationDetailState::initial);
    co_return;
}

// Deletes the application with its keywords and versions, waits for the queued writes, then tells
// the owner and the page. Deletion has its own right, so canDelete is asked here and not mayEdit.
QCoro::Task<void> ApplicationDetailBloc::onDeleteProject()
{
    if (!canDelete()) co_return;
    auto alive = guard();
    deleteApplicationWithItsData(m_application.id(), m_services.keywords.get(), m_services.versions.get(),
                                 m_services.applications.get());
    // The deletion's writes go out before the main window loads its lists and the dashboard
    // again, so that the figures the backend counts no longer include the application.
    if (const std::shared_ptr<SyncQueue> queue = AllServices::instance().syncQueue) {
        auto sending = queue->flush();
        co_await std::move(sending);
        if (!alive) co_return;
    }
    if (m_onChanged) m_onChanged();
    // Emitted last, after the owner has been told, because the page has nothing left to show once
    // it gets this.
    emitKind(ApplicationDetailState::projectDeleted);
    co_return;
}

// --- Versions -----------------------------------------------------------------------------

QCoro::Task<void> ApplicationDetailBloc::onAddVersion(AddVersionApplicationDetailEvent e)
{
    auto alive = guard();
    if (!mayEdit()) co_return;
    try {
        // Adding may fail after a wait, so both the guard and the error path are needed here,
        // unlike in onEditVersion, which gets its answer at once.
        auto adding = m_versions->add(m_application.id(),
                                      {e.versionString, e.appDeveloper, e.appPrimaryGenre, e.regionMetadata, e.regionAsoFields},
                                      e.source);
        co_await std::move(adding);
    } catch (const std::exception &) {
        if (!alive) co_return;
        emitError(userErrorText(std::current_exception()));
        co_return;
    }
    if (!alive) co_return;
    // Reads the stored application again before the owner and the page are told, so both see it as
    // it is after the new version.
    refreshApplication();
    if (m_onChanged) m_onChanged();
    emitKind(ApplicationDetailState::initial);
}

QCoro::Task<void> ApplicationDetailBloc::onEditVersion(EditVersionApplicationDetailEvent e)
{
    if (!mayEdit()) co_return;
    // A refused or unchanged edit returns false and ends here, without a state or a call to the
    // owner.
    if (!m_versions->edit(m_application.id(), e.versionId,
                          {e.versionString, e.appDeveloper, e.appPrimaryGenre, e.regionMetadata, e.regionAsoFields}))
        co_return;
    refreshApplication();
    if (m_onChanged) m_onChanged();
    emitKind(ApplicationDetailState::initial);
}

QCoro::Task<void> ApplicationDetailBloc::onDeleteVersion(DeleteVersionApplicationDetailEvent e)
{
    // Removing a version asks for the right to delete, while adding and editing ask for the right
    // to edit.
    if (!canDelete()) co_return;
    m_versions->remove(m_application.id(), e.versionId);
    emitKind(ApplicationDetailState::initial);
    co_return;
}

// Asks the version helper whether the store has something newer and reports the outcome in a
// single result state, then returns the page to its normal state.
QCoro::Task<void> ApplicationDetailBloc::onCheckForUpdate()
{
    auto alive = guard();
    emitKind(ApplicationDetailState::checkForUpdateLoading);
    auto checking = m_versions->checkForUpdate(m_application);
    const std::optional<AppVersion> created = co_await std::move(checking);
    if (!alive) co_return;
    if (created) refreshApplication();
    ApplicationDetailState s;
    s.kind = ApplicationDetailState::checkForUpdateResult;
    // Left unset when no version was created, which is how the page tells "nothing new" from a
    // found version: a created "2.1" arrives as "2.1".
    if (created) s.version = created->versionString();
    emitState(s);
    emitKind(ApplicationDetailState::initial);
}

// --- Discovery and category -----------------------------------------------------------------

QCoro::Task<void> ApplicationDetailBloc::onOpenDiscovery(OpenDiscoveryApplicationDetailEvent e)
{
    auto alive = guard();
    if (!mayEdit()) co_return;
    emitKind(ApplicationDetailState::loading);
    // A local of this coroutine, so the gathering object lasts through the wait below, even though
    // the bloc may not.
    DiscoveryInputGathering gathering({m_services.keywords, m_services.versions, m_services.rankEndpoint,
                                       m_services.fetchMetadata});
    // Declared outside the try block so it can be used after it. The state carries a shared
    // pointer, so whoever receives the state shares one set of inputs.
    std::shared_ptr<DiscoveryInputs> inputs;
    try {
        auto gathered = gathering.gather(m_application, m_selectedCountry, e.advanced);
        inputs = std::make_shared<DiscoveryInputs>(co_await std::move(gathered));
    } catch (const std::exception &) {
        if (!alive) co_return;
        emitKind(ApplicationDetailState::finishLoading);
        emitError(userErrorText(std::current_exception()));
        co_return;
    }
    if (!alive) co_return;
    // Loading ends before the inputs are handed over, so the page is no longer busy when discovery
    // opens. No initial state follows here.
    emitKind(ApplicationDetailState::finishLoading);
    ApplicationDetailState s;
    s.kind = ApplicationDetailState::discoveryReady;
    s.discovery = std::move(inputs);
    s.advancedDiscovery = e.advanced;
    emitState(s);
}

// A plain function, since nothing is awaited; the event can therefore be taken by reference.
// Choosing the category the application already has writes nothing and reloads nothing.
void ApplicationDetailBloc::onMoveToCategory(const MoveToCategoryApplicationDetailEvent &e)
{
    if (!mayEdit() || e.category == m_application.category() || !m_services.applications) return;
    m_services.applications->updateCategory(m_application, e.category);
    // The sidebar regroups the application at once.
    if (m_services.live) spawnDetached(m_services.live->loadApplications());
}

// --- Exports ------------------------------------------------------------------------------

// Asks where to write an export and writes it; a written file is announced. Failures to write
// reach the caller.
QCoro::Task<void> ApplicationDetailBloc::saveExport(QString text, QString title, QString kind)
{
    // Both exports end here. The texts are taken by value, so they stay valid in this frame while
    // the user chooses a file.
    auto alive = guard();
    auto saving = m_exports->saveCsvToFile(m_application.appName(), text, title, kind);
    const std::optional<QString> path = co_await std::move(saving);
    // Without a path there is no written file to announce, so the export ends with neither a
    // success nor an error state.
    if (!alive || !path) co_return;
    ApplicationDetailState s;
    s.kind = ApplicationDetailState::exportSuccess;
    s.path = *path;
    emitState(s);
}

QCoro::Task<void> ApplicationDetailBloc::onExportCsv()
{
    auto alive = guard();
    emitKind(ApplicationDetailState::loading);
    // Building the text does not suspend, so one turn of the event loop is given first; otherwise
    // the loading state could not be painted before the work starts.
    auto turn = app_run::nextTurn();
    co_await std::move(turn);
    if (!alive) co_return;
    const std::optional<QString> text = m_exports->buildKeywordsCsv(m_application.id());
    // Ends loading before the save dialog, so the page does not look busy while the user picks a
    // place.
    emitKind(ApplicationDetailState::finishLoading);
    if (!text) co_return;
    try {
        auto saving = saveExport(*text, QStringLiteral("Export Keywords CSV"), QStringLiteral("keywords"));
        co_await std::move(saving);
    } catch (const std::exception &) {
        if (!alive) co_return;
        // Sends a fixed key as the message, where most other handlers send the finished text from
        // userErrorText.
        emitError(QStringLiteral("export_failed"));
    }
}

QCoro::Task<void> ApplicationDetailBloc::onExportHistoryCsv()
{
    auto alive = guard();
    emitKind(ApplicationDetailState::loading);
    // Records whether finishLoading has gone out, so it is sent once. If loading the snapshots
    // throws, closed is false and the handler sends finishLoading and then the error; if writing
    // the file throws, closed is true and the error goes out alone.
    bool closed = false;
    try {
        // The daily snapshots are loaded before the text is built from them. This wait lies inside
        // the try block, so a failed load is reported in the same way as a failed write.
        co_await m_services.keywords->loadSnapshotsForApplication(m_application.id());
        if (!alive) co_return;
        const std::optional<QString> text = m_exports->buildHistoryCsv(m_application.id());
        emitKind(ApplicationDetailState::finishLoading);
        closed = true;
        if (!text) co_return;
        auto saving = saveExport(*text, QStringLiteral("Export Daily History CSV"), QStringLiteral("history"));
        co_await std::move(saving);
    } catch (const std::exception &) {
        if (!alive) co_return;
        if (!closed) emitKind(ApplicationDetailState::finishLoading);
        emitError(QStringLiteral("export_failed"));
    }
}
