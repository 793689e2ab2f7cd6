/*
 * Joins the header, the three tabs and the dialogs of an application's page to its bloc. State
 * changes arrive in onState, which redraws the header and the shown tab and then carries out
 * one-time effects such as toasts, the loading dialog or a discovery. User actions go the other
 * way: a coroutine opens a dialog, waits for the result and adds an event to the bloc. The page or
 * the bloc may be gone by then, so guards are taken before the wait and tested after it. Dialogs
 * open through the replaceable functions of DetailDialogs, and an empty function turns its action
 * off.
 */
#include "routes/application_detail/application_detail_view.h"

#include "routes/application_detail/application_detail_bloc.h"
#include "routes/application_detail/application_detail_header.h"
#include "routes/application_detail/application_detail_keywords_view.h"
#include "routes/application_detail/application_detail_statistics_view.h"
#include "routes/application_detail/application_detail_versions_view.h"
#include "routes/application_detail/bulk_add_keywords_dialog.h"
#include "resources/widgets/tables/keyword_table/keyword_table.h"
#include "resources/widgets/dialogs/competitor_keywords_dialog.h"
#include "resources/widgets/dialogs/competitor_list_dialog.h"
#include "resources/widgets/dialogs/confirmation_dialog.h"
#include "resources/widgets/dialogs/country_picker_dialog.h"
#include "resources/widgets/dialogs/import_csv_dialog.h"
#include "resources/widgets/dialogs/keyword_rank_chart_dialog.h"
#include "resources/widgets/dialogs/move_application_dialog.h"
#include "resources/widgets/dialogs/transfer_keywords_dialog.h"
#include "resources/widgets/shared/dialog_placement.h"
#include "routes/application_detail/version_text_export.h"
#include "services/export/file_save_dialog.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"
#include "utils/toast_service.h"

#include <QFile>
#include <QStackedWidget>
#include <QVBoxLayout>

ApplicationDetailView::ApplicationDetailView(ApplicationDetailBloc *bloc, QWidget *parent)
    : QWidget(parent), m_bloc(bloc), m_confirm(ConfirmationDialog::show)
{
    setObjectName(QStringLiteral("ApplicationDetailView"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_header = new ApplicationDetailHeader(this);
    // All three tabs are made at once, but showTab refreshes only the one being shown; a hidden
    // tab catches up when it is selected.
    m_tabs = new QStackedWidget(this);
    m_keywords = new ApplicationDetailKeywordsView(this);
    m_statistics = new ApplicationDetailStatisticsView(this);
    m_versions = new ApplicationDetailVersionsView(this);
    m_tabs->addWidget(m_keywords);
    m_tabs->addWidget(m_statistics);
    m_tabs->addWidget(m_versions);
    col->addWidget(m_header);
    col->addWidget(m_tabs, 1);
    // Connected after the header and tabs exist, because the slot uses them without testing for
    // null.
    connect(m_bloc, &BlocBase::stateChanged, this, &ApplicationDetailView::onState);
    // A light/dark switch shows at once: what the views colour as they are drawn from the state
    // (pills, the chart) is drawn again; the kit's pieces follow the theme themselves.
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, &ApplicationDetailView::refresh);
    // The first drawing does not wait for a signal: it shows whatever state the bloc already
    // holds.
    refresh();
}

ApplicationDetailView::~ApplicationDetailView()
{
    // A loading dialog never outlives the page that opened it.
    LoadingDialog::close(m_loading);
}

QString ApplicationDetailView::exportedToText(const QString &path)
{
    // A path such as "/tmp/report.txt" is shown as "report.txt". Without a slash lastIndexOf gives
    // -1 and the whole path is taken as the name.
    const qsizetype slash = path.lastIndexOf(u'/');
    const QString name = slash < 0 ? path : path.mid(slash + 1);
    return translate(QStringLiteral("exported_to")).replace(QStringLiteral("{filename}"), name);
}

void ApplicationDetailView::onState()
{
    if (!m_bloc) return;
    // Taken as a copy, so the one-time effect below belongs to the state read here, whatever
    // happens during the redraw.
    const ApplicationDetailState state = m_bloc->state();
    // This kind ends here, with neither a redraw nor a one-time effect.
    if (state.kind == ApplicationDetailState::workerUpdated) return;
    // The redraw comes first, so a toast or dialog appears over a page that already shows the new
    // state.
    refresh();
    handleOneShot(state);
}

// The effects that must happen once per state change. They are kept out of refresh because the
// theme signal calls refresh too, and a light/dark switch would then repeat the last toast or open
// the discovery again.
void ApplicationDetailView::handleOneShot(const ApplicationDetailState &state)
{
    ToastService toasts;
    switch (state.kind) {
    case ApplicationDetailState::loading:
        // The older dialog is closed before the new one is stored, so two loading states in a row
        // leave one dialog open.
        LoadingDialog::close(m_loading);
        m_loading = LoadingDialog::show(this);
        break;
    case ApplicationDetailState::finishLoading:
        LoadingDialog::close(m_loading);
        // Cleared so that a later close, such as the one in the destructor, is not given a dialog
        // that has already been closed.
        m_loading = nullptr;
        break;
    case ApplicationDetailState::exportSuccess:
        toasts.showSuccess(exportedToText(state.path), this);
        break;
    case ApplicationDetailState::projectDeleted:
        // The main window loads its lists again after the deletion and shows Home in place of
        // the deleted application's page.
        break;
    case ApplicationDetailState::checkForUpdateResult:
        // No version in the state means the check found nothing newer. A version "2.1" is shown as
        // the translated text followed by " v2.1".
        if (!state.version) toasts.show(this, translate(QStringLiteral("toast_no_new_version")));
        else toasts.showSuccess(translate(QStringLiteral("toast_found_version")) + QStringLiteral(" v") + *state.version, this);
        break;
    case ApplicationDetailState::error:
        // The state carries a translation key, so the text follows the language in use when the
        // toast is shown.
        toasts.showError(translate(state.message), this);
        break;
    case ApplicationDetailState::discoveryReady:
        showDiscovery(state);
        break;
    // The other kinds need no more than the redraw onState has already done.
    default:
        break;
    }
}

void ApplicationDetailView::refresh()
{
    // showTab uses m_bloc without a test of its own and relies on this one.
    if (!m_bloc) return;
    m_header->refresh(this);
    showTab();
}

void ApplicationDetailView::showTab()
{
    // Leaving the keywords tab ends its sort and selection, as a table made anew would start.
    if (m_shownTab == ApplicationDetailViewMode::keywords && m_bloc->viewMode() != ApplicationDetailViewMode::keywords)
        m_keywords->table()->resetView();
    // Updated only after the comparison above, which needs the tab that was shown until now.
    m_shownTab = m_bloc->viewMode();
    // Each branch fills its tab before making it current, so the tab does not come up with its old
    // content.
    switch (m_bloc->viewMode()) {
    case ApplicationDetailViewMode::keywords:
        m_keywords->refresh(this);
        m_tabs->setCurrentWidget(m_keywords);
        break;
    case ApplicationDetailViewMode::statistics:
        m_statistics->refresh(this);
        m_tabs->setCurrentWidget(m_statistics);
        break;
    case ApplicationDetailViewMode::versions:
        m_versions->refresh(this);
        m_tabs->setCurrentWidget(m_versions);
        break;
    }
}

void ApplicationDetailView::setSearchQuery(const QString &query)
{
    // The query is kept whichever tab is shown. On another tab nothing is redrawn now, and showTab
    // refreshes the keywords when the user returns to them.
    m_searchQuery = query;
    if (m_bloc && m_bloc->viewMode() == ApplicationDetailViewMode::keywords) m_keywords->refresh(this);
}

void ApplicationDetailView::selectKeywords() { m_keywords->enterSelectionMode(); }

// --- Dialogs --------------------------------------------------------------------------------

// The version dialogs and the discovery of a bulk-add scan sit beside the sidebar, whatever the
// page's own offset.
static constexpr double kVersionDialogOffset = 220;
static constexpr double kBulkDiscoveryOffset = 220;

// What a discovery does with the keywords the user imports: hands them to the state machine.
static KeywordDiscoveryDialog::ImportCallback importDiscoveredInto(QPointer<ApplicationDetailBloc> bloc)
{
    // The callback holds the bloc and not the page, so an import still works after the page has
    // closed, as long as the bloc lives. It is a coroutine only because the callback type asks for
    // a task. It does not suspend before using its capture; a co_await placed ahead of that use
    // would need a copy of the pointer in the coroutine itself, since the lambda may be gone on
    // resuming.
    return [bloc](QList<DiscoveredKeyword> keywords) -> QCoro::Task<void> {
        if (bloc && !keywords.isEmpty()) bloc->add(ImportDiscoveredKeywordsApplicationDetailEvent{keywords});
        co_return;
    };
}

DetailDialogs DetailDialogs::working()
{
    // Two kinds of function are set here. Those whose answer the page needs (CSV import, transfer,
    // move, country picker, version) return the dialog's task for the caller to await. The chart,
    // competitor list, competitor keywords and discovery are started detached and report back, if
    // at all, through callbacks.
    DetailDialogs d;
    d.importCsv = [](QWidget *context, const Application &app, QString country, double offset) {
        return ImportCsvDialog::show(context, app.id(), std::move(country), offset);
    };
    d.transferKeywords = [](QWidget *context, const Application &app, QString country, double offset) {
        return TransferKeywordsDialog::show(context, app, std::move(country), offset);
    };
    d.keywordChart = [](QWidget *context, const Application &app, QString keyword, QString country, double offset) {
        spawnDetached(KeywordRankChartDialog::show(context, app.id(), std::move(keyword), std::move(country),
                                                   app.appName(), offset));
    };
    d.competitorList = [](QWidget *context, const QString &keyword, const QList<CompetitorApp> &competitors,
                          std::function<void(QString)> onTap, double offset, StorePlatform platform) {
        spawnDetached(CompetitorListDialog::show(context, keyword, competitors, std::move(onTap), offset, platform));
    };
    d.moveApplication = [](QWidget *context, QString category) {
        return MoveApplicationDialog::show(context, std::move(category));
    };
    d.countryPicker = [](QWidget *context, QStringList selected) {
        return CountryPickerDialog::show(context, std::move(selected));
    };
    d.competitorKeywords = [](QWidget *context, const Application &app, QString competitorId, QString name,
                              QString iconUrl, std::optional<QString> country, QStringList tracked,
                              std::function<QCoro::Task<void>(QStringList)> onImport) {
        spawnDetached(CompetitorKeywordsDialog::show(context, std::move(competitorId), std::move(name), std::move(iconUrl),
                                                     app.id(), std::move(country), std::move(tracked),
                                                     std::move(onImport), app.platform()));
    };
    // One dialog serves both adding and editing: a value in edited makes it an edit, and
    // showAddVersionDialog passes none. The offset is fixed here, so unlike the import and
    // transfer functions this one takes no anchor from the caller.
    d.addVersion = [](QWidget *context, const Application &app, std::optional<AppVersion> latest, bool manual,
                      std::optional<AppVersion> edited) {
        return AddVersionDialog::show(context, app, std::move(latest), kVersionDialogOffset, manual, std::move(edited));
    };
    d.discovery = [](QWidget *context, KeywordDiscoveryDialog::Arguments arguments) {
        spawnDetached(KeywordDiscoveryDialog::show(context, std::move(arguments), false));
    };
    return d;
}

QCoro::Task<void> ApplicationDetailView::openBulkAddDialog()
{
    QPointer<ApplicationDetailView> self(this);
    QPointer<ApplicationDetailBloc> bloc(m_bloc);
    if (!bloc) co_return;
    // The dialog is told the keywords of the lookup country, while a scan further down works with
    // the working country.
    const QStringList existing = bloc->keywordsIn(bloc->lookupCountry());
    auto showing = BulkAddKeywordsDialog::show(this, existing, horizontalOffsetOf(this));
    const std::optional<BulkDialogResult> result = co_await std::move(showing);
    // A closed dialog and an empty keyword list both end here without an event.
    if (!self || !bloc || !result || result->keywords.isEmpty()) co_return;
    if (!result->scan) {
        // Without a scan the keywords go to the bloc at once and no discovery opens.
        bloc->add(BulkAddKeywordsApplicationDetailEvent{result->keywords});
        co_return;
    }
    // Scanning first: discovery over exactly these keywords in the working country; only what
    // the user imports there is added.
    if (!m_dialogs.discovery) co_return;
    const Application app = bloc->application();
    const QString country = bloc->workingCountry();
    KeywordDiscoveryDialog::Arguments args;
    args.storeAppId = app.appId();
    args.appName = app.appName();
    args.iconUrl = app.iconUrl();
    args.platform = app.platform();
    // The scan covers a single country. With "us" as the working country, countries is {"us"} and
    // existingKeywords has the one key "us". Subtitles, listing texts and seeds are left at their
    // defaults, unlike in showDiscovery, because the keywords to examine are already given.
    args.countries = {country};
    args.existingKeywords.insert(country, bloc->keywordsIn(country));
    args.bulkKeywords = result->keywords;
    args.anchorX = kBulkDiscoveryOffset;
    args.onImport = importDiscoveredInto(bloc);
    m_dialogs.discovery(this, std::move(args));
}

QCoro::Task<void> ApplicationDetailView::openImportCsvDialog(double anchor)
{
    QPointer<ApplicationDetailView> self(this);
    if (!m_dialogs.importCsv || !m_bloc) co_return;
    const std::optional<QStringList> keywords =
        co_await m_dialogs.importCsv(this, m_bloc->application(), m_bloc->workingCountry(), anchor);
    // The order of the tests matters: m_bloc is a member of this page, so it may be read only once
    // self has shown that the page still exists. The other coroutines that read m_bloc after a
    // wait keep the same order.
    if (!self || !m_bloc || !keywords || keywords->isEmpty()) co_return;
    // Imported keywords take the same path as those typed into the bulk-add dialog without a scan.
    m_bloc->add(BulkAddKeywordsApplicationDetailEvent{*keywords});
}

QCoro::Task<void> ApplicationDetailView::openTransferKeywordsDialog(double anchor)
{
    QPointer<ApplicationDetailView> self(this);
    if (!m_dialogs.transferKeywords || !m_bloc) co_return;
    const std::optional<QStringList> keywords =
        co_await m_dialogs.transferKeywords(this, m_bloc->application(), m_bloc->workingCountry(), anchor);
    if (!self || !m_bloc || !keywords || keywords->isEmpty()) co_return;
    // The dialog is given the working country, but the event carries only the keywords, so the
    // bloc decides which country they go to.
    m_bloc->add(BulkAddKeywordsApplicationDetailEvent{*keywords});
}

QCoro::Task<void> ApplicationDetailView::openMoveApplicationDialog()
{
    QPointer<ApplicationDetailView> self(this);
    if (!m_dialogs.moveApplication || !m_bloc) co_return;
    // The current category is passed in so the dialog knows where the application is now; closing
    // it without a choice adds no event.
    const std::optional<QString> category = co_await m_dialogs.moveApplication(this, m_bloc->application().category());
    if (!self || !m_bloc || !category) co_return;
    m_bloc->add(MoveToCategoryApplicationDetailEvent{*category});
}

QCoro::Task<void> ApplicationDetailView::openCountryPicker()
{
    QPointer<ApplicationDetailView> self(this);
    if (!m_dialogs.countryPicker || !m_bloc) co_return;
    const std::optional<QStringList> chosen = co_await m_dialogs.countryPicker(this, m_bloc->application().countries());
    // An empty choice is treated like a cancelled dialog, so this path cannot leave the
    // application without countries.
    if (!self || !m_bloc || !chosen || chosen->isEmpty()) co_return;
    // The event carries the complete chosen list, not the difference from the current one.
    m_bloc->add(UpdateCountriesApplicationDetailEvent{*chosen});
}

void ApplicationDetailView::openKeywordChart(const QString &keyword, double anchor)
{
    // The chart returns no result, so there is no wait and no guard is needed.
    if (m_dialogs.keywordChart && m_bloc)
        m_dialogs.keywordChart(this, m_bloc->application(), keyword, m_bloc->workingCountry(), anchor);
}

void ApplicationDetailView::showAllCompetitors(const QString &keyword, const QList<CompetitorApp> &competitors,
                                               double offset)
{
    if (!m_dialogs.competitorList || !m_bloc) return;
    // The list dialog runs on its own and may outlast the page; a tap after that does nothing.
    QPointer<ApplicationDetailView> self(this);
    // A tapped competitor opens its keywords, as a competitor icon in the table does.
    auto onTap = [self](QString competitorId) {
        if (self) spawnDetached(self->showCompetitorKeywords(std::move(competitorId)));
    };
    m_dialogs.competitorList(this, keyword, competitors, onTap, offset, m_bloc->application().platform());
}

QCoro::Task<void> ApplicationDetailView::showCompetitorKeywords(QString competitorId)
{
    QPointer<ApplicationDetailView> self(this);
    // A local guard, unlike the member m_bloc, can still be read after the page is gone; the
    // import callback below takes its copy from it.
    QPointer<ApplicationDetailBloc> bloc(m_bloc);
    if (!m_dialogs.competitorKeywords || !bloc || competitorId.isEmpty()) co_return;
    // The competitor's entry may take time to arrive, so the page and the bloc are both tested
    // again before the dialog opens.
    auto looking = bloc->competitorEntry(competitorId);
    const std::optional<CompetitorApp> entry = co_await std::move(looking);
    if (!self || !bloc) co_return;
    // The dialog opens even when the lookup finds nothing. The name stays "..." if there is no
    // entry or its name is empty, and the icon address is empty without an entry.
    QString name = QStringLiteral("...");
    QString icon;
    if (entry) {
        if (!entry->appName().isEmpty()) name = entry->appName();
        icon = entry->iconUrl();
    }
    // Read after the lookup, so keywords added while it ran are counted as tracked.
    const QStringList tracked = bloc->keywordsIn(bloc->lookupCountry());
    auto onImport = [bloc](QStringList keywords) -> QCoro::Task<void> {
        if (bloc && !keywords.isEmpty()) bloc->add(ImportCompetitorKeywordsApplicationDetailEvent{keywords});
        co_return;
    };
    m_dialogs.competitorKeywords(this, bloc->application(), competitorId, name, icon, bloc->selectedCountry(), tracked,
                                 onImport);
}

void ApplicationDetailView::openDiscovery(bool advanced, double anchor)
{
    if (!m_dialogs.discovery || !m_bloc) return;
    // Opening a discovery takes two steps: the bloc first gathers the inputs, and showDiscovery
    // opens the dialog when the discoveryReady state arrives. The anchor has no place in the
    // event, so it waits in this member, and it must be set before the event is added in case the
    // answer comes at once.
    m_discoveryAnchor = anchor;
    m_bloc->add(OpenDiscoveryApplicationDetailEvent{advanced});
}

void ApplicationDetailView::showDiscovery(const ApplicationDetailState &state)
{
    // A state without inputs opens nothing.
    if (!m_dialogs.discovery || !m_bloc || !state.discovery) return;
    // This refers into the caller's state. onState holds its own copy for the whole call, so the
    // reference stays valid even if the bloc moves on to another state.
    const DiscoveryInputs &in = *state.discovery;
    // What could not be read is said; the discovery still runs without it.
    if (in.seedsFailed) ToastService().showError(translate(QStringLiteral("discovery_seeds_failed")), this);
    // Failed countries share one toast: two of them appear as their short names joined by a comma,
    // not as two messages.
    if (!in.metadataFailures.isEmpty()) {
        QStringList names;
        for (const QString &country : in.metadataFailures) names << countryShortName(country);
        ToastService().showError(translate(QStringLiteral("discovery_listing_failed"))
                                     .replace(QStringLiteral("{countries}"), names.join(QStringLiteral(", "))),
                                 this);
    }
    const Application &app = m_bloc->application();
    KeywordDiscoveryDialog::Arguments args;
    args.storeAppId = app.appId();
    args.appName = app.appName();
    args.iconUrl = app.iconUrl();
    args.platform = app.platform();
    args.countries = in.countries;
    args.existingKeywords = in.existingKeywords;
    args.subtitles = in.subtitles;
    args.keywordFields = in.keywordFields;
    args.longTexts = in.longTexts;
    // On other platforms the fallback fields keep their default, even if the inputs contain some.
    if (app.platform() == StorePlatform::ios) args.usFallbackFields = in.usFallbackFields;
    args.storeMetadata = in.storeMetadata;
    args.seedKeywords = in.seedKeywords;
    // The position openDiscovery stored when the user asked for this discovery.
    args.anchorX = m_discoveryAnchor;
    args.onImport = importDiscoveredInto(m_bloc);
    m_dialogs.discovery(this, std::move(args));
}

// Adds the countries of a version result the application does not have yet (a different list).
static void updateCountriesFrom(ApplicationDetailBloc *bloc, const QStringList &countries)
{
    // An empty list means the result says nothing about countries, so the current ones stay.
    if (countries.isEmpty()) return;
    const QStringList current = bloc->application().countries();
    // Order does not count. With {us, de} stored, a result of {de, us} has the same size and no
    // unknown country, so nothing is sent; {us} differs in size and {us, fr} contains an unknown
    // country, so both are sent.
    bool differs = countries.size() != current.size();
    for (const QString &c : countries) differs = differs || !current.contains(c);
    // The whole result list is sent, so a country missing from it is missing from the new list
    // too.
    if (differs) bloc->add(UpdateCountriesApplicationDetailEvent{countries});
}

QCoro::Task<void> ApplicationDetailView::showAddVersionDialog(bool manual)
{
    // Only the bloc is guarded: nothing after the dialog uses the page, so a finished version is
    // still stored if the page has closed meanwhile.
    QPointer<ApplicationDetailBloc> bloc(m_bloc);
    if (!m_dialogs.addVersion || !bloc) co_return;
    const Application app = bloc->application();
    const std::optional<AppVersion> latest = bloc->latestVersion();
    const std::optional<AddVersionResult> result = co_await m_dialogs.addVersion(this, app, latest, manual, std::nullopt);
    if (!result || !bloc) co_return;
    // The country change is added ahead of the version, and showEditVersionDialog keeps the same
    // order.
    updateCountriesFrom(bloc, result->countries);
    bloc->add(AddVersionApplicationDetailEvent{result->versionString, result->appDeveloper, result->appPrimaryGenre,
                                               result->regionMetadata, result->regionAsoFields, result->source});
}

QCoro::Task<void> ApplicationDetailView::showEditVersionDialog(AppVersion version)
{
    QPointer<ApplicationDetailBloc> bloc(m_bloc);
    if (!m_dialogs.addVersion || !bloc) co_return;
    const std::optional<AddVersionResult> result =
        co_await m_dialogs.addVersion(this, bloc->application(), std::nullopt, true, version);
    // The edit event names the stored version by its id, so a result without one changes nothing,
    // not even the countries.
    if (!result || !result->id || !bloc) co_return;
    updateCountriesFrom(bloc, result->countries);
    // Unlike the add event, this one carries no source: an edit does not report where the version
    // came from.
    bloc->add(EditVersionApplicationDetailEvent{*result->id, result->versionString, result->appDeveloper,
                                                result->appPrimaryGenre, result->regionMetadata, result->regionAsoFields});
}

QCoro::Task<void> ApplicationDetailView::checkAndShowVersionDialog()
{
    QPointer<ApplicationDetailView> self(this);
    QPointer<ApplicationDetailBloc> bloc(m_bloc);
    if (!bloc) co_return;
    // With nothing stored there is no version to compare with, so the store is not asked and the
    // dialog opens at once. With at least one stored, the dialog opens only if the store has a
    // newer one.
    if (!bloc->versions().isEmpty()) {
        auto asking = bloc->newerStoreVersion();
        const std::optional<QString> newer = co_await std::move(asking);
        if (!newer) {
            // The toast needs the page as its parent, so it is left out if the page closed during
            // the check.
            if (self) ToastService().show(self, translate(QStringLiteral("toast_no_new_version")));
            co_return;
        }
    }
    // Only the fact that a newer version exists counts here; its number is not handed on. The
    // false asks for the automatic mode of the dialog.
    if (self) co_await self->showAddVersionDialog(false);
}

// --- Confirmations ----------------------------------------------------------------------------

QCoro::Task<void> ApplicationDetailView::confirmRemoveKeyword(QString keyword, QString country)
{
    // The removals in this section share one pattern: ask through m_confirm, then add the event if
    // the answer is yes and the bloc still exists. The page is not used after the answer, so it
    // needs no guard. The parameters are taken by value because the coroutine resumes after its
    // caller has returned, when a reference could be dangling.
    QPointer<ApplicationDetailBloc> bloc(m_bloc);
    const bool yes = co_await m_confirm(
        this, translate(QStringLiteral("dialog_confirm_remove_keyword")),
        translate(QStringLiteral("dialog_confirm_remove_keyword_message")).replace(QStringLiteral("{keyword}"), keyword),
        translate(QStringLiteral("remove")));
    // An empty country becomes no value, while "de" is passed on as "de". The bloc therefore sees
    // a missing country and not an empty code.
    if (yes && bloc) bloc->add(RemoveKeywordApplicationDetailEvent{keyword, country.isEmpty() ? std::nullopt : std::optional(country)});
}

QCoro::Task<void> ApplicationDetailView::confirmRemoveKeywordFromAll(QString keyword)
{
    QPointer<ApplicationDetailBloc> bloc(m_bloc);
    const bool yes = co_await m_confirm(
        this, translate(QStringLiteral("dialog_confirm_remove_keyword_all_regions")),
        translate(QStringLiteral("dialog_confirm_remove_keyword_all_regions_message")).replace(QStringLiteral("{keyword}"), keyword),
        translate(QStringLiteral("remove")));
    // No country goes with the event, since the keyword is to leave all of them.
    if (yes && bloc) bloc->add(RemoveKeywordFromAllApplicationDetailEvent{keyword});
}

// "{count}" in a removal's message, with the singular text for one.
static QString countedMessage(const QString &key, qsizetype count)
{
    // A count of 1 looks up the key with "_one" added; 0, 2 and above use the plain key. With a
    // count of 3, "{count}" becomes "3".
    return translate(count == 1 ? key + QStringLiteral("_one") : key).replace(QStringLiteral("{count}"), QString::number(count));
}

QCoro::Task<void> ApplicationDetailView::confirmBulkRemove(QSet<QString> keywords, QSet<QString> rowIds)
{
    QPointer<ApplicationDetailBloc> bloc(m_bloc);
    // What goes is the selected rows (a keyword selected in two countries is two), as the menu's
    // "Remove {count} keywords" counted them.
    const qsizetype count = rowIds.isEmpty() ? keywords.size() : rowIds.size();
    // One keyword selected in two rows asks about 2. When no row ids are given, three keywords ask
    // about 3.
    const bool yes = co_await m_confirm(this, translate(QStringLiteral("dialog_confirm_remove_keywords")),
                                        countedMessage(QStringLiteral("dialog_confirm_remove_keywords_message"), count),
                                        translate(QStringLiteral("remove")));
    // Both sets are sent, since the keywords alone do not tell which countries' rows were
    // selected.
    if (yes && bloc) bloc->add(RemoveBulkKeywordsApplicationDetailEvent{keywords, rowIds});
}

QCoro::Task<void> ApplicationDetailView::confirmBulkRemoveFromAll(QSet<QString> keywords)
{
    QPointer<ApplicationDetailBloc> bloc(m_bloc);
    const bool yes = co_await m_confirm(
        this, translate(QStringLiteral("dialog_confirm_remove_keywords_all_regions")),
        countedMessage(QStringLiteral("dialog_confirm_remove_keywords_all_regions_message"), keywords.size()),
        translate(QStringLiteral("remove")));
    if (yes && bloc) bloc->add(RemoveBulkKeywordsFromAllApplicationDetailEvent{keywords});
}

QCoro::Task<void> ApplicationDetailView::confirmDeleteApplication()
{
    QPointer<ApplicationDetailBloc> bloc(m_bloc);
    // Tested before the question as well, because the application's name is read from the bloc for
    // its text.
    if (!bloc) co_return;
    const bool yes = co_await confirmApplicationDeletion(this, bloc->application().appName(), m_confirm);
    // The page does not close itself here. The bloc reports the outcome as a state, and
    // projectDeleted needs no action in handleOneShot.
    if (yes && bloc) bloc->add(DeleteProjectApplicationDetailEvent{});
}

QCoro::Task<void> ApplicationDetailView::confirmDeleteVersion(AppVersion version)
{
    QPointer<ApplicationDetailBloc> bloc(m_bloc);
    const bool yes = co_await m_confirm(
        this, translate(QStringLiteral("settings_delete_version")),
        translate(QStringLiteral("dialog_confirm_delete_version_message"))
            .replace(QStringLiteral("{version}"), version.versionString()),
        translate(QStringLiteral("delete")));
    // The version's text is needed only for the question; the event finds the version by its id.
    if (yes && bloc) bloc->add(DeleteVersionApplicationDetailEvent{version.id()});
}

// --- Version report -----------------------------------------------------------------------------

QCoro::Task<void> ApplicationDetailView::exportVersionTxt(Application application, AppVersion version)
{
    QPointer<ApplicationDetailView> self(this);
    FileSaveDialog *dialog = m_saveDialog;
    // Without a save dialog there is nowhere to write, so the export ends before a report is
    // built.
    if (!dialog) co_return;
    // Built before the dialog opens, so the file holds the version as it was when the user asked
    // for it, and the bloc is not needed afterwards.
    const QString report = VersionTextExport::buildReport(application, version);
    const QString suggested = VersionTextExport::suggestedFileName(application, version);
    const std::optional<QString> chosen =
        co_await dialog->chooseSavePath(QStringLiteral("Export Version Info"), suggested, QStringLiteral("txt"));
    // The toasts below use the page as their parent, so nothing is written once it has closed.
    if (!chosen || !self) co_return;
    const QString path = *chosen;
    // The test below runs in order and stops at the first failure: open, which empties an existing
    // file, then write, which gives -1 on an error, then flush. QFile buffers its output, so a
    // full disk may show only at the flush, and success must not be reported before it.
    QFile file(path);
    ToastService toasts;
    // The user hears whether the file was written, either way.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(report.toUtf8()) < 0 || !file.flush()) {
        toasts.showError(translate(QStringLiteral("export_failed")), this);
        // The file needs no explicit close here: QFile closes itself when it goes out of scope.
        co_return;
    }
    // Closed before the success message, so the file is released by the time the user reads its
    // name.
    file.close();
    toasts.showSuccess(exportedToText(path), this);
}
