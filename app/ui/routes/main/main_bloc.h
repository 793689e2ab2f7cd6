#pragma once

#include "data/application.h"
#include "data/folder.h"
#include "data/pending_invite.h"
#include "data/store_platform.h"
#include "data/team.h"
#include "resources/widgets/dialogs/add_application_result.h"
#include "utils/bloc.h"
#include "utils/json.h"

#include <QList>
#include <QMetaObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>
#include <variant>

class DashboardBloc;
class RefreshProgressModel;

// The section of the settings page to scroll to when it opens (a section key, "reports" for the
// report subscriptions).
using SettingsSectionKey = QString;

struct InitialMainEvent {};
struct ToggleSidebarMainEvent {};
struct MenuCommandMainEvent {
    QString command;
};
struct RefreshMainEvent {};
struct SelectApplicationMainEvent {
    std::optional<QString> applicationId;
    bool startRefresh = false;
};
struct DeleteApplicationMainEvent {
    QString applicationId;
};
struct ResizeSidebarMainEvent {
    double width = 0;
};
struct ResizeWorkerPanelMainEvent {
    double width = 0;
};
struct ShowGlobalSettingsMainEvent {
    bool show = true;
    std::optional<SettingsSectionKey> section;
};
struct ReorderApplicationMainEvent {
    QString applicationId;
    QString category;
    int index = 0;
    std::optional<QString> folderId;
};
struct CreateFolderMainEvent {
    QString name;
    QString category;
};
struct DeleteFolderMainEvent {
    QString folderId;
};
struct RenameFolderMainEvent {
    QString folderId;
    QString name;
};
struct ToggleFolderExpandedMainEvent {
    QString folderId;
};
struct MoveApplicationToFolderMainEvent {
    QString applicationId;
    std::optional<QString> folderId;
};
struct ShowAccountPageMainEvent {
    bool show = true;
};
struct SwitchTeamMainEvent {
    QString teamId;
};
struct LogoutMainEvent {};
struct AccountDeletedMainEvent {};
struct SearchApplicationsMainEvent {
    QString query;
};
struct AddApplicationMainEvent {
    AddApplicationResult result;
    std::optional<QString> folderId;
};
struct OpenAddApplicationMainEvent {};
struct ConsumeSettingsSectionMainEvent {};
// Loads the invitations that wait for the user again (one was accepted or declined).
struct LoadPendingInvitesMainEvent {};

using MainEvent =
    std::variant<InitialMainEvent, ToggleSidebarMainEvent, MenuCommandMainEvent, RefreshMainEvent,
                 SelectApplicationMainEvent, DeleteApplicationMainEvent, ResizeSidebarMainEvent,
                 ResizeWorkerPanelMainEvent, ShowGlobalSettingsMainEvent, ReorderApplicationMainEvent,
                 CreateFolderMainEvent, DeleteFolderMainEvent, RenameFolderMainEvent, ToggleFolderExpandedMainEvent,
                 MoveApplicationToFolderMainEvent, ShowAccountPageMainEvent, SwitchTeamMainEvent, LogoutMainEvent,
                 AccountDeletedMainEvent, SearchApplicationsMainEvent, AddApplicationMainEvent,
                 OpenAddApplicationMainEvent, ConsumeSettingsSectionMainEvent, LoadPendingInvitesMainEvent>;

// The main window's signals: `initial` means "repaint"; the others are one-shot requests to the
// window (open a dialog, run a command, navigate).
struct MainState {
    enum Kind {
        initial,
        loading,
        finishLoading,
        openAddApplication,
        navigateToLogin,
        pendingInvites,
        menuCommand,
    };
    Kind kind = initial;
};

// The main window's state machine: the active team's applications and folders, the selection,
// which page fills the content area, the sidebar and worker-panel widths, the sidebar search,
// the busy flag and the user's pending invitations. It keeps the host's menu commands and the
// status-item summary current, and owns the dashboard's state machine.
class MainBloc : public Bloc<MainEvent, MainState> {
    Q_OBJECT
public:
    explicit MainBloc(QObject *parent = nullptr);
    ~MainBloc() override;

    // How long after the start the pending invitations are fetched.
    std::chrono::milliseconds inviteDelay{500};

    // --- Fields the views read -------------------------------------------------------------
    QList<Application> allApplications;
    QList<Folder> folders;
    QList<PendingInvite> pendingInvites;
    std::optional<QString> selectedApplicationId;
    double sidebarWidth = 200;
    double workerPanelWidth = 210;
    bool showGlobalSettings = false;
    bool showAccountPage = false;
    QString searchQuery;
    std::optional<SettingsSectionKey> settingsSectionToOpen;
    std::optional<QString> refreshOnOpenApplicationId;
    bool isBusy = false;
    bool sidebarCollapsed = false;
    QSet<QString> statusRankRequests;
    std::optional<QString> lastMenuCommand;

    DashboardBloc *dashboardBloc() const { return m_dashboardBloc; }
    // The two refreshes as the window's views show them (the progress panel, the add button).
    RefreshProgressModel *refreshProgress() const { return m_refreshProgress; }

    // The applications whose name contains the search text (case-insensitive); all without one.
    QList<Application> applications() const;
    // The applications of the list whose name contains the query (case-insensitive); all of them
    // for an empty query.
    static QList<Application> matching(const QList<Application> &applications, const QString &query);
    // The selected application while it is still in the list.
    std::optional<Application> selectedApplication() const;
    std::optional<Team> activeTeam() const;
    QList<Team> teams() const;

    // The menu commands of the main window for the current rights, in their fixed order.
    static QStringList commandSet(bool canEdit);
    // One status-summary line of an application from its loaded ranks.
    static QString statusLine(const QString &name, const QList<int> &ranks);
    // "d.M. HH:mm" of a local time.
    static QString statusTime(const QDateTime &local);

signals:
    // A failure the user should hear about (translated text); the window shows it as a toast.
    void errorRaised(const QString &message);

protected:
    QCoro::Task<void> handle(MainEvent event) override;

private:
    void onClosed();
    void _loadData();
    void _syncMacCommands();
    void _onMacCommand(const QString &command);
    void _updateStatusSummary();
    // Loads the lists and the window's state, then starts the dashboard's figures at once (their
    // requests leave before the window's first paint). The status summary's rank loads wait
    // until the figures are in, so the dashboard's requests are not queued behind them.
    void loadDataAndFigures();
    void emitKind(MainState::Kind kind) { emitState(MainState{kind}); }
    void raise(const QString &message);
    // Whether the user holds the right now; logs and ignores the edit otherwise.
    bool mayEdit(const char *what) const;
    bool mayDelete(const char *what) const;

    QCoro::Task<void> onInitial();
    // Loads the invitations that wait for the user; with `announce`, a non-empty list is also
    // announced once (the notice after start).
    QCoro::Task<void> loadPendingInvites(bool announce);
    QCoro::Task<void> onSwitchTeam(SwitchTeamMainEvent event);
    QCoro::Task<void> onLogout();
    QCoro::Task<void> onAccountDeleted();
    QCoro::Task<void> onAddApplication(AddApplicationMainEvent event);
    QCoro::Task<void> onDeleteApplication(DeleteApplicationMainEvent event);
    QCoro::Task<void> onReorderApplication(ReorderApplicationMainEvent event);
    QCoro::Task<void> onMoveApplicationToFolder(MoveApplicationToFolderMainEvent event);
    QCoro::Task<void> onDeleteFolder(DeleteFolderMainEvent event);
    void onCreateFolder(const CreateFolderMainEvent &event);
    void onRenameFolder(const RenameFolderMainEvent &event);
    void onToggleFolderExpanded(const ToggleFolderExpandedMainEvent &event);
    QCoro::Task<void> reloadLiveApplications();
    // The dashboard's figures follow the team's applications: after a change of the list they are
    // loaded again (the figures held staying on screen) while the dashboard shows, else as soon
    // as it shows again; not while a refresh runs (its end loads them).
    void followDashboardFigures(bool listChanged);
    // Reloads the applications after an edit, then the lists and the window (while still open).
    QCoro::Task<void> reloadAndRepaint();
    // The application of that id in the active team's list.
    std::optional<Application> applicationById(const QString &applicationId) const;
    QCoro::Task<void> requestStatusRanks(QString applicationId);

    DashboardBloc *m_dashboardBloc;
    bool m_statusRanksWaitForDashboard = false;
    RefreshProgressModel *m_refreshProgress;
    QMetaObject::Connection m_applicationsSubscription;
    QMetaObject::Connection m_macCommandsSubscription;
    const void *m_commandOwner;
    // A refresh (daily or of one application) was running at the last change notice.
    bool m_refreshRunning = false;
    // The applications changed since the dashboard's figures were last asked for.
    bool m_dashboardStale = false;
};
