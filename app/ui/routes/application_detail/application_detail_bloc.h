#pragma once

#include "data/app_version.h"
#include "data/application.h"
#include "data/country_opportunity.h"
#include "data/daily_rank_summary.h"
#include "data/filter_state.h"
#include "data/keyword_rank_display_row.h"
#include "services/engine/rank_result.h"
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
#include <variant>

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

// The three tabs of the detail screen, in display order.
enum class ApplicationDetailViewMode { keywords, statistics, versions };
QString applicationDetailViewModeName(ApplicationDetailViewMode mode); // "ApplicationDetailViewMode.keywords"

// --- Events -------------------------------------------------------------------------------
struct InitialApplicationDetailEvent { QString applicationId; bool startRefresh = false; };
struct SelectCountryApplicationDetailEvent { std::optional<QString> country; };
struct LoadRankHistoryApplicationDetailEvent {};
struct ChangeRankHistoryPeriodApplicationDetailEvent { int days = 90; };
struct ChangePeriodApplicationDetailEvent { std::chrono::microseconds period; };
struct StartRefreshApplicationDetailEvent { std::optional<QStringList> onlyKeywords; };
struct CancelRefreshApplicationDetailEvent {};
struct ChangeViewModeApplicationDetailEvent { ApplicationDetailViewMode mode; };
struct UpdateFilterApplicationDetailEvent { FilterState filterState; };
struct AutoRefreshDoneApplicationDetailEvent {};
struct ManualRefreshTickApplicationDetailEvent {};
struct ManualRefreshDoneApplicationDetailEvent {};
// A row's removal names its country: with all countries shown the row may belong to any of them.
struct RemoveKeywordApplicationDetailEvent { QString keyword; std::optional<QString> country; };
struct RemoveKeywordFromAllApplicationDetailEvent { QString keyword; };
// Row ids ("keyword:country") when the rows are known, else bare keywords in the working country.
struct RemoveBulkKeywordsApplicationDetailEvent { QSet<QString> keywords; QSet<QString> rowIds; };
struct RemoveBulkKeywordsFromAllApplicationDetailEvent { QSet<QString> keywords; };
struct TogglePinKeywordApplicationDetailEvent { QString keyword; };
struct TogglePinKeywordForCountryApplicationDetailEvent { QString keyword; QString country; };
struct PinBulkKeywordsApplicationDetailEvent { QSet<QString> keywords; bool pin = true; };
struct UpdateRelevanceApplicationDetailEvent { QString keyword; QString country; int relevance = 0; };
struct ImportDiscoveredKeywordsApplicationDetailEvent { QList<DiscoveredKeyword> keywords; };
struct BulkAddKeywordsApplicationDetailEvent { QStringList keywords; };
struct ImportCompetitorKeywordsApplicationDetailEvent { QStringList keywords; };
struct CsvDropApplicationDetailEvent { QString path; };
struct UpdateCountriesApplicationDetailEvent { QStringList countries; };
struct DeleteProjectApplicationDetailEvent {};
struct AddVersionApplicationDetailEvent {
    QString versionString;
    std::optional<QString> appDeveloper;
    std::optional<QString> appPrimaryGenre;
    Json regionMetadata = Json::object();
    Json regionAsoFields = Json::object();
    QString source = QStringLiteral("manual");
};
struct EditVersionApplicationDetailEvent {
    QString versionId;
    QString versionString;
    std::optional<QString> appDeveloper;
    std::optional<QString> appPrimaryGenre;
    Json regionMetadata = Json::object();
    Json regionAsoFields = Json::object();
};
struct DeleteVersionApplicationDetailEvent { QString versionId; };
struct CheckForUpdateApplicationDetailEvent {};
struct ExportCsvApplicationDetailEvent {};
struct ExportHistoryCsvApplicationDetailEvent {};

using ApplicationDetailEvent = std::variant<
    InitialApplicationDetailEvent, SelectCountryApplicationDetailEvent, LoadRankHistoryApplicationDetailEvent,
    ChangeRankHistoryPeriodApplicationDetailEvent, ChangePeriodApplicationDetailEvent,
    StartRefreshApplicationDetailEvent, CancelRefreshApplicationDetailEvent, ChangeViewModeApplicationDetailEvent,
    UpdateFilterApplicationDetailEvent, AutoRefreshDoneApplicationDetailEvent,
    ManualRefreshTickApplicationDetailEvent, ManualRefreshDoneApplicationDetailEvent,
    RemoveKeywordApplicationDetailEvent, RemoveKeywordFromAllApplicationDetailEvent,
    RemoveBulkKeywordsApplicationDetailEvent, RemoveBulkKeywordsFromAllApplicationDetailEvent,
    TogglePinKeywordApplicationDetailEvent, TogglePinKeywordForCountryApplicationDetailEvent,
    PinBulkKeywordsApplicationDetailEvent, UpdateRelevanceApplicationDetailEvent,
    ImportDiscoveredKeywordsApplicationDetailEvent, BulkAddKeywordsApplicationDetailEvent,
    ImportCompetitorKeywordsApplicationDetailEvent, CsvDropApplicationDetailEvent,
    UpdateCountriesApplicationDetailEvent, DeleteProjectApplicationDetailEvent, AddVersionApplicationDetailEvent,
    EditVersionApplicationDetailEvent, DeleteVersionApplicationDetailEvent, CheckForUpdateApplicationDetailEvent,
    ExportCsvApplicationDetailEvent, ExportHistoryCsvApplicationDetailEvent>;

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
    };
    Kind kind = initial;
    QString path;                   // exportSuccess
    std::optional<QString> version; // checkForUpdateResult
    QString message;                // error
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

    static ApplicationDetailServices fromRegistry(FileSaveDialog *saveDialog);
};

// The state machine of one application's detail screen: its rows for the selected country and
// period, the filter, pins and tab, the rank history, and every keyword, version and export
// operation. The views read the getters; the states are signals.
class ApplicationDetailBloc : public Bloc<ApplicationDetailEvent, ApplicationDetailState> {
    Q_OBJECT
public:
    ApplicationDetailBloc(Application application, std::function<void()> onChanged,
                          ApplicationDetailServices services, QObject *parent = nullptr);
    ~ApplicationDetailBloc() override;

    // The tab a new detail screen opens on: the last one chosen on any application.
    static ApplicationDetailViewMode _lastViewMode;

    // Keywords sent per rank save of an import.
    int importChunkSize = 100;
    // The largest CSV file a drop reads.
    qint64 csvDropLimitBytes = 20 * 1024 * 1024;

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
    const ApplicationDetailServices &services() const { return m_services; }

    // Closes the state machine: stops listening to commands and refresh notices.
    void closeBloc();

    // The country chosen when the screen opens: "us" when the application has it, else its first.
    static std::optional<QString> initialCountry(const Application &application);
    // The keywords of a dropped CSV file's text: the first field of every row after the header,
    // trimmed and lower-cased, without empties and repeats.
    static QStringList keywordsFromCsv(const QString &text);
    // The rows with a refresh result's row in place of the row of the same keyword and country,
    // or appended when there is none.
    static QList<KeywordRankDisplayRow> withResult(const QList<KeywordRankDisplayRow> &rows,
                                                   const KeywordRankDisplayRow &row);
    // A release date text of a version's metadata: ISO 8601, else day.month.year.
    static std::optional<Timestamp> parseReleaseDate(const QString &text);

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

    ApplicationDetailServices m_services;
    std::unique_ptr<DisplayRowService> m_displayRows;
    std::unique_ptr<ExportService> m_exports;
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
    QMetaObject::Connection m_commandSubscription;
    bool m_commandsRegistered = false;
};
