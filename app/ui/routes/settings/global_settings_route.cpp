#include "routes/settings/global_settings_route.h"

#include "all_services.h"
#include "data/application.h"
#include "resources/widgets/dialogs/connect_ai_dialog.h"
#include "resources/widgets/dialogs/feedback_dialog.h"
#include "resources/widgets/dialogs/time_picker_dialog.h"
#include "resources/widgets/dialogs/version_check_dialog.h"
#include "routes/settings/product_site.h"
#include "routes/settings/widgets/app_update_row.h"
#include "routes/settings/widgets/appearance_controls.h"
#include "routes/settings/widgets/refresh_now_group.h"
#include "routes/settings/widgets/reports/reports_settings_section.h"
#include "services/auth/auth_service.h"
#include "services/portfolio/live_service.h"
#include "services/preferences/filter_preferences_service.h"
#include "services/refresh/auto_refresh_preferences_service.h"
#include "services/refresh/auto_refresh_service.h"
#include "services/refresh/manual_refresh_service.h"
#include "services/crash/crash_reporting_service.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/app_localizations.h"
#include "system/language/language_bloc.h"
#include "system/theme/current_theme.h"
#include "system/theme/theme_custom_cubit.h"
#include "tallyfox_desk_app.h"
#include "utils/detached.h"

#include <QHBoxLayout>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

using namespace settings_ui;

namespace {

constexpr int kMaxWidth = 720;

bool registryMayEdit()
{
    try {
        return AllServices::instance().canEdit();
    } catch (...) {
        return true;
    }
}

RefreshNowInputs serviceInputs()
{
    RefreshNowInputs in;
    const AutoRefreshService &autoRefresh = AutoRefreshService::instance();
    in.running = autoRefresh.isRunning;
    in.runAll = autoRefresh.forceAll;
    in.runningMyApps = autoRefresh.onlyMyApps;
    in.manualRunning = ManualRefreshService::instance().isRunning;
    in.mayEdit = registryMayEdit();
    return in;
}

QList<Application> liveApplications()
{
    auto live = AllServices::instance().liveService;
    return live ? live->applications() : QList<Application>();
}

} // namespace

GlobalSettingsRoute::GlobalSettingsRoute(MainWindowLink link, QWidget *parent) : QWidget(parent), m_link(std::move(link))
{
    setObjectName(QStringLiteral("GlobalSettingsRoute"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("settingsScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The window's background shows through; no style sheet, so the page's many widgets keep
    // the plain style and its cheap polish.
    m_scroll->viewport()->setAutoFillBackground(false);
    outer->addWidget(m_scroll);
    auto *page = new QWidget;
    auto *centre = new QHBoxLayout(page);
    centre->setContentsMargins(24, 24, 24, 32);
    m_column = new QWidget;
    m_column->setMaximumWidth(kMaxWidth);
    centre->addWidget(m_column);
    m_layout = new QVBoxLayout(m_column);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    m_scroll->setWidget(page);
    page->setAutoFillBackground(false); // setWidget turned it on

    // 1. Header.
    m_title = plainLabel({}, 24);
    setLabelWeight(m_title, QFont::Bold);
    m_layout->addWidget(m_title);
    m_binders.append([this] { m_title->setText(translate(QStringLiteral("settings_title"))); });
    m_layout->addSpacing(8);

    // 2. General.
    addCaption(QStringLiteral("settings_section_general"));
    auto *general = new SettingsCard;
    m_layout->addWidget(general);
    auto *cards = new QWidget;
    auto *cardRow = new QHBoxLayout(cards);
    cardRow->setContentsMargins(0, 0, 0, 0);
    cardRow->setSpacing(8);
    for (ThemeType type : {ThemeType::light, ThemeType::dark, ThemeType::system}) {
        auto *card = new ThemeOptionCard(type, [this](ThemeType chosen) {
            if (ThemeCustomCubit *cubit = themeCubit())
                cubit->changeTheme(chosen);
            refresh();
        });
        m_themeCards.append(card);
        cardRow->addWidget(card);
    }
    addRow(general, QStringLiteral("settings_appearance_title"), cards, [this](SettingsLine *row) {
        row->setSubtitle(translate(QStringLiteral("settings_appearance_description")));
        const ThemeCustomCubit *cubit = themeCubit();
        const ThemeType current = cubit ? cubit->getCurrentTheme() : ThemeType::dark;
        for (ThemeOptionCard *card : std::as_const(m_themeCards))
            card->setSelected(card->choice() == current);
    });
    m_language = new LanguageButton([this](LanguageOption option) {
        if (LanguageBloc *bloc = languageBloc())
            bloc->add(LanguageChanged{option});
    });
    addRow(general, QStringLiteral("settings_language_title"), m_language, [this](SettingsLine *row) {
        row->setSubtitle(translate(QStringLiteral("settings_language_description")));
        const LanguageBloc *bloc = languageBloc();
        m_language->setCurrent(bloc ? bloc->state().option : LanguageOption::english);
    });
    auto *loginSwitch = switchFor([this](bool on) { spawnDetached(setLoginItem(on)); });
    addRow(general, QStringLiteral("settings_open_at_login"), loginSwitch, [this, loginSwitch](SettingsLine *row) {
        const bool shown = m_loginItem && m_loginItem->supported;
        row->setVisible(shown);
        if (!shown)
            return;
        row->setSubtitle(translate(m_loginItem->requiresApproval ? QStringLiteral("settings_open_at_login_approval")
                                                                 : QStringLiteral("settings_open_at_login_desc")));
        loginSwitch->setChecked(m_loginItem->enabled || m_loginItem->requiresApproval);
    });
    auto *menuBar = switchFor([this](bool on) {
        apply([on]() -> QCoro::Task<void> {
            co_await AutoRefreshPreferencesService::instance().setShowInMenuBar(on);
            if (auto platform = AllServices::instance().macPlatformService) {
                try {
                    co_await platform->setStatusItemVisible(on);
                } catch (...) {
                }
            }
        });
    });
    addRow(general, QStringLiteral("settings_menu_bar"), menuBar, [menuBar](SettingsLine *row) {
        row->setSubtitle(translate(QStringLiteral("settings_menu_bar_desc")));
        menuBar->setChecked(AutoRefreshPreferencesService::instance().getShowInMenuBar());
    });

    // 3. Keyword table.
    addCaption(QStringLiteral("settings_keyword_table_title"));
    auto *table = new SettingsCard;
    m_layout->addWidget(table);
    auto *relevance = switchFor([this](bool on) {
        apply([on]() { return FilterPreferencesService::instance().setShowRelevanceColumn(on); });
    });
    addRow(table, QStringLiteral("settings_show_relevance"), relevance, [relevance](SettingsLine *row) {
        row->setSubtitle(translate(QStringLiteral("settings_show_relevance_desc")));
        relevance->setChecked(FilterPreferencesService::instance().getShowRelevanceColumn());
    });

    // 4. Automatic update.
    addCaption(QStringLiteral("settings_section_automatic_update"));
    auto *automatic = new SettingsCard;
    m_layout->addWidget(automatic);
    auto *autoSwitch = switchFor([this](bool on) {
        apply([on]() -> QCoro::Task<void> {
            co_await AutoRefreshPreferencesService::instance().setEnabled(on);
            AutoRefreshService::instance().scheduleNext();
        });
    });
    addRow(automatic, QStringLiteral("settings_auto_refresh_title"), autoSwitch, [autoSwitch](SettingsLine *row) {
        row->setSubtitle(translate(QStringLiteral("settings_auto_refresh_desc")));
        autoSwitch->setChecked(AutoRefreshPreferencesService::instance().getEnabled());
    });
    // The time button opens the picker.
    auto *timeHolder = new TextButton({}, [this] { spawnDetached(pickTime()); });
    timeHolder->setObjectName(QStringLiteral("scheduledTime"));
    addRow(automatic, QStringLiteral("settings_scheduled_time"), timeHolder, [timeHolder](SettingsLine *row) {
        const auto &prefs = AutoRefreshPreferencesService::instance();
        row->setVisible(prefs.getEnabled());
        row->setSubtitle(translate(QStringLiteral("settings_scheduled_time_desc")));
        timeHolder->setLabel(AutoRefreshPreferencesService::formatTime(prefs.getScheduledTime()) + QStringLiteral("  \u21C5"));
    });
    auto *scope = choiceFor([this](const QVariant &v) {
        const bool mine = v.toBool();
        apply([mine]() { return AutoRefreshPreferencesService::instance().setOnlyMyApps(mine); });
    });
    addRow(automatic, QStringLiteral("settings_auto_refresh_scope"), scope, [scope](SettingsLine *row) {
        const auto &prefs = AutoRefreshPreferencesService::instance();
        row->setVisible(prefs.getEnabled());
        const bool mine = prefs.getOnlyMyApps();
        scope->setItems({{false, translate(QStringLiteral("settings_scope_all_apps"))},
                         {true, translate(QStringLiteral("settings_scope_my_apps"))}},
                        mine);
        scope->setLabel(translate(mine ? QStringLiteral("settings_scope_my_apps") : QStringLiteral("settings_scope_all_apps")));
    });
    auto *notify = switchFor([this](bool on) {
        apply([on]() { return AutoRefreshPreferencesService::instance().setNotifyAfterUpdate(on); });
    });
    addRow(automatic, QStringLiteral("settings_notify_after_update"), notify, [notify](SettingsLine *row) {
        const auto &prefs = AutoRefreshPreferencesService::instance();
        row->setVisible(prefs.getEnabled());
        row->setSubtitle(translate(QStringLiteral("settings_notify_after_update_desc")));
        notify->setChecked(prefs.getNotifyAfterUpdate());
    });

    // 5. Rank alerts.
    addCaption(QStringLiteral("settings_section_rank_alerts"));
    auto *alerts = new SettingsCard;
    m_layout->addWidget(alerts);
    auto *alertSwitch = switchFor([this](bool on) {
        apply([on]() { return AutoRefreshPreferencesService::instance().setRankAlertsEnabled(on); });
    });
    addRow(alerts, QStringLiteral("settings_rank_alerts"), alertSwitch, [alertSwitch](SettingsLine *row) {
        const auto &prefs = AutoRefreshPreferencesService::instance();
        row->setSubtitle(translate(QStringLiteral("settings_rank_alerts_desc"))
                             .replace(QStringLiteral("{n}"), QString::number(prefs.getRankAlertThreshold())));
        alertSwitch->setChecked(prefs.getRankAlertsEnabled());
    });
    auto *threshold = choiceFor([this](const QVariant &v) {
        const int n = v.toInt();
        apply([n]() { return AutoRefreshPreferencesService::instance().setRankAlertThreshold(n); });
    });
    addRow(alerts, QStringLiteral("settings_rank_alerts_threshold"), threshold, [threshold](SettingsLine *row) {
        const auto &prefs = AutoRefreshPreferencesService::instance();
        row->setVisible(prefs.getRankAlertsEnabled());
        auto top = [](int n) { return translate(QStringLiteral("settings_rank_alerts_top")).replace(QStringLiteral("{n}"), QString::number(n)); };
        ChoiceButton::Items items;
        for (int n : {3, 5, 10, 20, 50})
            items.append({n, top(n)});
        const int stored = prefs.getRankAlertThreshold();
        threshold->setItems(items, stored);
        threshold->setLabel(top(stored));
    });
    auto *pinned = choiceFor([this](const QVariant &v) {
        const bool only = v.toBool();
        apply([only]() { return AutoRefreshPreferencesService::instance().setRankAlertsPinnedOnly(only); });
    });
    addRow(alerts, QStringLiteral("settings_rank_alerts_keywords"), pinned, [pinned](SettingsLine *row) {
        const auto &prefs = AutoRefreshPreferencesService::instance();
        row->setVisible(prefs.getRankAlertsEnabled());
        row->setSubtitle(translate(QStringLiteral("settings_rank_alerts_keywords_desc")));
        const bool only = prefs.getRankAlertsPinnedOnly();
        pinned->setItems({{false, translate(QStringLiteral("settings_rank_alerts_scope_all"))},
                          {true, translate(QStringLiteral("settings_rank_alerts_scope_pinned"))}},
                         only);
        pinned->setLabel(translate(only ? QStringLiteral("settings_rank_alerts_scope_pinned")
                                        : QStringLiteral("settings_rank_alerts_scope_all")));
    });

    // 6. Reports, keyed by the active team.
    m_layout->addSpacing(24);
    m_reportsHolder = new QWidget;
    m_reportsHolder->setObjectName(QStringLiteral("reportsHolder"));
    new QVBoxLayout(m_reportsHolder);
    m_reportsHolder->layout()->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_reportsHolder);
    m_binders.append([this] { placeReports(); });

    // 7. Refresh now.
    addCaption(QStringLiteral("settings_section_refresh_now"));
    RefreshNowGroup::Hooks hooks;
    hooks.inputs = serviceInputs;
    hooks.start = [](bool forceAll, bool onlyMyApps) {
        spawnDetached(AutoRefreshService::instance().startAutoRefresh(forceAll, onlyMyApps));
    };
    hooks.stop = [] { AutoRefreshService::instance().stopAutoRefresh(); };
    hooks.openVersionCheck = [this] { spawnDetached(VersionCheckDialog::show(this, liveApplications())); };
    m_refreshNow = new RefreshNowGroup(hooks, &m_refreshOnlyMyApps);
    m_layout->addWidget(m_refreshNow);
    connect(&AutoRefreshService::instance(), &AutoRefreshService::changes, m_refreshNow, &RefreshNowGroup::refresh);
    {
        const QList<Application> apps = liveApplications();
        m_refreshNow->setVersionCheckShown(
            std::any_of(apps.cbegin(), apps.cend(), [](const Application &a) { return !a.appId().isEmpty(); }));
    }
    m_binders.append([this] { m_refreshNow->refresh(); });

    // 8. Advanced.
    m_layout->addSpacing(24);
    m_advanced = new AdvancedGroup;
    m_layout->addWidget(m_advanced);
    m_binders.append([this] { m_advanced->refresh(); });

    // 9. Privacy.
    addCaption(QStringLiteral("settings_section_privacy"));
    auto *privacy = new SettingsCard;
    m_layout->addWidget(privacy);
    auto *crash = switchFor([this](bool on) { apply([on]() { return CrashReportingService::instance().setEnabled(on); }); });
    addRow(privacy, QStringLiteral("settings_crash_reports"), crash, [crash](SettingsLine *row) {
        row->setSubtitle(translate(QStringLiteral("settings_crash_reports_desc")));
        crash->setChecked(CrashReportingService::instance().isEnabled());
    });

    // 10. About.
    addCaption(QStringLiteral("settings_section_about"));
    auto *about = new SettingsCard;
    m_layout->addWidget(about);
    m_appUpdate = new AppUpdateRow;
    about->addRow(m_appUpdate);
    m_binders.append([this] { m_appUpdate->refresh(); });
    auto linkMark = [](const QString &symbol) {
        auto *mark = new GlyphLabel(symbol, [] { return CurrentTheme::instance().colors().textSecondary; }, 14);
        mark->setMirroredInRightToLeft(symbol == glyph::chevron); // a chevron points to the reading end
        return mark;
    };
    auto *mcp = addRow(about, QStringLiteral("settings_about_mcp"), linkMark(glyph::chevron), [](SettingsLine *row) {
        row->setSubtitle(translate(QStringLiteral("settings_about_mcp_desc")));
    });
    mcp->setOnTap([this] { spawnDetached(ConnectAiDialog::show(this, m_link.width())); });
    auto *feedback = addRow(about, QStringLiteral("feedback_sidebar_title"), linkMark(glyph::chevron), {});
    feedback->setOnTap([this] { spawnDetached(FeedbackDialog::show(this, m_link.width())); });
    auto *website = addRow(about, QStringLiteral("settings_about_website"), linkMark(glyph::openNew), {});
    website->setOnTap([] { openLinkLater(productSiteAddress()); });
    auto *privacyLink = addRow(about, QStringLiteral("settings_about_privacy"), linkMark(glyph::openNew), {});
    privacyLink->setOnTap([] { openLinkLater(productSiteAddress() + QStringLiteral("/privacy")); });
    auto *terms = addRow(about, QStringLiteral("settings_about_terms"), linkMark(glyph::openNew), {});
    terms->setOnTap([] { openLinkLater(productSiteAddress() + QStringLiteral("/terms")); });
    m_layout->addStretch(1);

    connect(&LocalizationNotifier::instance(), &LocalizationNotifier::changed, this, &GlobalSettingsRoute::refresh);
    if (LanguageBloc *bloc = languageBloc())
        connect(bloc, &BlocBase::stateChanged, this, &GlobalSettingsRoute::refresh);
    if (ThemeCustomCubit *cubit = themeCubit())
        connect(cubit, &BlocBase::stateChanged, this, &GlobalSettingsRoute::refresh);
    if (m_link.onMainState)
        m_link.onMainState(this, [this] { placeReports(); });

    m_scrollPlanned = m_link.settingsSectionToOpen && m_link.settingsSectionToOpen() == SettingsSection::reports;
    refresh();
    spawnDetached(loadLoginItem());
}

GlobalSettingsRoute::~GlobalSettingsRoute() = default;

ThemeCustomCubit *GlobalSettingsRoute::themeCubit() const
{
    if (m_link.themeCubit)
        return m_link.themeCubit();
    auto *root = TallyfoxDeskApp::of(const_cast<GlobalSettingsRoute *>(this));
    return root ? root->themeCubit() : nullptr;
}

LanguageBloc *GlobalSettingsRoute::languageBloc() const
{
    if (m_link.languageBloc)
        return m_link.languageBloc();
    auto *root = TallyfoxDeskApp::of(const_cast<GlobalSettingsRoute *>(this));
    return root ? root->languageBloc() : nullptr;
}

void GlobalSettingsRoute::addCaption(const QString &key)
{
    auto *caption = new SettingsCaption;
    m_layout->addSpacing(10);
    m_layout->addWidget(caption);
    m_binders.append([caption, key] { caption->setText(translate(key)); });
}

SettingsLine *GlobalSettingsRoute::addRow(SettingsCard *card, const QString &titleKey, QWidget *trailing,
                                          std::function<void(SettingsLine *)> bind)
{
    auto *row = new SettingsLine;
    row->setObjectName(titleKey);
    if (trailing)
        row->setTrailing(trailing);
    card->addRow(row);
    m_rows.append({titleKey, row});
    m_binders.append([row, titleKey, bind] {
        row->setTitle(translate(titleKey));
        if (bind)
            bind(row);
    });
    return row;
}

SwitchButton *GlobalSettingsRoute::switchFor(std::function<void(bool)> onToggled)
{
    auto *control = new SwitchButton;
    control->setOnToggled(std::move(onToggled));
    return control;
}

ChoiceButton *GlobalSettingsRoute::choiceFor(std::function<void(const QVariant &)> onChosen)
{
    auto *control = new ChoiceButton;
    control->setOnChosen(std::move(onChosen));
    return control;
}

SettingsLine *GlobalSettingsRoute::row(const QString &titleKey) const
{
    for (const auto &entry : m_rows)
        if (entry.first == titleKey)
            return entry.second;
    return nullptr;
}

void GlobalSettingsRoute::refresh()
{
    for (const auto &bind : std::as_const(m_binders))
        bind();
    for (QObject *child : m_column->children())
        if (auto *card = qobject_cast<SettingsCard *>(child))
            card->update();
}

void GlobalSettingsRoute::apply(std::function<QCoro::Task<void>()> change)
{
    QPointer<GlobalSettingsRoute> self(this);
    spawnDetached([](QPointer<GlobalSettingsRoute> route, std::function<QCoro::Task<void>()> work) -> QCoro::Task<void> {
        co_await work();
        if (route)
            route->refresh();
    }(self, std::move(change)));
}

void GlobalSettingsRoute::placeReports()
{
    const QString team = AuthService::instance().activeTeamId().value_or(QString());
    if (m_reports && team == m_reportsTeam)
        return;
    if (m_reports)
        m_reports->deleteLater();
    m_reportsTeam = team;
    m_reports = new ReportsSettingsSection(m_link, reportSources ? reportSources() : ReportsSettingsBloc::Sources{});
    m_reports->setObjectName(QStringLiteral("reports_") + team);
    m_reportsHolder->layout()->addWidget(m_reports);
}

void GlobalSettingsRoute::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    if (!m_scrollPlanned)
        return;
    // After the first frame: scroll once, then clear the request.
    QPointer<GlobalSettingsRoute> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->scrollToReports();
    });
}

void GlobalSettingsRoute::scrollToReports()
{
    if (m_reportsHolder && m_reportsHolder->isVisible()) {
        const int target = std::min(m_reportsHolder->mapTo(m_scroll->widget(), QPoint(0, 0)).y() - 16,
                                    m_scroll->verticalScrollBar()->maximum());
        if (scrollMs <= 0) {
            m_scroll->verticalScrollBar()->setValue(target);
        } else {
            auto *anim = new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this);
            anim->setDuration(scrollMs);
            anim->setEasingCurve(QEasingCurve::OutCubic);
            anim->setEndValue(target);
            anim->start(QAbstractAnimation::DeleteWhenStopped);
        }
        m_scrolledToReports = true;
    }
    if (m_link.consumeSettingsSection)
        m_link.consumeSettingsSection();
}

QCoro::Task<void> GlobalSettingsRoute::loadLoginItem()
{
    QPointer<GlobalSettingsRoute> self(this);
    auto platform = AllServices::instance().macPlatformService;
    if (!platform)
        co_return;
    try {
        auto request = platform->getLoginItem();
        LoginItemStatus status = co_await std::move(request);
        if (!self)
            co_return;
        self->m_loginItem = status;
        self->refresh();
    } catch (...) {
    }
}

QCoro::Task<void> GlobalSettingsRoute::setLoginItem(bool enabled)
{
    QPointer<GlobalSettingsRoute> self(this);
    auto platform = AllServices::instance().macPlatformService;
    if (!platform)
        co_return;
    try {
        auto request = platform->setLoginItemEnabled(enabled);
        LoginItemStatus status = co_await std::move(request);
        if (!self)
            co_return;
        self->m_loginItem = status;
    } catch (...) {
        // The switch keeps showing the last status the host gave.
    }
    if (self)
        self->refresh();
}

QCoro::Task<void> GlobalSettingsRoute::pickTime()
{
    QPointer<GlobalSettingsRoute> self(this);
    auto picking = TimePickerDialog::show(this, AutoRefreshPreferencesService::instance().getScheduledTime());
    const std::optional<TimeOfDay> time = co_await std::move(picking);
    if (!time)
        co_return;
    co_await AutoRefreshPreferencesService::instance().setScheduledTime(*time);
    AutoRefreshService::instance().scheduleNext();
    if (self)
        self->refresh();
}
