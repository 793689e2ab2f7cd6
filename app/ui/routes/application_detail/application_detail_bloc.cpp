#include "routes/application_detail/application_detail_bloc.h"

#include "all_services.h"
#include "services/export/csv_reader.h"
#include "services/export/export_service.h"
#include "services/platform/mac_platform_service.h"
#include "services/portfolio/app_version_service.h"
#include "services/portfolio/application_service.h"
#include "services/portfolio/display_row_service.h"
#include "services/portfolio/keyword_service.h"
#include "services/portfolio/live_service.h"
#include "services/portfolio/team_tracked_keyword_service.h"
#include "services/preferences/filter_preferences_service.h"
#include "services/refresh/auto_refresh_service.h"
#include "services/refresh/manual_refresh_service.h"
#include "services/server_communication/competitor_app_server_service.h"
#include "services/server_communication/exceptions.h"
#include "services/server_communication/keyword_rank_server_service.h"
#include "utils/app_run.h"
#include "utils/detached.h"

#include <QDebug>
#include <QFile>
#include <QStringDecoder>

namespace {

const QString kExportKeywords = QStringLiteral("exportKeywords");
const QString kRefresh = QStringLiteral("refresh");


QString textOf(const std::exception &e)
{
    const QString text = QString::fromUtf8(e.what());
    return text.isEmpty() ? QStringLiteral("detail_load_failed") : text;
}

} // namespace

ApplicationDetailViewMode ApplicationDetailBloc::_lastViewMode = ApplicationDetailViewMode::keywords;

QString applicationDetailViewModeName(ApplicationDetailViewMode mode)
{
    switch (mode) {
    case ApplicationDetailViewMode::keywords: return QStringLiteral("ApplicationDetailViewMode.keywords");
    case ApplicationDetailViewMode::statistics: return QStringLiteral("ApplicationDetailViewMode.statistics");
    case ApplicationDetailViewMode::versions: return QStringLiteral("ApplicationDetailViewMode.versions");
    }
    return {};
}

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
    s.canEdit = [] {
        try {
            return AllServices::instance().canEdit();
        } catch (const std::exception &) {
            return true;
        }
    };
    s.canDelete = [] {
        try {
            return AllServices::instance().canDelete();
        } catch (const std::exception &) {
            return false;
        }
    };
    ManualRefreshService *manual = s.manualRefresh;
    s.startManualRefresh = [manual](const Application &app, std::optional<QStringList> only,
                                    std::optional<QString> country) {
        spawnDetached(manual->startRefresh(app, std::move(only), std::move(country)));
    };
    return s;
}

ApplicationDetailBloc::ApplicationDetailBloc(Application application, std::function<void()> onChanged,
                                             ApplicationDetailServices services, QObject *parent)
    : Bloc(ApplicationDetailState(), parent), m_services(std::move(services)), m_onChanged(std::move(onChanged)),
      m_application(std::move(application)), m_viewMode(_lastViewMode)
{
    m_displayRows = std::make_unique<DisplayRowService>(m_services.live.get(), m_services.tracked.get());
    m_exports = std::make_unique<ExportService>(m_services.live.get(), m_services.keywords.get(), m_services.saveDialog);

    if (m_services.platform) {
        m_services.platform->enableCommands(this, {kExportKeywords});
        m_commandsRegistered = true;
        m_commandSubscription = connect(m_services.platform.get(), &MacPlatformService::commands, this,
                                        [this](const QString &id) { _onMacCommand(id); });
    }

    const QString id = m_application.id();
    if (m_services.filters) {
        m_pinnedKeywords = m_services.filters->getPinnedKeywords(id);
        for (const QString &country : m_application.countries()) {
            QSet<QString> pins = m_services.filters->getPinnedKeywordsForCountry(id, country);
            if (!pins.isEmpty()) m_pinnedByCountry.insert(country, pins);
        }
    }
    m_selectedCountry = initialCountry(m_application);
    if (m_services.filters) m_filterState = m_services.filters->loadFilterState(id);
    // Without a keyword store (a tool's sample screen) the rows come from buildRows alone.
    m_isLoaded = !m_services.keywords || m_services.keywords->isApplicationLoaded(id);
    if (m_isLoaded) _loadRows();

    if (m_services.autoRefresh) {
        m_autoRefreshSubscription = connect(
            m_services.autoRefresh, &AutoRefreshService::changes, this,
            [this] {
                if (isClosed()) return;
                if (!m_services.autoRefresh->isRunning) add(AutoRefreshDoneApplicationDetailEvent{});
            },
            Qt::QueuedConnection);
    }
    if (m_services.manualRefresh) {
        m_manualRefreshSubscription = connect(
            m_services.manualRefresh, &ManualRefreshService::changes, this,
            [this] {
                if (isClosed()) return;
                ManualRefreshService *manual = m_services.manualRefresh;
                if (manual->isRunning && manual->applicationId == m_application.id())
                    add(ManualRefreshTickApplicationDetailEvent{});
                else if (!manual->isRunning)
                    add(ManualRefreshDoneApplicationDetailEvent{});
            },
            Qt::QueuedConnection);
    }
}

ApplicationDetailBloc::~ApplicationDetailBloc() { closeBloc(); }

void ApplicationDetailBloc::closeBloc()
{
    disconnect(m_commandSubscription);
    if (m_commandsRegistered && m_services.platform) m_services.platform->disableCommands(this);
    m_commandsRegistered = false;
    disconnect(m_autoRefreshSubscription);
    disconnect(m_manualRefreshSubscription);
    close();
}

std::optional<QString> ApplicationDetailBloc::initialCountry(const Application &application)
{
    const QStringList &countries = application.countries();
    if (countries.contains(QStringLiteral("us"))) return QStringLiteral("us");
    if (!countries.isEmpty()) return countries.first();
    return std::nullopt;
}

QString ApplicationDetailBloc::workingCountry() const
{
    if (m_selectedCountry) return *m_selectedCountry;
    if (!m_application.countries().isEmpty()) return m_application.countries().first();
    return QStringLiteral("us");
}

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

bool ApplicationDetailBloc::isRefreshing() const
{
    return manualRefreshRunning() && m_services.manualRefresh->applicationId == m_application.id();
}

namespace {
QSet<QString> slotIds(const ManualRefreshService *manual, WorkerPhase phase)
{
    QSet<QString> ids;
    for (const std::optional<WorkerState> &slot : manual->workers)
        if (slot && slot->phase == phase) ids.insert(slot->keyword + u':' + slot->country);
    return ids;
}
} // namespace

QSet<QString> ApplicationDetailBloc::fetchingKeywords() const
{
    if (!isRefreshing()) return {};
    return slotIds(m_services.manualRefresh, WorkerPhase::fetching);
}

QSet<QString> ApplicationDetailBloc::waitingKeywords() const
{
    if (!isRefreshing()) return {};
    return slotIds(m_services.manualRefresh, WorkerPhase::waiting);
}

QList<CountryOpportunity> ApplicationDetailBloc::countryOpportunities() const
{
    if (!m_services.keywords) return {};
    return CountryOpportunity::fromRanks(m_services.keywords->getAllForApplication(m_application.id()));
}

QStringList ApplicationDetailBloc::keywordsIn(const QString &country) const
{
    if (!m_services.keywords) return {};
    return m_services.keywords->getKeywordsForApplication(m_application.id(), country);
}

bool ApplicationDetailBloc::canEdit() const { return !m_services.canEdit || m_services.canEdit(); }
bool ApplicationDetailBloc::canDelete() const { return m_services.canDelete && m_services.canDelete(); }

bool ApplicationDetailBloc::mayEdit() const
{
    if (canEdit()) return true;
    qWarning() << "ApplicationDetailBloc: a change was asked without the right to edit; ignored";
    return false;
}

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

void ApplicationDetailBloc::replaceRows(QList<KeywordRankDisplayRow> rows)
{
    m_rows = std::move(rows);
    ++m_rowsGeneration;
}

void ApplicationDetailBloc::_loadRows()
{
    if (m_isLoadingRows) return;
    m_isLoadingRows = true;
    const QStringList keywords = keywordsIn(workingCountry());
    if (m_services.buildRows)
        replaceRows(m_services.buildRows(m_application, m_period, keywords, m_selectedCountry));
    else if (m_services.live && m_services.tracked)
        replaceRows(m_displayRows->buildDisplayRows(m_application, m_period, keywords, m_selectedCountry));
    else
        replaceRows({});
    m_isLoadingRows = false;
}

void ApplicationDetailBloc::_updateDisplayRow(const KeywordRank &rank, const QList<CompetitorApp> &competitors)
{
    if (m_selectedCountry && *m_selectedCountry != rank.country()) return;
    QList<CompetitorMini> minis;
    minis.reserve(competitors.size());
    for (const CompetitorApp &app : competitors) {
        QString icon;
        if (m_services.live) {
            const std::optional<Json> cached = m_services.live->getCachedCompetitorApp(app.appId());
            if (cached && cached->is_object()) {
                auto it = cached->find("iconUrl");
                if (it != cached->end() && it->is_string()) icon = jsonString(*it);
            }
        }
        minis.append(CompetitorMini(app.appId(), icon));
    }
    replaceRows(withResult(m_rows, KeywordRankDisplayRow::fromKeywordRank(rank, rank.change(), minis)));
}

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

void ApplicationDetailBloc::_onMacCommand(const QString &commandId)
{
    if (isClosed()) return;
    if (commandId == kExportKeywords) {
        if (!m_rows.isEmpty()) add(ExportCsvApplicationDetailEvent{});
    } else if (commandId == kRefresh) {
        if (canEdit() && !keywordsIn(lookupCountry()).isEmpty() && !isRefreshing() && !autoRefreshRunning()
            && !manualRefreshRunning())
            add(StartRefreshApplicationDetailEvent{});
    }
}

QCoro::Task<void> ApplicationDetailBloc::reload()
{
    auto alive = guard();
    if (m_services.live) co_await m_services.live->loadRanksForApplication(m_application.id());
    if (!alive) co_return;
    _loadRows();
    if (m_onChanged) m_onChanged();
    emitKind(ApplicationDetailState::initial);
}

QCoro::Task<void> ApplicationDetailBloc::handle(ApplicationDetailEvent event)
{
    auto alive = guard();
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
                add(LoadRankHistoryApplicationDetailEvent{});
            } else if constexpr (std::is_same_v<E, ChangePeriodApplicationDetailEvent>) {
                m_period = e.period;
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
                _lastViewMode = e.mode;
                emitKind(ApplicationDetailState::initial);
                if (e.mode == ApplicationDetailViewMode::statistics && m_rankHistoryCountry != m_selectedCountry)
                    add(LoadRankHistoryApplicationDetailEvent{});
            } else if constexpr (std::is_same_v<E, UpdateFilterApplicationDetailEvent>) {
                m_filterState = e.filterState;
                ++m_filterGeneration;
                if (m_services.filters)
                    spawnDetached(m_services.filters->saveFilterState(m_application.id(), m_filterState));
                emitKind(ApplicationDetailState::initial);
            } else if constexpr (std::is_same_v<E, AutoRefreshDoneApplicationDetailEvent>) {
                _loadRows();
                emitKind(ApplicationDetailState::initial);
            } else if constexpr (std::is_same_v<E, ManualRefreshTickApplicationDetailEvent>) {
                ManualRefreshService *manual = m_services.manualRefresh;
                if (manual && manual->applicationId == m_application.id()) {
                    if (!manual->lastRank || manual->lastRank->applicationId() != m_application.id()) {
                        emitKind(ApplicationDetailState::workerUpdated);
                    } else {
                        _updateDisplayRow(*manual->lastRank, manual->lastCompetitors.value_or(QList<CompetitorApp>()));
                        emitKind(ApplicationDetailState::initial);
                    }
                }
            } else if constexpr (std::is_same_v<E, ManualRefreshDoneApplicationDetailEvent>) {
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
            }
            return []() -> QCoro::Task<void> { co_return; }();
        },
        event);
}

// --- Data and loading ---------------------------------------------------------------------

QCoro::Task<void> ApplicationDetailBloc::onInitial(InitialApplicationDetailEvent e)
{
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
        emitKind(ApplicationDetailState::initial);
        try {
            co_await m_services.keywords->loadRanksForApplication(m_application.id());
            if (!alive) co_return;
            co_await m_services.live->loadRanksForApplication(m_application.id());
        } catch (const std::exception &error) {
            if (!alive) co_return;
            // A failed load says so and offers a retry in place of a skeleton that never ends.
            m_loadFailed = true;
            emitError(textOf(error));
            emitKind(ApplicationDetailState::initial);
            co_return;
        }
        if (!alive) co_return;
    }
    _loadRows();
    m_isLoaded = true;
    m_loadFailed = false;
    emitKind(ApplicationDetailState::initial);
    if (e.startRefresh && alive) add(StartRefreshApplicationDetailEvent{});
    if (m_viewMode == ApplicationDetailViewMode::statistics && alive) add(LoadRankHistoryApplicationDetailEvent{});
}

QCoro::Task<void> ApplicationDetailBloc::onSelectCountry(SelectCountryApplicationDetailEvent e)
{
    m_selectedCountry = e.country;
    _loadRows();
    emitKind(ApplicationDetailState::initial);
    if (m_viewMode == ApplicationDetailViewMode::statistics) add(LoadRankHistoryApplicationDetailEvent{});
    co_return;
}

QCoro::Task<void> ApplicationDetailBloc::onLoadRankHistory()
{
    auto alive = guard();
    if (!m_selectedCountry || !m_services.keywords) co_return;
    const QString country = *m_selectedCountry;
    m_rankHistoryLoading = true;
    emitKind(ApplicationDetailState::initial);
    bool failed = false;
    QList<DailyRankSummary> history;
    try {
        history = co_await m_services.keywords->fetchApplicationRankHistory(m_application.id(), country,
                                                                            m_rankHistoryDays);
    } catch (const std::exception &) {
        failed = true;
    }
    if (!alive) co_return;
    if (failed) {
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
    if (manualRefreshRunning() || autoRefreshRunning()) co_return;
    if (!mayEdit()) co_return;
    emitKind(ApplicationDetailState::initial);
    if (m_services.startManualRefresh) m_services.startManualRefresh(m_application, e.onlyKeywords, m_selectedCountry);
}

QCoro::Task<void> ApplicationDetailBloc::onManualRefreshDone()
{
    auto alive = guard();
    if (m_services.applications) {
        if (std::optional<Application> fresh = m_services.applications->getById(m_application.id()))
            m_application = *fresh;
    }
    co_await reload();
}

// --- Keyword operations -------------------------------------------------------------------

QCoro::Task<void> ApplicationDetailBloc::onRemoveKeyword(RemoveKeywordApplicationDetailEvent e)
{
    if (!mayEdit()) co_return;
    // The row's own country when the page names it, so a row shown under "all countries" is
    // removed where it lives.
    const QString country = e.country.value_or(workingCountry());
    m_services.keywords->removeKeyword(m_application.id(), e.keyword, country);
    co_await reload();
}

QCoro::Task<void> ApplicationDetailBloc::onRemoveKeywordFromAll(RemoveKeywordFromAllApplicationDetailEvent e)
{
    if (!mayEdit()) co_return;
    for (const QString &country : m_application.countries())
        m_services.keywords->removeKeyword(m_application.id(), e.keyword, country);
    co_await reload();
}

QCoro::Task<void> ApplicationDetailBloc::onRemoveBulk(RemoveBulkKeywordsApplicationDetailEvent e)
{
    if (!mayEdit()) co_return;
    if (!e.rowIds.isEmpty()) {
        for (const QString &id : e.rowIds) {
            const qsizetype colon = id.lastIndexOf(u':');
            if (colon <= 0) continue;
            m_services.keywords->removeKeyword(m_application.id(), id.left(colon), id.mid(colon + 1));
        }
    } else {
        const QString country = workingCountry();
        for (const QString &keyword : e.keywords) m_services.keywords->removeKeyword(m_application.id(), keyword, country);
    }
    co_await reload();
}

QCoro::Task<void> ApplicationDetailBloc::onRemoveBulkFromAll(RemoveBulkKeywordsFromAllApplicationDetailEvent e)
{
    if (!mayEdit()) co_return;
    for (const QString &keyword : e.keywords)
        for (const QString &country : m_application.countries())
            m_services.keywords->removeKeyword(m_application.id(), keyword, country);
    co_await reload();
}

QCoro::Task<void> ApplicationDetailBloc::onTogglePin(TogglePinKeywordApplicationDetailEvent e)
{
    auto alive = guard();
    QSet<QString> pins = m_pinnedKeywords;
    if (pins.contains(e.keyword)) pins.remove(e.keyword);
    else pins.insert(e.keyword);
    m_pinnedKeywords = pins;
    ++m_pinsGeneration;
    if (m_services.filters) co_await m_services.filters->setPinnedKeywords(m_application.id(), pins);
    if (!alive) co_return;
    emitKind(ApplicationDetailState::initial);
}

QCoro::Task<void> ApplicationDetailBloc::onTogglePinForCountry(TogglePinKeywordForCountryApplicationDetailEvent e)
{
    auto alive = guard();
    QSet<QString> pins = m_pinnedByCountry.value(e.country);
    if (pins.contains(e.keyword)) pins.remove(e.keyword);
    else pins.insert(e.keyword);
    m_pinnedByCountry.insert(e.country, pins);
    ++m_pinsGeneration;
    if (m_services.filters) co_await m_services.filters->setPinnedKeywordsForCountry(m_application.id(), e.country, pins);
    if (!alive) co_return;
    emitKind(ApplicationDetailState::initial);
}

QCoro::Task<void> ApplicationDetailBloc::onPinBulk(PinBulkKeywordsApplicationDetailEvent e)
{
    auto alive = guard();
    QSet<QString> pins = m_pinnedKeywords;
    if (e.pin) pins.unite(e.keywords);
    else pins.subtract(e.keywords);
    m_pinnedKeywords = pins;
    ++m_pinsGeneration;
    if (m_services.filters) co_await m_services.filters->setPinnedKeywords(m_application.id(), pins);
    if (!alive) co_return;
    emitKind(ApplicationDetailState::initial);
}

QCoro::Task<void> ApplicationDetailBloc::onUpdateRelevance(UpdateRelevanceApplicationDetailEvent e)
{
    if (!mayEdit()) co_return;
    const std::optional<KeywordRank> rank = m_services.keywords->getLatestRank(m_application.id(), e.keyword, e.country);
    if (!rank) co_return;
    m_services.live->saveRank(rank->copyWith({.relevance = e.relevance}));
    QList<KeywordRankDisplayRow> rows = m_rows;
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (rows[i].keyword() == e.keyword && rows[i].country() == e.country) {
            KeywordRankDisplayRow::Fields f = rows[i].fields();
            f.relevance = e.relevance;
            rows[i] = KeywordRankDisplayRow(f);
            replaceRows(std::move(rows));
            break;
        }
    }
    emitKind(ApplicationDetailState::initial);
}

QCoro::Task<void> ApplicationDetailBloc::onImportDiscovered(ImportDiscoveredKeywordsApplicationDetailEvent e)
{
    auto alive = guard();
    if (!mayEdit()) co_return;
    emitKind(ApplicationDetailState::loading);
    try {
        const QString appId = m_application.id();
        QList<TeamTrackedKeywordService::KeywordPair> tracking;
        JsonList rankMaps;
        JsonList competitorMaps;
        for (const DiscoveredKeyword &found : e.keywords) {
            const QString keyword = found.keyword.trimmed().toLower();
            const QString country = found.country.toLower();
            tracking.append({appId, country, keyword});
            QMap<QString, int> positions;
            QStringList competitorIds;
            int position = 0;
            for (const CompetitorApp &app : found.competitors) {
                ++position;
                Json map = Json::object();
                map["appId"] = toJson(app.appId());
                map["appName"] = toJson(app.appName());
                map["iconUrl"] = toJson(app.iconUrl());
                map["cachedAt"] = toJson(app.cachedAt().toIso8601());
                map["platform"] = toJson(app.platform().value());
                m_services.live->storeCachedCompetitorApp(app.appId(), map);
                competitorMaps.push_back(map);
                positions.insert(app.appId(), position);
                competitorIds << app.appId();
            }
            const int change = m_services.keywords->computeChangeAndAppendSnapshot(
                appId, keyword, country, found.rank, positions, found.difficulty, found.popularity);
            KeywordRank::Fields f;
            f.id = KeywordRank::makeId(appId, keyword, country);
            f.applicationId = appId;
            f.keyword = keyword;
            f.country = country;
            f.rank = found.rank;
            f.popularity = found.popularity;
            f.difficulty = found.difficulty;
            f.change = change;
            f.checkedAt = Timestamp::now();
            f.competitorAppIds = competitorIds;
            const KeywordRank rank(f);
            m_services.keywords->saveRankLocal(rank);
            m_services.live->updateRankInCache(rank);
            rankMaps.push_back(rank.toMap());
        }
        if (m_services.tracked) co_await m_services.tracked->trackKeywordsBulk(tracking);
        if (!alive) co_return;
        const std::size_t chunk = std::size_t(std::max(1, importChunkSize));
        for (std::size_t start = 0; start < rankMaps.size(); start += chunk) {
            JsonList part(rankMaps.begin() + start, rankMaps.begin() + std::min(rankMaps.size(), start + chunk));
            try {
                co_await m_services.rankEndpoint->saveBulk(std::move(part));
            } catch (const std::exception &error) {
                if (m_services.rankEndpoint->onSyncError) m_services.rankEndpoint->onSyncError(QString::fromUtf8(error.what()));
            }
            if (!alive) co_return;
        }
        if (!competitorMaps.empty() && m_services.competitorEndpoint) {
            auto endpoint = m_services.competitorEndpoint;
            spawnDetached(endpoint->saveBulk(std::move(competitorMaps)), [endpoint](std::exception_ptr error) {
                try {
                    std::rethrow_exception(error);
                } catch (const std::exception &e) {
                    if (endpoint->onSyncError) endpoint->onSyncError(QString::fromUtf8(e.what()));
                } catch (...) {
                }
            });
        }
        m_services.live->notifyRanksChanged(appId);
        _loadRows();
        if (m_onChanged) m_onChanged();
        emitKind(ApplicationDetailState::finishLoading);
        emitKind(ApplicationDetailState::initial);
    } catch (const std::exception &error) {
        qDebug().noquote() << "[IMPORT] ERROR:" << error.what();
        if (!alive) co_return;
        emitKind(ApplicationDetailState::finishLoading);
        emitError(textOf(error));
    }
}

QCoro::Task<void> ApplicationDetailBloc::onBulkAdd(BulkAddKeywordsApplicationDetailEvent e)
{
    if (!mayEdit()) co_return;
    const QString country = workingCountry();
    for (const QString &keyword : e.keywords) m_services.keywords->addKeyword(m_application.id(), keyword, country);
    _loadRows();
    if (m_onChanged) m_onChanged();
    emitKind(ApplicationDetailState::initial);
    add(StartRefreshApplicationDetailEvent{e.keywords});
}

QCoro::Task<void> ApplicationDetailBloc::onImportCompetitor(ImportCompetitorKeywordsApplicationDetailEvent e)
{
    auto alive = guard();
    if (!mayEdit()) co_return;
    const QString appId = m_application.id();
    const QString country = workingCountry();
    QStringList keywords;
    for (const QString &raw : e.keywords) {
        const QString keyword = raw.trimmed().toLower();
        if (!keyword.isEmpty() && !keywords.contains(keyword)) keywords << keyword;
    }
    if (keywords.isEmpty()) {
        emitKind(ApplicationDetailState::initial);
        co_return;
    }
    QList<TeamTrackedKeywordService::KeywordPair> tracking;
    for (const QString &keyword : keywords) tracking.append({appId, country, keyword});
    if (m_services.tracked) co_await m_services.tracked->trackKeywordsBulk(tracking);
    if (!alive) co_return;
    JsonList maps;
    QSet<QString> withRank;
    for (const KeywordRank &rank : m_services.keywords->getAllForApplication(appId)) {
        if (rank.country() == country && keywords.contains(rank.keyword())) {
            maps.push_back(rank.toMap());
            withRank.insert(rank.keyword());
        }
    }
    if (!maps.empty()) {
        try {
            co_await m_services.rankEndpoint->saveBulk(std::move(maps));
        } catch (const std::exception &error) {
            if (m_services.rankEndpoint->onSyncError) m_services.rankEndpoint->onSyncError(QString::fromUtf8(error.what()));
        }
        if (!alive) co_return;
    }
    // Keywords without a rank yet get an empty one, as a bulk add gives them, so they show as
    // rows and the refresh below checks them.
    QStringList added;
    for (const QString &keyword : keywords) {
        if (withRank.contains(keyword)) continue;
        m_services.keywords->addKeyword(appId, keyword, country);
        added << keyword;
    }
    if (!added.isEmpty()) co_await m_services.live->loadRanksForApplication(appId);
    if (!alive) co_return;
    _loadRows();
    if (m_onChanged) m_onChanged();
    emitKind(ApplicationDetailState::initial);
    if (!added.isEmpty()) add(StartRefreshApplicationDetailEvent{added});
}

QStringList ApplicationDetailBloc::keywordsFromCsv(const QString &text)
{
    CsvReader::Options options;
    options.numbersAsValues = true;
    const QList<QStringList> records = CsvReader::read(text, options);
    QStringList keywords;
    QSet<QString> seen;
    for (qsizetype i = 1; i < records.size(); ++i) {
        if (records[i].isEmpty()) continue;
        const QString keyword = records[i].first().trimmed().toLower();
        if (keyword.isEmpty() || seen.contains(keyword)) continue;
        seen.insert(keyword);
        keywords << keyword;
    }
    return keywords;
}

QCoro::Task<void> ApplicationDetailBloc::onCsvDrop(CsvDropApplicationDetailEvent e)
{
    // A viewer's drop changes nothing.
    if (!mayEdit()) co_return;
    QFile file(e.path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > csvDropLimitBytes) {
        emitError(QStringLiteral("csv_read_failed"));
        co_return;
    }
    const QByteArray bytes = file.readAll();
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder(bytes);
    if (decoder.hasError()) {
        emitError(QStringLiteral("csv_read_failed"));
        co_return;
    }
    const QStringList keywords = keywordsFromCsv(text);
    if (keywords.isEmpty()) {
        emitKind(ApplicationDetailState::initial);
        co_return;
    }
    add(BulkAddKeywordsApplicationDetailEvent{keywords});
}

QCoro::Task<void> ApplicationDetailBloc::onUpdateCountries(UpdateCountriesApplicationDetailEvent e)
{
    if (!mayEdit()) co_return;
    m_application = m_services.applications->updateCountries(m_application, e.countries);
    // A selected country that the application no longer has is chosen again.
    if (m_selectedCountry && !m_application.countries().contains(*m_selectedCountry)) {
        m_selectedCountry = initialCountry(m_application);
        _loadRows();
    }
    if (m_onChanged) m_onChanged();
    emitKind(ApplicationDetailState::initial);
    co_return;
}

QCoro::Task<void> ApplicationDetailBloc::onDeleteProject()
{
    if (!canDelete()) co_return;
    m_services.keywords->deleteAllForApplication(m_application.id());
    m_services.applications->deleteApplication(m_application.id());
    if (m_onChanged) m_onChanged();
    emitKind(ApplicationDetailState::projectDeleted);
    co_return;
}

// --- Versions -----------------------------------------------------------------------------

QCoro::Task<void> ApplicationDetailBloc::onAddVersion(AddVersionApplicationDetailEvent e)
{
    auto alive = guard();
    if (!mayEdit()) co_return;
    AppVersionService::ManualVersion v;
    v.applicationId = m_application.id();
    v.versionString = e.versionString;
    v.regionMetadata = e.regionMetadata;
    v.regionAsoFields = e.regionAsoFields;
    v.appDeveloper = e.appDeveloper.value_or(QString());
    v.appPrimaryGenre = e.appPrimaryGenre.value_or(QString());
    v.source = e.source;
    try {
        co_await m_services.versions->createManualVersion(v);
    } catch (const std::exception &error) {
        if (!alive) co_return;
        emitError(textOf(error));
        co_return;
    }
    if (!alive) co_return;
    if (std::optional<Application> fresh = m_services.applications->getById(m_application.id())) m_application = *fresh;
    if (m_onChanged) m_onChanged();
    emitKind(ApplicationDetailState::initial);
}

std::optional<Timestamp> ApplicationDetailBloc::parseReleaseDate(const QString &text)
{
    if (text.isEmpty()) return std::nullopt;
    if (std::optional<Timestamp> iso = Timestamp::parse(text)) return iso;
    const QStringList parts = text.split(u'.');
    if (parts.size() != 3) return std::nullopt;
    bool okD = false, okM = false, okY = false;
    const int d = parts[0].toInt(&okD), m = parts[1].toInt(&okM), y = parts[2].toInt(&okY);
    if (!okD || !okM || !okY) return std::nullopt;
    return Timestamp::fromParts(y, m, d);
}

QCoro::Task<void> ApplicationDetailBloc::onEditVersion(EditVersionApplicationDetailEvent e)
{
    if (!mayEdit()) co_return;
    std::optional<AppVersion> version;
    for (const AppVersion &v : m_services.versions->getForApplication(m_application.id()))
        if (v.id() == e.versionId) version = v;
    if (!version) co_return;
    std::optional<Timestamp> released = version->releasedAt();
    if (e.regionMetadata.is_object() && !e.regionMetadata.empty()) {
        const Json &first = e.regionMetadata.begin().value();
        QString text;
        if (first.is_object()) {
            auto it = first.find("appCurrentVersionReleaseDate");
            if (it != first.end() && it->is_string()) text = jsonString(*it);
        }
        if (std::optional<Timestamp> parsed = parseReleaseDate(text)) released = parsed;
    }
    AppVersion::Changes changes;
    changes.versionString = e.versionString;
    changes.appDeveloper = e.appDeveloper;
    changes.appPrimaryGenre = e.appPrimaryGenre;
    if (e.regionMetadata.is_object()) changes.regionMetadata = e.regionMetadata;
    changes.releasedAt = released;
    m_services.versions->save(version->copyWith(e.regionAsoFields, changes));
    if (std::optional<Application> fresh = m_services.applications->getById(m_application.id())) m_application = *fresh;
    if (m_onChanged) m_onChanged();
    emitKind(ApplicationDetailState::initial);
}

QCoro::Task<void> ApplicationDetailBloc::onDeleteVersion(DeleteVersionApplicationDetailEvent e)
{
    if (!canDelete()) co_return;
    m_services.versions->deleteVersion(m_application.id(), e.versionId);
    emitKind(ApplicationDetailState::initial);
    co_return;
}

QCoro::Task<void> ApplicationDetailBloc::onCheckForUpdate()
{
    auto alive = guard();
    emitKind(ApplicationDetailState::checkForUpdateLoading);
    std::optional<AppVersion> created;
    try {
        created = co_await m_services.versions->checkForUpdate(m_application);
    } catch (const std::exception &) {
        created.reset();
    }
    if (!alive) co_return;
    if (created) {
        if (std::optional<Application> fresh = m_services.applications->getById(m_application.id())) m_application = *fresh;
    }
    ApplicationDetailState s;
    s.kind = ApplicationDetailState::checkForUpdateResult;
    if (created) s.version = created->versionString();
    emitState(s);
    emitKind(ApplicationDetailState::initial);
}

// --- Exports ------------------------------------------------------------------------------

// Asks where to write an export and writes it; a written file is announced. Failures to write
// reach the caller.
QCoro::Task<void> ApplicationDetailBloc::saveExport(QString text, QString title, QString kind)
{
    auto alive = guard();
    auto saving = m_exports->saveCsvToFile(m_application.appName(), text, title, kind);
    const std::optional<QString> path = co_await std::move(saving);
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
    auto turn = app_run::nextTurn();
    co_await std::move(turn);
    if (!alive) co_return;
    const std::optional<QString> text = m_exports->buildKeywordsCsv(m_application.id());
    emitKind(ApplicationDetailState::finishLoading);
    if (!text) co_return;
    try {
        auto saving = saveExport(*text, QStringLiteral("Export Keywords CSV"), QStringLiteral("keywords"));
        co_await std::move(saving);
    } catch (const std::exception &) {
        if (!alive) co_return;
        emitError(QStringLiteral("export_failed"));
    }
}

QCoro::Task<void> ApplicationDetailBloc::onExportHistoryCsv()
{
    auto alive = guard();
    emitKind(ApplicationDetailState::loading);
    bool closed = false;
    try {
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
