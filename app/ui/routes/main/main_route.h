#pragma once

#include "data/application.h"
#include "data/pending_invite.h"
#include "data/team.h"
#include "routes/application_detail/application_detail_view_mode.h"
#include "routes/main/main_bloc.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class AddApplicationButton;
class DashboardRoute;
class QLineEdit;
class QVBoxLayout;
class ResizeHandle;
class SidebarListView;
class SidebarNavigationTile;
class TeamSwitcher;
class WorkerPanel;
struct WorkerPanelSources;

// The pages and dialogs of other screens that the main window opens. Until a screen exists the
// defaults stand in for it (a plain page, a dialog that gives nothing).
struct MainWindowSeams {
    std::function<QCoro::Task<std::optional<AddApplicationResult>>(QWidget *context, double offset, QString category)>
        addApplication;
    std::function<QCoro::Task<bool>(QWidget *context, QList<PendingInvite> invites)> pendingInvites;
    std::function<QCoro::Task<bool>(QWidget *context, double offset)> createTeam;
    std::function<QCoro::Task<bool>(QWidget *context, Team team, double offset)> teamManagement;
    std::function<QCoro::Task<bool>(QWidget *context, double offset)> connectAi;
    std::function<QCoro::Task<void>(QWidget *context, double offset)> feedback;
    // tab: the detail tab last chosen on any application; a detail route reports its choices.
    std::function<QWidget *(MainBloc *bloc, const Application &application, std::function<void()> onChanged,
                            bool startRefresh, ApplicationDetailViewMode tab)>
        detailPage;
    std::function<QWidget *(MainBloc *bloc)> settingsPage;
    std::function<QWidget *(MainBloc *bloc)> accountPage;

    static MainWindowSeams defaults();
    // The seams every new main window takes (tests and the screenshot tool change them).
    static MainWindowSeams &current();
};

// The content column's page: the account page, else the settings page, else the selected
// application's detail screen, else the dashboard. A page is made again only when its key
// changes (another page, or another application).
class ContentArea : public QWidget {
    Q_OBJECT
public:
    ContentArea(MainBloc *bloc, MainWindowSeams *seams, QWidget *parent = nullptr);
    void sync();
    QString pageKey() const { return m_key; }
    QWidget *page() const { return m_page; }
    int pagesMade() const { return m_made; }

private:
    QPointer<MainBloc> m_bloc;
    MainWindowSeams *m_seams;
    QString m_key;
    QPointer<QWidget> m_page;
    QVBoxLayout *m_layout;
    int m_made = 0;
    ApplicationDetailViewMode m_detailTab = ApplicationDetailViewMode::keywords;
};

// Dims the content area while the window is busy and takes its clicks; a thin bar runs along
// its top edge.
class BusyOverlay : public QWidget {
    Q_OBJECT
public:
    explicit BusyOverlay(QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    int swallowedClicks() const { return m_swallowed; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    bool m_busy = false;
    double m_dim = 0;
    double m_phase = 0;
    int m_swallowed = 0;
    QVariantAnimation m_fade;
    QVariantAnimation m_loop;
};

// The worker panel's sources from the main state machine: its refresh progress model, its stored
// width and the resize event a drag of the handle sends (none without a machine; once the machine
// is gone, the default width and drags that change nothing).
WorkerPanelSources workerPanelSources(MainBloc *bloc);

// The whole window after sign-in: the sidebar (team, navigation, search, applications), the
// content area and the refresh progress panel. Follows MainBloc and turns its one-shot states
// into dialogs and navigation.
class MainRoute : public QWidget {
    Q_OBJECT
public:
    explicit MainRoute(MainBloc *bloc, QWidget *parent = nullptr);
    ~MainRoute() override;

    MainBloc *bloc() const { return m_bloc; }
    SidebarListView *sidebarList() const { return m_list; }
    ContentArea *contentArea() const { return m_content; }
    QLineEdit *searchField() const { return m_search; }
    ResizeHandle *sidebarHandle() const { return m_handle; }
    BusyOverlay *busyOverlay() const { return m_busy; }
    WorkerPanel *workerPanel() const { return m_workerPanel; }
    QWidget *sidebar() const { return m_sidebar; }
    SidebarNavigationTile *navigationTile(int index) const { return m_tiles.value(index); }
    AddApplicationButton *addApplicationButton() const { return m_addButton; }
    TeamSwitcher *teamSwitcher() const { return m_teamSwitcher; }

    // The top spacer of the sidebar and the content's extra top room; the same everywhere on
    // this desktop (its window buttons sit in the title bar, not over the content).
    static constexpr int kSidebarTopSpacer = 12;
    static constexpr int kFullScreenContentOffset = 0;

    // Dialog openers (the sidebar list and the commands use them).
    void openAddApplication(const QString &category, const std::optional<QString> &folderId);
    void showCreateFolderDialog(const QString &category);
    void showRenameFolderDialog(const Folder &folder);

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onState();
    void rebuild();
    void syncAddButton();
    void handleMenuCommand(const QString &command);
    QCoro::Task<void> runAddApplication(QString category, std::optional<QString> folderId);
    QCoro::Task<void> runCreateFolder(QString category);
    QCoro::Task<void> runRenameFolder(Folder folder);
    QCoro::Task<void> runPendingInvites();
    void syncTeamSwitcher();
    QCoro::Task<void> runManageTeam();
    QCoro::Task<void> runCreateTeam();
    void showError(const QString &message);

    QPointer<MainBloc> m_bloc;
    MainWindowSeams m_seams;
    QWidget *m_sidebar;
    class QBoxLayout *m_sidebarBox;
    class QBoxLayout *m_captionBox;
    TeamSwitcher *m_teamSwitcher;
    QList<SidebarNavigationTile *> m_tiles;
    QLineEdit *m_search;
    SidebarListView *m_list;
    AddApplicationButton *m_addButton;
    QWidget *m_addButtonBox;
    ResizeHandle *m_handle;
    QWidget *m_contentColumn;
    ContentArea *m_content;
    BusyOverlay *m_busy;
    WorkerPanel *m_workerPanel;
};
