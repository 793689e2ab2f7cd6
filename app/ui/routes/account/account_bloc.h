#pragma once

#include "data/pending_invite.h"
#include "data/team.h"
#include "routes/settings/main_window_link.h"
#include "utils/bloc.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

// Reads the values again (the main window changed state, or the page was shown).
struct ReadAccountEvent {};
// A team row moved from oldIndex to newIndex (counted in the list as it was before the move).
struct ReorderTeamsAccountEvent {
    int oldIndex;
    int newIndex;
};
struct LeaveTeamAccountEvent { Team team; };
struct AcceptInviteAccountEvent { PendingInvite invite; };
struct DeclineInviteAccountEvent { PendingInvite invite; };
// The create-team dialog made a team and made it active.
struct TeamCreatedAccountEvent {};
// The team dialog changed something.
struct TeamChangedAccountEvent {};
using AccountEvent = std::variant<ReadAccountEvent, ReorderTeamsAccountEvent, LeaveTeamAccountEvent, AcceptInviteAccountEvent,
                                  DeclineInviteAccountEvent, TeamCreatedAccountEvent, TeamChangedAccountEvent>;

struct AccountState {
    enum Kind { initial, toastError, toastSuccess };
    Kind kind = initial;
    QString message; // the toast's text
};

// Where the account page's values come from and where its changes go; members left unset reach
// the registry's services.
struct AccountSources {
    std::function<QString()> email;
    std::function<QList<Team>()> teams;
    std::function<QString()> activeTeamId;
    std::function<std::optional<Team>()> activeTeam;
    std::function<void(QList<Team>)> reorderLocal;
    std::function<QCoro::Task<void>(QStringList teamIds)> reorderOnServer;
    std::function<QCoro::Task<void>(QString teamId)> leaveTeam;
    std::function<QCoro::Task<void>()> loadTeams;
    std::function<QCoro::Task<void>(QString inviteId)> acceptInvite;
    std::function<QCoro::Task<void>(QString inviteId)> declineInvite;
};

// The account page's values: who is signed in, the teams in their order, the active team and the
// invitations waiting for the user (the main window holds those; this asks it to reload them).
class AccountBloc : public Bloc<AccountEvent, AccountState> {
    Q_OBJECT
public:
    using Sources = AccountSources;
    explicit AccountBloc(MainWindowLink link, Sources sources = {}, QObject *parent = nullptr);

    // The order after a row moved from oldIndex to newIndex (counted before the row is taken out).
    static QList<Team> reorderTeams(QList<Team> teams, int oldIndex, int newIndex);

    const QString &email() const { return m_email; }
    const QList<Team> &teams() const { return m_teams; }
    const QString &activeTeamId() const { return m_activeTeamId; }
    const QList<PendingInvite> &invites() const { return m_invites; }

protected:
    QCoro::Task<void> handle(AccountEvent event) override;

private:
    void read();
    void repaint();
    void toast(AccountState::Kind kind, const QString &message);
    void switchToActiveTeam();
    void onReorder(int oldIndex, int newIndex);
    QCoro::Task<void> onLeave(Team team);
    QCoro::Task<void> onAccept(PendingInvite invite);
    QCoro::Task<void> onDecline(PendingInvite invite);

    MainWindowLink m_link;
    Sources m_sources;
    QString m_email;
    QList<Team> m_teams;
    QString m_activeTeamId;
    QList<PendingInvite> m_invites;
};
