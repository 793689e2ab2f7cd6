#pragma once

#include "services/engine/aso_service.h"
#include "utils/event_stream.h"
#include "services/engine/rank_result.h"
#include "services/refresh/refresh_worker_state.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "services/platform/mac_platform_service.h"
class RankAlertService;
class RefreshDataPort;
class RunEndGate;

// Brings the tracked ranks of all applications (or of the "myApps" ones) up to date: daily at the
// chosen local time, as a catch-up after start-up and after the machine wakes, and on demand.
// Equal keyword and country pairs of one platform share one store search.
class AutoRefreshService : public QObject {
    Q_OBJECT
public:
    static AutoRefreshService &instance();
    explicit AutoRefreshService(QObject *parent = nullptr);
    ~AutoRefreshService() override;

    // The services of the active team; replaced whenever the registry rebuilds them. A run keeps
    // the ones it started with, and new ones (another account's) stop it.
    struct Dependencies {
        std::shared_ptr<RefreshDataPort> data;
        QPointer<AsoService> aso;
        std::shared_ptr<RankAlertService> alerts;
        QPointer<MacPlatformService> platform;
        std::function<bool()> manualRefreshRunning;
    };
    void setDependencies(Dependencies dependencies);
    const Dependencies &dependencies() const { return m_deps; }

    // Delays of the catch-ups.
    std::chrono::milliseconds startupCatchUpDelay{45000};
    std::chrono::milliseconds wakeCatchUpDelay{30000};

    bool isRunning = false;
    bool isPreparing = false;
    bool forceAll = false;
    bool onlyMyApps = false;
    int loadPage = 0;
    int loadPageCount = 0;
    int workerCount = 4;
    int completed = 0;
    int total = 0;
    // Pairs of the current run that could not be checked: their check failed after its attempts,
    // or their stored rank could not be read (those count in `total` too).
    int failed = 0;
    QList<std::optional<WorkerState>> workers = QList<std::optional<WorkerState>>(4);
    int improved = 0;
    int declined = 0;
    int newTop10 = 0;

    void initialize();
    QCoro::Task<void> startAutoRefresh(bool forceAll = false, bool onlyMyApps = false, bool scheduled = false);
    void stopAutoRefresh();
    // Ends the run under way when its data belongs to someone else now (a sign-out, another
    // account or another team); nothing otherwise.
    void stopIfOwnerChanged();
    QCoro::Task<void> catchUpIfMissed();
    // Arms the timer of the next daily run from the stored preferences (none when the daily run
    // is off).
    void scheduleNext();

    // The local time the armed timer fires at; nothing when no timer is armed.
    std::optional<QDateTime> nextScheduledRun() const { return m_nextRun; }

    // "{failed} of {total} keywords not checked" in the current language.
    static QString notCheckedText(int failed, int total);

signals:
    void changes();
    // A run has come to its end (not stopped), with the pairs it could not check of all its pairs.
    void runFinished(int failed, int total);
    // Every event of the running pool, as it arrives (before it is applied).
    void pairEvent(const PairRefreshEvent &event);

private:
    QCoro::Task<void> runScheduled();
    static QString dayKey(const QDate &date);
    QCoro::Task<void> _handlePairEvent(PairRefreshEvent event, Dependencies deps);
    QCoro::Task<void> _savePairResult(PairRefreshEvent event, Dependencies deps);
    void _reportScheduledRun(const Dependencies &deps);
    void _notify() { emit changes(); }
    void clearSlots();
    void runLater(std::chrono::milliseconds delay, std::function<void()> action);
    static QCoro::Task<void> timerTask(QPointer<AutoRefreshService> self, quint64 generation,
                                       std::chrono::milliseconds delay);
    static QCoro::Task<void> delayedTask(QPointer<AutoRefreshService> self, std::chrono::milliseconds delay,
                                         std::function<void()> action);

    Dependencies m_deps;
    // The data of the run under way (none between runs).
    std::shared_ptr<RefreshDataPort> m_runData;
    QString m_runOwner;
    std::shared_ptr<EventStream<PairRefreshEvent>> m_subscription;
    std::shared_ptr<RunEndGate> m_gate;
    quint64 m_runGeneration = 0;
    quint64 m_timerGeneration = 0;
    bool m_closing = false;
    std::optional<QDateTime> m_nextRun;
    // The platform client whose wake notices the service follows (the newest one it was given).
    QPointer<MacPlatformService> m_wakeSource;
};
