#pragma once

#include "services/portfolio/sync_queue.h"
#include "data/application.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class ApplicationServerService;
class AuthTokenProvider;
class TeamApplicationServerService;

// The active team's tracked applications, in memory and in step with the backend. Changes
// apply to the list at once and go to the backend in the background; only adding an
// application waits for the backend.
class ApplicationService : public QObject {
    Q_OBJECT
public:
    // Background failures go to `syncErrors`' onSyncError (the applications endpoint object).
    // `session` null: the process-wide AuthTokenProvider at each call.
    ApplicationService(std::shared_ptr<TeamApplicationServerService> endpoint,
                       std::shared_ptr<ApplicationServerService> syncErrors, AuthTokenProvider *session = nullptr,
                       QObject *parent = nullptr);
    ~ApplicationService() override;

    QCoro::Task<void> loadAll();
    // Sorted by sortOrder, then newest first.
    QList<Application> getAll() const;
    std::optional<Application> getById(const QString &applicationId) const;
    void save(const Application &application);
    void updateLocal(const Application &application);
    void deleteApplication(const QString &applicationId);
    // Throws std::runtime_error("No active team") without an active team.
    QCoro::Task<Application> addToTeam(Application application);
    Application updateCountries(const Application &application, const QStringList &countries);
    Application updateCategory(const Application &application, const QString &category);
    Application updateLastRefreshed(const Application &application);
    void reorderApplications(const QList<Application> &applications);
    // Background writes go through the queue when one is set (kept on disk, in order, retried),
    // else straight to the backend.
    void setSyncQueue(SyncQueue *queue) { m_queue = queue; }

private:
    std::optional<QString> activeTeamId() const;
    void replaceOrAppend(const Application &application);
    void applyWaitingWrites(const QString &teamId, const SyncQueue::LoadMark &mark);
    void sendUpdate(const QString &teamId, const Application &application);

    std::shared_ptr<TeamApplicationServerService> m_endpoint;
    std::shared_ptr<ApplicationServerService> m_syncErrors;
    AuthTokenProvider *m_session;
    QList<Application> m_applications;
    QPointer<SyncQueue> m_queue;
};
