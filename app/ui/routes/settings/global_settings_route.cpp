/*
 * Builds the settings page as one scrolling column of captioned groups and keeps it in step with a
 * GlobalSettingsBloc. Data runs in a circle: a control's callback adds an event to the bloc, the
 * bloc stores the change and emits its state, and render() writes the bloc's values back into the
 * widgets. The constructor creates the widgets without words and registers them under their
 * translation keys, so that render() can find them again and put them in the current language.
 * What needs the surrounding window, namely following the root's theme and language and scrolling
 * to the reports, waits for the first show event. ValueButton is the small focusable button that
 * shows the scheduled time and opens the picker.
 */
#include "routes/settings/global_settings_route.h"
#include "resources/widgets/shared/motion.h"

#include "resources/widgets/dialogs/connect_ai_dialog.h"
#include "resources/widgets/dialogs/feedback_dialog.h"
#include "resources/widgets/dialogs/time_picker_dialog.h"
#include "resources/widgets/dialogs/version_check_dialog.h"
#include "resources/widgets/shared/kit_environment.h"
#include "resources/widgets/shared/kit_icons.h"
#include "resources/widgets/shared/liquid_glass_dropdown.h"
#include "resources/widgets/shared/liquid_glass_toggle.h"
#include "resources/widgets/shared/settings/help_link.h"
#include "resources/widgets/shared/settings/settings_group.h"
#include "resources/widgets/shared/settings/settings_row.h"
#include "resources/widgets/shared/settings/settings_section_title.h"
#include "resources/widgets/shared/themed_label.h"
#include "routes/settings/widgets/app_update_row.h"
#include "routes/settings/widgets/appearance_controls.h"
#include "routes/settings/widgets/refresh_now_group.h"
#include "routes/settings/widgets/reports/reports_settings_section.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/language_bloc.h"
#include "system/theme/current_theme.h"
#include "system/theme/theme_custom_cubit.h"
#include "tallyfox_desk_app.h"
#include "utils/detached.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The widest the settings column gets. With the page's side margins of 24 it fills windows up to
// 768 pixels; in a wider one the layout centres it.
constexpr int kMaxWidth = 720;

// The translation holds the place of the number as {n}, so each language can put it where its
// grammar wants it.
QString topLabel(int n) { return translate(QStringLiteral("settings_rank_alerts_top")).replace(QStringLiteral("{n}"), QString::number(n)); }

// The subtitle key of each row that has a fixed one.
const QMap<QString, QString> &subtitleKeys()
{
    // A title key that is absent here gets no subtitle from the loop in render(). The login row
    // and the rank alerts row are left out because their subtitles depend on the current values,
    // and render() sets those itself.
    static const QMap<QString, QString> keys{
        {QStringLiteral("settings_appearance_title"), QStringLiteral("settings_appearance_description")},
        {QStringLiteral("settings_language_title"), QStringLiteral("settings_language_description")},
        {QStringLiteral("settings_menu_bar"), QStringLiteral("settings_menu_bar_desc")},
        {QStringLiteral("settings_show_relevance"), QStringLiteral("settings_show_relevance_desc")},
        {QStringLiteral("settings_auto_refresh_title"), QStringLiteral("settings_auto_refresh_desc")},
        {QStringLiteral("settings_scheduled_time"), QStringLiteral("settings_scheduled_time_desc")},
        {QStringLiteral("settings_notify_after_update"), QStringLiteral("settings_notify_after_update_desc")},
        {QStringLiteral("settings_rank_alerts_keywords"), QStringLiteral("settings_rank_alerts_keywords_desc")},
        {QStringLiteral("settings_crash_reports"), QStringLiteral("settings_crash_reports_desc")},
        {QStringLiteral("settings_about_mcp"), QStringLiteral("settings_about_mcp_desc")},
    };
    return keys;
}

} // namespace

// ---- ValueButton ----

ValueButton::ValueButton(std::function<void()> onTap, QWidget *parent) : QWidget(parent), m_onTap(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    // Accepts focus by Tab as well as by click; without it keyPressEvent would never run.
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The colours are read anew in each paintEvent, so a change of theme needs a repaint and
    // nothing else.
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, qOverload<>(&QWidget::update));
}

void ValueButton::setText(const QString &text)
{
    // render() passes the time on every state change; an equal text ends here and costs no new
    // layout.
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    // The width follows the text and the size policy is fixed, so the layout has to ask for
    // sizeHint() again.
    updateGeometry();
    update();
}

QFont ValueButton::textFont() const
{
    // Shared by sizeHint() and paintEvent(). Both must measure and draw with the same font, or the
    // text would no longer fit the width reserved for it.
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::Medium);
    return f;
}

// Text, a gap of 4, a mark of 14 and insets of 8 on both sides. A text 36 pixels wide gives a
// button of 70. These numbers have to change together with those in paintEvent().
QSize ValueButton::sizeHint() const { return QSize(QFontMetrics(textFont()).horizontalAdvance(m_text) + 4 + 14 + 16, 28); }

void ValueButton::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    QPainter p(this);
    const QRect inner = rect().adjusted(8, 0, -8, 0);
    // The last argument is the left edge of the 14 pixel mark. QRect::right() is the last pixel
    // inside, hence 13: in a button 70 wide the inner area covers 8 to 61 and the mark starts at
    // 48. From right to left it starts at the inner left edge instead.
    paintValueMenuFrame(p, *this, m_hover, rtl ? inner.left() : inner.right() - 13);
    p.setFont(textFont());
    p.setPen(c.textPrimary);
    // Takes 18 pixels, the mark and its gap, off the side where the mark stands. The side is
    // already mirrored by hand here, so the text is drawn with AlignAbsolute to keep Qt from
    // mirroring it a second time.
    const QRect text = rtl ? inner.adjusted(18, 0, 0, 0) : inner.adjusted(0, 0, -18, 0);
    // A time reads left to right in every language.
    p.drawText(text, int(Qt::AlignVCenter) | int(Qt::AlignAbsolute) | int(rtl ? Qt::AlignRight : Qt::AlignLeft), m_text);
}

void ValueButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QWidget::enterEvent(event);
}

void ValueButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QWidget::leaveEvent(event);
}

void ValueButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The widget that was pressed also receives the release, wherever the pointer is by then. The
    // check of the position lets the user cancel by dragging off the button.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void ValueButton::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return) && m_onTap) {
        m_onTap();
        return;
    }
    // Keys not used here go to the base class, which ignores them, so a parent can still handle
    // them.
    QWidget::keyPressEvent(event);
}

// ---- GlobalSettingsRoute ----

GlobalSettingsRoute::GlobalSettingsRoute(MainWindowLink link, GlobalSettingsBloc::Sources sources, QWidget *parent)
    : QWidget(parent), m_link(std::move(link))
{
    setObjectName(QStringLiteral("GlobalSettingsRoute"));
    // Fills in only what the caller left unset, and has to happen before the sources move into the
    // bloc. The lambdas search at each call instead of keeping a pointer, because the root cannot
    // be reached until the page is in the window.
    if (!sources.themeCubit)
        sources.themeCubit = [this] { return themeCubit(); };
    if (!sources.languageBloc)
        sources.languageBloc = [this] { return languageBloc(); };
    // Created before the groups, since some of them take the bloc in their constructor. The page
    // owns it as its parent.
    m_bloc = new GlobalSettingsBloc(std::move(sources), this);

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
    auto *column = new QWidget;
    column->setMaximumWidth(kMaxWidth);
    centre->addWidget(column);
    m_layout = new QVBoxLayout(column);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(8);
    m_scroll->setWidget(page);
    page->setAutoFillBackground(false); // setWidget turned it on

    // 1. Header: the title and the help link.
    auto *header = new QHBoxLayout;
    header->setSpacing(12);
    m_title = new ThemedLabel(QString(), 24, &CustomThemes::textPrimary, QFont::Bold);
    m_title->setObjectName(QStringLiteral("settingsTitle"));
    header->addWidget(m_title);
    m_help = new HelpLink;
    header->addWidget(m_help, 0, Qt::AlignVCenter);
    header->addStretch(1);
    m_layout->addLayout(header);
    m_layout->addSpacing(8);

    // 2. General.
    SettingsGroup *general = addGroup(QStringLiteral("settings_section_general"));
    auto *cards = new QWidget;
    auto *cardRow = new QHBoxLayout(cards);
    cardRow->setContentsMargins(0, 0, 0, 0);
    cardRow->setSpacing(8);
    // This order is just the one on screen: render() picks the selected card by its choice(), not
    // by its position.
    for (ThemeType type : {ThemeType::light, ThemeType::dark, ThemeType::system}) {
        auto *card = new ThemeOptionCard(type, [this](ThemeType chosen) { m_bloc->add(ChangeThemeGlobalSettingsEvent{chosen}); });
        m_themeCards.append(card);
        cardRow->addWidget(card);
    }
    addRow(general, QStringLiteral("settings_appearance_title"), cards);
    m_language = new LanguageButton([this](LanguageOption option) { m_bloc->add(ChangeLanguageGlobalSettingsEvent{option}); });
    addRow(general, QStringLiteral("settings_language_title"), m_language);
    // Has its own event because the host, not the settings store, holds this value, so addToggle()
    // does not fit. It is put into m_toggles by hand, or render() could not find it by its key.
    auto *login = new LiquidGlassToggle(false, [this](bool on) { m_bloc->add(SetLoginItemGlobalSettingsEvent{on}); });
    m_toggles.insert(QStringLiteral("settings_open_at_login"), login);
    addRow(general, QStringLiteral("settings_open_at_login"), login);
    addToggle(general, QStringLiteral("settings_menu_bar"), GlobalSetting::showInMenuBar);

    // 3. Keyword table.
    SettingsGroup *table = addGroup(QStringLiteral("settings_keyword_table_title"));
    addToggle(table, QStringLiteral("settings_show_relevance"), GlobalSetting::showRelevanceColumn);

    // 4. Automatic update.
    SettingsGroup *automatic = addGroup(QStringLiteral("settings_section_automatic_update"));
    addToggle(automatic, QStringLiteral("settings_auto_refresh_title"), GlobalSetting::autoRefreshEnabled);
    // The tap callback cannot await, so the coroutine that waits for the picker is started
    // detached.
    m_time = new ValueButton([this] { spawnDetached(pickTime()); });
    m_time->setObjectName(QStringLiteral("scheduledTime"));
    addRow(automatic, QStringLiteral("settings_scheduled_time"), m_time);
    addDropdown(automatic, QStringLiteral("settings_auto_refresh_scope"), GlobalSetting::autoRefreshOnlyMyApps);
    addToggle(automatic, QStringLiteral("settings_notify_after_update"), GlobalSetting::notifyAfterUpdate);

    // 5. Rank alerts.
    SettingsGroup *alerts = addGroup(QStringLiteral("settings_section_rank_alerts"));
    addToggle(alerts, QStringLiteral("settings_rank_alerts"), GlobalSetting::rankAlertsEnabled);
    addDropdown(alerts, QStringLiteral("settings_rank_alerts_threshold"), GlobalSetting::rankAlertThreshold);
    addDropdown(alerts, QStringLiteral("settings_rank_alerts_keywords"), GlobalSetting::rankAlertsPinnedOnly);

    // 6. Reports, keyed by the active team.
    m_layout->addSpacing(24);
    // A fixed place in the column for a section that comes and goes: placeReports() replaces the
    // content when the team changes, while the position on the page, which scrollToReports()
    // measures, stays here.
    m_reportsHolder = new QWidget;
    m_reportsHolder->setObjectName(QStringLiteral("reportsHolder"));
    new QVBoxLayout(m_reportsHolder);
    m_reportsHolder->layout()->setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_reportsHolder);

    // 7. Refresh now.
    auto *refreshCaption = new SettingsSectionTitle(QString());
    // Registered by hand because RefreshNowGroup is not made by addGroup(). Without the entry in
    // m_captions the caption would stay empty.
    m_captions.append({refreshCaption, QStringLiteral("settings_section_refresh_now")});
    m_layout->addSpacing(10);
    m_layout->addWidget(refreshCaption);
    // The applications are fetched when the button is used, so the dialog gets the list as it is
    // then and not as it was when the page was built.
    m_refreshNow = new RefreshNowGroup(m_bloc, [this] { spawnDetached(VersionCheckDialog::show(this, m_bloc->applications())); });
    m_layout->addWidget(m_refreshNow);

    // 8. Advanced.
    m_layout->addSpacing(24);
    m_advanced = new AdvancedGroup(m_bloc);
    m_layout->addWidget(m_advanced);

    // 9. Privacy.
    SettingsGroup *privacy = addGroup(QStringLiteral("settings_section_privacy"));
    addToggle(privacy, QStringLiteral("settings_crash_reports"), GlobalSetting::crashReports);

    // 10. About.
    SettingsGroup *about = addGroup(QStringLiteral("settings_section_about"));
    // Goes into the group directly and not through addRow(), so it is not in m_rows and the title
    // loop of render() passes it by. It updates itself from the values in its own render().
    m_appUpdate = new AppUpdateRow(m_bloc);
    about->addRow(m_appUpdate);
    addLink(about, QStringLiteral("settings_about_mcp"), false, [this] { spawnDetached(ConnectAiDialog::show(this, m_link.width())); });
    addLink(about, QStringLiteral("feedback_sidebar_title"), false, [this] { spawnDetached(FeedbackDialog::show(this, m_link.width())); });
    // Returns a callback for one path of the site. The path is copied into it, while the
    // environment is looked up at the click, so "/privacy" is appended to the site address in
    // force at that moment.
    auto site = [](const QString &path) {
        return [path] { KitEnvironment::current().openUrl(KitEnvironment::current().siteAddress + path); };
    };
    addLink(about, QStringLiteral("settings_about_website"), true, site(QString()));
    addLink(about, QStringLiteral("settings_about_privacy"), true, site(QStringLiteral("/privacy")));
    addLink(about, QStringLiteral("settings_about_terms"), true, site(QStringLiteral("/terms")));
    m_layout->addStretch(1);

    // Connected before the first event is added, so no state of the bloc is missed.
    connect(m_bloc, &BlocBase::stateChanged, this, &GlobalSettingsRoute::render);
    if (m_link.onMainState)
        m_link.onMainState(this, [this] { m_bloc->add(ReadGlobalSettingsEvent{}); });

    // The request is only looked at here. It stays open until scrollToReports() consumes it, after
    // the page has been shown.
    m_scrollPlanned = m_link.settingsSectionToOpen && m_link.settingsSectionToOpen() == SettingsSection::reports;
    // Gives every widget its words and a first value right away; the load below may wait for the
    // host before it emits a state.
    render();
    m_bloc->add(LoadGlobalSettingsEvent{});
}

GlobalSettingsRoute::~GlobalSettingsRoute() = default;

ThemeCustomCubit *GlobalSettingsRoute::themeCubit() const
{
    // A getter in the link decides alone, even when it returns null. Without one the application
    // root above this widget is asked, which gives null as long as the page is not placed under
    // it.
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

QList<SettingsSectionTitle *> GlobalSettingsRoute::captions() const
{
    // In the order of the page, from the general group to the about group. The reports and
    // advanced parts add no caption to this list.
    QList<SettingsSectionTitle *> out;
    for (const auto &[caption, key] : m_captions)
        out.append(caption);
    return out;
}

SettingsGroup *GlobalSettingsRoute::addGroup(const QString &captionKey)
{
    // Made without text: render() translates the key, both the first time and after a change of
    // language.
    auto *caption = new SettingsSectionTitle(QString());
    m_captions.append({caption, captionKey});
    m_layout->addSpacing(10);
    m_layout->addWidget(caption);
    auto *group = new SettingsGroup;
    m_layout->addWidget(group);
    return group;
}

SettingsRow *GlobalSettingsRoute::addRow(SettingsGroup *group, const QString &titleKey, QWidget *trailing, std::function<void()> onTap)
{
    auto *row = new SettingsRow(QString(), trailing, std::move(onTap));
    // The title key serves three purposes: the object name, the key in m_rows and the text to
    // translate. It therefore has to be unique on the page, or row() could no longer tell two rows
    // apart.
    row->setObjectName(titleKey);
    group->addRow(row);
    m_rows.insert(titleKey, row);
    return row;
}

LiquidGlassToggle *GlobalSettingsRoute::addToggle(SettingsGroup *group, const QString &titleKey, GlobalSetting setting)
{
    // The starting value false is a placeholder until render(). A tap on the menu bar toggle adds
    // {showInMenuBar, 1}; once that is stored, the bloc emits and render() sets the toggle from
    // the stored value.
    auto *toggle = new LiquidGlassToggle(false, [this, setting](bool on) { m_bloc->add(StoreGlobalSettingsEvent{setting, on ? 1 : 0}); });
    m_toggles.insert(titleKey, toggle);
    addRow(group, titleKey, toggle);
    return toggle;
}

LiquidGlassDropdown *GlobalSettingsRoute::addDropdown(SettingsGroup *group, const QString &titleKey, GlobalSetting setting)
{
    // Starts without choices, since their words depend on the language and render() supplies them.
    // The value of a choice must convert to int, because that is what gets stored: 0 or 1 for a
    // scope, the number itself for a threshold.
    auto *dropdown = new LiquidGlassDropdown(QString(), {}, QVariant(), [this, setting](const QVariant &value) {
        m_bloc->add(StoreGlobalSettingsEvent{setting, value.toInt()});
    });
    m_dropdowns.insert(titleKey, dropdown);
    addRow(group, titleKey, dropdown);
    return dropdown;
}

SettingsRow *GlobalSettingsRoute::addLink(SettingsGroup *group, const QString &titleKey, bool opensPage, std::function<void()> onTap)
{
    return addRow(group, titleKey, new LinkIcon(opensPage ? KitIcon::openInNew : KitIcon::chevronRight), std::move(onTap));
}

void GlobalSettingsRoute::render()
{
    // Runs in full on every state and can be repeated at will, as it writes values and keeps no
    // record of what changed. The lookups through row(), toggle() and dropdown() rely on the
    // constructor having added those keys.
    const GlobalSettingsValues &v = m_bloc->values();
    m_title->setTextIfChanged(translate(QStringLiteral("settings_title")));
    m_help->updateGeometry(); // its words follow the language
    for (const auto &[caption, key] : m_captions)
        caption->setText(translate(key));
    for (auto it = m_rows.cbegin(); it != m_rows.cend(); ++it) {
        it.value()->setTitle(translate(it.key()));
        if (subtitleKeys().contains(it.key()))
            it.value()->setSubtitle(translate(subtitleKeys().value(it.key())));
    }

    // General.
    for (ThemeOptionCard *card : std::as_const(m_themeCards))
        card->setSelected(card->choice() == v.theme);
    m_language->setCurrent(v.language);
    // The row stays hidden until the host has answered, and also when it answers that login items
    // are not supported.
    const bool loginShown = v.loginItem && v.loginItem->supported;
    row(QStringLiteral("settings_open_at_login"))->setVisible(loginShown);
    if (loginShown) {
        row(QStringLiteral("settings_open_at_login"))
            ->setSubtitle(translate(v.loginItem->requiresApproval ? QStringLiteral("settings_open_at_login_approval")
                                                                  : QStringLiteral("settings_open_at_login_desc")));
        // A login item that waits for the user's approval counts as on. With enabled false and
        // requiresApproval true the toggle shows on, and the subtitle above tells about the
        // approval.
        toggle(QStringLiteral("settings_open_at_login"))->setValue(v.loginItem->enabled || v.loginItem->requiresApproval);
    }
    toggle(QStringLiteral("settings_menu_bar"))->setValue(v.showInMenuBar);
    toggle(QStringLiteral("settings_show_relevance"))->setValue(v.showRelevanceColumn);

    // Automatic update.
    toggle(QStringLiteral("settings_auto_refresh_title"))->setValue(v.autoRefreshEnabled);
    // These rows apply to the automatic update alone. Their values are still set below while they
    // are hidden, so they are right as soon as they appear.
    for (const QString &key : {QStringLiteral("settings_scheduled_time"), QStringLiteral("settings_auto_refresh_scope"),
                               QStringLiteral("settings_notify_after_update")})
        row(key)->setVisible(v.autoRefreshEnabled);
    m_time->setText(AutoRefreshPreferencesService::formatTime(v.scheduledTime));
    LiquidGlassDropdown *scope = dropdown(QStringLiteral("settings_auto_refresh_scope"));
    // Set again on each render so that the words follow the language. The numbers 0 and 1 stand
    // for the flag's false and true, as stored by the callback of addDropdown().
    scope->setItems({{0, translate(QStringLiteral("settings_scope_all_apps"))}, {1, translate(QStringLiteral("settings_scope_my_apps"))}});
    scope->setValue(v.autoRefreshOnlyMyApps ? 1 : 0);
    scope->setLabel(translate(v.autoRefreshOnlyMyApps ? QStringLiteral("settings_scope_my_apps") : QStringLiteral("settings_scope_all_apps")));
    toggle(QStringLiteral("settings_notify_after_update"))->setValue(v.notifyAfterUpdate);

    // Rank alerts: the subtitle names the threshold also while alerts are off.
    row(QStringLiteral("settings_rank_alerts"))
        ->setSubtitle(translate(QStringLiteral("settings_rank_alerts_desc")).replace(QStringLiteral("{n}"), QString::number(v.rankAlertThreshold)));
    toggle(QStringLiteral("settings_rank_alerts"))->setValue(v.rankAlertsEnabled);
    row(QStringLiteral("settings_rank_alerts_threshold"))->setVisible(v.rankAlertsEnabled);
    row(QStringLiteral("settings_rank_alerts_keywords"))->setVisible(v.rankAlertsEnabled);
    LiquidGlassDropdown *threshold = dropdown(QStringLiteral("settings_rank_alerts_threshold"));
    QList<GlassOption> tops;
    for (int n : {3, 5, 10, 20, 50})
        tops.append({n, topLabel(n)});
    threshold->setItems(tops);
    threshold->setValue(v.rankAlertThreshold);
    // Made from the stored number and not looked up among the choices, so a stored 15 would still
    // be named although the menu does not offer it.
    threshold->setLabel(topLabel(v.rankAlertThreshold));
    LiquidGlassDropdown *pinned = dropdown(QStringLiteral("settings_rank_alerts_keywords"));
    pinned->setItems({{0, translate(QStringLiteral("settings_rank_alerts_scope_all"))},
                      {1, translate(QStringLiteral("settings_rank_alerts_scope_pinned"))}});
    pinned->setValue(v.rankAlertsPinnedOnly ? 1 : 0);
    pinned->setLabel(translate(v.rankAlertsPinnedOnly ? QStringLiteral("settings_rank_alerts_scope_pinned")
                                                      : QStringLiteral("settings_rank_alerts_scope_all")));

    // Called from here so that a change of team, which arrives as an ordinary state, also
    // exchanges the reports section.
    placeReports();
    m_refreshNow->render(v);
    m_advanced->render(v);
    toggle(QStringLiteral("settings_crash_reports"))->setValue(v.crashReports);
    m_appUpdate->render(v);
}

void GlobalSettingsRoute::placeReports()
{
    const QString team = m_bloc->values().activeTeamId;
    // The same team keeps its section. Without this check every state change of the page would
    // rebuild it and drop whatever the user had begun there.
    if (m_reports && team == m_reportsTeam)
        return;
    // Deleted later and not at once, because this call may come from an event the old section is
    // still handling. Both are in the holder until the event loop runs again; m_reports already
    // points to the new one below.
    if (m_reports)
        m_reports->deleteLater();
    m_reportsTeam = team;
    // The function is called anew for each section, so every one gets sources of its own; without
    // it they are default ones.
    m_reports = new ReportsSettingsSection(m_link, reportSources ? reportSources() : ReportsSettingsBloc::Sources{});
    m_reports->setObjectName(QStringLiteral("reports_") + team);
    m_reportsHolder->layout()->addWidget(m_reports);
}

void GlobalSettingsRoute::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget is shown again after being hidden, for instance on a change of page. The
    // connections below must be made once, or each change of theme would add several read events.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // Now in the window: the theme and language state machines of the root can be reached; the
    // page follows their changes (also the desktop's appearance in the system choice).
    if (ThemeCustomCubit *cubit = themeCubit())
        connect(cubit, &BlocBase::stateChanged, m_bloc, [this] { m_bloc->add(ReadGlobalSettingsEvent{}); });
    if (LanguageBloc *language = languageBloc())
        connect(language, &BlocBase::stateChanged, m_bloc, [this] { m_bloc->add(ReadGlobalSettingsEvent{}); });
    // Reads once more because the earlier reading could come before the root was reachable, and so
    // without its theme and language.
    m_bloc->add(ReadGlobalSettingsEvent{});
    if (!m_scrollPlanned)
        return;
    // After the first frame: scroll once, then clear the request.
    QPointer<GlobalSettingsRoute> self(this);
    // A delay of 0 runs once control is back in the event loop. Inside the show event the layout
    // may not have its final positions, and the target of the scroll would be wrong.
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->scrollToReports();
    });
}

void GlobalSettingsRoute::scrollToReports()
{
    if (m_reportsHolder && m_reportsHolder->isVisible()) {
        // Leaves 16 pixels free above the section and never goes past the end of the page. With
        // the holder at 900 the target is 884; if the scroll bar ends at 700, it is 700.
        const int target = std::min(m_reportsHolder->mapTo(m_scroll->widget(), QPoint(0, 0)).y() - 16,
                                    m_scroll->verticalScrollBar()->maximum());
        // When the motion settings leave no duration, the page jumps straight to the target.
        if (Motion::ms(scrollMs) <= 0) {
            m_scroll->verticalScrollBar()->setValue(target);
        } else {
            auto *anim = new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this);
            anim->setDuration(Motion::ms(scrollMs));
            anim->setEasingCurve(QEasingCurve::OutCubic);
            // With no start value set, the animation begins at the scroll bar's current position.
            anim->setEndValue(target);
            anim->start(QAbstractAnimation::DeleteWhenStopped);
        }
        m_scrolledToReports = true;
    }
    // Done even when the section was not visible and nothing scrolled; otherwise the request would
    // stay open and move the page at some later opening.
    if (m_link.consumeSettingsSection)
        m_link.consumeSettingsSection();
}

QCoro::Task<void> GlobalSettingsRoute::pickTime()
{
    // The page can be closed while the picker is open. After the wait, members may be touched only
    // if this pointer is still set.
    QPointer<GlobalSettingsRoute> self(this);
    auto picking = TimePickerDialog::show(this, m_bloc->values().scheduledTime);
    const std::optional<TimeOfDay> time = co_await std::move(picking);
    // No time means the picker was left without a choice, and nothing is stored. The button's text
    // is not set here; it follows from render() once the bloc has stored the time.
    if (time && self)
        self->m_bloc->add(SetScheduledTimeGlobalSettingsEvent{*time});
}
