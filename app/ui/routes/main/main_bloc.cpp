/*
 * Turns the main window's events into changes of its public fields, then emits state kinds that
 * tell the views to repaint or act. handle() picks a handler by event type: short ones run on the
 * spot, while those that wait on a service are coroutines that check a guard after the wait before
 * touching members. The lists are copied from the shared services by _loadData, so a service must
 * have loaded its data before that call. Service, progress and language signals feed the same
 * paths, and the dashboard's figures are reloaded according to two flags, one for a running
 * refresh and one for a changed application list. Closing detaches the bloc from the services and
 * closes the dashboard's bloc with it.
 */
#include "routes/main/main_bloc.h"

#include "all_services.h"
#include "resources/widgets/progress/refresh_progress.h"
#include "routes/home/dashboard_bloc.h"
#include "services/errors/error_text.h"
#include "services/auth/auth_service.h"
#include "services/crash/crash_reporting_service.h"
#include "services/platform/mac_platform_service.h"
#include "services/portfolio/app_version_service.h"
#include "services/portfolio/application_service.h"
#include "services/portfolio/folder_service.h"
#include "services/portfolio/keyword_service.h"
#include "services/portfolio/live_service.h"
#include "services/portfolio/team_service.h"
#include "services/portfolio/team_tracked_keyword_service.h"
#include "services/preferences/filter_preferences_service.h"
#include "services/server_communication/auth_server_service.h"
#include "system/extensions/build_context_extension.h"
#include "system/language/app_localizations.h"
#include "utils/time_source.h"

#include <QDebug>

#include <cmath>

namespace {

// Joins several lambdas into one callable by bringing their call operators together, so that
// std::visit picks the lambda by the type of the event. An event type that no lambda accepts is a
// compile error, not a silent miss.
template <class... Ts>
struct overloaded : Ts... {
    using Ts::operator()...;
};
// Lets the lambdas be passed as overloaded{...} without naming their types, which cannot be
// spelled out.
template <class... Ts>
overloaded(Ts...) -> overloaded<Ts...>;

// A task that is done at once. std::visit needs the same return type from its branches, so
// handlers that do their work synchronously return this next to the real coroutines.
QCoro::Task<void> finished()
{
    co_return;
}

} // namespace

// The dashboard's bloc is created without a parent, so the destructor has to dispose of it; the
// progress model is a child of this object and goes with it. The address of this bloc serves as
// the owner token for the host's menu commands.
MainBloc::MainBloc(QObject *parent)
    : Bloc(MainState{}, parent), m_dashboardBloc(new DashboardBloc()), m_refreshProgress(new RefreshProgressModel(this)),
      m_commandOwner(this)
{
    // A stored width that is not a positive finite number (a damaged preference) falls back to
    // the default; any other value is used as stored until the first resize.
    const double storedWidth = FilterPreferencesService::instance().getWorkerPanelWidth();
    // A stored NaN, infinity, 0 or -5 gives 210, while a stored 120 is kept although a resize
    // would raise it to 200.
    workerPanelWidth = std::isfinite(storedWidth) && storedWidth > 0 ? storedWidth : 210.0;

    AllServices &services = AllServices::instance();
    // The list the signal carries is ignored: the refresh event reads the service's current list
    // when it is handled. Without the service the window simply gets no such notices.
    if (const std::shared_ptr<LiveService> live = services.liveService) {
        m_applicationsSubscription =
            connect(live.get(), &LiveService::applicationsStream, this, [this](const QList<Application> &) {
                if (!isClosed()) {
                    add(RefreshMainEvent{});
                }
            });
    }
    if (const std::shared_ptr<MacPlatformService> platform = services.macPlatformService) {
        m_macCommandsSubscription =
            connect(platform.get(), &MacPlatformService::commands, this, &MainBloc::_onMacCommand);
    }
    _syncMacCommands();
    // The dashboard's figures come from the ranks a refresh writes: when the last running refresh
    // ends, they are loaded again, the figures held staying on screen meanwhile.
    m_refreshRunning = m_refreshProgress->current().anyRunning();
    // Only the change from running to not running counts. If two refreshes overlap, the end of the
    // first still reports one running and does nothing; the end of the second triggers the load.
    connect(m_refreshProgress, &RefreshProgressModel::changed, this, [this] {
        const bool running = m_refreshProgress->current().anyRunning();
        const bool ended = m_refreshRunning && !running;
        m_refreshRunning = running;
        if (ended && !isClosed() && m_dashboardBloc && !m_dashboardBloc->isClosed()) {
            // The load asked for on the next line also covers a pending change of the list, so a
            // later page change need not ask for it again.
            m_dashboardStale = false;
            m_dashboardBloc->add(LoadDashboardEvent{LoadDashboardEvent::Figures::keep});
        }
    });
    // The flag is set by loadDataAndFigures and cleared here on first use, so other dashboard
    // loads, such as those after a refresh, do not send the summary again.
    connect(m_dashboardBloc, &DashboardBloc::loadEnded, this, [this] {
        if (m_statusRanksWaitForDashboard && !isClosed()) {
            m_statusRanksWaitForDashboard = false;
            _updateStatusSummary();
        }
    });
    // The tray's summary is in the interface language: a new language sends it again.
    connect(&LocalizationNotifier::instance(), &LocalizationNotifier::changed, this, [this] {
        if (!isClosed()) {
            _updateStatusSummary();
        }
    });
    // Closing may come well before destruction, so the clean-up is tied to the signal as well as
    // to the destructor.
    connect(this, &BlocBase::closed, this, &MainBloc::onClosed);
}

// Runs the clean-up again even if the bloc was closed before, so the steps in onClosed must bear
// being repeated. deleteLater leaves the deletion to the event loop, so a dashboard call still on
// the stack can return first.
MainBloc::~MainBloc()
{
    onClosed();
    if (m_dashboardBloc) {
        m_dashboardBloc->deleteLater();
    }
}

// Ends the command and application signals and closes the dashboard's bloc, without deleting it.
// The services are shared and outlive the window, which is why the connections are cut by hand;
// the commands are given up under this bloc's own token.
void MainBloc::onClosed()
{
    disconnect(m_macCommandsSubscription);
    if (const std::shared_ptr<MacPlatformService> platform = AllServices::instance().macPlatformService) {
        platform->disableCommands(m_commandOwner);
    }
    disconnect(m_applicationsSubscription);
    if (m_dashboardBloc) {
        m_dashboardBloc->close();
    }
}

// Remembers a change of the list until it can be acted on. If the list changes while the settings
// are open, the flag is set and nothing is loaded; when a later event brings the dashboard back,
// the call with false finds the flag and starts the load.
void MainBloc::followDashboardFigures(bool listChanged)
{
    m_dashboardStale = m_dashboardStale || listChanged;
    const bool dashboardShown = !selectedApplication() && !showGlobalSettings && !showAccountPage;
    // Keeping the held figures on screen needs figures to keep, so nothing is asked for before the
    // first ones exist. Leaving here does not clear the flag, so the change is still due at the
    // next call.
    if (!m_dashboardStale || !dashboardShown || m_refreshRunning || !m_dashboardBloc || m_dashboardBloc->isClosed()
        || !m_dashboardBloc->stats) {
        return;
    }
    m_dashboardStale = false;
    m_dashboardBloc->add(LoadDashboardEvent{LoadDashboardEvent::Figures::keep});
}

// --- Getters ---------------------------------------------------------------------------------

QList<Application> MainBloc::applications() const { return matching(allApplications, searchQuery); }

// Keeps the order of the given list. The query may match anywhere in the name: "mail" finds
// "Webmail" as well as "Mailbox".
QList<Application> MainBloc::matching(const QList<Application> &applications, const QString &query)
{
    if (query.isEmpty()) {
        return applications;
    }
    QList<Application> found;
    for (const Application &application : applications) {
        if (application.appName().contains(query, Qt::CaseInsensitive)) {
            found.append(application);
        }
    }
    return found;
}

// The id can outlast its application, for instance after a reload without it. The result is then
// empty although the id is set, and followDashboardFigures counts the dashboard as shown.
std::optional<Application> MainBloc::selectedApplication() const
{
    return selectedApplicationId ? applicationById(*selectedApplicationId) : std::nullopt;
}

std::optional<Application> MainBloc::applicationById(const QString &applicationId) const
{
    for (const Application &application : allApplications) {
        if (application.id() == applicationId) {
            return application;
        }
    }
    return std::nullopt;
}

std::optional<Team> MainBloc::activeTeam() const
{
    const std::shared_ptr<TeamService> teams = AllServices::instance().teamService;
    return teams ? teams->getActiveTeam() : std::nullopt;
}

QList<Team> MainBloc::teams() const
{
    const std::shared_ptr<TeamService> teams = AllServices::instance().teamService;
    return teams ? teams->teams() : QList<Team>();
}

// --- Dispatch ---------------------------------------------------------------------------------

QCoro::Task<void> MainBloc::handle(MainEvent event)
{
    // The lambdas must stay plain functions that return a task. They live only until this
    // statement ends, so a lambda that was itself a coroutine would lose its captured this at the
    // first wait. Event data is moved into the member coroutines, whose frames then own it.
    return std::visit(
        overloaded{
            [this](InitialMainEvent) { return onInitial(); },
            [this](ToggleSidebarMainEvent) {
                sidebarCollapsed = !sidebarCollapsed;
                emitKind(MainState::initial);
                return finished();
            },
            [this](MenuCommandMainEvent e) {
                if (e.command == QLatin1String("search")) {
                    // The search field sits in the sidebar, so a collapsed one is opened first.
                    sidebarCollapsed = false;
                }
                // The state carries only its kind, so the command must be stored before the signal
                // for the window to read it. The repaint kind follows so that the one-shot request
                // does not remain the current state.
                lastMenuCommand = e.command;
                emitKind(MainState::menuCommand);
                emitKind(MainState::initial);
                return finished();
            },
            [this](RefreshMainEvent) {
                // The lists come first, because followDashboardFigures looks the selection up in
                // them: if the selected application has just vanished, the dashboard is what shows
                // now.
                _loadData();
                followDashboardFigures(true);
                emitKind(MainState::initial);
                return finished();
            },
            [this](SelectApplicationMainEvent e) {
                selectedApplicationId = e.applicationId;
                // Overwritten on every selection, so a refresh requested for one application is
                // not carried over to the next. A selection without an id clears both pages and
                // the selection, which brings up the dashboard.
                refreshOnOpenApplicationId = e.startRefresh ? e.applicationId : std::nullopt;
                showGlobalSettings = false;
                showAccountPage = false;
                followDashboardFigures(false);
                emitKind(MainState::initial);
                return finished();
            },
            [this](DeleteApplicationMainEvent e) { return onDeleteApplication(std::move(e)); },
            [this](ResizeSidebarMainEvent e) {
                // A drag to 120 gives 150 and one to 400 gives 350.
                sidebarWidth = std::clamp(e.width, 150.0, 350.0);
                emitKind(MainState::initial);
                return finished();
            },
            [this](ResizeWorkerPanelMainEvent e) {
                workerPanelWidth = std::clamp(e.width, 200.0, 350.0);
                // The clamped width is what gets stored, and the write is not waited for, so the
                // repaint during a drag is not held up.
                spawnDetached(FilterPreferencesService::instance().setWorkerPanelWidth(workerPanelWidth));
                emitKind(MainState::initial);
                return finished();
            },
            [this](ShowGlobalSettingsMainEvent e) {
                showGlobalSettings = e.show;
                settingsSectionToOpen = e.show ? e.section : std::nullopt;
                // The settings, the account page and a selected application share the content
                // area, so opening one clears the others. Closing restores no earlier selection:
                // the area falls back to the dashboard unless something else is set.
                if (e.show) {
                    selectedApplicationId.reset();
                    showAccountPage = false;
                }
                followDashboardFigures(false);
                emitKind(MainState::initial);
                return finished();
            },
            [this](ReorderApplicationMainEvent e) { return onReorderApplication(std::move(e)); },
            [this](CreateFolderMainEvent e) {
                onCreateFolder(e);
                return finished();
            },
            [this](DeleteFolderMainEvent e) { return onDeleteFolder(std::move(e)); },
            [this](RenameFolderMainEvent e) {
                onRenameFolder(e);
                return finished();
            },
            [this](ToggleFolderExpandedMainEvent e) {
                onToggleFolderExpanded(e);
                return finished();
            },
            [this](MoveApplicationToFolderMainEvent e) { return onMoveApplicationToFolder(std::move(e)); },
            [this](ShowAccountPageMainEvent e) {
                showAccountPage = e.show;
                if (e.show) {
                    selectedApplicationId.reset();
                    showGlobalSettings = false;
                }
                followDashboardFigures(false);
                emitKind(MainState::initial);
                return finished();
            },
            [this](SwitchTeamMainEvent e) { return onSwitchTeam(std::move(e)); },
            [this](LogoutMainEvent) { return onLogout(); },
            [this](AccountDeletedMainEvent) { return onAccountDeleted(); },
            [this](SearchApplicationsMainEvent e) {
                // Only the text is kept; applications() filters at each read, so allApplications
                // stays complete and the selection is not affected.
                searchQuery = e.query;
                emitKind(MainState::initial);
                return finished();
            },
            [this](AddApplicationMainEvent e) { return onAddApplication(std::move(e)); },
            [this](OpenAddApplicationMainEvent) {
                emitKind(MainState::openAddApplication);
                emitKind(MainState::initial);
                return finished();
            },
            [this](ConsumeSettingsSectionMainEvent) {
                // Clears the request without a repaint, as nothing visible depends on it once the
                // section has been opened.
                settingsSectionToOpen.reset();
                return finished();
            },
            [this](LoadPendingInvitesMainEvent) { return loadPendingInvites(false); },
        },
        std::move(event));
}

// Handlers can fail after the window has gone, so the message is dropped once the bloc is closed.
void MainBloc::raise(const QString &message)
{
    if (!isClosed()) {
        emit errorRaised(message);
    }
}

bool MainBloc::mayEdit(const char *what) const
{
    if (AllServices::instance().canEdit()) {
        return true;
    }
    qWarning().noquote() << "[MAIN] ignored" << what << "without the editing right";
    return false;
}

bool MainBloc::mayDelete(const char *what) const
{
    if (AllServices::instance().canDelete()) {
        return true;
    }
    qWarning().noquote() << "[MAIN] ignored" << what << "without the deleting right";
    return false;
}

// --- Reload -----------------------------------------------------------------------------------

void MainBloc::_loadData()
{
    // Reads what the services already hold and waits for nothing. A service that is absent leaves
    // the matching list as it was.
    AllServices &services = AllServices::instance();
    if (const std::shared_ptr<LiveService> live = services.liveService) {
        allApplications = live->applications();
    }
    if (const std::shared_ptr<FolderService> folderService = services.folderService) {
        folders = folderService->getAll();
    }
    CrashReportingService::instance().refreshContext();
    _syncMacCommands();
    _updateStatusSummary();
}

// A failed load is not caught here; the exception goes on to whoever awaits this task.
QCoro::Task<void> MainBloc::reloadLiveApplications()
{
    if (const std::shared_ptr<LiveService> live = AllServices::instance().liveService) {
        auto load = live->loadApplications();
        co_await std::move(load);
    }
}

QCoro::Task<void> MainBloc::reloadAndRepaint()
{
    // If the load throws, neither the lists nor the window are touched, and the caller gets the
    // exception. The guard is taken before the wait because the bloc may close during it.
    auto alive = guard();
    co_await reloadLiveApplications();
    if (!alive) {
        co_return;
    }
    _loadData();
    emitKind(MainState::initial);
}

void MainBloc::loadDataAndFigures()
{
    // Must be set before both calls: _loadData already updates the summary, and the end of the
    // dashboard's load looks for this flag to send it again with ranks.
    m_statusRanksWaitForDashboard = true;
    _loadData();
    m_dashboardBloc->startLoad(LoadDashboardEvent{});
}

// --- Window-level handlers --------------------------------------------------------------------

QCoro::Task<void> MainBloc::onInitial()
{
    auto alive = guard();
    // The window gets its lists and first repaint before the delay, so the invitations do not hold
    // up the start.
    loadDataAndFigures();
    emitKind(MainState::initial);

    auto wait = TimeSource::instance().sleep(inviteDelay);
    co_await std::move(wait);
    if (!alive) {
        co_return;
    }
    co_await loadPendingInvites(true);
}

QCoro::Task<void> MainBloc::loadPendingInvites(bool announce)
{
    auto alive = guard();
    // The local pointer keeps the service alive while the request is under way.
    const std::shared_ptr<AuthServerService> endpoint = AllServices::instance().authServerService;
    if (!endpoint) {
        co_return;
    }
    try {
        auto request = endpoint->getPendingInvites();
        const QList<PendingInvite> invites = co_await std::move(request);
        if (!alive) {
            co_return;
        }
        // Replaced only after a successful answer. When announcing, an empty list emits nothing;
        // otherwise even an empty one repaints, so that the last answered invitation disappears.
        pendingInvites = invites;
        if (!announce) {
            emitKind(MainState::initial); // the views repaint with the new list
        } else if (!pendingInvites.isEmpty()) {
            emitKind(MainState::pendingInvites);
        }
    } catch (...) {
        // The list stays as it was; the window carries on.
    }
}

// Switches the team in steps: store the choice, reload the per-team data, go back if part of it
// failed, then copy the result into the window. The window stays busy throughout, and its own
// lists are replaced only at the end.
QCoro::Task<void> MainBloc::onSwitchTeam(SwitchTeamMainEvent event)
{
    auto alive = guard();
    AllServices &services = AllServices::instance();
    // Hold this run's services across the waits: the registry may replace its fields.
    const std::shared_ptr<TeamService> teamService = services.teamService;
    const std::shared_ptr<ApplicationService> applicationService = services.applicationService;
    const std::shared_ptr<TeamTrackedKeywordService> trackedService = services.teamTrackedKeywordService;
    const std::shared_ptr<KeywordService> keywordService = services.keywordService;
    const std::shared_ptr<LiveService> liveService = services.liveService;
    const std::shared_ptr<FolderService> folderService = services.folderService;
    const std::shared_ptr<AppVersionService> versionService = services.appVersionService;

    isBusy = true;
    emitKind(MainState::loading);

    // Has to be read before the switch, which changes the active team; it is the only record of
    // where to go back to.
    const std::optional<QString> previousTeamId =
        services.authService ? services.authService->activeTeamId() : std::nullopt;

    // Clears the busy state on every way out.
    auto finish = [this, &alive] {
        // The bloc may have closed during a wait, in which case its members must not be written.
        if (!alive) {
            return;
        }
        isBusy = false;
        emitKind(MainState::finishLoading);
        emitKind(MainState::initial);
    };

    if (!teamService) {
        finish();
        co_return;
    }
    try {
        auto store = teamService->switchTeam(event.teamId);
        co_await std::move(store);
    } catch (...) {
        // Nothing has been reloaded at this point, so the window's lists still fit the previous
        // team and a message is enough.
        qWarning().noquote() << "[MAIN] team switch failed:" << errorLogText(std::current_exception());
        if (alive) {
            raise(translate(QStringLiteral("main_team_switch_failed")));
        }
        finish();
        co_return;
    }

    // Loads the active team's data; true when every per-team list came from the backend.
    auto reloadTeamData = [&]() -> QCoro::Task<bool> {
        // A failing step does not stop the ones after it. If only the folders fail, the versions
        // are still loaded and the result is false; if only the team list fails, the result stays
        // true, since that step does not count.
        bool complete = true;
        auto step = [&complete](QCoro::Task<void> task, bool counts) -> QCoro::Task<void> {
            try {
                co_await std::move(task);
            } catch (...) {
                if (counts) {
                    complete = false;
                }
            }
        };
        co_await step(teamService->loadTeams(), false);
        if (applicationService) co_await step(applicationService->loadAll(), true);
        if (trackedService) co_await step(trackedService->loadAll(), true);
        // The record of loaded applications and the cached ranks are dropped on each pass, so also
        // on the way back to the previous team.
        if (keywordService) keywordService->clearLoadedApplicationIds();
        if (liveService) liveService->clearRanksCache();
        if (folderService) co_await step(folderService->loadAll(), true);
        if (versionService) co_await step(versionService->loadAll(), true);
        co_return complete;
    };

    bool complete = co_await reloadTeamData();
    // Switching from "a" to "b" with a failed folder load goes back to "a". Without a known
    // previous team, or when the same team was chosen again, there is nowhere to go back to and
    // the switch carries on with what was loaded.
    if (!complete && previousTeamId && *previousTeamId != event.teamId) {
        // Part of the new team's data could not be loaded: the lists would mix the previous
        // team's data with the new team's header. Go back to the previous team and its data.
        qWarning().noquote() << "[MAIN] team switch incomplete; back to the previous team";
        try {
            auto back = teamService->switchTeam(*previousTeamId);
            co_await std::move(back);
            co_await reloadTeamData();
        } catch (...) {
            // The switch failure is raised below either way.
            qWarning().noquote() << "[MAIN] going back to the previous team failed:"
                                 << errorLogText(std::current_exception());
        }
        if (alive) {
            raise(translate(QStringLiteral("main_team_switch_failed")));
        }
    }
    // Runs after either outcome, so it works for whichever team is active now. Its failure does
    // not undo the switch.
    if (liveService) {
        try {
            auto initiate = liveService->initiate();
            co_await std::move(initiate);
        } catch (...) {
            // The competitor cache stays as it was; names are fetched again where shown.
            qWarning().noquote() << "[MAIN] competitor cache not loaded:" << errorLogText(std::current_exception());
        }
    }
    if (!alive) {
        co_return;
    }
    // The selected id belongs to the list that was just replaced, so it is dropped after a return
    // to the previous team too. The account page is left as it is, so a switch made from there
    // keeps it open.
    selectedApplicationId.reset();
    showGlobalSettings = false;
    // Comes before finish() so that the busy state ends with the new lists already in place.
    loadDataAndFigures();
    finish();
}

QCoro::Task<void> MainBloc::onLogout()
{
    auto alive = guard();
    // Falls back to the shared instance when the registry holds no auth service, so signing out
    // works without one there.
    AuthService *auth = AllServices::instance().authService ? AllServices::instance().authService : &AuthService::instance();
    try {
        auto logout = auth->logout();
        co_await std::move(logout);
    } catch (...) {
        qWarning().noquote() << "[MAIN] sign-out failed:" << errorLogText(std::current_exception());
        if (alive) {
            raise(translate(QStringLiteral("main_logout_failed")));
        }
        // After a failed sign-out the window stays where it is, with its data untouched.
        co_return;
    }
    if (alive) {
        emitKind(MainState::navigateToLogin);
    }
}

QCoro::Task<void> MainBloc::onAccountDeleted()
{
    auto alive = guard();
    // Stays set to the end, because both outcomes lead to the sign-in screen and no finishLoading
    // is sent.
    isBusy = true;
    emitKind(MainState::loading);
    AuthService *auth = AllServices::instance().authService ? AllServices::instance().authService : &AuthService::instance();
    try {
        auto local = auth->deleteAccount();
        co_await std::move(local);
    } catch (...) {
        // The backend account is already gone: leave for the sign-in screen all the same.
        CrashReportingService::instance().recordNonFatal(std::current_exception(), QString(),
                                                         QStringLiteral("account_deleted_local"),
                                                         QStringLiteral("local part of the account deletion"));
    }
    if (alive) {
        emitKind(MainState::navigateToLogin);
    }
}
