/*
 * Defines the requests that can be sent to the application detail bloc as plain value structs,
 * gathered in one variant so that a receiver can tell them apart by type. The header, for one,
 * creates them in its callbacks and passes them to the bloc's add(). Structs without fields say
 * all they have to say by their type. The variant comes last because its alternatives must be
 * complete types when it is used.
 */
#pragma once

#include "data/filter_state.h"
#include "routes/application_detail/application_detail_view_mode.h"
#include "services/engine/rank_result.h"
#include "utils/json.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <variant>


// --- Events -------------------------------------------------------------------------------
struct InitialApplicationDetailEvent { QString applicationId; bool startRefresh = false; };
// The header's pill forwards its choice unchanged, so an optional without a value arrives here as
// well as a country code.
struct SelectCountryApplicationDetailEvent { std::optional<QString> country; };
struct LoadRankHistoryApplicationDetailEvent {};
struct ChangeRankHistoryPeriodApplicationDetailEvent { int days = 90; };
// The header sends 24 hours, 7 days or 28 days, converted from the label by stringToPeriod().
struct ChangePeriodApplicationDetailEvent { std::chrono::microseconds period; };
// Unset is distinct from an empty list. The header's refresh button and menu entry both leave it
// unset.
struct StartRefreshApplicationDetailEvent { std::optional<QStringList> onlyKeywords; };
struct CancelRefreshApplicationDetailEvent {};
struct ChangeViewModeApplicationDetailEvent { ApplicationDetailViewMode mode; };
// Carries the whole filter state, not just the part that changed.
struct UpdateFilterApplicationDetailEvent { FilterState filterState; };
struct AutoRefreshDoneApplicationDetailEvent {};
struct ManualRefreshTickApplicationDetailEvent {};
struct ManualRefreshDoneApplicationDetailEvent {};
// A row's removal names its country: with all countries shown the row may belong to any of them.
struct RemoveKeywordApplicationDetailEvent { QString keyword; std::optional<QString> country; };
struct RemoveKeywordFromAllApplicationDetailEvent { QString keyword; };
// Row ids ("keyword:country") when the rows are known, else bare keywords in the working country.
struct RemoveBulkKeywordsApplicationDetailEvent { QSet<QString> keywords; QSet<QString> rowIds; };
// Has no row ids, since a row id is tied to one country.
struct RemoveBulkKeywordsFromAllApplicationDetailEvent { QSet<QString> keywords; };
// A toggle does not say which state is wanted, so sending it twice is not the same as sending it
// once.
struct TogglePinKeywordApplicationDetailEvent { QString keyword; };
struct TogglePinKeywordForCountryApplicationDetailEvent { QString keyword; QString country; };
// States the wanted result instead of toggling, so a selection that mixes pinned and unpinned
// keywords can end up uniform.
struct PinBulkKeywordsApplicationDetailEvent { QSet<QString> keywords; bool pin = true; };
// The relevance belongs to a pair of keyword and country, so both are needed to find it.
struct UpdateRelevanceApplicationDetailEvent { QString keyword; QString country; int relevance = 0; };
struct ImportDiscoveredKeywordsApplicationDetailEvent { QList<DiscoveredKeyword> keywords; };
struct BulkAddKeywordsApplicationDetailEvent { QStringList keywords; };
struct ImportCompetitorKeywordsApplicationDetailEvent { QStringList keywords; };
struct CsvDropApplicationDetailEvent { QString path; };
struct UpdateCountriesApplicationDetailEvent { QStringList countries; };
struct DeleteProjectApplicationDetailEvent {};
// Both region fields start as empty JSON objects rather than null, so a sender with no regional
// data can leave them out. The source is "manual" unless the sender says otherwise.
struct AddVersionApplicationDetailEvent {
    QString versionString;
    std::optional<QString> appDeveloper;
    std::optional<QString> appPrimaryGenre;
    Json regionMetadata = Json::object();
    Json regionAsoFields = Json::object();
    QString source = QStringLiteral("manual");
};
// The same fields as for adding, plus the id of the version to change. There is no source field,
// so an edit cannot carry a new one.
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
// Gathers what a keyword discovery needs; the page opens it on discoveryReady.
struct OpenDiscoveryApplicationDetailEvent { bool advanced = false; };
struct MoveToCategoryApplicationDetailEvent { QString category; };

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
    ExportCsvApplicationDetailEvent, ExportHistoryCsvApplicationDetailEvent, OpenDiscoveryApplicationDetailEvent,
    MoveToCategoryApplicationDetailEvent>;
