#pragma once

#include "data/app_version.h"
#include "data/application.h"
#include "data/country_opportunity.h"
#include "data/daily_rank_summary.h"
#include "data/filter_state.h"
#include "data/keyword_rank_display_row.h"
#include "routes/application_detail/application_detail_events.h"
#include "routes/application_detail/discovery_inputs.h"
#include "utils/bloc.h"
#include "utils/json.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class AppVersionService;
class ApplicationService;
class AutoRefreshService;
class CompetitorAppServerService;
class ExportService;
class FileSaveDialog;
class FilterPreferencesService;
class KeywordRankServerService;
class KeywordService;
class LiveService;
class MacPlatformService;
class ManualRefreshService;
class TeamTrackedKeywordService;
class DisplayRowService;
class KeywordImport;
class VersionEditing;

// --- States -------------------------------------------------------------------------------
// initial repaints; the other kinds ask the page for a one-shot effect. error carries a
// translation key (or a readable backend message) for an error toast.
struct ApplicationDetailState {
    enum Kind {
        initial,
        loading,
        finishLoading,
        exportSuccess,
        projectDeleted,
        checkForUpdateLoading,
        checkForUpdateResult,
        workerUpdated,
        error,
        discoveryReady,
    };
    Kind kind = initial;
    QString path;                   // exportSuccess
    std::optional<QString> version; // checkForUpdateResult
    QString message;                // error
    std::shared_ptr<const DiscoveryInputs> discovery; // discoveryReady
    bool advancedDiscovery = false;                   // discoveryReady
};

// What the state machine works with. fromRegistry() takes the registry's services of the moment.
struct ApplicationDetailServices {
    std::shared_ptr<KeywordService> keywords;
    std::shared_ptr<LiveService> live;
    std::shared_ptr<ApplicationService> applications;
    std::shared_ptr<AppVersionService> versions;
    std::shared_ptr<TeamTrackedKeywordService> tracked;
    std::shared_ptr<KeywordRankServerService> rankEndpoint;
    std::shared_ptr<CompetitorAppServerService> competitorEndpoint;
    std::shared_ptr<MacPlatformService> platform;
    ManualRefreshService *manualRefresh = nullptr;
    AutoRefreshService *autoRefresh = nullptr;
    FilterPreferencesService *filters = nullptr;
    // Where exports ask for a file name (the route's save dialog).
    FileSaveDialog *saveDialog = nullptr;
    std::function<bool()> canEdit;
    std::function<bool()> canDelete;
    // Builds the table's rows (the display-row service over the live cache when not given).
    std::function<QList<KeywordRankDisplayRow>(const Application &, std::chrono::microseconds, const QStringList &,
                                               const std::optional<QString> &)>
        buildRows;
    // Starts a manual refresh without waiting (the refresh service by default).
    std::function<void(const Application &, std::optional<QStringList>, std::optional<QString>)> startManualRefresh;
    // The store listing of an application in a country, for keyword discovery.
    DiscoveryInputGathering::MetadataLookup fetchMetadata;

    static ApplicationDetailServices fromRegistry(FileSaveDialog *saveDialog);
};

// The state machine of one application's detail screen: its rows for the selected country and
// period, the filter, pins and tab, the rank history, and every keyword, version and export
// operation. The views read the getters; the states are signals.
class ApplicationDetailBloc : public Bloc<ApplicationDetailEvent, ApplicationDetailState> {
    Q_OBJECT
public:
    // viewMode: the tab the screen opens on (the one last chosen on any application).
    ApplicationDetailBloc(Application application, std::function<void()> onChanged,
                          ApplicationDetailServices services,
                          ApplicationDetailViewMode viewMode = ApplicationDetailViewMode::keywords,
                          QObject *parent = nullptr);
    ~ApplicationDetailBloc() override;

    const Application &application() const { return m_application; }
    const QList<KeywordRankDisplayRow> &rows() const { return m_rows; }
    // Rises whenever rows is replaced by a new list (the table compares it, not the content).
    quint64 rowsGeneration() const { return m_rowsGeneration; }
    quint64 pinsGeneration() const { return m_pinsGeneration; }
    quint64 filterGeneration() const { return m_filterGeneration; }
    const std::optional<QString> &selectedCountry() const { return m_selectedCountry; }
    std::chrono::microseconds period() const { return m_period; }
    ApplicationDetailViewMode viewMode() const { return m_viewMode; }
    const FilterState &filterState() const { return m_filterState; }
    const QSet<QString> &failedKeywords() const { return m_failedKeywords; }
    const QSet<QString> &pinnedKeywords() const { return m_pinnedKeywords; }
    const QHash<QString, QSet<QString>> &pinnedByCountry() const { return m_pinnedByCountry; }
    bool isLoadingRows() const { return m_isLoadingRows; }
    bool isLoaded() const { return m_isLoaded; }
    // The last load of the keyword data failed; a new InitialApplicationDetailEvent retries.
    bool loadFailed() const { return m_loadFailed; }
    const QList<DailyRankSummary> &rankHistory() const { return m_rankHistory; }
    bool rankHistoryLoading() const { return m_rankHistoryLoading; }
    // The last rank history request failed (the chart says so instead of "no data").
    bool rankHistoryFailed() const { return m_rankHistoryFailed; }
    int rankHistoryDays() const { return m_rankHistoryDays; }
    const std::optional<QString> &rankHistoryCountry() const { return m_rankHistoryCountry; }

    // The selected country, else the application's first country, else "us".
    QString workingCountry() const;
    // The selected country, else "us".
    QString lookupCountry() const;

    bool isRefreshing() const;
    QSet<QString> fetchingKeywords() const;
    QSet<QString> waitingKeywords() const;
    bool anyRefreshRunning() const;
    bool autoRefreshRunning() const;
    bool manualRefreshRunning() const;
    QList<CountryOpportunity> countryOpportunities() const;
    QStringList keywordsIn(const QString &country) const;
    bool canEdit() const;
    bool canDelete() const;
    // The relevance column of the keyword table is shown (a preference).
    bool showRelevanceColumn() const;
    // The application's stored versions, newest release first, and the latest one.
    QList<AppVersion> versions() const;
    std::optional<AppVersion> latestVersion() const;
    // The store's version text when it is newer than every stored version.
    QCoro::Task<std::optional<QString>> newerStoreVersion() const;
    // A competitor app's cached entry, else the backend's; nothing
    // when neither knows it.
    QCoro::Task<std::optional<CompetitorApp>> competitorEntry(QString competitorId) const;

    // Closes the state machine: stops listening to commands and refresh notices.
    void closeBloc();

    // The country chosen when the screen opens: "us" when the application has it, else its first.
    static std::optional<QString> initialCountry(const Application &application);
    // The rows with a refresh result's row in place of the row of the same keyword and country,
    // or appended when there is none.
    static QList<KeywordRankDisplayRow> withResult(const QList<KeywordRankDisplayRow> &rows,
                                                   const KeywordRankDisplayRow &row);

protected:
    QCoro::Task<void> handle(ApplicationDetailEvent event) override;

private:
    void emitKind(ApplicationDetailState::Kind kind);
    void emitError(const QString &message);
    void _loadRows();
    void replaceRows(QList<KeywordRankDisplayRow> rows);
    void _updateDisplayRow(const KeywordRank &rank, const QList<CompetitorApp> &competitors);
    void _onMacCommand(const QString &commandId);
    QCoro::Task<void> reload();
    bool mayEdit() const;

    QCoro::Task<void> onInitial(InitialApplicationDetailEvent e);
    QCoro::Task<void> onSelectCountry(SelectCountryApplicationDetailEvent e);
    QCoro::Task<void> onLoadRankHistory();
    QCoro::Task<void> onStartRefresh(StartRefreshApplicationDetailEvent e);
    QCoro::Task<void> onManualRefreshDone();
    QCoro::Task<void> onRemoveKeyword(RemoveKeywordApplicationDetailEvent e);
    QCoro::Task<void> onRemoveKeywordFromAll(RemoveKeywordFromAllApplicationDetailEvent e);
    QCoro::Task<void> onRemoveBulk(RemoveBulkKeywordsApplicationDetailEvent e);
    QCoro::Task<void> onRemoveBulkFromAll(RemoveBulkKeywordsFromAllApplicationDetailEvent e);
    QCoro::Task<void> onTogglePin(TogglePinKeywordApplicationDetailEvent e);
    QCoro::Task<void> onTogglePinForCountry(TogglePinKeywordForCountryApplicationDetailEvent e);
    QCoro::Task<void> onPinBulk(PinBulkKeywordsApplicationDetailEvent e);
    QCoro::Task<void> onUpdateRelevance(UpdateRelevanceApplicationDetailEvent e);
    QCoro::Task<void> onImportDiscovered(ImportDiscoveredKeywordsApplicationDetailEvent e);
    QCoro::Task<void> onBulkAdd(BulkAddKeywordsApplicationDetailEvent e);
    QCoro::Task<void> onImportCompetitor(ImportCompetitorKeywordsApplicationDetailEvent e);
    QCoro::Task<void> onCsvDrop(CsvDropApplicationDetailEvent e);
    QCoro::Task<void> onUpdateCountries(UpdateCountriesApplicationDetailEvent e);
    QCoro::Task<void> onDeleteProject();
    QCoro::Task<void> onAddVersion(AddVersionApplicationDetailEvent e);
    QCoro::Task<void> onEditVersion(EditVersionApplicationDetailEvent e);
    QCoro::Task<void> onDeleteVersion(DeleteVersionApplicationDetailEvent e);
    QCoro::Task<void> onCheckForUpdate();
    QCoro::Task<void> onExportCsv();
    QCoro::Task<void> onExportHistoryCsv();
    QCoro::Task<void> saveExport(QString text, QString title, QString kind);
    QCoro::Task<void> onOpenDiscovery(OpenDiscoveryApplicationDetailEvent e);
    void onMoveToCategory(const MoveToCategoryApplicationDetailEvent &e);
    void refreshApplication();

    ApplicationDetailServices m_services;
    std::unique_ptr<DisplayRowService> m_displayRows;
    std::unique_ptr<ExportService> m_exports;
    std::unique_ptr<KeywordImport> m_import;
    std::unique_ptr<VersionEditing> m_versions;
    std::function<void()> m_onChanged;

    Application m_application;
    QList<KeywordRankDisplayRow> m_rows;
    quint64 m_rowsGeneration = 0;
    quint64 m_pinsGeneration = 0;
    quint64 m_filterGeneration = 0;
    std::optional<QString> m_selectedCountry;
    std::chrono::microseconds m_period = std::chrono::hours(24);
    ApplicationDetailViewMode m_viewMode;
    FilterState m_filterState;
    QSet<QString> m_failedKeywords;
    QSet<QString> m_pinnedKeywords;
    QHash<QString, QSet<QString>> m_pinnedByCountry;
    bool m_isLoadingRows = false;
    bool m_isLoaded = false;
    bool m_loadFailed = false;
    QList<DailyRankSummary> m_rankHistory;
    bool m_rankHistoryLoading = false;
    bool m_rankHistoryFailed = false;
    int m_rankHistoryDays = 90;
    std::optional<QString> m_rankHistoryCountry;

    QMetaObject::Connection m_autoRefreshSubscription;
    QMetaObject::Connection m_manualRefreshSubscription;
    // Whether the page has been repainted since this application's manual refresh started (its
    // header then shows Stop), and since the automatic refresh started (the header then offers no
    // refresh). Progress without a new row repaints nothing, so each start repaints once.
    bool m_shownManualRunning = false;
    bool m_shownAutoRunning = false;
    QMetaObject::Connection m_commandSubscription;
    bool m_commandsRegistered = false;
};
