/*
 * Loads the dashboard's figures for the active team, derives the onboarding checklist from them
 * and from stored preferences, and announces changes through emitted states. The data lives in
 * members; the states mostly tell the screen to read them again. A load asks for overview and
 * changes together, and a first load shows the overview before the changes arrive. Since every
 * wait may outlast the bloc or be overtaken by a newer load, the code checks a guard and a
 * generation number after waiting and before touching members.
 */
#include "routes/home/dashboard_bloc.h"

#include "all_services.h"
#include "services/errors/error_text.h"
#include "services/auth/auth_service.h"
#include "services/portfolio/application_service.h"
#include "services/portfolio/team_tracked_keyword_service.h"
#include "services/preferences/onboarding_preferences_service.h"
#include "services/server_communication/dashboard_stats_server_service.h"
#include "services/server_communication/report_subscription_server_service.h"
#include "utils/detached.h"

#include <QDebug>
#include <QScopeGuard>

namespace {

template <class... Ts>
struct overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
overloaded(Ts...) -> overloaded<Ts...>;

AuthService &auth()
{
    AuthService *service = AllServices::instance().authService;
    return service ? *service : AuthService::instance();
}

// An empty id counts as no team, so comparing the result with a remembered team id sees just one
// form of "none".
std::optional<QString> activeTeamId()
{
    const std::optional<QString> id = auth().activeTeamId();
    if (id && id->isEmpty()) {
        return std::nullopt;
    }
    return id;
}

// Waits for an answer no longer wanted, the service that asked for it held until then.
QCoro::Task<void> finishUnwanted(std::shared_ptr<DashboardStatsServerService> endpoint,
                                 QCoro::Task<DashboardChangeSets> request)
{
    try {
        // Both the answer and any failure are dropped, since the load that wanted them has already
        // ended.
        co_await std::move(request);
    } catch (...) {
    }
    endpoint.reset();
}

} // namespace

DashboardBloc::DashboardBloc(QObject *parent) : Bloc(DashboardState{}, parent) {}

void DashboardBloc::startLoad(LoadDashboardEvent event)
{
    if (!isClosed()) {
        spawnDetached(handle(event));
    }
}

QString DashboardBloc::userKey()
{
    return auth().currentUserEmail().value_or(QStringLiteral("user"));
}

QString DashboardBloc::teamKey()
{
    return activeTeamId().value_or(QStringLiteral("team"));
}

bool DashboardBloc::showChecklist() const
{
    bool canEdit = true;
    try {
        // A std::logic_error from the registry leaves canEdit at true, so the checklist is not
        // hidden merely because the right to edit cannot be told.
        canEdit = AllServices::instance().canEdit();
    } catch (const std::logic_error &) {
    }
    // checklistComputed keeps the card away until the first computation, when its steps would all
    // look undone.
    return checklistComputed && !checklistDismissed && !checklist.isComplete() && canEdit;
}

DashboardChanges DashboardBloc::activeChanges() const
{
    // Before any figures are held the result is a default one; the two mover lists below follow
    // the same rule.
    return stats ? stats->changesForPeriod(period) : DashboardChanges();
}

QList<DashboardMover> DashboardBloc::activeTopMovers() const
{
    return stats ? stats->topMoversForPeriod(period) : QList<DashboardMover>();
}

QList<DashboardMover> DashboardBloc::activeBiggestDrops() const
{
    return stats ? stats->biggestDropsForPeriod(period) : QList<DashboardMover>();
}

int DashboardBloc::periodDays() const
{
    // Whole days, rounded down: 168 hours give 7, and 36 hours give 1.
    return int(std::chrono::duration_cast<std::chrono::hours>(period).count() / 24);
}

QCoro::Task<void> DashboardBloc::handle(DashboardEvent event)
{
    auto alive = guard();
    if (const auto *load = std::get_if<LoadDashboardEvent>(&event)) {
        co_await onLoad(*load);
    } else if (const auto *change = std::get_if<ChangePeriodDashboardEvent>(&event)) {
        // No request is needed, because the figures held answer for each period; the emitted state
        // makes the screen read them again.
        period = change->period;
        emitState(DashboardState{});
    } else if (std::holds_alternative<RefreshChecklistDashboardEvent>(event)) {
        co_await computeChecklist();
        if (alive) {
            emitChecklist();
        }
    } else if (std::holds_alternative<DismissChecklistDashboardEvent>(event)) {
        // Set and shown before the preference is stored, so the card disappears at once. No member
        // is touched after the wait, hence no guard check.
        checklistDismissed = true;
        emitState(DashboardState{});
        auto store = OnboardingPreferencesService::instance().setDismissed(userKey(), teamKey());
        co_await std::move(store);
    } else if (std::holds_alternative<MarkAiConnectedDashboardEvent>(event)) {
        // Must be stored before the checklist is computed, because computeChecklist reads this
        // preference back.
        auto store = OnboardingPreferencesService::instance().setAiConnected(userKey());
        co_await std::move(store);
        if (!alive) {
            co_return;
        }
        co_await computeChecklist();
        if (alive) {
            emitChecklist();
        }
    }
}

void DashboardBloc::emitChecklist()
{
    // A load in progress keeps its placeholders and a failed one its message: the checklist
    // shows with the figures.
    const DashboardState::Kind kind = state().kind;
    emitState(kind == DashboardState::loading || kind == DashboardState::error ? state() : DashboardState{});
}

QCoro::Task<void> DashboardBloc::onLoad(LoadDashboardEvent event)
{
    auto alive = guard();
    // Each load takes a new number, which makes the earlier ones stale. If load 1 is still waiting
    // when load 2 starts, the member is 2, so load 1 stores nothing more and only load 2 emits
    // loadEnded.
    const quint64 generation = ++m_loadGeneration;
    co_await loadFigures(event, generation);
    if (alive && generation == m_loadGeneration) {
        emit loadEnded();
    }
}

QCoro::Task<void> DashboardBloc::loadFigures(LoadDashboardEvent event, quint64 generation)
{
    auto alive = guard();
    const std::optional<QString> team = activeTeamId();
    auto current = [&] { return alive && generation == m_loadGeneration; };

    // A quiet reload keeps the figures held (of this team) on screen and swaps in the new ones
    // whole, the changes with them, once both answers are in.
    const bool quiet = event.figures == LoadDashboardEvent::Figures::keep && stats && m_statsTeamId == team;
    if (!quiet) {
        emitState(DashboardState{DashboardState::loading, {}});
        changesLoaded = false;
    }
    const std::shared_ptr<DashboardStatsServerService> endpoint = AllServices::instance().dashboardStatsServerService;
    std::optional<DashboardStats> overviewStats;
    // The changes' request while it is not yet awaited; a load that ends before (the overview
    // failed, or a later load replaced this one) lets it finish on its own.
    std::optional<QCoro::Task<DashboardChangeSets>> changesRequest;
    // Runs on every way out, early returns and failures included. It is declared after endpoint
    // and changesRequest, so it is destroyed before them and can still use both.
    const auto dropChanges = qScopeGuard([&] {
        if (changesRequest) {
            spawnDetached(finishUnwanted(endpoint, std::move(*changesRequest)));
        }
    });
    try {
        if (!endpoint) {
            // Thrown inside the try block so that a missing service takes the same path as a
            // failed request.
            throw std::runtime_error("No backend");
        }
        // Both are asked for at once: the changes are figured while the overview is read.
        auto overviewRequest = endpoint->getOverview();
        changesRequest.emplace(endpoint->getChanges());
        DashboardStats overview = co_await std::move(overviewRequest);
        if (!current()) {
            co_return;
        }
        overviewStats = std::move(overview);
        if (!quiet) {
            // The figures must be in place before the checklist is computed, which takes the
            // ranked count from them.
            stats = overviewStats;
            m_statsTeamId = team;
            co_await computeChecklist();
            if (!current()) {
                co_return;
            }
            // Two states in a row: the first marks the end of loading, the second leaves the plain
            // state as the current one.
            emitState(DashboardState{DashboardState::finishLoading, {}});
            emitState(DashboardState{});
        }

        auto changesAnswer = std::move(*changesRequest);
        // A moved-from optional still counts as filled, so without this reset the scope guard
        // would hand an emptied task to finishUnwanted.
        changesRequest.reset();
        const DashboardChangeSets changes = co_await std::move(changesAnswer);
        if (!current()) {
            co_return;
        }
        // Combined from this load's own overview, so a quiet reload never mixes new changes with
        // the old figures.
        stats = overviewStats->withChanges(changes);
        m_statsTeamId = team;
        changesLoaded = true;
        // An ordinary load has already computed the checklist with its overview; a quiet one held
        // it back until the new figures were in.
        if (quiet) {
            co_await computeChecklist();
            if (!current()) {
                co_return;
            }
        }
        emitState(DashboardState{DashboardState::finishLoading, {}});
        emitState(DashboardState{});
    } catch (...) {
        // A stale load fails silently, so its error cannot cover the newer load's result.
        if (!current()) {
            co_return;
        }
        const QString message = userErrorText(std::current_exception());
        // A filled overviewStats tells that the overview had arrived before the failure. The new
        // figures are shown and no error is raised.
        if (quiet && overviewStats) {
            // The changes failed on a quiet reload: the new overview, the changes placeholder.
            stats = overviewStats;
            changesLoaded = false;
            emitState(DashboardState{});
            co_return;
        }
        // Figures of another team are never shown under this one.
        if (stats && m_statsTeamId != team) {
            stats.reset();
            m_statsTeamId.reset();
        }
        // An ordinary load whose changes fail after the overview was shown matches neither branch:
        // the overview stays on screen and changesLoaded remains false.
        if (!stats) {
            emitState(DashboardState{DashboardState::error, message});
        } else if (quiet || state().kind == DashboardState::loading) {
            // The overview failed on a reload: show the figures held, and say why.
            if (!quiet) {
                emitState(DashboardState{});
            }
            emit errorRaised(message);
        }
    }
}

ChecklistAction DashboardBloc::checklistAction(OnboardingStep step)
{
    AllServices &services = AllServices::instance();
    const QList<Application> applications =
        services.applicationService ? services.applicationService->getAll() : QList<Application>();
    // With refresh set, the first application that has tracked keywords is chosen and the last
    // field is true. If A has none and B has some, the result is B with true; if neither has any,
    // it is A with false.
    auto openFirst = [&](bool refresh) -> ChecklistAction {
        if (applications.isEmpty()) {
            return {ChecklistAction::openAddApplication, {}, false};
        }
        if (refresh && services.teamTrackedKeywordService) {
            for (const Application &application : applications) {
                if (!services.teamTrackedKeywordService->trackedRankIdsForApplication(application.id()).empty()) {
                    return {ChecklistAction::selectApplication, application.id(), true};
                }
            }
        }
        return {ChecklistAction::selectApplication, applications.first().id(), false};
    };
    switch (step) {
    case OnboardingStep::app:
        return {ChecklistAction::openAddApplication, {}, false};
    case OnboardingStep::keywords:
        return openFirst(false);
    case OnboardingStep::ranks:
        return openFirst(true);
    case OnboardingStep::ai:
        return {ChecklistAction::connectAi, {}, false};
    case OnboardingStep::reports:
        return {ChecklistAction::openReports, {}, false};
    }
    // Reached only for a step value outside the cases above.
    return {};
}

QCoro::Task<void> DashboardBloc::computeChecklist()
{
    auto alive = guard();
    const QString user = userKey();
    OnboardingPreferencesService &prefs = OnboardingPreferencesService::instance();
    checklistDismissed = prefs.isDismissed(user, teamKey());
    const std::optional<QString> team = activeTeamId();
    // The count belongs to one team. Resetting it on a switch keeps the former team's reports from
    // completing the step for the new one.
    if (team != reportCountTeamId) {
        reportCountTeamId = team;
        reportCount = 0;
    }
    // The server is asked only while the count is 0 and the checklist is not dismissed; once a
    // report is known, later runs reuse the count.
    if (!checklistDismissed && reportCount == 0 && team) {
        const std::shared_ptr<ReportSubscriptionServerService> endpoint =
            AllServices::instance().reportSubscriptionServerService;
        if (endpoint) {
            try {
                auto request = endpoint->getAll(*team);
                const QList<ReportSubscription> subscriptions = co_await std::move(request);
                if (!alive) {
                    co_return;
                }
                // Another run may have switched reportCountTeamId during the wait; the answer for
                // the former team is then dropped.
                if (reportCountTeamId == team) {
                    reportCount = int(subscriptions.size());
                }
            } catch (...) {
                // A failed request leaves the count as it was and the other steps are still
                // computed. The guard is checked here too, because members are written below.
                if (!alive) {
                    co_return;
                }
            }
        }
    }
    AllServices &services = AllServices::instance();
    OnboardingChecklist::State state;
    state.aiConnected = prefs.isAiConnected(user);
    if (services.applicationService) {
        const QList<Application> applications = services.applicationService->getAll();
        state.appCount = int(applications.size());
        state.hasRefreshedApp = std::any_of(applications.begin(), applications.end(),
                                            [](const Application &a) { return a.lastRefreshedAt().has_value(); });
    }
    if (services.teamTrackedKeywordService) {
        state.keywordCount = int(services.teamTrackedKeywordService->trackedCount());
    }
    // Without figures the ranked count is 0, so callers that have new figures must store them in
    // stats before this runs.
    state.rankedCount = stats ? stats->ranking().ranked() : 0;
    state.reportCount = reportCount;
    checklist = OnboardingChecklist::fromState(state);
    checklistComputed = true;
}
