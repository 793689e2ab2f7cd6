/*
 * Keeps a list of applications that callers read at once, while changes to it travel to the
 * backend separately. A load replaces the whole list and then replays the team's waiting queue
 * entries over it, so unsent edits and removals stay visible. Edits pass through save, which
 * changes the list first and then hands the full record to sendUpdate; that picks the queue or a
 * direct request. The active team is looked up anew in each operation, and without one the edits
 * stay local.
 */
#include "services/portfolio/application_service.h"

#include "data/record_parse_exception.h"
#include "services/portfolio/active_team.h"
#include "services/portfolio/background_sync.h"
#include "services/portfolio/sync_writes.h"
#include "services/server_communication/application_server_service.h"
#include "services/server_communication/auth_token_provider.h"
#include "services/server_communication/team_application_server_service.h"
#include "utils/outside_json.h"

#include <QPointer>

#include <algorithm>
#include <limits>
#include <stdexcept>

ApplicationService::ApplicationService(std::shared_ptr<TeamApplicationServerService> endpoint,
                                       std::shared_ptr<ApplicationServerService> syncErrors,
                                       AuthTokenProvider *session, QObject *parent)
    : QObject(parent), m_endpoint(std::move(endpoint)), m_syncErrors(std::move(syncErrors)), m_session(session)
{
}

ApplicationService::~ApplicationService() = default;

std::optional<QString> ApplicationService::activeTeamId() const { return activeTeamOf(m_session); }

// Without an active team this returns early and leaves the list as it was. If the request throws,
// the assignment is never reached, so the earlier list survives too.
QCoro::Task<void> ApplicationService::loadAll()
{
    const auto teamId = activeTeamId();
    if (!teamId) co_return;
    QPointer<ApplicationService> self(this);
    // Writes the backend takes while the load is out may be missing from its answer.
    const SyncQueue::LoadMark mark = m_queue ? m_queue->markLoad() : SyncQueue::LoadMark();
    // The local shared pointer keeps the endpoint alive while the coroutine is suspended, even if
    // this service is destroyed meanwhile.
    auto endpoint = m_endpoint;
    auto request = endpoint->getAll(*teamId);
    QList<Application> loaded = co_await std::move(request);
    // The service may be gone by the time the answer arrives, so no member may be touched before
    // this check.
    if (!self) co_return;
    m_applications = std::move(loaded);
    applyWaitingWrites(*teamId, mark);
}

// Changes of the team still waiting to go out are not in what the backend gave: the list shows them.
void ApplicationService::applyWaitingWrites(const QString &teamId, const SyncQueue::LoadMark &mark)
{
    if (!m_queue) return;
    for (const StoredWrite &write :
         m_queue->waiting({sync_writes::kApplicationUpdate, sync_writes::kApplicationRemove}, mark)) {
        // The queue can hold writes for other teams, and those must not alter this team's list.
        if (write.teamId != teamId) continue;
        const QString id = write.payloadText("applicationId");
        if (write.kind == QLatin1String(sync_writes::kApplicationRemove)) {
            m_applications.removeIf([&](const Application &a) { return a.id() == id; });
            continue;
        }
        try {
            // An update of an application the backend no longer lists does not bring it back.
            const Application updated = Application::fromMap(write.payload.at("map"));
            for (Application &held : m_applications) {
                if (held.id() == updated.id()) held = updated;
            }
        } catch (const std::exception &) {
            // Not readable as an application: it still goes out, the list just does not show it.
        }
    }
}

QList<Application> ApplicationService::getAll() const
{
    QList<Application> sorted = m_applications;
    std::stable_sort(sorted.begin(), sorted.end(), [](const Application &a, const Application &b) {
        // Lower sortOrder comes first. With orders 2, 1, 1 the two 1s lead, the later created of
        // them first; entries equal in both keep their held order because the sort is stable.
        if (a.sortOrder() != b.sortOrder()) return a.sortOrder() < b.sortOrder();
        return b.createdAt() < a.createdAt();
    });
    return sorted;
}

std::optional<Application> ApplicationService::getById(const QString &applicationId) const
{
    for (const Application &application : m_applications) {
        if (application.id() == applicationId) return application;
    }
    return std::nullopt;
}

// Overwrites the entry with the same id in place, keeping its position, or appends when the id is
// not held yet.
void ApplicationService::replaceOrAppend(const Application &application)
{
    for (Application &held : m_applications) {
        if (held.id() == application.id()) {
            held = application;
            return;
        }
    }
    m_applications << application;
}

void ApplicationService::sendUpdate(const QString &teamId, const Application &application)
{
    if (m_queue) {
        m_queue->enqueue(sync_writes::applicationUpdate(teamId, application.id(), application.toMap()),
                        reportingTo(m_syncErrors));
        return;
    }
    syncInBackground(m_syncErrors, m_endpoint->update(teamId, application.id(), application.toMap()));
}

// The list changes even without an active team; in that case nothing is sent.
void ApplicationService::save(const Application &application)
{
    replaceOrAppend(application);
    if (const auto teamId = activeTeamId()) sendUpdate(*teamId, application);
}

// Nothing is queued or sent, so the next successful loadAll replaces this change with what the
// backend gives.
void ApplicationService::updateLocal(const Application &application)
{
    replaceOrAppend(application);
}

void ApplicationService::deleteApplication(const QString &applicationId)
{
    // An id that is not held removes nothing here, yet the removal is still sent when a team is
    // active.
    m_applications.removeIf([&](const Application &a) { return a.id() == applicationId; });
    if (const auto teamId = activeTeamId()) {
        if (m_queue) {
            m_queue->enqueue(sync_writes::applicationRemove(*teamId, applicationId), reportingTo(m_syncErrors));
        } else {
            syncInBackground(m_syncErrors, m_endpoint->remove(*teamId, applicationId));
        }
    }
}

QCoro::Task<Application> ApplicationService::addToTeam(Application application)
{
    const auto teamId = activeTeamId();
    if (!teamId) throw std::runtime_error("No active team");
    QPointer<ApplicationService> self(this);
    auto endpoint = m_endpoint;
    auto request = endpoint->add(*teamId, application.toMap());
    const Application stored = co_await std::move(request);
    // The list takes the record the backend returned, not the one passed in. If the service is
    // gone by now, the caller still gets that record.
    if (self) m_applications << stored;
    co_return stored;
}

Application ApplicationService::updateCountries(const Application &application, const QStringList &countries)
{
    Application::Changes changes;
    changes.countries = countries;
    // The copy starts from the caller's object, not the held entry, so all its other fields are
    // stored and sent as well.
    const Application copy = application.copyWith(changes);
    save(copy);
    return copy;
}

Application ApplicationService::updateCategory(const Application &application, const QString &category)
{
    Application::Changes changes;
    changes.category = category;
    const Application copy = application.copyWith(changes);
    save(copy);
    return copy;
}

Application ApplicationService::updateLastRefreshed(const Application &application)
{
    Application::Changes changes;
    changes.lastRefreshedAt = Timestamp::now();
    const Application copy = application.copyWith(changes);
    save(copy);
    return copy;
}

// Renumbers by position in the given list, starting at 1: three applications get 1, 2 and 3. The
// held list is not rearranged, since getAll sorts by these numbers. An application that is not
// held is not added, but its update is still sent.
void ApplicationService::reorderApplications(const QList<Application> &applications)
{
    // Read once before the loop, so every update of one reordering goes to the same team.
    const auto teamId = activeTeamId();
    for (qsizetype i = 0; i < applications.size(); ++i) {
        Application::Changes changes;
        changes.sortOrder = int(i + 1);
        const Application copy = applications[i].copyWith(changes);
        for (Application &held : m_applications) {
            if (held.id() == copy.id()) {
                held = copy;
                break;
            }
        }
        if (teamId) sendUpdate(*teamId, copy);
    }
}
