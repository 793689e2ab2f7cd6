#include "routes/application_detail/application_detail_header.h"
#include "routes/application_detail/detail_widgets.h"

#include "resources/widgets/shared/country_and_more_pill.h"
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

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

using detailui::pxFont;

// The application's icon as a rounded tile in its gradient (the icon image itself comes with
// the shared icon painter).
class IdentityIcon : public QWidget {
public:
    explicit IdentityIcon(QWidget *parent) : QWidget(parent) { setFixedSize(24, 24); }
    QString letter;
    QColor from, to;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(0, 0, width(), height());
        g.setColorAt(0, from);
        g.setColorAt(1, to);
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(rect(), 6, 6);
        p.setPen(Qt::white);
        p.setFont(pxFont(12, QFont::Bold));
        p.drawText(rect(), Qt::AlignCenter, letter);
    }
};

// A white kit icon for the header's pill buttons.
QIcon headerIcon(KitIcon icon)
{
    if (icon == KitIcon::none) return {};
    QPixmap pixmap(28, 28);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    paintKitIcon(p, icon, QRectF(0, 0, 14, 14), Qt::white);
    return QIcon(pixmap);
}

// The narrowest a header search field gets when the row is short of room.
constexpr int kSearchMinimumWidth = 96;

} // namespace

// --- Header -----------------------------------------------------------------------------------

QString ApplicationDetailHeader::periodToString(std::chrono::microseconds period)
{
    const auto days = std::chrono::duration_cast<std::chrono::hours>(period).count() / 24;
    if (days > 27) return QStringLiteral("28d");
    if (days < 7) return QStringLiteral("24h");
    return QStringLiteral("7d");
}

std::chrono::microseconds ApplicationDetailHeader::stringToPeriod(const QString &label)
{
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
    col->setSpacing(10);

    auto *identity = new QHBoxLayout;
    identity->setSpacing(10);
    m_icon = new IdentityIcon(this);
    m_name = new QLabel(this);
    m_name->setTextFormat(Qt::PlainText);
    m_name->setFont(pxFont(22, QFont::Bold));
    m_name->setMinimumWidth(60);
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_store = new QLabel(this);
    m_store->setFont(pxFont(11, QFont::DemiBold));
    identity->addWidget(m_icon);
    identity->addWidget(m_name, 1);
    identity->addWidget(m_store);
    col->addLayout(identity);

    auto *controls = new QHBoxLayout;
    controls->setSpacing(8);
    m_tabs = new LiquidGlassPillSelector({}, QVariant(0), [this](const QVariant &value) {
        if (m_page && m_page->bloc())
            m_page->bloc()->add(ChangeViewModeApplicationDetailEvent{ApplicationDetailViewMode(value.toInt())});
    }, this);
    m_tabs->setObjectName(QStringLiteral("tabSelector"));
    controls->addWidget(m_tabs);
    controls->addStretch(1);
    m_refresh = new LiquidGlassPillButton(QString(), {}, c.accent, false, this);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_add = new LiquidGlassPillButton(QString(), {}, c.accent, false, this);
    m_add->setObjectName(QStringLiteral("addButton"));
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
    // When the row is short of room the search fields give way first, down to a usable width,
    // so the buttons keep their whole labels.
    for (LiquidGlassSearchBar *search : {m_search, m_versionSearch}) {
        search->setMinimumWidth(kSearchMinimumWidth);
        search->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    m_pill = new CountryAndMorePill({}, this);
    m_pill->setObjectName(QStringLiteral("countryAndMorePill"));
    for (QWidget *w : std::initializer_list<QWidget *>{m_refresh, m_add, m_search, m_versionSearch, m_pill})
        controls->addWidget(w);
    col->addLayout(controls);
}

void ApplicationDetailHeader::paintEvent(QPaintEvent *)
{
    // Transparent band: the page's background shows through.
}

void ApplicationDetailHeader::refresh(ApplicationDetailView *page)
{
    m_page = page;
    ApplicationDetailBloc *bloc = page->bloc();
    if (!bloc) return;
    m_updating = true;
    const CustomThemes &c = CurrentTheme::instance().colors();
    const Application &app = bloc->application();
    auto *icon = static_cast<IdentityIcon *>(m_icon);
    icon->letter = app.appName().left(1).toUpper();
    icon->from = app.gradientStart() ? QColor::fromRgba(QRgb(*app.gradientStart())) : c.accent;
    icon->to = app.gradientEnd() ? QColor::fromRgba(QRgb(*app.gradientEnd())) : c.accentMuted;
    icon->update();
    m_name->setText(m_name->fontMetrics().elidedText(app.appName(), Qt::ElideRight, std::max(60, m_name->width())));
    m_name->setToolTip(app.appName());
    m_name->setStyleSheet(QStringLiteral("color:%1").arg(c.textPrimary.name()));
    m_store->setText(app.platform() == StorePlatform::android ? QStringLiteral("Google Play") : QStringLiteral("App Store"));
    m_store->setStyleSheet(QStringLiteral("color:%1").arg(
        (app.platform() == StorePlatform::android ? c.googlePlayColor : c.appStoreColor).name()));

    const QStringList tabLabels{translate(QStringLiteral("view_mode_keywords")),
                                translate(QStringLiteral("view_mode_statistics")),
                                translate(QStringLiteral("view_mode_versions"))};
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
    QPointer<ApplicationDetailBloc> b(bloc);
    QPointer<ApplicationDetailView> pg(page);

    m_refresh->setVisible(keywordsTab && (bloc->isRefreshing() || !running));
    if (bloc->isRefreshing()) {
        m_refresh->setLabel(translate(QStringLiteral("stop")));
        m_refresh->setColor(c.red);
        m_refresh->setOnPressed([b] { if (b) b->add(CancelRefreshApplicationDetailEvent{}); });
    } else {
        m_refresh->setLabel(translate(QStringLiteral("refresh")));
        m_refresh->setColor(c.accent);
        if (canEdit && hasLookupKeywords) m_refresh->setOnPressed([b] { if (b) b->add(StartRefreshApplicationDetailEvent{}); });
        else m_refresh->setOnPressed({});
    }
    m_add->setVisible(keywordsTab && !running && canEdit);
    m_add->setLabel(translate(QStringLiteral("keywords_title")));
    m_add->setOnPressed([pg] { if (pg) spawnDetached(pg->openBulkAddDialog()); });
    m_add->setIcon(headerIcon(KitIcon::plus));
    m_refresh->setIcon(headerIcon(bloc->isRefreshing() ? KitIcon::none : KitIcon::refresh));
    // Whole labels: the search field shrinks instead.
    for (LiquidGlassPillButton *button : {m_refresh, m_add}) button->setMinimumWidth(button->sizeHint().width());
    m_search->setVisible(keywordsTab);
    m_versionSearch->setVisible(versionsTab);

    // The more menu's actions, by the role and whether a refresh runs.
    const bool canDelete = bloc->canDelete();
    const DetailDialogs &dialogs = page->dialogs();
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
    auto offer = [&](const QString &key, std::function<void()> &slot, std::function<void()> action) {
        entries << key;
        slot = std::move(action);
    };
    if (canEdit && hasLookupKeywords && !running)
        offer(QStringLiteral("refresh"), pill.onRefresh, [b] { if (b) b->add(StartRefreshApplicationDetailEvent{}); });
    if (canEdit && !running && dialogs.discovery) {
        offer(QStringLiteral("menu_keyword_discovery"), pill.onDiscover, [pg] { if (pg) spawnDetached(pg->openDiscovery(false)); });
        offer(QStringLiteral("menu_advanced_keyword_discovery"), pill.onAdvancedDiscover,
              [pg] { if (pg) spawnDetached(pg->openDiscovery(true)); });
    }
    if (canEdit && !running)
        offer(QStringLiteral("menu_add_keywords"), pill.onAddKeywords, [pg] { if (pg) spawnDetached(pg->openBulkAddDialog()); });
    if (canEdit && app.countries().size() >= 2 && dialogs.transferKeywords)
        offer(QStringLiteral("menu_transfer_keywords"), pill.onTransferKeywords,
              [pg] { if (pg) spawnDetached(pg->openTransferKeywordsDialog()); });
    if (canEdit && !running && dialogs.importCsv)
        offer(QStringLiteral("menu_import_csv"), pill.onImportCsv, [pg] { if (pg) spawnDetached(pg->openImportCsvDialog()); });
    if (!bloc->rows().isEmpty()) {
        offer(QStringLiteral("menu_export_csv"), pill.onExportCsv, [b] { if (b) b->add(ExportCsvApplicationDetailEvent{}); });
        offer(QStringLiteral("menu_export_history_csv"), pill.onExportHistory,
              [b] { if (b) b->add(ExportHistoryCsvApplicationDetailEvent{}); });
    }
    if (canEdit && dialogs.moveApplication)
        offer(QStringLiteral("menu_move_project"), pill.onMoveApplication,
              [pg] { if (pg) spawnDetached(pg->openMoveApplicationDialog()); });
    if (canDelete)
        offer(QStringLiteral("menu_delete_project"), pill.onDeleteApplication,
              [pg] { if (pg) spawnDetached(pg->confirmDeleteApplication()); });
    if (keywordsTab && canEdit)
        offer(QStringLiteral("menu_select_keywords"), pill.onSelectKeywords, [pg] { if (pg) pg->selectKeywords(); });
    m_moreEntries = entries;
    m_pill->setConfig(std::move(pill));
    m_updating = false;
}
