#pragma once

#include "data/team.h"
#include "data/team_invite.h"
#include "data/team_member.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class AuthTokenProvider;
class TeamServerService;

// The teams of the signed-in user and the team operations of the main window and the team
// dialogs. The active team's id lives in the session (AuthService), which persists it.
class TeamService : public QObject {
    Q_OBJECT
public:
    // Stores the active team id in the session (AuthService::setActiveTeamId).
    using ActiveTeamSetter = std::function<QCoro::Task<void>(QString)>;

    // `session` null: the process-wide AuthTokenProvider at each call.
    TeamService(std::shared_ptr<TeamServerService> endpoint, ActiveTeamSetter setActiveTeamId,
                AuthTokenProvider *session = nullptr, QObject *parent = nullptr);
    ~TeamService() override;

    QCoro::Task<void> loadTeams();
    QList<Team> teams() const { return m_teams; }
    // The team of the active id, else the first team, else nothing.
    std::optional<Team> getActiveTeam() const;
    QCoro::Task<void> switchTeam(QString teamId);
    // Creates the team, reloads the list and gives the new team.
    QCoro::Task<Team> createTeam(QString name, std::optional<QString> avatar = std::nullopt);
    QCoro::Task<QList<TeamInvite>> getTeamInvites(QString teamId);
    QCoro::Task<QList<TeamMember>> getTeamMembers(QString teamId);
    QCoro::Task<void> inviteMember(QString teamId, QString email, QString role);
    QCoro::Task<void> removeMember(QString teamId, qint64 userId);
    // Team changes, each one request as sent today; none reloads the list (the caller does when it
    // shows teams).
    // Sends {"name": name}.
    QCoro::Task<void> renameTeam(QString teamId, QString name);
    // Sends {"avatar": avatar}, null for none.
    QCoro::Task<void> setTeamAvatar(QString teamId, std::optional<QString> avatar);
    QCoro::Task<void> updateMemberRole(QString teamId, qint64 userId, QString role);
    QCoro::Task<void> deleteTeam(QString teamId);
    QCoro::Task<void> leaveTeam(QString teamId);
    // The user's teams in the given order.
    QCoro::Task<void> reorderTeams(QStringList teamIds);
    void reorderLocal(const QList<Team> &teams);

private:
    std::optional<QString> activeTeamId() const;

    std::shared_ptr<TeamServerService> requireEndpoint() const;
    std::shared_ptr<TeamServerService> m_endpoint;
    ActiveTeamSetter m_setActiveTeamId;
    AuthTokenProvider *m_session;
    QList<Team> m_teams;
};
