#include "routes/application_detail/application_detail_header.h"

#include "resources/widgets/shared/liquid_glass_pill_button.h"
#include "resources/widgets/shared/liquid_glass_text_field.h"
#include "routes/application_detail/application_detail_bloc.h"
#include "routes/application_detail/application_detail_view.h"
#include "system/extensions/build_context_extension.h"
#include "system/extensions/itunes_countries.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QFont pxFont(int px, QFont::Weight w = QFont::Normal)
{
    QFont f;
    f.setPixelSize(px);
    f.setWeight(w);
    return f;
}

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

} // namespace

// --- Tab selector -----------------------------------------------------------------------------

DetailTabSelector::DetailTabSelector(QWidget *parent) : QWidget(parent)
{
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(32);
}

void DetailTabSelector::setLabels(const QStringList &labels)
{
    if (labels == m_labels) return;
    m_labels = labels;
    updateGeometry();
    update();
}

void DetailTabSelector::setCurrent(int index)
{
    if (index == m_current) return;
    m_current = index;
    update();
}

QSize DetailTabSelector::sizeHint() const
{
    const QFontMetrics fm(pxFont(13, QFont::DemiBold));
    int w = 4;
    for (const QString &l : m_labels) w += fm.horizontalAdvance(l) + 28;
    return QSize(w, 32);
}

QRect DetailTabSelector::segmentRect(int index) const
{
    const QFontMetrics fm(pxFont(13, QFont::DemiBold));
    int x = 2;
    for (int i = 0; i < m_labels.size(); ++i) {
        const int w = fm.horizontalAdvance(m_labels[i]) + 28;
        QRect r(x, 2, w, height() - 4);
        if (layoutDirection() == Qt::RightToLeft) r.moveLeft(width() - x - w);
        if (i == index) return r;
        x += w;
    }
    return {};
}

void DetailTabSelector::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(c.surfaceVariant);
    p.drawRoundedRect(QRectF(rect()), 16, 16);
    for (int i = 0; i < m_labels.size(); ++i) {
        const QRect r = segmentRect(i);
        if (i == m_current) {
            p.setBrush(c.cardBackground);
            p.setPen(QPen(c.border, 0.5));
            p.drawRoundedRect(QRectF(r), 14, 14);
        }
        p.setFont(pxFont(13, i == m_current ? QFont::DemiBold : QFont::Normal));
        p.setPen(i == m_current ? c.textPrimary : c.textSecondary);
        p.drawText(r, Qt::AlignCenter, m_labels[i]);
    }
}

void DetailTabSelector::mouseReleaseEvent(QMouseEvent *event)
{
    for (int i = 0; i < m_labels.size(); ++i)
        if (segmentRect(i).contains(event->position().toPoint())) emit chosen(i);
}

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
    m_tabs = new DetailTabSelector(this);
    controls->addWidget(m_tabs);
    controls->addStretch(1);
    m_refresh = new LiquidGlassPillButton(QString(), {}, c.accent, false, this);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    m_add = new LiquidGlassPillButton(QString(), {}, c.accent, false, this);
    m_add->setObjectName(QStringLiteral("addButton"));
    m_search = new LiquidGlassTextField({.hintText = QStringLiteral("🔍")}, this);
    m_search->setObjectName(QStringLiteral("keywordSearch"));
    m_search->setFixedWidth(180);
    m_versionSearch = new LiquidGlassTextField({.hintText = QStringLiteral("🔍")}, this);
    m_versionSearch->setFixedWidth(180);
    m_country = new QComboBox(this);
    m_country->setObjectName(QStringLiteral("countrySelector"));
    m_period = new QComboBox(this);
    m_period->setObjectName(QStringLiteral("periodSelector"));
    m_period->addItems({QStringLiteral("24h"), QStringLiteral("7d"), QStringLiteral("28d")});
    m_filter = new QToolButton(this);
    m_filter->setText(QStringLiteral("⚲"));
    m_filter->setAutoRaise(true);
    m_more = new QToolButton(this);
    m_more->setObjectName(QStringLiteral("moreButton"));
    m_more->setText(QStringLiteral("⋯"));
    m_more->setAutoRaise(true);
    for (QWidget *w : std::initializer_list<QWidget *>{m_refresh, m_add, m_search, m_versionSearch, m_country, m_period,
                                                       m_filter, m_more})
        controls->addWidget(w);
    col->addLayout(controls);

    connect(m_tabs, &DetailTabSelector::chosen, this, [this](int index) {
        if (m_page && m_page->bloc())
            m_page->bloc()->add(ChangeViewModeApplicationDetailEvent{ApplicationDetailViewMode(index)});
    });
    connect(m_search->editor(), &QLineEdit::textChanged, this, [this](const QString &text) {
        if (m_page) m_page->setSearchQuery(text);
    });
    connect(m_country, &QComboBox::activated, this, [this](int index) {
        if (m_updating || !m_page || !m_page->bloc()) return;
        const QString code = m_country->itemData(index).toString();
        m_page->bloc()->add(SelectCountryApplicationDetailEvent{code.isEmpty() ? std::nullopt : std::optional(code)});
    });
    connect(m_period, &QComboBox::activated, this, [this](int index) {
        if (m_updating || !m_page || !m_page->bloc()) return;
        m_page->bloc()->add(ChangePeriodApplicationDetailEvent{stringToPeriod(m_period->itemText(index))});
    });
    connect(m_more, &QToolButton::clicked, this, &ApplicationDetailHeader::openMoreMenu);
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

    m_tabs->setLabels({translate(QStringLiteral("view_mode_keywords")), translate(QStringLiteral("view_mode_statistics")),
                       translate(QStringLiteral("view_mode_versions"))});
    m_tabs->setCurrent(int(bloc->viewMode()));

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
    m_search->setVisible(keywordsTab);
    m_versionSearch->setVisible(versionsTab);
    m_period->setVisible(!versionsTab);
    m_filter->setVisible(keywordsTab);

    m_country->clear();
    m_country->addItem(QStringLiteral("🌐"), QString());
    for (const QString &code : app.countries())
        m_country->addItem(countryFlag(code) + QStringLiteral(" ") + countryShortName(code), code);
    const int at = bloc->selectedCountry() ? m_country->findData(*bloc->selectedCountry()) : 0;
    m_country->setCurrentIndex(std::max(0, at));
    m_period->setCurrentText(periodToString(bloc->period()));

    // The more menu's entries, by the role and whether a refresh runs.
    QStringList entries;
    const bool canDelete = bloc->canDelete();
    if (canEdit && hasLookupKeywords && !running) entries << QStringLiteral("refresh");
    if (canEdit && !running && page->dialogs().importCsv) entries << QStringLiteral("menu_import_csv");
    if (canEdit && !running) entries << QStringLiteral("menu_add_keywords");
    if (canEdit && app.countries().size() >= 2 && page->dialogs().transferKeywords) entries << QStringLiteral("menu_transfer_keywords");
    if (!bloc->rows().isEmpty()) entries << QStringLiteral("menu_export_csv") << QStringLiteral("menu_export_history_csv");
    if (canEdit && page->dialogs().moveApplication) entries << QStringLiteral("menu_move_project");
    if (canDelete) entries << QStringLiteral("menu_delete_project");
    if (keywordsTab && canEdit) entries << QStringLiteral("menu_select_keywords");
    m_moreEntries = entries;
    m_more->setEnabled(!entries.isEmpty());
    m_updating = false;
}

void ApplicationDetailHeader::openMoreMenu()
{
    if (!m_page || !m_page->bloc() || m_moreEntries.isEmpty()) return;
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const QString &entry : m_moreEntries) menu->addAction(translate(entry))->setData(entry);
    QPointer<ApplicationDetailView> page(m_page);
    connect(menu, &QMenu::triggered, this, [page](QAction *action) {
        if (!page || !page->bloc()) return;
        ApplicationDetailBloc *bloc = page->bloc();
        const QString v = action->data().toString();
        if (v == u"refresh") bloc->add(StartRefreshApplicationDetailEvent{});
        else if (v == u"menu_import_csv") spawnDetached(page->openImportCsvDialog());
        else if (v == u"menu_add_keywords") spawnDetached(page->openBulkAddDialog());
        else if (v == u"menu_transfer_keywords") spawnDetached(page->openTransferKeywordsDialog());
        else if (v == u"menu_export_csv") bloc->add(ExportCsvApplicationDetailEvent{});
        else if (v == u"menu_export_history_csv") bloc->add(ExportHistoryCsvApplicationDetailEvent{});
        else if (v == u"menu_move_project") spawnDetached(page->openMoveApplicationDialog());
        else if (v == u"menu_delete_project") spawnDetached(page->confirmDeleteApplication());
        else if (v == u"menu_select_keywords") page->selectKeywords();
    });
    menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height())));
}
