/*
 * Runs one application's rank checks through the store service's worker pool and turns the pool's
 * events into progress fields that listeners read after each `changes()`. A run goes from
 * `startRefresh` through the event stream to `_handleEvent` and, for checks with a result, on to
 * `_saveResult`; a gate holds the start task until the stream and the saves are done. Stopping,
 * finishing and replacing services all meet in the shared generation counter: each run remembers
 * its own number, and code that resumes under another number leaves the shared state alone.
 */
#include "services/refresh/manual_refresh_service.h"
#include "services/errors/error_text.h"

#include "services/portfolio/background_sync.h"
#include "services/refresh/auto_refresh_preferences_service.h"
#include "services/refresh/rank_alert_service.h"
#include "services/refresh/refresh_data_port.h"
#include "services/refresh/refresh_result_saving.h"
#include "services/refresh/run_end_gate.h"
#include "utils/detached.h"

#include <algorithm>

ManualRefreshService &ManualRefreshService::instance()
{
    static ManualRefreshService service;
    return service;
}

ManualRefreshService::ManualRefreshService(QObject *parent) : QObject(parent) {}

ManualRefreshService::~ManualRefreshService()
{
    if (m_subscription) m_subscription->cancel();
}

// The data pointers are compared, not the other members: passing the same data object again lets
// the run go on with the services it copied at its start.
void ManualRefreshService::setDependencies(Dependencies dependencies)
{
    // The services of another account (or of a new sign-in) take over: the run of the previous
    // ones ends here, before anything of it could reach the new ones.
    if (isRunning && m_runData && dependencies.data != m_runData) stopRefresh();
    m_deps = std::move(dependencies);
}

QCoro::Task<void> ManualRefreshService::startRefresh(Application application, std::optional<QStringList> onlyKeywords,
                                                     std::optional<QString> selectedCountry)
{
    // The automatic-refresh check is optional: with no callback set, only a manual run under way
    // blocks the start. A blocked call returns without emitting anything.
    if (isRunning || (m_deps.autoRefreshRunning && m_deps.autoRefreshRunning())) co_return;
    QPointer<ManualRefreshService> self(this);
    // The object may be destroyed or the run stopped while this coroutine is suspended, so `self`
    // and `generation` are tested after each `co_await` before any member is touched.
    const quint64 generation = ++m_generation;
    const Dependencies deps = m_deps;
    const auto &prefs = AutoRefreshPreferencesService::instance();
    // The run belongs to whoever owns the data now; it stops once that is someone else.
    const QString owner = deps.data ? deps.data->owner() : QString();

    m_runData = deps.data;
    m_runOwner = owner;
    isRunning = true;
    // Clears a pause that may have been set before the run, so the new pool doesn't start out
    // waiting.
    pauseController.resume();
    applicationId = application.id();
    applicationName = application.appName();
    completed = failed = 0;
    lastRank.reset();
    lastCompetitors.reset();
    // As many cards as the pool will run workers (it clamps the stored count).
    AsoService::PoolOptions wanted;
    wanted.workerCount = prefs.getWorkerCount();
    const int count = AsoService::clampedOptions(wanted).workerCount;
    // One empty slot per worker; an event's `workerIndex` is the position in this list.
    workers = QList<std::optional<WorkerState>>(count);

    const QStringList countries = selectedCountry ? QStringList{*selectedCountry} : application.countries();
    QStringList keywords;
    if (onlyKeywords) {
        keywords = *onlyKeywords;
    } else if (deps.data) {
        keywords = selectedCountry ? deps.data->getKeywordsForApplication(application.id(), *selectedCountry)
                                   : deps.data->getAllKeywordsForApplication(application.id());
    }
    // Reordering comes before `total` is computed, so the total is based on the list that is
    // really handed to the pool.
    if (deps.data) keywords = deps.data->prioritizeKeywords(application.id(), countries, keywords);
    Application::Fields workFields = application.fields();
    workFields.countries = countries;
    const Application work(workFields);
    // One check per keyword and country: 20 keywords in 3 countries give 60, while the same 20
    // with `selectedCountry` set give 20.
    total = int(keywords.size() * countries.size());
    _notify();

    // Without a store service the run closes at once: listeners see it begin and end through two
    // `changes()`, but `runFinished` is not emitted.
    if (!deps.aso) {
        m_runData.reset();
        isRunning = false;
        applicationId.reset();
        applicationName.reset();
        _notify();
        co_return;
    }
    AsoService::PoolOptions options;
    options.keywordPause = std::chrono::seconds(prefs.getKeywordPause());
    options.maxRetries = prefs.getMaxRetries();
    options.workerCount = count;
    options.workerStagger = std::chrono::seconds(prefs.getWorkerStagger());
    auto gate = std::make_shared<RunEndGate>();
    m_gate = gate;
    auto stream = deps.aso->refreshApplication(work, keywords, options, &pauseController);
    m_subscription = stream;
    stream->listen(
        [self, generation, application, gate, deps, owner](const RefreshEvent &event) {
            if (!self || self->m_generation != generation) return;
            if (deps.data && deps.data->owner() != owner) {
                // Not from inside the stream's own call: the stop cancels the stream.
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, generation] {
                        // Tested again because this call runs later from the event loop; by then
                        // the run may have been stopped and another one started, which must not be
                        // stopped in its place.
                        if (self && self->m_generation == generation) self->stopRefresh();
                    },
                    Qt::QueuedConnection);
                return;
            }
            // The handler is not awaited here, so several saves can overlap. Handing it to the
            // gate is what makes the end of the run wait for it.
            gate->spawn(self->_handleEvent(event, application, deps));
        },
        [self, generation, gate] {
            // The gate is told of the end even for a stopped run; only the member is guarded,
            // since it may already hold a newer run's stream.
            if (self && self->m_generation == generation) self->m_subscription.reset();
            gate->streamEnded();
        });
    // Until the stream has ended and the last results are saved.
    auto wait = gate->wait();
    co_await std::move(wait);
    if (!self || self->m_generation != generation) co_return; // stopped: the stop has closed it
    m_gate.reset();
    // The owner can also change after the last event, while saves are finishing, so it is compared
    // once more before anything is written for the whole application.
    if (deps.data && deps.data->owner() != owner) {
        stopRefresh();
        co_return;
    }

    for (auto &slot : workers) slot.reset();
    _notify();
    if (deps.data) {
        deps.data->updateLastRefreshed(application);
        // A failed reload is reported as a sync error and doesn't fail the run: alerts are still
        // flushed and `runFinished` still follows.
        try {
            auto load = deps.data->loadRanksForApplication(application.id());
            co_await std::move(load);
        } catch (...) {
            deps.data->onSyncError(RefreshDataPort::Endpoint::Ranks, userErrorText(std::current_exception()));
        }
        if (!self || self->m_generation != generation) co_return;
    }
    if (deps.alerts) deps.alerts->flush();
    m_runData.reset();
    isRunning = false;
    applicationId.reset();
    applicationName.reset();
    _notify();
    // Emitted last, when `isRunning` is already false, so a directly connected slot can start the
    // next refresh.
    emit runFinished(failed, total);
}

// Can be called with no run under way; it still emits `changes()`. The counters `completed`,
// `failed` and `total` keep their last values until the next start.
void ManualRefreshService::stopRefresh()
{
    // Must come before the cancel and the gate opening below: whatever they wake then finds a
    // different generation and returns without touching the state.
    ++m_generation;
    m_runData.reset();
    pauseController.resume();
    if (m_subscription) {
        m_subscription->cancel();
        m_subscription.reset();
    }
    isRunning = false;
    applicationId.reset();
    applicationName.reset();
    for (auto &slot : workers) slot.reset();
    // Let the stopped refresh's start task end.
    if (m_gate) {
        m_gate->open();
        m_gate.reset();
    }
    _notify();
}

void ManualRefreshService::stopIfOwnerChanged()
{
    if (isRunning && m_runData && m_runData->owner() != m_runOwner) stopRefresh();
}

QCoro::Task<void> ManualRefreshService::_handleEvent(RefreshEvent event, Application application, Dependencies deps)
{
    QPointer<ManualRefreshService> self(this);
    // Read before the first suspension, so it is still the generation the stream listener has just
    // checked.
    const quint64 generation = m_generation;
    const int index = event.workerIndex;
    if (event.isWorkerDone) {
        // The bounds check ignores an event whose index has no slot.
        if (index >= 0 && index < workers.size()) workers[index].reset();
    } else if (event.isStatus) {
        if (index >= 0 && index < workers.size()) {
            workers[index] = WorkerState{event.keyword,
                                         event.country,
                                         event.isWaiting ? WorkerPhase::waiting : WorkerPhase::fetching,
                                         Timestamp::now(),
                                         event.seconds,
                                         {},
                                         event.storeUnreachable};
        }
    } else {
        if (event.result) {
            // The check counts as completed only after its save. If check 8 is saved before check
            // 7, `completed` goes to 8 and stays there when 7 arrives, as max(8, 7) is 8.
            auto save = _saveResult(application, event.keyword, event.country, event, deps);
            co_await std::move(save);
            if (!self || self->m_generation != generation) co_return;
        } else {
            ++failed;
            lastRank.reset();
            lastCompetitors.reset();
        }
        // Saves may end out of order: the count never goes back.
        completed = std::max(completed, event.completed);
    }
    _notify();
}

// Saves locally first, then awaits the backend request, which carries the first locally saved
// rank, or none when nothing was saved. With no data port or no result it does nothing.
QCoro::Task<void> ManualRefreshService::_saveResult(Application application, QString keyword, QString country,
                                                    RefreshEvent event, Dependencies deps)
{
    if (!deps.data || !event.result) co_return;
    const std::shared_ptr<RefreshDataPort> data = deps.data;
    lastCompetitors = event.result->competitors;
    const QList<KeywordRank> saved = refresh_saving::saveLocally(data, deps.alerts.get(), {application}, keyword,
                                                                 country, *event.result, event.result->rank, nullptr);
    if (!saved.isEmpty()) lastRank = saved.first();
    auto request = refresh_saving::requestBackendRefresh(data, keyword, country, *event.result, application,
                                                         saved.isEmpty() ? std::nullopt : std::optional(saved.first()));
    co_await std::move(request);
}
