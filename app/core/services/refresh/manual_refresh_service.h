#pragma once

#include "data/application.h"
#include "data/competitor_app.h"
#include "data/keyword_rank.h"
#include "services/engine/aso_service.h"
#include "utils/event_stream.h"
#include "services/engine/pause_controller.h"
#include "services/engine/rank_result.h"
#include "services/refresh/refresh_worker_state.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class RankAlertService;
class RefreshDataPort;
class RunEndGate;

// Checks the ranks of one application on request: every keyword in every country, the keywords
// of one country, or a chosen list. One at a time, and never while the automatic refresh runs.
class ManualRefreshService : public QObject {
    Q_OBJECT
public:
    static ManualRefreshService &instance();
    explicit ManualRefreshService(QObject *parent = nullptr);
    ~ManualRefreshService() override;

    // The services of the active team. A run keeps the ones it started with, and new ones
    // (another account's) stop it.
    struct Dependencies {
        std::shared_ptr<RefreshDataPort> data;
        QPointer<AsoService> aso;
        std::shared_ptr<RankAlertService> alerts;
        std::function<bool()> autoRefreshRunning;
    };
    void setDependencies(Dependencies dependencies);
    const Dependencies &dependencies() const { return m_deps; }

    bool isRunning = false;
    PauseController pauseController;
    std::optional<QString> applicationId;
    std::optional<QString> applicationName;
    int completed = 0;
    int total = 0;
    // Checks of the current refresh that failed after their attempts (counted in `completed` too).
    int failed = 0;
    QList<std::optional<WorkerState>> workers = QList<std::optional<WorkerState>>(5);
    std::optional<KeywordRank> lastRank;
    std::optional<QList<CompetitorApp>> lastCompetitors;

    QCoro::Task<void> startRefresh(Application application, std::optional<QStringList> onlyKeywords = std::nullopt,
                                   std::optional<QString> selectedCountry = std::nullopt);
    void stopRefresh();
    // Ends the run under way when its data belongs to someone else now (a sign-out, another
    // account or another team); nothing otherwise.
    void stopIfOwnerChanged();

signals:
    void changes();
    // A refresh has come to its end (not stopped), with its failed checks of all its checks.
    void runFinished(int failed, int total);

private:
    QCoro::Task<void> _handleEvent(RefreshEvent event, Application application, Dependencies deps);
    QCoro::Task<void> _saveResult(Application application, QString keyword, QString country, RefreshEvent event,
                                  Dependencies deps);
    void _notify() { emit changes(); }

    Dependencies m_deps;
    // The data of the run under way (none between runs).
    std::shared_ptr<RefreshDataPort> m_runData;
    QString m_runOwner;
    std::shared_ptr<EventStream<RefreshEvent>> m_subscription;
    std::shared_ptr<RunEndGate> m_gate;
    quint64 m_generation = 0;
};
