/*
 * Shows the application's icon, name and store above a row with the tab selector and the controls
 * that suit the current tab. The constructor creates the lasting widgets mostly blank; refresh()
 * then reads the bloc and sets texts, visibility and callbacks, and ends by having the control row
 * place its children again. Input runs the other way: callbacks add events to the bloc or call the
 * page, and the display follows at the next refresh(). The control row has no Qt layout: it
 * computes positions itself, so that the search field can shrink and the controls can drop to a
 * second line.
 */
#include "routes/application_detail/application_detail_header.h"
#include "routes/application_detail/detail_widgets.h"

#include "resources/widgets/dialogs/platform_store_label.h"
#include "resources/widgets/pieces/row_piece_widgets.h"
#include "resources/widgets/shared/country_and_more_pill.h"
#include "resources/widgets/shared/dialog_placement.h"
#include "resources/widgets/shared/settings/ellipsis_text.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_pill_selector.h"
#include "resources/widgets/shared/liquid_glass_search_bar.h"
#include "routes/application_detail/application_detail_bloc.h"
#include "routes/application_detail/application_detail_view.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"
#include "resources/widgets/pieces/row_pieces.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

// The narrowest a header search field gets when the row is short of room, and its width when
// there is room.
constexpr int kSearchMinimumWidth = 96;
constexpr int kSearchWidth = 200;

// Search fields are recognised by type because they alone have a flexible width; the other
// controls are placed at their size hint.
bool isSearch(const QWidget *w) { return qobject_cast<const LiquidGlassSearchBar *>(w) != nullptr; }

} // namespace

// --- Control row ------------------------------------------------------------------------------

DetailHeaderControlRow::DetailHeaderControlRow(QWidget *tabs, QList<QWidget *> trailing, QWidget *parent)
    : QWidget(parent), m_tabs(tabs), m_trailing(std::move(trailing))
{
    m_tabs->setParent(this);
    for (QWidget *w : m_trailing) w->setParent(this);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // One line to begin with. place() changes this fixed height when the controls wrap, and that
    // is how the surrounding layout learns how much room the row needs.
    setFixedHeight(kRowHeight);
}

// Adds up the controls that are not hidden and the gaps between them: three controls count two
// gaps, and with none the max() keeps the gap count from becoming -1. isHidden() is used because
// it reflects an explicit hide and does not depend on the window being on screen yet.
int DetailHeaderControlRow::trailingWidth(bool narrowestSearch) const
{
    int total = 0;
    int shown = 0;
    for (QWidget *w : m_trailing) {
        if (w->isHidden()) continue;
        total += isSearch(w) ? (narrowestSearch ? kSearchMinimumWidth : kSearchWidth) : w->sizeHint().width();
        ++shown;
    }
    return total + std::max(0, shown - 1) * kSpacing;
}

// Measures with the search field at its narrowest, so the field shrinks first and the row wraps
// only when that is not enough. With tabs of 300 and controls of 200, it wraps at widths below 500
// plus one gap. With no controls shown there is nothing to wrap.
bool DetailHeaderControlRow::wrapsAt(int width) const
{
    const int trailing = trailingWidth(true);
    return trailing > 0 && m_tabs->sizeHint().width() + kSpacing + trailing > width;
}

QSize DetailHeaderControlRow::sizeHint() const
{
    return QSize(m_tabs->sizeHint().width() + kSpacing + trailingWidth(false), kRowHeight);
}

QSize DetailHeaderControlRow::minimumSizeHint() const
{
    // Once wrapped, the tabs and the controls have a line each, so the wider of the two sets the
    // minimum rather than their sum.
    return QSize(std::max(m_tabs->sizeHint().width(), trailingWidth(true)), kRowHeight);
}

void DetailHeaderControlRow::resizeEvent(QResizeEvent *) { place(); }

// For changes that leave the row's width as it is, such as a control shown or relabelled, where no
// resize event would lead to place().
void DetailHeaderControlRow::relayout()
{
    updateGeometry();
    place();
}

bool DetailHeaderControlRow::event(QEvent *event)
{
    // Qt posts this to a parent without a layout when a child's size hint or visibility changes.
    // With no layout to act on it, the row has to place its children here.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
    }
    return QWidget::event(event);
}

// Puts the tabs at the leading edge, decides between one line and two, gives the search field its
// width, then sets the visible controls against the trailing edge in list order.
void DetailHeaderControlRow::place()
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const int w = width();
    // Callers count x from the leading edge, and this is the one place where it is mirrored: in a
    // row 600 wide, a widget of 200 at x 0 goes to 400 right to left. Each widget is centred
    // vertically in its own line.
    auto put = [&](QWidget *widget, int x, int top, int width) {
        const int h = widget->sizeHint().height();
        const int y = top + (kRowHeight - h) / 2;
        widget->setGeometry(rtl ? w - x - width : x, y, width, h);
    };
    const QSize tabs = m_tabs->sizeHint();
    put(m_tabs, 0, 0, std::min(tabs.width(), w));
    const bool wraps = wrapsAt(w);
    // One line or two: the header takes the height the row needs at its width.
    const int height = wraps ? 2 * kRowHeight : kRowHeight;
    // Changing the height can cause a resize event and so a nested call to place(). The width is
    // unchanged there, so the same height results and this test ends the recursion.
    if (this->height() != height) setFixedHeight(height);
    const int top = wraps ? kRowHeight : 0;
    // A second line offers the whole width. Say the controls need 350 with the search field at 96:
    // a room of 400 gives the field 400 - 350 + 96 = 146, a room of 600 would give 346 and is held
    // to 200, and a room of 300 would give 46 and is raised to 96.
    const int room = wraps ? w : w - tabs.width() - kSpacing;
    // The search field takes what is left between its narrowest and its usual width.
    const int searchWidth = std::clamp(room - trailingWidth(true) + kSearchMinimumWidth, kSearchMinimumWidth, kSearchWidth);
    // Summed again because trailingWidth() knows just the two extreme search widths, not the one
    // chosen here.
    int total = 0;
    int shown = 0;
    for (QWidget *widget : m_trailing) {
        if (widget->isHidden()) continue;
        total += isSearch(widget) ? searchWidth : widget->sizeHint().width();
        ++shown;
    }
    total += std::max(0, shown - 1) * kSpacing;
    // Aligned to the trailing edge.
    int x = std::max(0, w - total);
    for (QWidget *widget : m_trailing) {
        if (widget->isHidden()) continue;
        const int width = isSearch(widget) ? searchWidth : widget->sizeHint().width();
        put(widget, x, top, width);
        x += width + kSpacing;
    }
}

// --- Header -----------------------------------------------------------------------------------

QString ApplicationDetailHeader::periodToString(std::chrono::microseconds period)
{
    // Both divisions drop the remainder, so 36 hours count as 1 day and give "24h". Ten days give
    // "7d", as do 27; from 28 days on it is "28d". The three periods made by stringToPeriod() come
    // back as the label they came from.
    const auto days = std::chrono::duration_cast<std::chrono::hours>(period).count() / 24;
    if (days > 27) return QStringLiteral("28d");
    if (days < 7) return QStringLiteral("24h");
    return QStringLiteral("7d");
}

std::chrono::microseconds ApplicationDetailHeader::stringToPeriod(const QString &label)
{
    // A label other than these two, including an unknown or empty one, means one day.
    if (label == u"28d") return std::chrono::hours(24 * 28);
    if (label == u"7d") return std::chrono::hours(24 * 7);
    return std::chrono::hours(24);
}

ApplicationDetailHeader::ApplicationDetailHeader(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ApplicationDetailHeader"));
    const CustomThemes &c = CurrentTheme::instance().colors();
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(16, 14, 16, 8);
    col->setSpacing(6);

    // Kept as a member because setStore() appends the store label to this line later.
    m_identity = new QHBoxLayout;
    m_identity->setSpacing(10);
    m_icon = new AppIcon(QString(), 24, this);
    m_icon->setObjectName(QStringLiteral("appIcon"));
    // One line, cut with an ellipsis (then offering the whole name as its tooltip), giving way
    // when the row is short of room.
    m_name = new EllipsisText(QString(), this);
    m_name->setObjectName(QStringLiteral("appName"));
    m_name->setFont(pieces::font(22, QFont::Bold));
    m_name->setTextRole(&CustomThemes::textPrimary);
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    m_identity->addWidget(m_icon, 0, Qt::AlignVCenter);
    m_identity->addWidget(m_name, 1, Qt::AlignVCenter);
    col->addLayout(m_identity);

    // The selector's values are the integers of ApplicationDetailViewMode, cast back here. The
    // enum's numbering must therefore match the order of the tab labels in refresh(): 0 keywords,
    // 1 statistics, 2 versions.
    m_tabs = new LiquidGlassPillSelector({}, QVariant(0), [this](const QVariant &value) {
        if (m_page && m_page->bloc())
            m_page->bloc()->add(ChangeViewModeApplicationDetailEvent{ApplicationDetailViewMode(value.toInt())});
    }, this);
    m_tabs->setObjectName(QStringLiteral("tabSelector"));
    m_refresh = new LiquidGlassPillButton(QString(), {}, c.accent, false, this);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_add = new LiquidGlassPillButton(QString(), {}, c.accent, false, this);
    m_add->setObjectName(QStringLiteral("addButton"));
    // The query goes straight to the page and not through an event to the bloc.
    m_search = new LiquidGlassSearchBar({.onChanged = [this](const QString &text) {
        if (m_page) m_page->setSearchQuery(text);
    }}, this);
    m_search->setObjectName(QStringLiteral("keywordSearch"));
    // The versions tab's search field filters nothing: the list is always whole.
    m_versionSearch = new LiquidGlassSearchBar({}, this);
    m_versionSearch->setObjectName(QStringLiteral("versionSearch"));
    // Focus reaches it only by a click: as the first field of the versions tab it would
    // otherwise take the focus (and show a cursor) whenever the tab or the window opens.
    if (m_versionSearch->editor()) m_versionSearch->editor()->setFocusPolicy(Qt::ClickFocus);
    // The search fields give way first when the row is short of room, down to a usable width.
    for (LiquidGlassSearchBar *search : {m_search, m_versionSearch}) search->setMinimumWidth(kSearchMinimumWidth);
    m_pill = new CountryAndMorePill({}, this);
    m_pill->setObjectName(QStringLiteral("countryAndMorePill"));
    // The list gives the order from the leading to the trailing side. The two search fields belong
    // to different tabs, so refresh() shows at most one of them.
    m_controls = new DetailHeaderControlRow(m_tabs, {m_refresh, m_add, m_search, m_versionSearch, m_pill}, this);
    col->addWidget(m_controls);
}

void ApplicationDetailHeader::setStore(StorePlatform platform)
{
    // refresh() calls this each time, so the label is replaced only for a different platform.
    // Deleting the old one also takes it out of the layout, and the new one goes to the end, after
    // the name. On the first call there is nothing to delete.
    if (m_store && m_store->platform() == platform) return;
    delete m_store;
    m_store = new PlatformStoreLabel(platform, 11, this);
    m_store->setObjectName(QStringLiteral("storeLabel"));
    m_identity->addWidget(m_store, 0, Qt::AlignVCenter);
}

// Can be called repeatedly, since it sets the state anew instead of adding to it. The page must
// not be null; without a bloc the header keeps what it showed before.
void ApplicationDetailHeader::refresh(ApplicationDetailView *page)
{
    m_page = page;
    ApplicationDetailBloc *bloc = page->bloc();
    if (!bloc) return;
    const CustomThemes &c = CurrentTheme::instance().colors();
    const Application &app = bloc->application();
    m_icon->setIconUrl(app.iconUrl());
    m_icon->setGradient(app.gradientStart() ? std::optional(QColor::fromRgba(QRgb(*app.gradientStart()))) : std::nullopt,
                        app.gradientEnd() ? std::optional(QColor::fromRgba(QRgb(*app.gradientEnd()))) : std::nullopt);
    m_icon->setPlatform(app.platform());
    m_name->setText(app.appName());
    setStore(app.platform());

    const QStringList tabLabels{translate(QStringLiteral("view_mode_keywords")),
                                translate(QStringLiteral("view_mode_statistics")),
                                translate(QStringLiteral("view_mode_versions"))};
    // The options are replaced only when the texts differ, for instance after a change of
    // language. This comes before setSelected() so that the selected value is among the options.
    if (tabLabels != m_tabLabels) {
        m_tabLabels = tabLabels;
        m_tabs->setOptions({{QVariant(0), tabLabels[0]}, {QVariant(1), tabLabels[1]}, {QVariant(2), tabLabels[2]}});
    }
    m_tabs->setSelected(QVariant(int(bloc->viewMode())));

    const bool keywordsTab = bloc->viewMode() == ApplicationDetailViewMode::keywords;
    const bool versionsTab = bloc->viewMode() == ApplicationDetailViewMode::versions;
    const bool canEdit = bloc->canEdit();
    const bool running = bloc->anyRefreshRunning();
    const bool hasLookupKeywords = !bloc->keywordsIn(bloc->lookupCountry()).isEmpty();
    // The callbacks below outlive this call. A QPointer turns null when its object is destroyed,
    // so a late click then does nothing.
    QPointer<ApplicationDetailBloc> b(bloc);
    QPointer<ApplicationDetailView> pg(page);

    // Shown as "stop" while this bloc is refreshing and as "refresh" when no refresh runs at all.
    // If anyRefreshRunning() is true but isRefreshing() is not, the button is hidden.
    m_refresh->setVisible(keywordsTab && (bloc->isRefreshing() || !running));
    // Cleared first, because just one branch below sets a tooltip and an earlier one would
    // otherwise linger.
    m_refresh->setToolTip(QString());
    if (bloc->isRefreshing()) {
        m_refresh->setLabel(translate(QStringLiteral("stop")));
        m_refresh->setColor(c.red);
        m_refresh->setIcon(KitIcon::stop);
        m_refresh->setOnPressed([b] { if (b) b->add(CancelRefreshApplicationDetailEvent{}); });
    } else {
        m_refresh->setLabel(translate(QStringLiteral("refresh")));
        m_refresh->setColor(c.accent);
        m_refresh->setIcon(KitIcon::refresh);
        if (canEdit && hasLookupKeywords) {
            m_refresh->setOnPressed([b] { if (b) b->add(StartRefreshApplicationDetailEvent{}); });
        } else {
            // Removes the action that an earlier refresh() may have set.
            m_refresh->setOnPressed({});
            // Greyed for an editor only while the country it would refresh has no keywords: say so.
            if (canEdit)
                m_refresh->setToolTip(translate(QStringLiteral("refresh_no_keywords_in_country"))
                                          .replace(QStringLiteral("{country}"), countryShortName(bloc->lookupCountry())));
        }
    }
    m_add->setVisible(keywordsTab && !running && canEdit);
    m_add->setLabel(translate(QStringLiteral("keywords_title")));
    m_add->setOnPressed([pg] { if (pg) spawnDetached(pg->openBulkAddDialog()); });
    m_add->setIcon(KitIcon::plus);
    m_search->setVisible(keywordsTab);
    m_versionSearch->setVisible(versionsTab);

    // The more menu's actions, by the role and whether a refresh runs.
    const bool canDelete = bloc->canDelete();
    // A dialog that the page does not have leaves its menu entry out, through the tests on this
    // object below.
    const DetailDialogs &dialogs = page->dialogs();
    // Starts from a fresh configuration each time, so a callback that is not set below stays empty
    // and nothing carries over from the previous state.
    CountryAndMorePill::Config pill;
    pill.selectedCountry = bloc->selectedCountry();
    pill.countries = app.countries();
    pill.onCountryChanged = [b](const std::optional<QString> &code) {
        if (b) b->add(SelectCountryApplicationDetailEvent{code});
    };
    pill.filterState = bloc->filterState();
    pill.onFilterChanged = [b](const FilterState &filter) { if (b) b->add(UpdateFilterApplicationDetailEvent{filter}); };
    if (!versionsTab) {
        pill.period = periodToString(bloc->period());
        pill.onPeriodChanged = [b](const QString &label) {
            if (b) b->add(ChangePeriodApplicationDetailEvent{stringToPeriod(label)});
        };
    }
    QStringList entries;
    // Records the key and fills the callback in one step, so that m_moreEntries and the pill's
    // callbacks agree.
    auto offer = [&](const QString &key, std::function<void()> &slot, std::function<void()> action) {
        entries << key;
        slot = std::move(action);
    };
    if (canEdit && hasLookupKeywords && !running)
        offer(QStringLiteral("refresh"), pill.onRefresh, [b] { if (b) b->add(StartRefreshApplicationDetailEvent{}); });
    // The dialogs of the menu stand beside the "more" button that opened it.
    QPointer<QWidget> more(m_pill->moreButton());
    // The edge is measured when the entry is used, not now, because the row may be placed
    // differently by then.
    auto moreEdge = [more] { return horizontalOffsetOf(more); };
    if (canEdit && !running && dialogs.discovery) {
        offer(QStringLiteral("menu_keyword_discovery"), pill.onDiscover,
              [pg, moreEdge] { if (pg) pg->openDiscovery(false, moreEdge()); });
        offer(QStringLiteral("menu_advanced_keyword_discovery"), pill.onAdvancedDiscover,
              [pg, moreEdge] { if (pg) pg->openDiscovery(true, moreEdge()); });
    }
    if (canEdit && !running)
        offer(QStringLiteral("menu_add_keywords"), pill.onAddKeywords, [pg] { if (pg) spawnDetached(pg->openBulkAddDialog()); });
    // A transfer needs a second country to go to or come from. Unlike adding and importing, it
    // stays on offer while a refresh runs.
    if (canEdit && app.countries().size() >= 2 && dialogs.transferKeywords)
        offer(QStringLiteral("menu_transfer_keywords"), pill.onTransferKeywords,
              [pg, moreEdge] { if (pg) spawnDetached(pg->openTransferKeywordsDialog(moreEdge())); });
    if (canEdit && !running && dialogs.importCsv)
        offer(QStringLiteral("menu_import_csv"), pill.onImportCsv,
              [pg, moreEdge] { if (pg) spawnDetached(pg->openImportCsvDialog(moreEdge())); });
    // Exporting changes nothing, so it depends on there being rows and not on the right to edit.
    if (!bloc->rows().isEmpty()) {
        offer(QStringLiteral("menu_export_csv"), pill.onExportCsv, [b] { if (b) b->add(ExportCsvApplicationDetailEvent{}); });
        offer(QStringLiteral("menu_export_history_csv"), pill.onExportHistory,
              [b] { if (b) b->add(ExportHistoryCsvApplicationDetailEvent{}); });
    }
    if (canEdit && dialogs.moveApplication)
        offer(QStringLiteral("menu_move_project"), pill.onMoveApplication,
              [pg] { if (pg) spawnDetached(pg->openMoveApplicationDialog()); });
    // Deleting has a permission of its own, separate from editing.
    if (canDelete)
        offer(QStringLiteral("menu_delete_project"), pill.onDeleteApplication,
              [pg] { if (pg) spawnDetached(pg->confirmDeleteApplication()); });
    // Selection needs rows to select: not while the tab shows its empty state.
    if (keywordsTab && canEdit && (!bloc->rows().isEmpty() || bloc->isRefreshing()))
        offer(QStringLiteral("menu_select_keywords"), pill.onSelectKeywords, [pg] { if (pg) pg->selectKeywords(); });
    m_moreEntries = entries;
    // The configuration is moved into the pill here, so it must not be read after this line.
    m_pill->setConfig(std::move(pill));
    // Controls shown, hidden or relabelled: the row is placed again.
    m_controls->relayout();
}
