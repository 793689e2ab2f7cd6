/*
 * Builds a collapsible version card whose header and region body both read one Config, and turns
 * user actions into that Config's callbacks. Changes of fold, region or configuration go through
 * rebuildBody, which throws away the body's widgets except the region card and makes them again
 * for the selected region. Between rebuilds the tile itself keeps the fold, the selected region
 * and the scroll position of the tabs. The remove dialog and the action menu are coroutines that
 * outlast the call that starts them, so they check that the tile still exists before they touch it
 * again.
 */
#include "resources/widgets/tiles/version_tile.h"

#include "resources/widgets/dialogs/confirmation_dialog.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/menus/themed_popup_menu.h"
#include "resources/widgets/shared/themed_label.h"
#include "resources/widgets/tiles/region_card.h"
#include "resources/widgets/tiles/region_tab_bar.h"
#include "resources/widgets/tiles/region_tab_strip.h"
#include "resources/widgets/tiles/version_tile_header.h"
#include "resources/widgets/tiles/version_tile_logic.h"
#include "resources/widgets/tiles/version_tile_paint.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"

#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

QString regionLabel(const QString &code) { return countryFlag(code) + QLatin1Char(' ') + countryShortName(code); }

QCoro::Task<bool> confirmRegionRemoval(QWidget *context, QString region)
{
    auto asking = ConfirmationDialog::show(
        context, translate(QStringLiteral("dialog_remove_region")).replace(QStringLiteral("{region}"), regionLabel(region)),
        translate(QStringLiteral("dialog_remove_region_desc")), translate(QStringLiteral("remove")));
    co_return co_await std::move(asking);
}

// ---- VersionTile ----

VersionTile::VersionTile(Config config, QWidget *parent)
    : QWidget(parent), m_config(std::move(config)), m_expanded(m_config.initiallyExpanded)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new VersionTileHeader(this);
    column->addWidget(m_header);
    m_body = new QWidget(this);
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(12, 10, 12, 12);
    m_bodyLayout->setSpacing(0);
    // Made once and kept for the tile's life, unlike the rest of the body; rebuildBody puts it
    // into the layout when there is a region to show.
    m_card = new RegionCard(m_body);
    m_card->hide();
    column->addWidget(m_body);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
    initRegionTab();
    rebuildBody();
}

VersionTile *VersionTile::fromVersion(const AppVersion &version, std::function<void()> onDelete,
                                      std::function<void()> onEdit, std::function<void()> onExport,
                                      StorePlatform platform, const QStringList &regionOrder, bool showAsoFields,
                                      QWidget *parent)
{
    Config config;
    config.versionString = version.versionString();
    config.notes = version.notes();
    config.appDeveloper = version.appDeveloper();
    config.regions = VersionRegionData::make(version.regionMetadata(), version.regionAsoFields());
    config.regionOrder = regionOrder;
    config.showAsoFields = showAsoFields;
    // Only the menu's callbacks are set, so the tab bar and the card get none for adding or
    // copying regions or editing texts, and removable stays false.
    config.onDelete = std::move(onDelete);
    config.onEdit = std::move(onEdit);
    config.onExport = std::move(onExport);
    config.platform = platform;
    auto *tile = new VersionTile(std::move(config), parent);
    tile->setObjectName(QStringLiteral("version-") + version.id());
    return tile;
}

void VersionTile::setConfig(Config config)
{
    m_config = std::move(config);
    if (!m_config.regionOrder.contains(m_selected))
        initRegionTab();
    m_header->updateGeometry();
    m_header->syncMoreButton();
    m_header->update();
    rebuildBody();
}

QStringList VersionTile::regionCodes() const
{
    // regions is used without a null check here and in the header, so a Config must carry an
    // object, if only the empty default.
    return version_tile::allRegionCodes(m_config.regionOrder, m_config.regions->metadata, m_config.regions->asoFields);
}

void VersionTile::initRegionTab()
{
    const QStringList codes = regionCodes();
    m_selected = codes.isEmpty() ? QString() : codes.first();
}

void VersionTile::toggleExpanded()
{
    m_expanded = !m_expanded;
    rebuildBody();
    m_header->update();
    // The tile's own paintEvent draws the line under the header only while expanded, so it needs a
    // repaint as well.
    update();
}

void VersionTile::selectRegion(const QString &region)
{
    if (m_selected == region)
        return;
    m_selected = region;
    rebuildBody();
}

void VersionTile::rebuildBody()
{
    // The old strip is asked for its scroll offset before it goes, and buildTopRow hands it to the
    // new one. Once a folded tile's bar is deleted the pointer is null, so the last offset stays.
    if (RegionTabStrip *strip = tabStrip())
        m_stripOffset = strip->offset();
    // Take everything out; the region card stays (and keeps its fields while its region does).
    while (QLayoutItem *item = m_bodyLayout->takeAt(0)) {
        // takeAt gives back the layout item but leaves its widget a child of the body. The widget
        // is hidden at once and deleted later, because a rebuild can start inside a callback of
        // the very tab bar being removed, as through onSelect.
        if (QWidget *w = item->widget(); w && w != m_card) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_body->setVisible(m_expanded);
    if (!m_expanded)
        return;
    const QStringList codes = regionCodes();
    if (codes.isEmpty()) {
        m_card->hide();
        m_bodyLayout->addWidget(new ThemedLabel(translate(QStringLiteral("dialog_no_metadata")), 12, &CustomThemes::textTertiary,
                                                QFont::Normal, m_body));
        return;
    }
    if (!codes.contains(m_selected))
        m_selected = codes.first();

    m_bodyLayout->addWidget(buildTopRow(codes));
    m_bodyLayout->addSpacing(12);

    RegionCard::Config card;
    card.regions = m_config.regions;
    card.region = m_selected;
    card.rules.developerFallback = m_config.appDeveloper;
    card.rules.versionFallback = m_config.versionString;
    // The callbacks are read when a text changes, so a later configuration's count.
    if (m_config.onDescriptionChanged) {
        card.onDescriptionChanged = [this](const QString &region, const QString &text) {
            if (m_config.onDescriptionChanged)
                m_config.onDescriptionChanged(region, text);
        };
    }
    card.showAsoFields = m_config.showAsoFields;
    card.platform = m_config.platform;
    if (m_config.onAsoFieldChanged) {
        card.onAsoFieldChanged = [this](const QString &region, const QString &field, const QString &text) {
            if (m_config.onAsoFieldChanged)
                m_config.onAsoFieldChanged(region, field, text);
        };
    }
    m_card->setConfig(std::move(card));
    m_bodyLayout->addWidget(m_card);
    m_card->show();
}

QWidget *VersionTile::buildTopRow(const QStringList &codes)
{
    // Has no parent yet; addWidget in rebuildBody gives it to the body.
    m_tabBar = new RegionTabBar;
    RegionTabBar::Config bar;
    bar.codes = codes;
    bar.selected = m_selected;
    // The last region is not removable: one code gives false even with a callback set.
    bar.removable = bool(m_config.onRemoveRegion) && codes.size() >= 2;
    bar.loading = m_config.isLoading;
    bar.onSelect = [this](const QString &code) { selectRegion(code); };
    bar.onRemove = [this](const QString &code) { spawnDetached(removeRegion(code)); };
    if (m_config.onAddRegion) {
        bar.onAdd = [this] {
            if (m_config.onAddRegion) {
                // Runs on a copy, since the callback may replace m_config or delete the tile and
                // would otherwise destroy the function being run.
                auto onAdd = m_config.onAddRegion;
                onAdd();
            }
        };
    }
    if (m_config.onCopyFrom) {
        bar.onCopyFrom = [this](const QString &from) {
            if (m_config.onCopyFrom) {
                auto onCopy = m_config.onCopyFrom;
                onCopy(from, m_selected);
            }
        };
    }
    m_tabBar->setConfig(std::move(bar));
    m_tabBar->strip()->setOffset(m_stripOffset);
    return m_tabBar;
}

RegionTabStrip *VersionTile::tabStrip() const { return m_tabBar ? m_tabBar->strip() : nullptr; }

// The code is taken by value because the coroutine goes on after the caller's reference may be
// gone.
QCoro::Task<void> VersionTile::removeRegion(QString region)
{
    QPointer<VersionTile> self(this);
    const QStringList codes = regionCodes();
    auto asking = confirmRegionRemoval(this, region);
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed)
        co_return;
    if (m_config.onRemoveRegion) {
        auto onRemove = m_config.onRemoveRegion;
        onRemove(region);
    }
    if (!self)
        co_return;
    // If the callback already set a new configuration and moved the selection, nothing is left to
    // do. Otherwise the first other code takes over: of us, de, fr, removing us selects de, and
    // removing de selects us.
    if (region == m_selected && codes.size() > 1) {
        for (const QString &code : codes) {
            if (code != region) {
                m_selected = code;
                break;
            }
        }
        rebuildBody();
    }
}

QCoro::Task<void> VersionTile::showMoreMenu()
{
    QPointer<VersionTile> self(this);
    const CustomThemes &c = CurrentTheme::instance().colors();
    QList<ThemedMenuEntry> entries;
    for (const QString &value : version_tile::moreMenuValues(bool(m_config.onExport), bool(m_config.onEdit),
                                                             bool(m_config.onDelete))) {
        // An empty value in the list marks a divider, and the last branch is the delete entry in
        // red.
        if (value.isEmpty())
            entries.append(themedMenuDivider());
        else if (value == QLatin1String("export"))
            entries.append(themedMenuItem(KitIcon::download, translate(QStringLiteral("settings_export_version")), value));
        else if (value == QLatin1String("edit"))
            entries.append(themedMenuItem(KitIcon::pencil, translate(QStringLiteral("settings_edit_version")), value));
        else
            entries.append(themedMenuItem(KitIcon::bin, translate(QStringLiteral("settings_delete_version")), value, true,
                                          c.red, c.red));
    }
    auto choosing = showThemedPopupMenuBelow(m_header->moreButton(), entries);
    const std::optional<QString> chosen = co_await std::move(choosing);
    if (!self || !chosen)
        co_return;
    // The callback is looked up after the wait, so a configuration set while the menu was open
    // counts, and copied, so it outlives a tile that it deletes.
    std::function<void()> action;
    if (*chosen == QLatin1String("export"))
        action = m_config.onExport;
    else if (*chosen == QLatin1String("edit"))
        action = m_config.onEdit;
    else if (*chosen == QLatin1String("delete"))
        action = m_config.onDelete;
    if (action)
        action();
}

void VersionTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(CurrentTheme::instance().colors().surfaceVariant);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    if (m_expanded) {
        p.setBrush(glass(15, 10));
        // bottom() is the last row inside the header, hence the + 1: a header 46 high at y 0 ends
        // at 45 and the line starts at 46. The inset of 12 matches the body's side margins.
        p.drawRect(QRectF(12, m_header->geometry().bottom() + 1, width() - 24, 0.5));
    }
}
