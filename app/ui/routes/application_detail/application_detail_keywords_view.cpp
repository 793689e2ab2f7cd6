/*
 * Chooses which of four stacked pages the keywords tab shows and wires the user's actions to the
 * page or its state machine. A refresh tests the state in a fixed order: not loaded (placeholder
 * or retry), then no rows and no refresh running (empty state), then the table. The table gets its
 * inputs and callbacks anew on that last path, while the empty state gets a new offer and new
 * actions on its own. The callbacks hold guarded pointers, and a dropped CSV file reaches the
 * state machine as an event with its path.
 */
#include "routes/application_detail/application_detail_keywords_view.h"
#include "routes/application_detail/detail_widgets.h"

#include "resources/widgets/pieces/skeletons.h"
#include "resources/widgets/shared/dialog_placement.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/themed_label.h"
#include "routes/application_detail/application_detail_bloc.h"
#include "routes/application_detail/application_detail_empty_state.h"
#include "routes/application_detail/application_detail_view.h"
#include "resources/widgets/tables/keyword_table/keyword_table.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPointer>
#include <QStackedWidget>
#include <QVBoxLayout>


// --- Keywords tab ------------------------------------------------------------------------------

ApplicationDetailKeywordsView::ApplicationDetailKeywordsView(QWidget *parent) : QWidget(parent)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    col->addWidget(m_stack);

    const CustomThemes &c = CurrentTheme::instance().colors();
    m_failed = new QWidget(m_stack);
    auto *failedCol = new QVBoxLayout(m_failed);
    // One share of stretch above and two below set the message and the button a third of the way
    // down the free height.
    failedCol->addStretch(1);
    auto *failedText = new ThemedLabel(translate(QStringLiteral("detail_load_failed")), 14, &CustomThemes::textSecondary,
                                       QFont::Medium, m_failed);
    failedText->setAlignment(Qt::AlignCenter);
    failedCol->addWidget(failedText);
    auto *retry = new LiquidGlassPillButton(translate(QStringLiteral("detail_retry")), [this] {
        // The page is unknown until the first refresh(), hence the checks at click time. The
        // second field, which the route fills from its startRefresh argument, is false, so a retry
        // loads again without asking for a refresh.
        if (m_page && m_page->bloc())
            m_page->bloc()->add(InitialApplicationDetailEvent{m_page->bloc()->application().id(), false});
    }, c.accent, false, m_failed);
    retry->setObjectName(QStringLiteral("retryButton"));
    failedCol->addWidget(retry, 0, Qt::AlignHCenter);
    failedCol->addStretch(2);

    m_empty = new ApplicationDetailEmptyState(m_stack);
    m_table = new KeywordTable(m_stack);
    m_stack->addWidget(m_failed);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_table);
    // A stack shows the first widget added to it, here the failure page. Selecting the placeholder
    // makes the new view agree with the initial value of m_content.
    showSkeleton(false);
}

// Keeps the present placeholder while the column choice is unchanged, so that repeated refreshes
// during loading do not rebuild it.
void ApplicationDetailKeywordsView::showSkeleton(bool relevanceColumn)
{
    // The placeholder has the columns the table will have.
    if (!m_skeleton || m_skeleton->relevanceColumn() != relevanceColumn) {
        // On the first call the pointer is null and the delete does nothing. Later it also takes
        // the old widget out of the stack, so a pointer got earlier from skeleton() must not be
        // kept across a refresh.
        delete m_skeleton;
        m_skeleton = new SkeletonKeywordTable(relevanceColumn, m_stack);
        m_skeleton->setObjectName(QStringLiteral("skeleton"));
        m_stack->addWidget(m_skeleton);
    }
    m_stack->setCurrentWidget(m_skeleton);
}

QList<EmptyStateCard *> ApplicationDetailKeywordsView::emptyCards() const { return m_empty->grid()->cards(); }

QStringList ApplicationDetailKeywordsView::emptyCardKeys() const { return m_empty->cardKeys(); }

// Works out which empty-state cards apply now and what they do. It uses the state machine
// unchecked, so refresh() calls it only after its own null test.
void ApplicationDetailKeywordsView::offerEmptyState(ApplicationDetailView *page)
{
    ApplicationDetailBloc *bloc = page->bloc();
    const Application &app = bloc->application();
    bool transfer = false;
    // A transfer needs a source: another country of the application that already has keywords.
    // With US, DE and FR, US being the working one, keywords in DE alone are enough; with a single
    // country the loop is skipped.
    if (app.countries().size() >= 2) {
        const QString working = bloc->workingCountry();
        for (const QString &country : app.countries())
            if (country != working && !bloc->keywordsIn(country).isEmpty()) transfer = true;
    }
    ApplicationDetailEmptyState::Offer offer;
    // Discovery starts from the store listing, so a research entry without one has no such cards.
    offer.discovery = !app.appId().isEmpty() && bool(page->dialogs().discovery);
    // A card is offered only when the page has the dialog it opens.
    offer.importCsv = bool(page->dialogs().importCsv);
    offer.transfer = transfer && bool(page->dialogs().transferKeywords);
    // Every card adds keywords: none while a refresh runs, none for a viewer (whose changes the
    // state machine refuses).
    offer.enabled = !bloc->isRefreshing() && !bloc->anyRefreshRunning() && bloc->canEdit();
    // A card can be clicked after the page is gone; the guarded pointer is null by then and the
    // click does nothing.
    QPointer<ApplicationDetailView> pg(page);
    ApplicationDetailEmptyState::Actions actions;
    actions.onDiscover = [pg](double anchor) { if (pg) pg->openDiscovery(false, anchor); };
    actions.onAdvancedDiscover = [pg](double anchor) { if (pg) pg->openDiscovery(true, anchor); };
    // Opening the bulk-add dialog takes no anchor, so the card's position is dropped here.
    actions.onAddKeywords = [pg](double) { if (pg) spawnDetached(pg->openBulkAddDialog()); };
    actions.onImportCsv = [pg](double anchor) { if (pg) spawnDetached(pg->openImportCsvDialog(anchor)); };
    actions.onTransfer = [pg](double anchor) { if (pg) spawnDetached(pg->openTransferKeywordsDialog(anchor)); };
    m_empty->setOffer(offer, std::move(actions));
}

// Looks at the first URL alone. One that is not a local file gives an empty path, which fails the
// suffix test too: "words.csv" is returned, "words.CSV" gives an empty string.
QString ApplicationDetailKeywordsView::csvPathOf(const QList<QUrl> &urls)
{
    if (urls.isEmpty()) return {};
    const QString path = urls.first().toLocalFile();
    return path.endsWith(QStringLiteral(".csv"), Qt::CaseSensitive) ? path : QString();
}

void ApplicationDetailKeywordsView::refresh(ApplicationDetailView *page)
{
    // Stored before the state machine is checked, because the retry button and the drop handler
    // reach it through this page later.
    m_page = page;
    ApplicationDetailBloc *bloc = page->bloc();
    if (!bloc) return;
    // Only a user who may edit can add keywords by dropping a file.
    setAcceptDrops(bloc->canEdit());
    // Until the data is loaded the rows mean nothing yet, so this test comes before the one for an
    // empty list.
    if (!bloc->isLoaded()) {
        m_content = bloc->loadFailed() ? Content::failed : Content::skeleton;
        if (bloc->loadFailed()) m_stack->setCurrentWidget(m_failed);
        else showSkeleton(bloc->showRelevanceColumn());
        return;
    }
    // An empty list during this application's refresh still shows the table. When only
    // anyRefreshRunning() holds, the empty state stays and its cards are disabled by the offer.
    if (bloc->rows().isEmpty() && !bloc->isRefreshing()) {
        offerEmptyState(page);
        m_content = Content::empty;
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    m_content = Content::table;
    const bool refreshing = bloc->isRefreshing();
    const bool multi = bloc->application().countries().size() >= 2;
    KeywordTable::Inputs in;
    in.rows = bloc->rows();
    in.rowsGeneration = bloc->rowsGeneration();
    in.searchQuery = page->searchQuery();
    in.filterState = bloc->filterState();
    in.filterGeneration = bloc->filterGeneration();
    in.pinnedKeywords = bloc->pinnedKeywords();
    // The country's pins are read only with a country selected, since the optional is
    // dereferenced. A country without an entry gives an empty default.
    if (bloc->selectedCountry()) in.countryPinnedKeywords = bloc->pinnedByCountry().value(*bloc->selectedCountry());
    in.pinsGeneration = bloc->pinsGeneration();
    in.waitingKeywords = bloc->waitingKeywords();
    in.fetchingKeywords = bloc->fetchingKeywords();
    in.failedKeywords = bloc->failedKeywords();
    // The column tells rows of several countries apart: with three countries it shows while none
    // is selected and goes once one is. With a single country it never shows.
    in.showCountryColumn = !bloc->selectedCountry() && multi;
    in.selectedCountry = bloc->selectedCountry();
    in.multiRegion = multi;
    in.showRelevanceColumn = bloc->showRelevanceColumn();
    in.canEdit = bloc->canEdit();
    in.platform = bloc->application().platform();

    // The callbacks stay in the table after this call returns, so they must not keep either object
    // as a raw pointer.
    QPointer<ApplicationDetailBloc> b(bloc);
    QPointer<ApplicationDetailView> pg(page);
    KeywordTable::Callbacks cb;
    cb.onCompetitorTap = [pg](const QString &id) { if (pg) spawnDetached(pg->showCompetitorKeywords(id)); };
    // While a refresh runs, removing and refreshing keywords stay unset, so rows are not taken
    // away under it. Charts, pins and competitors remain available.
    if (!refreshing) {
        cb.onRemove = [pg](const QString &k, const QString &country) { if (pg) spawnDetached(pg->confirmRemoveKeyword(k, country)); };
        // Removing from all countries is a separate action only when there are at least two.
        if (multi) cb.onRemoveFromAll = [pg](const QString &k) { if (pg) spawnDetached(pg->confirmRemoveKeywordFromAll(k)); };
        cb.onRefreshKeyword = [b](const QString &k) { if (b) b->add(StartRefreshApplicationDetailEvent{QStringList{k}}); };
        cb.onBulkRemove = [pg](const QSet<QString> &k, const QSet<QString> &ids) { if (pg) spawnDetached(pg->confirmBulkRemove(k, ids)); };
        if (multi) cb.onBulkRemoveFromAll = [pg](const QSet<QString> &k) { if (pg) spawnDetached(pg->confirmBulkRemoveFromAll(k)); };
    }
    // The chart stands beside the table whose row asked for it.
    cb.onShowStats = [pg, table = QPointer<QWidget>(m_table)](const QString &k) {
        if (pg) pg->openKeywordChart(k, horizontalOffsetOf(table));
    };
    cb.onTogglePin = [b](const QString &k) { if (b) b->add(TogglePinKeywordApplicationDetailEvent{k}); };
    cb.onTogglePinForCountry = [b](const QString &k, const QString &c) { if (b) b->add(TogglePinKeywordForCountryApplicationDetailEvent{k, c}); };
    // Left unset for a viewer, who may not change relevance.
    if (bloc->canEdit())
        cb.onRelevanceChanged = [b](const QString &k, const QString &c, int v) { if (b) b->add(UpdateRelevanceApplicationDetailEvent{k, c, v}); };
    cb.onBulkPin = [b](const QSet<QString> &k, bool pin) { if (b) b->add(PinBulkKeywordsApplicationDetailEvent{k, pin}); };
    cb.onShowAllCompetitors = [pg](const QString &k, const QList<CompetitorApp> &list, double offset) {
        if (pg) pg->showAllCompetitors(k, list, offset);
    };
    // The table takes its new data before it becomes the visible page, so old rows do not show
    // through. Both structures are moved from and must not be read afterwards.
    m_table->setInputs(std::move(in), std::move(cb));
    m_stack->setCurrentWidget(m_table);
}

void ApplicationDetailKeywordsView::enterSelectionMode() { m_table->enterSelectionMode(); }

void ApplicationDetailKeywordsView::dragEnterEvent(QDragEnterEvent *event)
{
    // Any dragged URL is accepted here; the file type is tested at the drop. Qt sends these events
    // only while acceptDrops is on, which refresh() ties to the right to edit.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ApplicationDetailKeywordsView::dropEvent(QDropEvent *event)
{
    const QString path = csvPathOf(event->mimeData()->urls());
    // Something other than a CSV file, or a drop before the first refresh(), ends here without
    // being accepted.
    if (path.isEmpty() || !m_page || !m_page->bloc()) return;
    event->acceptProposedAction();
    m_page->bloc()->add(CsvDropApplicationDetailEvent{path});
}
