#pragma once

#include "data/pending_invite.h"
#include "data/team.h"
#include "routes/settings/main_window_link.h"
#include "routes/settings/settings_pieces.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

class QVBoxLayout;
class AccountTeamRow;

// The account page: who is signed in, the teams in a draggable order with manage or leave, the
// invitations waiting for the user, password change, sign-out and account deletion.
class AccountRoute : public QWidget {
    Q_OBJECT
public:
    explicit AccountRoute(MainWindowLink link = {}, QWidget *parent = nullptr);

    // The order after a row moved from oldIndex to newIndex (counted before the row is taken out).
    static QList<Team> reorderTeams(QList<Team> teams, int oldIndex, int newIndex);

    QList<PendingInvite> invites() const { return m_invites; }
    QList<AccountTeamRow *> teamRows() const;
    // Rebuilds from the services (also on every main-window state).
    void rebuild();

    void reorder(int oldIndex, int newIndex);
    void manage(const Team &team);
    void leave(const Team &team);
    void createTeam();
    void acceptInvite(const PendingInvite &invite);
    void declineInvite(const PendingInvite &invite);
    void changePassword();
    void signOut();
    void deleteAccount();
    void reloadInvites();

private:
    QCoro::Task<void> _loadInvites();
    QCoro::Task<void> _manage(Team team);
    QCoro::Task<void> _leave(Team team);
    QCoro::Task<void> _create();
    QCoro::Task<void> _accept(PendingInvite invite);
    QCoro::Task<void> _decline(PendingInvite invite);
    QCoro::Task<void> _changePassword();
    QCoro::Task<void> _deleteAccount();
    void switchToActiveTeam();

    MainWindowLink m_link;
    QList<PendingInvite> m_invites;
    QVBoxLayout *m_layout;
    QWidget *m_dynamic;
};

// One team row: handle (with two or more teams), avatar, name with the active mark, role and
// members, and manage (owners) or leave.
class AccountTeamRow : public QWidget {
    Q_OBJECT
public:
    AccountTeamRow(const Team &team, bool active, std::optional<int> dragIndex, std::function<void()> onManage,
                   std::function<void()> onLeave, std::function<void(int from, int toY)> onDrop, QWidget *parent = nullptr);
    const Team &team() const { return m_team; }
    bool hasHandle() const { return m_handle != nullptr; }
    settings_ui::TextButton *actionButton() const { return m_action; }

private:
    Team m_team;
    QWidget *m_handle = nullptr;
    settings_ui::TextButton *m_action;
};
