#include "routes/application_detail/application_detail_keywords_view.h"
#include "routes/application_detail/detail_widgets.h"

#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "routes/application_detail/application_detail_bloc.h"
#include "routes/application_detail/application_detail_view.h"
#include "routes/application_detail/keyword_table/keyword_table.h"
#include "services/preferences/filter_preferences_service.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

using detailui::label;

// Fifteen grey rows where the table will be.
class SkeletonRows : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CustomThemes &c = CurrentTheme::instance().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        QColor bar = c.border;
        bar.setAlpha(110);
        for (int i = 0; i < 15; ++i) {
            const double y = 44 + i * 38.0;
            if (i % 2 == 1) {
                p.setBrush(c.surfaceVariant);
                p.drawRoundedRect(QRectF(12, y, width() - 24, 38), 8, 8);
            }
            p.setBrush(bar);
            p.drawRoundedRect(QRectF(20, y + 13, std::max(80.0, width() * 0.28 - (i % 3) * 24), 12), 6, 6);
            for (int k = 0; k < 4; ++k) p.drawRoundedRect(QRectF(width() * (0.45 + k * 0.13), y + 13, 56, 12), 6, 6);
        }
    }
};

} // namespace

// --- Empty state card ----------------------------------------------------------------------------

EmptyStateCard::EmptyStateCard(KitIcon icon, QString title, QString description, QString buttonLabel,
                               std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), m_icon(icon), m_onTap(std::move(onTap))
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    setCursor(m_onTap ? Qt::PointingHandCursor : Qt::ArrowCursor);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(20, 74, 20, 20);
    col->setSpacing(6);
    col->addWidget(label(title, 14, QFont::DemiBold, c.textPrimary, this));
    auto *desc = label(description, 12, QFont::Normal, c.textSecondary, this);
    desc->setWordWrap(true);
    col->addWidget(desc);
    col->addSpacing(10);
    m_button = new LiquidGlassPillButton(buttonLabel, m_onTap, c.accent, false, this);
    col->addWidget(m_button, 0, Qt::AlignLeft); // leading: mirrored right to left
    col->addStretch(1);
}

void EmptyStateCard::tap()
{
    if (m_onTap) m_onTap();
}

QSize EmptyStateCard::sizeHint() const { return QSize(340, 200); }

void EmptyStateCard::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor border = c.border;
    border.setAlpha(40);
    p.setPen(QPen(border, 0.5));
    p.setBrush(m_hover && m_onTap ? c.cardBackground : c.surfaceVariant);
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
    QColor tile = c.accent;
    tile.setAlpha(20);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const QRectF box(rtl ? width() - 60 : 20, 20, 40, 40);
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(box, 10, 10);
    paintKitIcon(p, m_icon, QRectF(box.center() - QPointF(10, 10), QSizeF(20, 20)), c.accent);
}

void EmptyStateCard::enterEvent(QEnterEvent *)
{
    m_hover = true;
    update();
}

void EmptyStateCard::leaveEvent(QEvent *)
{
    m_hover = false;
    update();
}

void EmptyStateCard::mouseReleaseEvent(QMouseEvent *) { tap(); }

// --- Keywords tab ------------------------------------------------------------------------------

ApplicationDetailKeywordsView::ApplicationDetailKeywordsView(QWidget *parent) : QWidget(parent)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    col->addWidget(m_stack);
    m_skeleton = new SkeletonRows(m_stack);

    const CustomThemes &c = CurrentTheme::instance().colors();
    m_failed = new QWidget(m_stack);
    auto *failedCol = new QVBoxLayout(m_failed);
    failedCol->addStretch(1);
    auto *failedText = label(translate(QStringLiteral("detail_load_failed")), 14, QFont::Medium, c.textSecondary, m_failed);
    failedText->setAlignment(Qt::AlignCenter);
    failedCol->addWidget(failedText);
    auto *retry = new LiquidGlassPillButton(translate(QStringLiteral("detail_retry")), [this] {
        if (m_page && m_page->bloc())
            m_page->bloc()->add(InitialApplicationDetailEvent{m_page->bloc()->application().id(), false});
    }, c.accent, false, m_failed);
    retry->setObjectName(QStringLiteral("retryButton"));
    failedCol->addWidget(retry, 0, Qt::AlignHCenter);
    failedCol->addStretch(2);

    m_empty = new QWidget(m_stack);
    m_empty->setObjectName(QStringLiteral("emptyState"));
    auto *emptyOuter = new QHBoxLayout(m_empty);
    emptyOuter->setContentsMargins(32, 24, 32, 24);
    auto *emptyCol = new QVBoxLayout;
    emptyCol->addStretch(1);
    emptyCol->addWidget(label(translate(QStringLiteral("empty_no_keyword_data")), 18, QFont::Bold, c.textPrimary, m_empty), 0, Qt::AlignHCenter);
    emptyCol->addWidget(label(translate(QStringLiteral("empty_get_started")), 13, QFont::Normal, c.textSecondary, m_empty), 0, Qt::AlignHCenter);
    emptyCol->addSpacing(28);
    m_cards = new QWidget(m_empty);
    m_cards->setMaximumWidth(720);
    new QGridLayout(m_cards);
    emptyCol->addWidget(m_cards);
    emptyCol->addStretch(2);
    emptyOuter->addStretch(1);
    emptyOuter->addLayout(emptyCol, 100);
    emptyOuter->addStretch(1);

    m_table = new KeywordTable(m_stack);
    m_stack->addWidget(m_skeleton);
    m_stack->addWidget(m_failed);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_table);
}

QList<EmptyStateCard *> ApplicationDetailKeywordsView::emptyCards() const
{
    return m_cards->findChildren<EmptyStateCard *>(QString(), Qt::FindDirectChildrenOnly);
}

void ApplicationDetailKeywordsView::rebuildEmptyState(ApplicationDetailView *page)
{
    ApplicationDetailBloc *bloc = page->bloc();
    const Application &app = bloc->application();
    const bool busy = bloc->isRefreshing() || bloc->anyRefreshRunning();
    bool transfer = false;
    if (app.countries().size() >= 2) {
        const QString working = bloc->workingCountry();
        for (const QString &country : app.countries())
            if (country != working && !bloc->keywordsIn(country).isEmpty()) transfer = true;
    }
    transfer = transfer && page->dialogs().transferKeywords;
    // Discovery starts from the store listing, so a research entry without one has no such cards.
    const bool discovery = !app.appId().isEmpty() && page->dialogs().discovery;
    const bool canEdit = bloc->canEdit();
    struct Card { KitIcon icon; QString title, desc, button; std::function<void()> action; };
    QList<Card> cards;
    QPointer<ApplicationDetailView> pg(page);
    if (discovery) {
        cards.append({KitIcon::search, QStringLiteral("menu_keyword_discovery"), QStringLiteral("empty_discovery_desc"),
                      QStringLiteral("empty_discover"), [pg] { if (pg) spawnDetached(pg->openDiscovery(false)); }});
        cards.append({KitIcon::sparkle, QStringLiteral("menu_advanced_keyword_discovery"),
                      QStringLiteral("empty_advanced_discovery_desc"), QStringLiteral("empty_advanced_discover"),
                      [pg] { if (pg) spawnDetached(pg->openDiscovery(true)); }});
    }
    cards.append({KitIcon::pencil, QStringLiteral("menu_add_keywords"), QStringLiteral("empty_add_keywords_desc"),
                  QStringLiteral("empty_add"), [pg] { if (pg) spawnDetached(pg->openBulkAddDialog()); }});
    if (page->dialogs().importCsv)
        cards.append({KitIcon::upload, QStringLiteral("menu_import_csv"), QStringLiteral("empty_import_csv_desc"),
                      QStringLiteral("import"), [pg] { if (pg) spawnDetached(pg->openImportCsvDialog()); }});
    if (transfer)
        cards.append({KitIcon::swap, QStringLiteral("menu_transfer_keywords"), QStringLiteral("empty_transfer_desc"),
                      QStringLiteral("empty_transfer"), [pg] { if (pg) spawnDetached(pg->openTransferKeywordsDialog()); }});
    QStringList keys;
    for (const Card &card : cards) keys << card.title;
    const QString signature = keys.join(u',') + (busy || !canEdit ? QStringLiteral("|off") : QStringLiteral("|on"))
                            + QString::number(int(layoutDirection()));
    m_cardKeys = keys;
    if (signature == m_cardsSignature) return;
    m_cardsSignature = signature;
    qDeleteAll(emptyCards());
    auto *grid = static_cast<QGridLayout *>(m_cards->layout());
    grid->setSpacing(12);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < cards.size(); ++i) {
        const Card &card = cards[i];
        auto *w = new EmptyStateCard(card.icon, translate(card.title), translate(card.desc), translate(card.button),
                                     busy || !canEdit ? std::function<void()>() : card.action, m_cards);
        w->setObjectName(card.title);
        // No alignment: the cards of a row fill it, so neighbours keep one height when one
        // description wraps onto more lines.
        grid->addWidget(w, i / 2, i % 2);
    }
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
}

QString ApplicationDetailKeywordsView::csvPathOf(const QList<QUrl> &urls)
{
    if (urls.isEmpty()) return {};
    const QString path = urls.first().toLocalFile();
    return path.endsWith(QStringLiteral(".csv"), Qt::CaseSensitive) ? path : QString();
}

void ApplicationDetailKeywordsView::refresh(ApplicationDetailView *page)
{
    m_page = page;
    ApplicationDetailBloc *bloc = page->bloc();
    if (!bloc) return;
    // Only a user who may edit can add keywords by dropping a file.
    setAcceptDrops(bloc->canEdit());
    if (!bloc->isLoaded()) {
        m_content = bloc->loadFailed() ? Content::failed : Content::skeleton;
        m_stack->setCurrentWidget(bloc->loadFailed() ? m_failed : m_skeleton);
        return;
    }
    if (bloc->rows().isEmpty() && !bloc->isRefreshing()) {
        rebuildEmptyState(page);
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
    if (bloc->selectedCountry()) in.countryPinnedKeywords = bloc->pinnedByCountry().value(*bloc->selectedCountry());
    in.pinsGeneration = bloc->pinsGeneration();
    in.waitingKeywords = bloc->waitingKeywords();
    in.fetchingKeywords = bloc->fetchingKeywords();
    in.failedKeywords = bloc->failedKeywords();
    in.showCountryColumn = !bloc->selectedCountry() && multi;
    in.selectedCountry = bloc->selectedCountry();
    in.multiRegion = multi;
    in.showRelevanceColumn = bloc->services().filters ? bloc->services().filters->getShowRelevanceColumn() : false;
    in.canEdit = bloc->canEdit();
    in.platform = bloc->application().platform();

    QPointer<ApplicationDetailBloc> b(bloc);
    QPointer<ApplicationDetailView> pg(page);
    KeywordTable::Callbacks cb;
    cb.onCompetitorTap = [pg](const QString &id) { if (pg) spawnDetached(pg->showCompetitorKeywords(id)); };
    if (!refreshing) {
        cb.onRemove = [pg](const QString &k, const QString &country) { if (pg) spawnDetached(pg->confirmRemoveKeyword(k, country)); };
        if (multi) cb.onRemoveFromAll = [pg](const QString &k) { if (pg) spawnDetached(pg->confirmRemoveKeywordFromAll(k)); };
        cb.onRefreshKeyword = [b](const QString &k) { if (b) b->add(StartRefreshApplicationDetailEvent{QStringList{k}}); };
        cb.onBulkRemove = [pg](const QSet<QString> &k, const QSet<QString> &ids) { if (pg) spawnDetached(pg->confirmBulkRemove(k, ids)); };
        if (multi) cb.onBulkRemoveFromAll = [pg](const QSet<QString> &k) { if (pg) spawnDetached(pg->confirmBulkRemoveFromAll(k)); };
    }
    cb.onShowStats = [pg](const QString &k) { if (pg) pg->openKeywordChart(k); };
    cb.onTogglePin = [b](const QString &k) { if (b) b->add(TogglePinKeywordApplicationDetailEvent{k}); };
    cb.onTogglePinForCountry = [b](const QString &k, const QString &c) { if (b) b->add(TogglePinKeywordForCountryApplicationDetailEvent{k, c}); };
    if (bloc->canEdit())
        cb.onRelevanceChanged = [b](const QString &k, const QString &c, int v) { if (b) b->add(UpdateRelevanceApplicationDetailEvent{k, c, v}); };
    cb.onBulkPin = [b](const QSet<QString> &k, bool pin) { if (b) b->add(PinBulkKeywordsApplicationDetailEvent{k, pin}); };
    cb.onShowAllCompetitors = [pg](const QString &k, const QList<CompetitorMini> &list, double offset) {
        if (pg) pg->showAllCompetitors(k, list, offset);
    };
    m_table->setInputs(std::move(in), std::move(cb));
    m_stack->setCurrentWidget(m_table);
}

void ApplicationDetailKeywordsView::enterSelectionMode() { m_table->enterSelectionMode(); }

void ApplicationDetailKeywordsView::dragEnterEvent(QDragEnterEvent *event)
{
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void ApplicationDetailKeywordsView::dropEvent(QDropEvent *event)
{
    const QString path = csvPathOf(event->mimeData()->urls());
    if (path.isEmpty() || !m_page || !m_page->bloc()) return;
    event->acceptProposedAction();
    m_page->bloc()->add(CsvDropApplicationDetailEvent{path});
}
