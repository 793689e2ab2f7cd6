/*
 * Builds the main window around MainBloc and sends the user's actions back to it as events.
 * MainRoute creates the sidebar, resize handle, content column and worker panel once. After that a
 * state change runs onState, which handles one-time requests such as dialogs and then calls
 * rebuild to copy the bloc's fields into the widgets. ContentArea shows one page at a time, with
 * BusyOverlay above it during work. The dialog coroutines wait for an answer and check that the
 * window and the bloc still exist before they add an event.
 */
#include "routes/main/main_route.h"
#include "resources/widgets/shared/motion.h"

#include "resources/widgets/shared/liquid_glass_search_bar.h"

#include "all_services.h"
#include "app_router.h"
#include "resources/widgets/progress/refresh_progress.h"
#include "resources/widgets/progress/worker_panel.h"
#include "resources/widgets/shared/liquid_glass_search_bar.h"
#include "resources/widgets/shared/settings/ellipsis_text.h"
#include "resources/widgets/team/team_switcher.h"
#include "routes/home/dashboard_bloc.h"
#include "routes/home/dashboard_route.h"
#include "resources/widgets/dialogs/add_application_dialog.h"
#include "resources/widgets/dialogs/connect_ai_dialog.h"
#include "resources/widgets/dialogs/create_team_dialog.h"
#include "resources/widgets/dialogs/feedback_dialog.h"
#include "resources/widgets/dialogs/pending_invites_dialog.h"
#include "resources/widgets/dialogs/team_management_dialog.h"
#include "routes/account/account_route.h"
#include "routes/auth_screen_kit.h"
#include "routes/application_detail/application_detail_route.h"
#include "routes/settings/global_settings_route.h"
#include "routes/settings/main_window_link.h"
#include "routes/main/sidebar/folder_name_dialog.h"
#include "routes/main/sidebar/sidebar_list_view.h"
#include "routes/main/sidebar/sidebar_menu.h"
#include "routes/main/sidebar/sidebar_pieces.h"
#include "services/auth/auth_service.h"
#include "services/portfolio/live_service.h"
#include "services/refresh/auto_refresh_service.h"
#include "system/extensions/build_context_extension.h"
#include "system/theme/current_theme.h"
#include "utils/detached.h"
#include "utils/fullscreen_service.h"
#include "utils/toast_service.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The sidebar column's own painting: the window background around its rounded panel, and the
// panel itself (an opaque fill in place of a native translucent material).
class SidebarColumn : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        const CustomThemes &c = CurrentTheme::instance().colors();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // The margin and the hole are computed from the same values, because the panel has to fill
        // exactly what the margin leaves open.
        SidebarMarginPainter{10, 10, 10, c.background, rtl}.paint(p, size());
        const QRectF panel = SidebarMarginPainter{10, 10, 10, c.background, rtl}.hole(size());
        QColor border = c.border;
        border.setAlpha(40);
        p.setPen(QPen(border, 0.5));
        p.setBrush(c.cardBackground);
        // The inset of a quarter pixel is half the pen's width and keeps the border inside the
        // panel.
        p.drawRoundedRect(panel.adjusted(0.25, 0.25, -0.25, -0.25), 10, 10);
    }
};

} // namespace

// --- Seams ------------------------------------------------------------------------------------

// What the settings and account pages use of this window.
static MainWindowLink mainWindowLink(MainBloc *bloc)
{
    // A page may still call these functions when the bloc is gone, so they hold it weakly. Reads
    // then give a neutral value, such as a width of 0 or an empty list, and events are dropped.
    QPointer<MainBloc> weak(bloc);
    MainWindowLink link;
    link.sidebarWidth = [weak] { return weak ? weak->sidebarWidth : 0.0; };
    link.settingsSectionToOpen = [weak]() -> std::optional<SettingsSection> {
        // "reports" is the one section name translated; with another one the settings open without
        // a particular section.
        if (weak && weak->settingsSectionToOpen == QLatin1String("reports")) return SettingsSection::reports;
        return std::nullopt;
    };
    link.consumeSettingsSection = [weak] {
        if (weak) weak->add(ConsumeSettingsSectionMainEvent{});
    };
    link.refresh = [weak] {
        if (weak) weak->add(RefreshMainEvent{});
    };
    link.switchTeam = [weak](QString teamId) {
        if (weak) weak->add(SwitchTeamMainEvent{std::move(teamId)});
    };
    link.logout = [weak] {
        if (weak) weak->add(LogoutMainEvent{});
    };
    link.accountDeleted = [weak] {
        if (weak) weak->add(AccountDeletedMainEvent{});
    };
    link.pendingInvites = [weak] { return weak ? weak->pendingInvites : QList<PendingInvite>(); };
    link.reloadPendingInvites = [weak] {
        if (weak) weak->add(LoadPendingInvitesMainEvent{});
    };
    link.onMainState = [weak](QObject *receiver, std::function<void()> onState) {
        if (!weak) return QMetaObject::Connection();
        // The receiver is the connection's context, so the connection ends with the page that
        // asked for it. With the bloc gone the caller gets an empty connection.
        return QObject::connect(weak.data(), &MainBloc::stateChanged, receiver, std::move(onState));
    };
    return link;
}

MainWindowSeams MainWindowSeams::defaults()
{
    // MainRoute tests the dialog entries before it calls them, so an empty one switches that
    // dialog off. ContentArea calls the page entries without a test, so those have to be set.
    MainWindowSeams seams;
    seams.addApplication = [](QWidget *context, double offset, QString category) {
        return AddApplicationDialog::show(context, offset, std::move(category));
    };
    seams.pendingInvites = [](QWidget *context, QList<PendingInvite> invites) {
        return PendingInvitesDialog::show(context, std::move(invites));
    };
    seams.createTeam = [](QWidget *context, double offset) { return CreateTeamDialog::show(context, offset); };
    seams.teamManagement = [](QWidget *context, Team team, double offset) {
        return TeamManagementDialog::show(context, std::move(team), offset);
    };
    seams.connectAi = [](QWidget *context, double offset) { return ConnectAiDialog::show(context, offset); };
    seams.feedback = [](QWidget *context, double offset) { return FeedbackDialog::show(context, offset); };
    seams.detailPage = [](MainBloc *, const Application &application, std::function<void()> onChanged,
                          bool startRefresh, ApplicationDetailViewMode tab) -> QWidget * {
        return new ApplicationDetailRoute(application, std::move(onChanged), startRefresh, tab);
    };
    seams.settingsPage = [](MainBloc *bloc) -> QWidget * { return new GlobalSettingsRoute(mainWindowLink(bloc)); };
    seams.accountPage = [](MainBloc *bloc) -> QWidget * { return new AccountRoute(mainWindowLink(bloc)); };
    return seams;
}

MainWindowSeams &MainWindowSeams::current()
{
    // Made at the first call and shared from then on. It is returned by reference, so an entry
    // changed here reaches the windows created afterwards.
    static MainWindowSeams seams = defaults();
    return seams;
}

// --- Content area -----------------------------------------------------------------------------

ContentArea::ContentArea(MainBloc *bloc, MainWindowSeams *seams, QWidget *parent)
    : QWidget(parent), m_bloc(bloc), m_seams(seams), m_layout(new QVBoxLayout(this))
{
    setObjectName(QStringLiteral("ContentArea"));
    m_layout->setContentsMargins(0, 0, 0, 0);
}

// Derives a key from the bloc's fields and makes a new page only when the key changes. Repaints in
// between keep the page with what the user has entered or scrolled. Each application has its own
// key, so going from one to another replaces the page.
void ContentArea::sync()
{
    if (!m_bloc) {
        return;
    }
    MainBloc &bloc = *m_bloc;
    const std::optional<Application> selected = bloc.selectedApplication();
    QString key;
    // The order decides when several are set at once: account covers settings, and both cover a
    // selected application.
    if (bloc.showAccountPage) key = QStringLiteral("account");
    else if (bloc.showGlobalSettings) key = QStringLiteral("settings");
    else if (selected) key = QStringLiteral("detail:") + selected->id();
    else key = QStringLiteral("dashboard");

    // A page that has been destroyed is made again even if the key is the same.
    if (key != m_key || !m_page) {
        if (m_page) {
            m_page->hide();
            // The change may have been set off by a handler of this very page, so it is deleted
            // once control is back in the event loop. Hiding it first keeps two pages from showing
            // until then.
            m_page->deleteLater();
        }
        QWidget *page = nullptr;
        if (key == QLatin1String("account")) {
            page = m_seams->accountPage(&bloc);
        } else if (key == QLatin1String("settings")) {
            page = m_seams->settingsPage(&bloc);
        } else if (selected) {
            QPointer<MainBloc> weak(&bloc);
            auto onChanged = [weak] {
                if (const std::shared_ptr<LiveService> live = AllServices::instance().liveService) {
                    spawnDetached(live->loadApplications());
                }
            };
            // The refresh starts at once only if the bloc names this very application for it, not
            // for one that is simply opened.
            page = m_seams->detailPage(&bloc, *selected, onChanged,
                                       bloc.refreshOnOpenApplicationId == selected->id(), m_detailTab);
            // The next application opens on the tab last chosen here.
            if (auto *route = qobject_cast<ApplicationDetailRoute *>(page))
                connect(route, &ApplicationDetailRoute::tabChosen, this,
                        [this](ApplicationDetailViewMode tab) { m_detailTab = tab; });
        } else {
            page = new DashboardRoute(&bloc, m_seams->connectAi);
        }
        m_key = key;
        m_page = page;
        ++m_made;
        m_layout->addWidget(page);
        page->show();
    }
    // The dashboard keeps one key while the applications change, so it is handed the current list
    // on each sync, not just when it is made.
    if (auto *dashboard = qobject_cast<DashboardRoute *>(m_page.data())) {
        dashboard->setApplications(bloc.applications());
    }
}

// --- Busy overlay -----------------------------------------------------------------------------

BusyOverlay::BusyOverlay(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("BusyOverlay"));
    hide();
    m_fade.setStartValue(0.0);
    m_fade.setEndValue(0.45);
    connect(&m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_dim = v.toDouble();
        update();
    });
    // When a fade-out is done the overlay hides, since a transparent one would still catch the
    // mouse. The flag is tested because a fade-in ends here as well.
    connect(&m_fade, &QVariantAnimation::finished, this, [this] {
        if (!m_busy) hide();
    });
    m_loop.setStartValue(0.0);
    m_loop.setEndValue(1.0);
    m_loop.setDuration(1400);
    // -1 repeats the streak until setBusy(false) stops it.
    m_loop.setLoopCount(-1);
    connect(&m_loop, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_phase = v.toDouble();
        update();
    });
}

// rebuild() calls this on each state, so an unchanged value returns early; otherwise the fade
// would start over with each repaint.
void BusyOverlay::setBusy(bool busy)
{
    if (busy == m_busy) {
        return;
    }
    m_busy = busy;
    const int duration = Motion::ms(150);
    if (busy) {
        show();
        raise();
        m_loop.start();
    } else {
        m_loop.stop();
    }
    // Without a duration there is no fade to wait for: the final dimming is set directly, and the
    // overlay hides here instead of in the finished handler.
    if (duration <= 0) {
        m_dim = busy ? 0.45 : 0.0;
        if (!busy) hide();
        update();
        return;
    }
    m_fade.stop();
    m_fade.setDuration(duration);
    // Starts from the dimming reached so far, so a change of direction does not jump: switched off
    // at 0.2, it fades from 0.2 to 0.
    m_fade.setStartValue(m_dim);
    m_fade.setEndValue(busy ? 0.45 : 0.0);
    m_fade.start();
}

void BusyOverlay::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    QColor veil = c.background;
    veil.setAlphaF(m_dim);
    p.fillRect(rect(), veil);
    if (m_busy) {
        const qreal w = width() * 0.3;
        // The streak enters from beyond the left edge and leaves beyond the right one. At a width
        // of 1000 it is 300 wide and runs from -300 at phase 0 over 350 at the middle to 1000 at
        // phase 1.
        const qreal x = -w + (width() + w) * m_phase;
        p.fillRect(QRectF(x, 0, w, 2), c.accent);
    }
}

void BusyOverlay::mousePressEvent(QMouseEvent *event)
{
    // The overlay takes presses as long as it is visible, the fade-out included, and accepting
    // them keeps them from passing on to the parent. m_swallowed counts them.
    ++m_swallowed;
    event->accept();
}

void BusyOverlay::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}

void BusyOverlay::mouseDoubleClickEvent(QMouseEvent *event)
{
    event->accept();
}

void BusyOverlay::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

// --- Main route -------------------------------------------------------------------------------

MainRoute::MainRoute(MainBloc *bloc, QWidget *parent)
    : QWidget(parent), m_bloc(bloc), m_seams(MainWindowSeams::current())
{
    setObjectName(QStringLiteral("MainRoute"));
    const CustomThemes &c = CurrentTheme::instance().colors();
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    // Sidebar.
    m_sidebar = new SidebarColumn(this);
    m_sidebar->setObjectName(QStringLiteral("Sidebar"));
    auto *sidebarBox = new QVBoxLayout(m_sidebar);
    // Inside the panel: 10 from the top, the bottom and the outer edge (set by direction in
    // rebuild(): layouts keep their left and right margins as given).
    m_sidebarBox = sidebarBox;
    sidebarBox->setSpacing(0);
    sidebarBox->addSpacing(kSidebarTopSpacer);
    // Starts with an empty configuration; the rebuild() at the end of the constructor fills it
    // through syncTeamSwitcher().
    m_teamSwitcher = new TeamSwitcher({});
    m_teamSwitcher->setObjectName(QStringLiteral("SidebarTeamSwitcher"));
    sidebarBox->addWidget(m_teamSwitcher);
    sidebarBox->addSpacing(4);
    // The caption is cut with an ellipsis (and its tooltip) in a narrow sidebar.
    auto *caption = new EllipsisText(QString());
    AuthScreenKit::whenLanguageChanges(caption, [caption] { caption->setText(translate(QStringLiteral("general_title"))); });
    QFont captionFont = caption->font();
    captionFont.setPixelSize(11);
    captionFont.setBold(true);
    caption->setFont(captionFont);
    caption->setObjectName(QStringLiteral("SidebarCaption"));
    caption->setTextColor(c.textTertiary);
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, caption,
            [caption] { caption->setTextColor(CurrentTheme::instance().colors().textTertiary); });
    auto *captionBox = new QHBoxLayout;
    m_captionBox = captionBox;
    captionBox->addWidget(caption);
    sidebarBox->addLayout(captionBox);
    QPointer<MainBloc> weak(bloc);
    auto send = [weak](MainEvent event) {
        if (weak) weak->add(std::move(event));
    };
    // rebuild() addresses the tiles by index: 0 is the dashboard, 1 the settings, 2 the account. A
    // tile put in front of these shifts them. The feedback tile comes last and opens a dialog, so
    // it is not marked as selected.
    m_tiles << new SidebarNavigationTile(SidebarNavigationTile::Icon::house, QStringLiteral("home_title"), [send] {
        send(SelectApplicationMainEvent{std::nullopt, false});
        send(ShowGlobalSettingsMainEvent{false, std::nullopt});
        send(ShowAccountPageMainEvent{false});
    });
    m_tiles << new SidebarNavigationTile(SidebarNavigationTile::Icon::gear, QStringLiteral("settings_sidebar_title"),
                                         [send] { send(ShowGlobalSettingsMainEvent{true, std::nullopt}); });
    m_tiles << new SidebarNavigationTile(SidebarNavigationTile::Icon::person, QStringLiteral("account_title"),
                                         [send] { send(ShowAccountPageMainEvent{true}); });
    m_tiles << new SidebarNavigationTile(SidebarNavigationTile::Icon::chat, QStringLiteral("feedback_sidebar_title"), [this] {
        if (m_bloc && m_seams.feedback) spawnDetached(m_seams.feedback(this, m_bloc->sidebarWidth));
    });
    for (SidebarNavigationTile *tile : m_tiles) {
        sidebarBox->addWidget(tile);
    }
    sidebarBox->addSpacing(8);
    m_search = new QLineEdit;
    m_search->setObjectName(QStringLiteral("SidebarSearch"));
    auto *searchBar = new LiquidGlassSearchBar(
        {.controller = m_search, .onChanged = [send](const QString &text) { send(SearchApplicationsMainEvent{text}); }, .expand = true});
    searchBar->setObjectName(QStringLiteral("SidebarSearchBar"));
    // Enter opens the one application the search finds; Escape clears the search (see eventFilter).
    m_search->installEventFilter(this);
    connect(m_search, &QLineEdit::returnPressed, this, [this] {
        if (!m_bloc || m_search->text().isEmpty()) return;
        // Searches the whole list with the field's own text. With no match or more than one, Enter
        // does nothing, as there is no single application to open.
        const QList<Application> found = MainBloc::matching(m_bloc->allApplications, m_search->text());
        if (found.size() == 1) m_bloc->add(SelectApplicationMainEvent{found.first().id(), false});
    });
    AuthScreenKit::whenLanguageChanges(m_search, [search = m_search] { search->setPlaceholderText(translate(QStringLiteral("search"))); });
    auto *searchBox = new QHBoxLayout;
    searchBox->setContentsMargins(10, 0, 10, 0);
    searchBox->addWidget(searchBar);
    sidebarBox->addLayout(searchBox);
    sidebarBox->addSpacing(8);
    m_list = new SidebarListView(bloc);
    m_list->setOpeners({[this](const QString &category, const std::optional<QString> &folder) { openAddApplication(category, folder); },
                        [this](const QString &category) { showCreateFolderDialog(category); },
                        [this](const Folder &folder) { showRenameFolderDialog(folder); }});
    sidebarBox->addWidget(m_list, 1);
    // The button sits in a box of its own, so rebuild() can hide it together with its margins from
    // users without the editing right.
    m_addButtonBox = new QWidget;
    auto *addBox = new QHBoxLayout(m_addButtonBox);
    addBox->setContentsMargins(8, 4, 8, 10);
    m_addButton = new AddApplicationButton([this] { openAddApplication(QStringLiteral("myApps"), std::nullopt); });
    addBox->addWidget(m_addButton);
    sidebarBox->addWidget(m_addButtonBox);
    row->addWidget(m_sidebar);

    m_handle = new ResizeHandle(this);
    m_handle->setObjectName(QStringLiteral("SidebarResizeHandle"));
    connect(m_handle, &ResizeHandle::dragged, this, [this](int dx) {
        if (!m_bloc) return;
        // In a right-to-left layout the sidebar stands on the right and grows when the handle
        // moves left, so the sign turns: a dx of -12 widens it by 12.
        const int delta = layoutDirection() == Qt::RightToLeft ? -dx : dx;
        m_bloc->add(ResizeSidebarMainEvent{m_bloc->sidebarWidth + delta});
    });
    row->addWidget(m_handle);

    // Content.
    m_contentColumn = new QWidget(this);
    m_contentColumn->setObjectName(QStringLiteral("ContentColumn"));
    auto *contentBox = new QVBoxLayout(m_contentColumn);
    contentBox->setContentsMargins(0, 0, 0, 0);
    m_content = new ContentArea(bloc, &m_seams, m_contentColumn);
    contentBox->addWidget(m_content);
    // The overlay is a child of the column but not in its layout, as it has to lie over the page.
    // Its size is therefore set by hand, in eventFilter() and rebuild(). It covers the content
    // alone, so the sidebar still takes clicks while the bloc is busy.
    m_busy = new BusyOverlay(m_contentColumn);
    m_contentColumn->installEventFilter(this);
    row->addWidget(m_contentColumn, 1);

    m_workerPanel = new WorkerPanel(bloc, this);
    row->addWidget(m_workerPanel);

    connect(bloc, &BlocBase::stateChanged, this, &MainRoute::onState);
    connect(bloc, &MainBloc::errorRaised, this, &MainRoute::showError);
    if (bloc->dashboardBloc()) {
        connect(bloc->dashboardBloc(), &DashboardBloc::errorRaised, this, &MainRoute::showError);
    }
    connect(bloc->refreshProgress(), &RefreshProgressModel::changed, this, &MainRoute::syncAddButton);
    // The panel goes with the run's end: checks that could not be made are told once more then.
    connect(bloc->refreshProgress(), &RefreshProgressModel::runFinished, this, [this](int failed, int total) {
        // A run without failures ends silently.
        if (failed <= 0) return;
        if (const std::shared_ptr<ToastService> toasts = AllServices::instance().toastService) {
            toasts->show(this, AutoRefreshService::notCheckedText(failed, total) + QLatin1Char('.'), ToastType::warning);
        }
    });
    connect(&CurrentTheme::instance(), &CurrentTheme::changed, this, [this] { update(); });
    if (FullscreenService *fullscreen = AllServices::instance().fullscreenService) {
        connect(fullscreen, &FullscreenService::valueChanged, this, [this] { rebuild(); });
    }
    // Fills the widgets made above with the bloc's current fields; the signals connected here
    // report later changes only.
    rebuild();
}

MainRoute::~MainRoute() = default;

void MainRoute::changeEvent(QEvent *event)
{
    // The side margins and the sign of a drag depend on the direction, and the margins are set by
    // hand, so they have to be set again.
    if (event->type() == QEvent::LayoutDirectionChange) {
        rebuild();
    }
    QWidget::changeEvent(event);
}

bool MainRoute::eventFilter(QObject *watched, QEvent *event)
{
    // Keeps the overlay as large as the column. The event is only watched and goes on to the
    // column as usual.
    if (watched == m_contentColumn && event->type() == QEvent::Resize) {
        m_busy->setGeometry(m_contentColumn->rect());
    }
    // Escape is used up only when there is text to clear. In an empty field it passes on, so it
    // keeps its meaning for the rest of the window.
    if (watched == m_search && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape && !m_search->text().isEmpty()) {
        m_search->clear();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void MainRoute::paintEvent(QPaintEvent *)
{
    const CustomThemes &c = CurrentTheme::instance().colors();
    QPainter p(this);
    // With the sidebar away, the background covers the whole window and there is no panel to leave
    // room for.
    if (!m_bloc || m_bloc->sidebarCollapsed) {
        p.fillRect(rect(), c.background);
        return;
    }
    // The offset of 10 on the sidebar's side and the width repeat the measures of SidebarColumn's
    // panel and of rebuild(); they have to change together.
    FullBackgroundPainter painter;
    if (layoutDirection() == Qt::RightToLeft) {
        painter.right = 10;
    } else {
        painter.left = 10;
    }
    painter.width = m_bloc->sidebarWidth;
    painter.color = c.background;
    painter.paint(p, size());
}

void MainRoute::showError(const QString &message)
{
    if (const std::shared_ptr<ToastService> toasts = AllServices::instance().toastService) {
        toasts->showError(message, this);
    }
}

// Handles the kinds that ask for something once, a dialog or a command, and then repaints for them
// as for each other kind. The way to the login is the exception.
void MainRoute::onState()
{
    if (!m_bloc) {
        return;
    }
    switch (m_bloc->state().kind) {
    case MainState::menuCommand:
        handleMenuCommand(m_bloc->lastMenuCommand.value_or(QString()));
        break;
    case MainState::openAddApplication:
        openAddApplication(QStringLiteral("myApps"), std::nullopt);
        break;
    case MainState::pendingInvites:
        spawnDetached(runPendingInvites());
        break;
    case MainState::navigateToLogin:
        if (AppRouter *router = AppRouter::of(this)) {
            router->goNamed(QStringLiteral("login"));
        }
        // The window is being left, so the widgets are not brought up to date any more.
        return;
    default:
        break;
    }
    rebuild();
}

// Copies the bloc's fields into the widgets and can run as often as needed, since ContentArea
// keeps its page and BusyOverlay ignores a repeated value. It runs on each state except the one
// that leads to the login, and on changes of layout direction and full screen.
void MainRoute::rebuild()
{
    if (!m_bloc) {
        return;
    }
    MainBloc &bloc = *m_bloc;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    m_sidebarBox->setContentsMargins(rtl ? 0 : 10, 10, rtl ? 10 : 0, 10);
    m_captionBox->setContentsMargins(rtl ? 16 : 18, 0, rtl ? 18 : 16, 4);
    const bool collapsed = bloc.sidebarCollapsed;
    m_sidebar->setVisible(!collapsed);
    m_handle->setVisible(!collapsed);
    // The added 10 is the outer margin beside the panel: a sidebar width of 260 makes the column
    // 270 wide.
    m_sidebar->setFixedWidth(int(bloc.sidebarWidth) + 10);
    syncTeamSwitcher();
    // Asks for the application itself, as ContentArea does, so a selected id whose application is
    // gone marks the dashboard tile.
    const bool dashboard = !bloc.selectedApplication() && !bloc.showGlobalSettings && !bloc.showAccountPage;
    m_tiles[0]->setSelected(dashboard);
    m_tiles[1]->setSelected(bloc.showGlobalSettings);
    m_tiles[2]->setSelected(bloc.showAccountPage);
    m_tiles[2]->setShowDot(!bloc.pendingInvites.isEmpty());
    // While the user is typing, the field is ahead of the bloc's query or equal to it; writing the
    // query back then could undo the last letters.
    if (m_search->text() != bloc.searchQuery && !m_search->hasFocus()) {
        // Without the block, setting the text would count as typing and send the same query to the
        // bloc as a new search.
        const QSignalBlocker block(m_search);
        m_search->setText(bloc.searchQuery);
    }
    m_list->sync();
    m_addButtonBox->setVisible(AllServices::mayEdit());
    syncAddButton();
    m_content->sync();
    m_busy->setGeometry(m_contentColumn->rect());
    m_busy->setBusy(bloc.isBusy);
    if (m_busy->isVisible()) {
        m_busy->raise();
    }
    m_workerPanel->onChanges();
    update();
}

void MainRoute::syncAddButton()
{
    // Adding is disabled while a refresh runs. Both the progress model and rebuild() come here, so
    // the button follows whichever changes first.
    m_addButton->setEnabledState(!m_bloc || !m_bloc->refreshProgress()->current().anyRunning());
}

// Carries out the four commands that MainBloc::_onMacCommand passes on to the window; another id,
// or an empty one, does nothing.
void MainRoute::handleMenuCommand(const QString &command)
{
    if (!m_bloc) {
        return;
    }
    if (command == QLatin1String("newFolder")) {
        const std::optional<Application> selected = m_bloc->selectedApplication();
        // The new folder goes into the category of the application on screen, or among the user's
        // own when none is selected.
        showCreateFolderDialog(selected ? selected->category() : QStringLiteral("myApps"));
    } else if (command == QLatin1String("search")) {
        // The sidebar shows again with this state's repaint; focus after that.
        QPointer<QLineEdit> field(m_search);
        QTimer::singleShot(0, this, [field] {
            if (field) field->setFocus(Qt::ShortcutFocusReason);
        });
    } else if (command == QLatin1String("connectAI")) {
        if (m_seams.connectAi) spawnDetached(m_seams.connectAi(this, m_bloc->sidebarWidth));
    } else if (command == QLatin1String("feedback")) {
        if (m_seams.feedback) spawnDetached(m_seams.feedback(this, m_bloc->sidebarWidth));
    }
}

void MainRoute::openAddApplication(const QString &category, const std::optional<QString> &folderId)
{
    // Callers are button and signal handlers that cannot wait for a dialog, so the coroutine runs
    // on its own. The other methods that open dialogs do the same.
    spawnDetached(runAddApplication(category, folderId));
}

void MainRoute::showCreateFolderDialog(const QString &category)
{
    spawnDetached(runCreateFolder(category));
}

void MainRoute::showRenameFolderDialog(const Folder &folder)
{
    spawnDetached(runRenameFolder(folder));
}

// The arguments are taken by value: the coroutine sleeps while the dialog is open, long after the
// caller's references have ended.
QCoro::Task<void> MainRoute::runAddApplication(QString category, std::optional<QString> folderId)
{
    QPointer<MainRoute> self(this);
    if (!m_bloc || !m_seams.addApplication) {
        co_return;
    }
    auto opening = m_seams.addApplication(this, m_bloc->sidebarWidth, category);
    const std::optional<AddApplicationResult> result = co_await std::move(opening);
    // self comes first, because m_bloc is a member and may be read only while the window exists. A
    // cancelled dialog gives no result, and then no event is sent.
    if (self && m_bloc && result) {
        m_bloc->add(AddApplicationMainEvent{*result, folderId});
    }
}

QCoro::Task<void> MainRoute::runCreateFolder(QString category)
{
    QPointer<MainRoute> self(this);
    if (!m_bloc) {
        co_return;
    }
    auto opening = FolderNameDialog::show(this, m_bloc->sidebarWidth, FolderNameDialog::Mode::create);
    const std::optional<QString> name = co_await std::move(opening);
    if (self && m_bloc && name) {
        m_bloc->add(CreateFolderMainEvent{*name, category});
    }
}

QCoro::Task<void> MainRoute::runRenameFolder(Folder folder)
{
    QPointer<MainRoute> self(this);
    if (!m_bloc) {
        co_return;
    }
    auto opening = FolderNameDialog::show(this, m_bloc->sidebarWidth, FolderNameDialog::Mode::rename, folder.name());
    const std::optional<QString> name = co_await std::move(opening);
    if (self && m_bloc && name) {
        // Only the id travels on. onRenameFolder looks the folder up again, so one deleted while
        // the dialog was open is not brought back by the copy held here.
        m_bloc->add(RenameFolderMainEvent{folder.id(), *name});
    }
}

QCoro::Task<void> MainRoute::runPendingInvites()
{
    QPointer<MainRoute> self(this);
    if (!m_bloc || !m_seams.pendingInvites) {
        co_return;
    }
    auto opening = m_seams.pendingInvites(this, m_bloc->pendingInvites);
    const bool changed = co_await std::move(opening);
    if (self && m_bloc && changed) {
        AuthService *auth = AllServices::instance().authService;
        // An accepted invite can change the teams, so the active one, as the auth service names it
        // after the dialog, is switched to again and its data loads anew. Without the service or
        // an active team the id is empty.
        m_bloc->add(SwitchTeamMainEvent{auth ? auth->activeTeamId().value_or(QString()) : QString()});
        m_bloc->add(LoadPendingInvitesMainEvent{}); // the ones answered are gone
    }
}

void MainRoute::syncTeamSwitcher()
{
    if (!m_bloc) {
        return;
    }
    // The switcher keeps these callbacks and may call them late, so they hold the window weakly.
    // The configuration is built whole each time, so a change of team or of invites needs no
    // separate update.
    QPointer<MainRoute> self(this);
    TeamSwitcher::Config config;
    config.teams = m_bloc->teams();
    config.activeTeam = m_bloc->activeTeam();
    config.pendingInviteCount = int(m_bloc->pendingInvites.size());
    config.onSwitch = [self](const QString &teamId) {
        if (self && self->m_bloc) self->m_bloc->add(SwitchTeamMainEvent{teamId});
    };
    config.onInvites = [self] {
        if (self) spawnDetached(self->runPendingInvites());
    };
    config.onManage = [self] {
        if (self) spawnDetached(self->runManageTeam());
    };
    config.onCreate = [self] {
        if (self) spawnDetached(self->runCreateTeam());
    };
    m_teamSwitcher->setConfig(std::move(config));
}

QCoro::Task<void> MainRoute::runManageTeam()
{
    QPointer<MainRoute> self(this);
    // Without a bloc active stays empty, so the test below also covers the use of m_bloc further
    // down. The team is a copy and stays valid while the dialog is open.
    const std::optional<Team> active = m_bloc ? m_bloc->activeTeam() : std::nullopt;
    if (!active || !m_seams.teamManagement) {
        co_return;
    }
    auto managing = m_seams.teamManagement(this, *active, m_bloc->sidebarWidth);
    const bool changed = co_await std::move(managing);
    if (self && m_bloc && changed) m_bloc->add(RefreshMainEvent{});
}

QCoro::Task<void> MainRoute::runCreateTeam()
{
    QPointer<MainRoute> self(this);
    if (!m_bloc || !m_seams.createTeam) {
        co_return;
    }
    auto creating = m_seams.createTeam(this, m_bloc->sidebarWidth);
    const bool created = co_await std::move(creating);
    if (self && m_bloc && created) {
        // The dialog tells only whether a team was created. The id is read from the bloc after the
        // await, since the active team from before it would be the old one.
        if (const std::optional<Team> now = m_bloc->activeTeam()) m_bloc->add(SwitchTeamMainEvent{now->id()});
    }
}
