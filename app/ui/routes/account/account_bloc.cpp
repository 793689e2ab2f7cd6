/*
 * Carries the account page's actions to the services and keeps the values the page shows. handle()
 * passes an event to its handler; the values change only in read(), which repaint() calls before
 * it emits, so a state carries nothing but a toast's kind and text. Requests run as coroutines,
 * and a failure in leaving, accepting or declining ends as an error toast. What belongs to the
 * main window goes through m_link, whose callbacks may be unset and are tested before use.
 */
#include "routes/account/account_bloc.h"

#include "all_services.h"
#include "services/errors/error_text.h"
#include "services/auth/auth_service.h"
#include "services/portfolio/team_service.h"
#include "services/server_communication/auth_server_service.h"
#include "services/server_communication/team_server_service.h"
#include "system/extensions/build_context_extension.h"

#include <stdexcept>

namespace {

// Throws where the default readers return an empty list: an action without its service must fail,
// so that its handler can show an error.
std::shared_ptr<TeamService> teamService()
{
    auto service = AllServices::instance().teamService;
    if (!service)
        throw std::runtime_error("No team service");
    return service;
}

// The pointer to member picks the service, so one template serves the team and the auth endpoint.
// The lookup happens at the call, so the service need not exist yet when the bloc is built.
template <typename Endpoint>
std::shared_ptr<Endpoint> endpoint(std::shared_ptr<Endpoint> AllServices::*member)
{
    auto found = AllServices::instance().*member;
    if (!found)
        throw std::runtime_error("No backend");
    return found;
}

} // namespace

AccountBloc::AccountBloc(MainWindowLink link, Sources sources, QObject *parent)
    : Bloc(AccountState{}, parent), m_link(std::move(link)), m_sources(std::move(sources))
{
    // Fills the gaps one by one, so a caller may replace a single source. After this the sources
    // are called without a null test, so a member added to AccountSources needs a default here
    // too.
    Sources &s = m_sources;
    if (!s.email)
        s.email = [] { return AuthService::instance().currentUserEmail().value_or(QString()); };
    if (!s.teams) {
        s.teams = [] {
            auto service = AllServices::instance().teamService;
            return service ? service->teams() : QList<Team>();
        };
    }
    if (!s.activeTeamId)
        s.activeTeamId = [] { return AuthService::instance().activeTeamId().value_or(QString()); };
    if (!s.activeTeam) {
        s.activeTeam = []() -> std::optional<Team> {
            auto service = AllServices::instance().teamService;
            return service ? service->getActiveTeam() : std::nullopt;
        };
    }
    if (!s.reorderLocal) {
        s.reorderLocal = [](QList<Team> order) {
            if (auto service = AllServices::instance().teamService)
                service->reorderLocal(std::move(order));
        };
    }
    if (!s.reorderOnServer) {
        // These coroutine lambdas capture nothing and take arguments by value: a coroutine keeps
        // its parameters across a suspension, but not its lambda's captures.
        s.reorderOnServer = [](QStringList ids) -> QCoro::Task<void> {
            auto sending = endpoint(&AllServices::teamServerService)->reorder(std::move(ids));
            co_await std::move(sending);
        };
    }
    if (!s.leaveTeam) {
        s.leaveTeam = [](QString id) -> QCoro::Task<void> {
            auto sending = endpoint(&AllServices::teamServerService)->leaveTeam(std::move(id));
            co_await std::move(sending);
        };
    }
    if (!s.loadTeams) {
        s.loadTeams = []() -> QCoro::Task<void> {
            auto loading = teamService()->loadTeams();
            co_await std::move(loading);
        };
    }
    if (!s.acceptInvite) {
        s.acceptInvite = [](QString id) -> QCoro::Task<void> {
            auto sending = endpoint(&AllServices::authServerService)->acceptInvite(std::move(id));
            co_await std::move(sending);
        };
    }
    if (!s.declineInvite) {
        s.declineInvite = [](QString id) -> QCoro::Task<void> {
            auto sending = endpoint(&AllServices::authServerService)->declineInvite(std::move(id));
            co_await std::move(sending);
        };
    }
    read();
    // The page asks for the invitations when it opens: one sent while the application runs
    // shows now. The main window's list follows, and the page repaints with it.
    if (m_link.reloadPendingInvites)
        m_link.reloadPendingInvites();
}

// newIndex names a gap in the list before the move, so taking out a row above it shifts it by one.
// With A, B, C, moving 0 to 3 inserts at 2 and gives B, C, A; moving 2 to 0 gives C, A, B; moving
// 1 to 1 or to 2 changes nothing. A bad oldIndex returns the list unchanged, and a bad newIndex is
// clamped to the nearer end.
QList<Team> AccountBloc::reorderTeams(QList<Team> teams, int oldIndex, int newIndex)
{
    if (oldIndex < 0 || oldIndex >= teams.size())
        return teams;
    const Team moved = teams.takeAt(oldIndex);
    int at = oldIndex < newIndex ? newIndex - 1 : newIndex;
    at = std::clamp(at, 0, int(teams.size()));
    teams.insert(at, moved);
    return teams;
}

void AccountBloc::read()
{
    m_email = m_sources.email();
    m_teams = m_sources.teams();
    m_activeTeamId = m_sources.activeTeamId();
    m_invites = m_link.pendingInvites ? m_link.pendingInvites() : QList<PendingInvite>();
}

void AccountBloc::repaint()
{
    read();
    emitState(AccountState{});
}

// Emits two states, the toast and then the plain one, so the toast does not stay the current state
// and the page renders again. The values are not read anew.
void AccountBloc::toast(AccountState::Kind kind, const QString &message)
{
    emitState(AccountState{kind, message});
    emitState(AccountState{});
}

// Asks the source and not m_activeTeamId, which still holds the value of the last read().
void AccountBloc::switchToActiveTeam()
{
    if (const std::optional<Team> active = m_sources.activeTeam(); active && m_link.switchTeam)
        m_link.switchTeam(active->id());
}

QCoro::Task<void> AccountBloc::handle(AccountEvent event)
{
    if (std::holds_alternative<ReadAccountEvent>(event)) {
        repaint();
    } else if (auto *e = std::get_if<ReorderTeamsAccountEvent>(&event)) {
        onReorder(e->oldIndex, e->newIndex);
    } else if (auto *e = std::get_if<LeaveTeamAccountEvent>(&event)) {
        co_await onLeave(e->team);
    } else if (auto *e = std::get_if<AcceptInviteAccountEvent>(&event)) {
        co_await onAccept(e->invite);
    } else if (auto *e = std::get_if<DeclineInviteAccountEvent>(&event)) {
        co_await onDecline(e->invite);
    } else if (std::holds_alternative<TeamCreatedAccountEvent>(event)) {
        switchToActiveTeam();
    } else if (std::holds_alternative<TeamChangedAccountEvent>(event)) {
        if (m_link.refresh)
            m_link.refresh();
    }
}

// The local order changes first and the page is repainted from it before the server is told.
void AccountBloc::onReorder(int oldIndex, int newIndex)
{
    const QList<Team> order = reorderTeams(m_teams, oldIndex, newIndex);
    m_sources.reorderLocal(order);
    if (m_link.refresh)
        m_link.refresh();
    repaint();
    QStringList ids;
    for (const Team &team : order)
        ids.append(team.id());
    // Not waited for; a refusal leaves the local order as it is.
    spawnDetached(m_sources.reorderOnServer(ids), [](std::exception_ptr) {});
}

QCoro::Task<void> AccountBloc::onLeave(Team team)
{
    auto alive = guard();
    try {
        auto leaving = m_sources.leaveTeam(team.id());
        co_await std::move(leaving);
        auto reloading = m_sources.loadTeams();
        co_await std::move(reloading);
        // The bloc can be destroyed during the reload, and the steps below use its members.
        if (!alive)
            co_return;
        // Leaving the active team moves to the first one left; leaving another reloads the
        // active one. Leaving the last team switches nowhere.
        switchToActiveTeam();
        repaint();
    } catch (...) {
        if (alive)
            toast(AccountState::toastError, userErrorText(std::current_exception()));
    }
}

QCoro::Task<void> AccountBloc::onAccept(PendingInvite invite)
{
    auto alive = guard();
    const QString success = translate(QStringLiteral("team_invite_accepted")) + QLatin1Char(' ') + invite.teamName();
    try {
        auto accepting = m_sources.acceptInvite(invite.id());
        co_await std::move(accepting);
        // Accepted: the main window's list of invitations is out of date whatever follows.
        if (alive && m_link.reloadPendingInvites)
            m_link.reloadPendingInvites();
        auto reloading = m_sources.loadTeams();
        co_await std::move(reloading);
        if (!alive)
            co_return;
        // The toast does not read the teams again; the page gets them with the next
        // ReadAccountEvent.
        if (m_link.refresh)
            m_link.refresh();
        toast(AccountState::toastSuccess, success);
    } catch (...) {
        if (alive)
            toast(AccountState::toastError, userErrorText(std::current_exception()));
    }
}

// Success shows no toast: the row goes once the reloaded list has been read.
QCoro::Task<void> AccountBloc::onDecline(PendingInvite invite)
{
    auto alive = guard();
    try {
        auto declining = m_sources.declineInvite(invite.id());
        co_await std::move(declining);
        if (alive && m_link.reloadPendingInvites)
            m_link.reloadPendingInvites();
    } catch (...) {
        if (alive)
            toast(AccountState::toastError, userErrorText(std::current_exception()));
    }
}
