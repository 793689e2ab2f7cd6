#pragma once

#include "resources/widgets/dialogs/keyword_discovery_dialog.h"
#include "services/engine/aso_service.h"
#include "services/engine/pause_controller.h"
#include "services/engine/rank_result.h"
#include "services/refresh/refresh_worker_state.h"
#include "utils/event_stream.h"
#include "utils/timestamp.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>

#include <memory>
#include <optional>

// One keyword discovery: the candidates per country, the country runs of the engine one after
// another, the retries of failed keywords batched by country, pause, resume and stop, and every
// store result sent to the backend.
class DiscoveryRun : public QObject {
    Q_OBJECT
public:
    enum class ScanState { pending, scanning, found, missed, failed };
    enum class Phase { idle, fetching, scanning, done };

    struct Item {
        QString keyword;
        QString country;
        ScanState state = ScanState::pending;
        int rank = 0;
        int popularity = 0;
        int difficulty = 0;
        QList<CompetitorApp> competitors;
        QString key() const { return keyword + QLatin1Char(':') + country; }
    };

    explicit DiscoveryRun(KeywordDiscoveryDialog::Arguments arguments, QObject *parent = nullptr);
    ~DiscoveryRun() override;

    // The candidates-per-country cap for a number of countries.
    static int candidatesPerCountry(int countries);

    // Starts the discovery (once).
    void start();
    void pause();
    void resume();
    void stop();
    void retryKeyword(int index);
    void toggleSelected(int index);
    // The dialog went away: every run is cancelled and the gate released.
    void dispose();

    // Feeds one engine event of a run in a country (what the engine's stream delivers).
    void handleEvent(const DiscoverEvent &event, const QString &country);

    const KeywordDiscoveryDialog::Arguments &arguments() const { return m_args; }
    Phase phase() const { return m_phase; }
    bool isPaused() const { return m_paused; }
    const QList<Item> &items() const { return m_items; }
    int doneCount() const { return m_doneCount; }
    int currentIndex() const { return m_currentIndex; }
    const QSet<QString> &selectedKeys() const { return m_selectedKeys; }
    std::optional<QString> messageKey() const { return m_messageKey; }
    const QList<std::optional<WorkerState>> &workerSlots() const { return m_workerSlots; }
    bool isWaiting(const QString &key) const { return m_waitingKeys.contains(key); }
    int candidateCap() const { return m_candidateCap; }
    bool isLimited() const { return m_limited; }
    PauseController *pauseController() const { return m_gate; }

    bool isExisting(const Item &item) const;
    QList<int> foundItems() const;
    QList<int> newFoundItems() const;
    QList<int> selectedItems() const;
    // The minutes a limited scan is estimated to take.
    int estimatedMinutes() const;

signals:
    // Something shown changed (counts, phase, slots).
    void changed();
    // One item's row changed.
    void itemChanged(int index);
    // The items were replaced.
    void itemsReset();
    // A result event was handled; the view scrolls to the current row.
    void resultHandled();

private:
    QCoro::Task<void> startNormal();
    void scanNextCountryInQueue();
    void startScanForCountry(const QString &country, const QStringList &keywords);
    void processRetryQueue();
    void finishBatch(QList<int> batch, ScanState state);
    void recount();
    void emptySlots();
    int indexFor(const QString &keyword, const QString &country) const;
    AsoService::PoolOptions poolOptions() const;
    void setState(int index, ScanState state);

    KeywordDiscoveryDialog::Arguments m_args;
    Phase m_phase = Phase::idle;
    bool m_paused = false;
    PauseController *m_gate;
    QList<Item> m_items;
    QHash<QString, QList<int>> m_indexByKey;
    int m_doneCount = 0;
    int m_currentIndex = -1;
    QSet<QString> m_selectedKeys;
    QList<std::shared_ptr<EventStream<DiscoverEvent>>> m_subscriptions;
    std::optional<QString> m_messageKey;
    QList<std::optional<WorkerState>> m_workerSlots;
    QSet<QString> m_waitingKeys;
    QList<int> m_retryQueue;
    std::shared_ptr<EventStream<DiscoverEvent>> m_retrySubscription;
    bool m_countryScanActive = false;
    int m_candidateCap = 0;
    bool m_limited = false;
    QList<std::pair<QString, QStringList>> m_countryQueue;
    bool m_started = false;
    bool m_disposed = false;
};
