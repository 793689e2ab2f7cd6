/*
 * Keeps the versions tab in step with the bloc and turns its buttons into calls on the page or
 * events for the bloc. The constructor builds a fixed frame, a title row with two pills above an
 * empty list, and refresh later fills in texts, visibility and press handlers. The tiles are
 * costlier, so refresh makes them again only when a signature of what they show has changed. The
 * actions on a tile come from tileActions. Dialog work runs in detached coroutines on the page, so
 * the handlers hold QPointers that are tested when pressed.
 */
#include "routes/application_detail/application_detail_versions_view.h"
#include "routes/application_detail/detail_widgets.h"

#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/menus/themed_popup_menu.h"
#include "resources/widgets/tiles/version_tile.h"
#include "resources/widgets/shared/themed_label.h"
#include "routes/application_detail/application_detail_bloc.h"
#include "routes/application_detail/application_detail_view.h"
#include "services/portfolio/app_version_service.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QPixmap>
#include <QVBoxLayout>

namespace {


} // namespace

// The add menu under the add pill: a store check or a version typed by hand.
QCoro::Task<void> ApplicationDetailVersionsView::openAddMenu(QPointer<ApplicationDetailView> page,
                                                             QPointer<LiquidGlassPillButton> anchor,
                                                             QPointer<ApplicationDetailBloc> bloc)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    // Both labels lead to the same "automatic" choice: with no stored version the entry reads as
    // an automatic add, with one or more as a check for a new one. The page's
    // checkAndShowVersionDialog makes the same distinction again.
    const bool hasVersions = !bloc->versions().isEmpty();
    QList<ThemedMenuEntry> entries;
    entries << themedMenuItem(hasVersions ? KitIcon::refresh : KitIcon::download,
                              translate(hasVersions ? QStringLiteral("version_check_new") : QStringLiteral("version_automatic")),
                              QStringLiteral("automatic"), true, c.textSecondary);
    entries << themedMenuItem(KitIcon::pencil, translate(QStringLiteral("version_manual")), QStringLiteral("manual"), true,
                              c.textSecondary);
    // The page may be destroyed while the menu is open, so it is tested again before use. A menu
    // closed without a choice gives no value and ends here.
    const std::optional<QString> chosen = co_await showThemedPopupMenuBelow(anchor, entries);
    if (!chosen || !page) co_return;
    if (*chosen == u"automatic") co_await page->checkAndShowVersionDialog();
    else if (*chosen == u"manual") co_await page->showAddVersionDialog(true);
}

QStringList ApplicationDetailVersionsView::tileActions(const AppVersion &version, bool canEdit, bool canDelete,
                                                       bool canEditDialog)
{
    // Export is offered whatever the rights. With all three flags true, a version whose source is
    // "manual" gets export, edit and delete, while one from any other source gets export and edit.
    QStringList actions{QStringLiteral("export")};
    if (canEdit && canEditDialog) actions << QStringLiteral("edit");
    if (canDelete && version.source() == u"manual") actions << QStringLiteral("delete");
    return actions;
}

ApplicationDetailVersionsView::ApplicationDetailVersionsView(QWidget *parent) : QWidget(parent)
{
    m_content = detailui::scrollingContent(this);
    auto *col = new QVBoxLayout(m_content);
    col->setContentsMargins(20, 24, 20, 24);
    col->setSpacing(12);
    auto *titleRow = new QHBoxLayout;
    // The stretch of 1 gives the title the spare width, which pushes the two pills to the end of
    // the row.
    m_title = new ThemedLabel(QString(), 14, &CustomThemes::textPrimary, QFont::DemiBold, m_content);
    titleRow->addWidget(m_title, 1);
    // Both pills start without text, icon or handler; refresh supplies them, since they depend on
    // the bloc's state.
    m_check = new LiquidGlassPillButton(QString(), {}, QColor(), false, m_content);
    m_check->setObjectName(QStringLiteral("checkButton"));
    titleRow->addWidget(m_check);
    m_add = new LiquidGlassPillButton(QString(), {}, QColor(), false, m_content);
    m_add->setObjectName(QStringLiteral("addVersionButton"));
    titleRow->addWidget(m_add);
    col->addLayout(titleRow);
    // The tiles have a layout of their own, so refresh can empty it without touching the title row
    // or the stretch below.
    m_list = new QVBoxLayout;
    m_list->setSpacing(8);
    col->addLayout(m_list);
    col->addStretch(1);
}

void ApplicationDetailVersionsView::refresh(ApplicationDetailView *page)
{
    ApplicationDetailBloc *bloc = page->bloc();
    if (!bloc) return;
    const CustomThemes &c = CurrentTheme::instance().colors();
    const Application &app = bloc->application();
    // Without a store id the title and both pills are hidden and the list stays empty.
    const bool hasStoreId = !app.appId().isEmpty();
    m_title->setVisible(hasStoreId);
    m_title->setText(translate(QStringLiteral("settings_version_history")));

    const bool checking = bloc->state().kind == ApplicationDetailState::checkForUpdateLoading;
    const bool competitor = app.category() == u"competitors";
    m_check->setVisible(hasStoreId && competitor);
    QPointer<ApplicationDetailBloc> b(bloc);
    if (checking) {
        m_check->setLabel(translate(QStringLiteral("settings_checking")));
        m_check->setIcon(KitIcon::none);
        // With no handler set, a press during a running check cannot add a second check event.
        m_check->setOnPressed({});
    } else {
        m_check->setLabel(translate(QStringLiteral("settings_check_update")));
        m_check->setColor(c.accent);
        m_check->setIcon(KitIcon::refresh);
        m_check->setOnPressed([b] { if (b) b->add(CheckForUpdateApplicationDetailEvent{}); });
    }

    const bool ownOrClient = app.category() == u"myApps" || app.category() == u"clients";
    const bool loading = bloc->state().kind == ApplicationDetailState::loading || checking;
    // The categories tested here exclude "competitors", so at most one of the two pills is
    // visible. An empty addVersion function hides this pill, as there would be no dialog to open.
    m_add->setVisible(hasStoreId && ownOrClient && bloc->canEdit() && page->dialogs().addVersion);
    m_add->setLabel(translate(QStringLiteral("settings_add_version")));
    m_add->setColor(c.accent);
    m_add->setIcon(KitIcon::plus);
    QPointer<ApplicationDetailView> pageRef(page);
    QPointer<LiquidGlassPillButton> addRef(m_add);
    if (loading) m_add->setOnPressed({});
    else m_add->setOnPressed([pageRef, addRef, b] {
        // The menu coroutine outlives this press, so it is static and gets guarded pointers
        // instead of using the view.
        if (pageRef && addRef && b) spawnDetached(openAddMenu(pageRef, addRef, b));
    });

    QList<AppVersion> versions;
    if (hasStoreId) versions = bloc->versions();
    const bool canEdit = bloc->canEdit();
    const bool canDelete = bloc->canDelete();
    // The rights and the dialog flag decide a tile's actions, and the category and countries are
    // handed to the tile, so a change in one of them must redraw the list. With editing allowed
    // and deleting not, the string starts with "10".
    QString signature = QString::number(canEdit) + QString::number(canDelete) + QString::number(int(layoutDirection()))
                      + QString::number(bool(page->dialogs().addVersion)) + app.category() + app.countries().join(u',');
    // Everything a tile shows: a version whose developer, notes or release date alone changed is
    // drawn again too.
    for (const AppVersion &v : versions)
        signature += v.id() + v.versionString() + v.source() + v.appDeveloper().value_or(QString())
                   + v.appPrimaryGenre().value_or(QString()) + v.notes().value_or(QString())
                   + (v.releasedAt() ? QString::number(v.releasedAt()->microsSinceEpoch()) : QString())
                   + QString::number(qHash(QByteArray::fromStdString(v.regionMetadata().dump() + v.regionAsoFields().dump())));
    // One fixed text replaces the whole signature, so repeated refreshes without a store id stop
    // at the comparison once the list has been cleared.
    if (!hasStoreId) signature = QStringLiteral("none");
    // The page calls refresh again on state and theme changes; stopping here keeps the existing
    // tiles when nothing they show has changed.
    if (signature == m_signature) return;
    m_signature = signature;

    // takeAt gives up the layout item but does not delete its widget, so both are deleted, the
    // widget first because it is reached through the item.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Reset before the two early returns, so tileCount() is 0 when the list is empty or holds only
    // the text for no versions.
    m_tileCount = 0;
    if (!hasStoreId) return;
    if (versions.isEmpty()) {
        m_list->addWidget(new ThemedLabel(translate(QStringLiteral("versions_empty")), 12, &CustomThemes::textTertiary,
                                          QFont::Normal, m_content));
        return;
    }
    QPointer<ApplicationDetailView> pg(page);
    const bool editable = bool(page->dialogs().addVersion);
    for (const AppVersion &v : versions) {
        const QStringList actions = tileActions(v, canEdit, canDelete, editable);
        // A callback stays empty when tileActions does not offer its action. Each lambda copies
        // the version, because the local list ends with this call while the tile lives on.
        std::function<void()> onDelete, onEdit;
        if (actions.contains(QStringLiteral("delete")))
            onDelete = [pg, v] { if (pg) spawnDetached(pg->confirmDeleteVersion(v)); };
        if (actions.contains(QStringLiteral("edit")))
            onEdit = [pg, v] { if (pg) spawnDetached(pg->showEditVersionDialog(v)); };
        // The application is read from the bloc at the moment of the press, but the version is the
        // one the tile was built with.
        auto onExport = [pg, b, v] { if (pg && b) spawnDetached(pg->exportVersionTxt(b->application(), v)); };
        VersionTile *tile = VersionTile::fromVersion(v, onDelete, onEdit, onExport, app.platform(), app.countries(),
                                                     ownOrClient, m_content);
        m_list->addWidget(tile);
        ++m_tileCount;
    }
}
