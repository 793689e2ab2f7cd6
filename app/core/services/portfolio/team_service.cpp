/*
 * Keeps the user's team list in memory and passes team operations to the backend client as
 * coroutines. loadTeams fills m_teams, which getActiveTeam reads; of the other requests only
 * createTeam reloads it, so after the rest the list stays as it was until the caller loads again.
 * The active team's id is not held here: activeTeamId reads it through the session, and switchTeam
 * hands a new one to the setter given at construction. Nothing is caught here, so a failed request
 * reaches whoever awaits the task.
 */
#include "services/portfolio/team_service.h"

#include "services/portfolio/active_team.h"
#include "services/server_communication/auth_token_provider.h"
#include "services/server_communication/team_server_service.h"

#include <QPointer>

#include <stdexcept>

TeamService::TeamService(std::shared_ptr<TeamServerService> endpoint, ActiveTeamSetter setActiveTeamId,
                         AuthTokenProvider *session, QObject *parent)
    : QObject(parent), m_endpoint(std::move(endpoint)), m_setActiveTeamId(std::move(setActiveTeamId)),
      m_session(session)
{
}

TeamService::~TeamService() = default;

// Gives out a shared owner, which each coroutine keeps in its frame: the client then outlives a
// pending request even if this service is destroyed meanwhile. Inside a coroutine the throw is
// held by the task and surfaces when the task is awaited.
std::shared_ptr<TeamServerService> TeamService::requireEndpoint() const
{
    // A service made without a backend client (signed out, or a local preview) answers every
    // request with an error instead of dereferencing nothing.
    if (!m_endpoint) throw std::runtime_error("No backend client for teams");
    return m_endpoint;
}

std::optional<QString> TeamService::activeTeamId() const { return activeTeamOf(m_session); }

QCoro::Task<void> TeamService::loadTeams()
{
    QPointer<TeamService> self(this);
    auto endpoint = requireEndpoint();
    auto request = endpoint->getAll();
    QList<Team> loaded = co_await std::move(request);
    // m_teams is gone if the service was destroyed during the wait, so the answer is dropped
    // without an error.
    if (!self) co_return;
    // Replaced only once the answer has arrived, so a failed load keeps the previous list. With
    // two loads out at once, the one that finishes last decides the content.
    m_teams = std::move(loaded);
}

std::optional<Team> TeamService::getActiveTeam() const
{
    // Keeps first() below from being called on an empty list.
    if (m_teams.isEmpty()) return std::nullopt;
    if (const auto id = activeTeamId()) {
        for (const Team &team : m_teams) {
            if (team.id() == *id) return team;
        }
    }
    // Also reached when the session's id names no held team: with teams A and B and the id C, A is
    // given.
    return m_teams.first();
}

QCoro::Task<void> TeamService::switchTeam(QString teamId)
{
    // Without a setter the switch completes with no effect. The id is not checked against m_teams.
    if (!m_setActiveTeamId) co_return;
    auto store = m_setActiveTeamId(teamId);
    co_await std::move(store);
}

QCoro::Task<Team> TeamService::createTeam(QString name, std::optional<QString> avatar)
{
    Json body = Json::object();
    body["name"] = name.toStdString();
    // Without an avatar the key is left out, whereas setTeamAvatar sends an explicit null.
    if (avatar) body["avatar"] = avatar->toStdString();

    QPointer<TeamService> self(this);
    auto endpoint = requireEndpoint();
    auto create = endpoint->create(body);
    const std::optional<QString> newId = co_await std::move(create);
    // The task must yield a Team, so unlike in loadTeams a destroyed service is an error here. The
    // create request has already completed by now; this failure does not undo it.
    if (!self) throw std::runtime_error("Team service closed");
    auto reload = loadTeams();
    co_await std::move(reload);
    // loadTeams returns quietly when the service goes away during its wait, so the check is needed
    // again before m_teams is read.
    if (!self) throw std::runtime_error("Team service closed");
    if (m_teams.isEmpty()) throw std::runtime_error("No teams after creating a team");

    // The new team is the one with the id the backend answered; only when the answer names no
    // team of the list is the last team taken.
    if (newId) {
        for (const Team &team : m_teams) {
            if (team.id() == *newId) co_return team;
        }
    }
    co_return m_teams.last();
}

QCoro::Task<QList<TeamInvite>> TeamService::getTeamInvites(QString teamId)
{
    // This coroutine and those below need no QPointer: after the wait they touch only locals,
    // never a member.
    auto endpoint = requireEndpoint();
    auto request = endpoint->getDetails(teamId);
    const TeamDetails details = co_await std::move(request);
    co_return details.invites();
}

QCoro::Task<QList<TeamMember>> TeamService::getTeamMembers(QString teamId)
{
    auto endpoint = requireEndpoint();
    auto request = endpoint->getDetails(teamId);
    const TeamDetails details = co_await std::move(request);
    co_return details.members();
}

QCoro::Task<void> TeamService::inviteMember(QString teamId, QString email, QString role)
{
    auto endpoint = requireEndpoint();
    auto request = endpoint->invite(teamId, email, role);
    co_await std::move(request);
}

QCoro::Task<void> TeamService::removeMember(QString teamId, qint64 userId)
{
    auto endpoint = requireEndpoint();
    auto request = endpoint->removeMember(teamId, userId);
    co_await std::move(request);
}

QCoro::Task<void> TeamService::renameTeam(QString teamId, QString name)
{
    Json body = Json::object();
    body["name"] = name.toStdString();
    auto endpoint = requireEndpoint();
    auto request = endpoint->update(teamId, std::move(body));
    co_await std::move(request);
}

QCoro::Task<void> TeamService::setTeamAvatar(QString teamId, std::optional<QString> avatar)
{
    Json body = Json::object();
    body["avatar"] = avatar ? Json(avatar->toStdString()) : Json(nullptr);
    auto endpoint = requireEndpoint();
    auto request = endpoint->update(teamId, std::move(body));
    co_await std::move(request);
}

QCoro::Task<void> TeamService::updateMemberRole(QString teamId, qint64 userId, QString role)
{
    auto endpoint = requireEndpoint();
    auto request = endpoint->updateMemberRole(teamId, userId, role);
    co_await std::move(request);
}

// m_teams still holds the team afterwards, so getActiveTeam can return it until the list is loaded
// again.
QCoro::Task<void> TeamService::deleteTeam(QString teamId)
{
    auto endpoint = requireEndpoint();
    auto request = endpoint->deleteTeam(teamId);
    co_await std::move(request);
}

QCoro::Task<void> TeamService::leaveTeam(QString teamId)
{
    auto endpoint = requireEndpoint();
    auto request = endpoint->leaveTeam(teamId);
    co_await std::move(request);
}

QCoro::Task<void> TeamService::reorderTeams(QStringList teamIds)
{
    auto endpoint = requireEndpoint();
    auto request = endpoint->reorder(std::move(teamIds));
    co_await std::move(request);
}

// Changes only the held list and sends nothing, while reorderTeams sends the order and leaves the
// list alone. A later loadTeams replaces what is set here.
void TeamService::reorderLocal(const QList<Team> &teams)
{
    m_teams = teams;
}
