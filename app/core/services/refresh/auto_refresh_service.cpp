#include "services/refresh/auto_refresh_service.h"
#include "services/errors/error_text.h"

#include "services/portfolio/background_sync.h"
#include "services/refresh/auto_refresh_preferences_service.h"
#include "services/platform/mac_platform_service.h"
#include "services/refresh/rank_alert_service.h"
#include "services/refresh/refresh_data_port.h"
#include "services/refresh/refresh_result_saving.h"
#include "services/refresh/run_end_gate.h"
#include "system/language/current_text.h"
#include "utils/app_run.h"
#include "utils/detached.h"
#include "utils/time_source.h"
#include "utils/outside_text.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QSet>

#include <algorithm>

namespace {

QDateTime localNow()
{
    return QDateTime::fromMSecsSinceEpoch(TimeSource::instance().wallMicros() / 1000, Qt::LocalTime);
}

// The local time of the given day at the hour and minute as stored (unchecked values carry over
// into the next hours and days); built from the local date and clock time, so a daylight-saving
// change between two days does not move it.
QDateTime localTimeOn(const QDate &day, TimeOfDay time)
{
    const qint64 minutes = qint64(time.hour) * 60 + time.minute;
    const qint64 days = minutes >= 0 ? minutes / 1440 : -((-minutes + 1439) / 1440);
    const qint64 rest = minutes - days * 1440;
    return QDateTime(day.addDays(days), QTime(int(rest / 60), int(rest % 60)), Qt::LocalTime);
}

// The preparation's loops over every application give the event loop a turn after this many,
// so that the window keeps drawing while a large portfolio is prepared.
constexpr int kApplicationsPerSlice = 25;

// Gives way in a loop over the applications, `counted` being how many it has gone through: a
// 1 ms pause on the time source after every kApplicationsPerSlice, and also once the slice has
// held the thread app_run::kSliceNanos, however few applications that was. Both are pauses of the
// time source, so that a run driven by a test's clock never waits for a turn that clock does not
// give.
QCoro::Task<void> giveWay(int counted, QElapsedTimer &slice)
{
    if (counted % kApplicationsPerSlice == 0 || slice.nsecsElapsed() >= app_run::kSliceNanos) {
        auto pause = TimeSource::instance().sleep(std::chrono::milliseconds(1));
        co_await std::move(pause);
        slice.restart();
    }
}


} // namespace

AutoRefreshService &AutoRefreshService::instance()
{
    static AutoRefreshService service;
    return service;
}

AutoRefreshService::AutoRefreshService(QObject *parent) : QObject(parent) {}

AutoRefreshService::~AutoRefreshService()
{
    // A run still waiting for its pool ends with the service instead of staying suspended for
    // good: its generation is over, so it returns at its next check, and nothing is armed again.
    m_closing = true;
    ++m_runGeneration;
    if (m_subscription) m_subscription->cancel();
    if (m_gate) m_gate->open();
}

void AutoRefreshService::setDependencies(Dependencies dependencies)
{
    // The services of another account (or of a new sign-in) take over: the run of the previous
    // ones ends here, before anything of it could reach the new ones.
    if (isRunning && m_runData && dependencies.data != m_runData) stopAutoRefresh();
    m_deps = std::move(dependencies);
    // Only the newest platform client hears the host, so the wake listener follows each new one.
    if (m_deps.platform && m_deps.platform != m_wakeSource) {
        if (m_wakeSource) {
            disconnect(m_wakeSource, &MacPlatformService::didWake, this, nullptr);
        }
        m_wakeSource = m_deps.platform;
        connect(m_deps.platform, &MacPlatformService::didWake, this, [this] {
            // The monotonic timer may have stood still while the machine slept.
            scheduleNext();
            runLater(wakeCatchUpDelay, [this] { spawnDetached(catchUpIfMissed()); });
        });
    }
}

void AutoRefreshService::initialize()
{
    scheduleNext();
    runLater(startupCatchUpDelay, [this] { spawnDetached(catchUpIfMissed()); });
}

void AutoRefreshService::runLater(std::chrono::milliseconds delay, std::function<void()> action)
{
    spawnDetached(delayedTask(QPointer<AutoRefreshService>(this), delay, std::move(action)));
}

QCoro::Task<void> AutoRefreshService::delayedTask(QPointer<AutoRefreshService> self, std::chrono::milliseconds delay,
                                                  std::function<void()> action)
{
    // The wait ends with the service, so no task outlives it.
    auto sleep = TimeSource::instance().sleepFor(delay, self.data());
    const bool waited = co_await std::move(sleep);
    if (waited && self) action();
}

QString AutoRefreshService::dayKey(const QDate &date)
{
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

void AutoRefreshService::scheduleNext()
{
    ++m_timerGeneration;
    m_nextRun.reset();
    if (m_closing) {
        return;
    }
    const auto &prefs = AutoRefreshPreferencesService::instance();
    if (!prefs.getEnabled()) {
        return;
    }
    const QDateTime now = localNow();
    const TimeOfDay time = prefs.getScheduledTime();
    QDateTime next = localTimeOn(now.date(), time);
    // A time equal to now fires at once, unless today's run has already started (else a run
    // that ends within the same millisecond would start itself again).
    if (next < now || (next == now && prefs.getLastScheduledRunDay() == dayKey(now.date()))) {
        next = localTimeOn(now.date().addDays(1), time);
    }
    m_nextRun = next;
    const auto delay = std::chrono::milliseconds(std::max<qint64>(0, now.msecsTo(next)));
    spawnDetached(timerTask(QPointer<AutoRefreshService>(this), m_timerGeneration, delay));
}

QCoro::Task<void> AutoRefreshService::timerTask(QPointer<AutoRefreshService> self, quint64 generation,
                                                std::chrono::milliseconds delay)
{
    auto sleep = TimeSource::instance().sleepFor(delay, self.data());
    const bool waited = co_await std::move(sleep);
    if (!waited || !self || self->m_timerGeneration != generation) co_return;
    self->m_nextRun.reset();
    auto run = self->runScheduled();
    co_await std::move(run);
}

QCoro::Task<void> AutoRefreshService::catchUpIfMissed()
{
    const auto &prefs = AutoRefreshPreferencesService::instance();
    if (!prefs.getEnabled()) co_return;
    if (isRunning || (m_deps.manualRefreshRunning && m_deps.manualRefreshRunning())) co_return;
    const QDateTime now = localNow();
    if (now < localTimeOn(now.date(), prefs.getScheduledTime())) co_return;
    const auto last = prefs.getLastScheduledRunDay();
    if (last && *last == dayKey(now.date())) co_return;
    auto run = runScheduled();
    co_await std::move(run);
}

QCoro::Task<void> AutoRefreshService::runScheduled()
{
    QPointer<AutoRefreshService> self(this);
    auto &prefs = AutoRefreshPreferencesService::instance();
    auto write = prefs.setLastScheduledRunDay(dayKey(localNow().date()));
    co_await std::move(write);
    if (!self) co_return;
    auto run = startAutoRefresh(false, prefs.getOnlyMyApps(), true);
    co_await std::move(run);
    // A firing refused because a refresh was under way still arms the next day's run.
    if (self) scheduleNext();
}

void AutoRefreshService::clearSlots()
{
    for (auto &slot : workers) slot.reset();
}

QCoro::Task<void> AutoRefreshService::startAutoRefresh(bool forceAllArg, bool onlyMyAppsArg, bool scheduled)
{
    if (isRunning || (m_deps.manualRefreshRunning && m_deps.manualRefreshRunning())) co_return;
    QPointer<AutoRefreshService> self(this);
    const quint64 generation = ++m_runGeneration;
    const auto &prefs = AutoRefreshPreferencesService::instance();
    const Dependencies deps = m_deps;
    // The run belongs to whoever owns the data now; it stops once that is someone else.
    const QString owner = deps.data ? deps.data->owner() : QString();
    const auto current = [&self, generation, &deps, &owner] {
        if (!self || self->m_runGeneration != generation) return false;
        if (deps.data && deps.data->owner() != owner) {
            self->stopAutoRefresh();
            return false;
        }
        return true;
    };
    m_runData = deps.data;
    m_runOwner = owner;

    isRunning = true;
    improved = declined = newTop10 = 0;
    const auto ended = [&self, generation] {
        if (self && self->m_runGeneration == generation) self->m_runData.reset();
    };
    forceAll = forceAllArg;
    onlyMyApps = onlyMyAppsArg;
    completed = total = failed = 0;
    // As many cards as the pool will run workers (it clamps the stored count).
    AsoService::PoolOptions wanted;
    wanted.workerCount = prefs.getWorkerCount();
    workerCount = AsoService::clampedOptions(wanted).workerCount;
    workers = QList<std::optional<WorkerState>>(workerCount);

    QList<Application> apps = deps.data ? deps.data->applications() : QList<Application>{};
    std::stable_sort(apps.begin(), apps.end(),
                     [](const Application &a, const Application &b) { return a.sortOrder() < b.sortOrder(); });
    if (onlyMyApps) {
        apps.removeIf([](const Application &a) { return a.category() != QLatin1String("myApps"); });
    }
    isPreparing = true;
    loadPage = loadPageCount = 0;
    _notify();

    if (deps.data) {
        try {
            auto load = deps.data->loadAllRanksPaginated([self, generation](int page, int pages) {
                if (!self || self->m_runGeneration != generation) return;
                self->loadPage = page;
                self->loadPageCount = pages;
                self->_notify();
            });
            co_await std::move(load);
            int index = 0;
            QElapsedTimer slice;
            slice.start();
            for (const Application &app : apps) {
                spawnDetached(deps.data->loadRanksForApplication(app.id()), [](std::exception_ptr) {});
                auto way = giveWay(++index, slice);
                co_await std::move(way);
                if (!current()) co_return;
            }
        } catch (...) {
            // The run goes on with the ranks that are held (a failed load keeps them), and the
            // failure is told: a run over stale ranks is not a clean run.
            deps.data->onSyncError(RefreshDataPort::Endpoint::Ranks, userErrorText(std::current_exception()));
        }
    }
    // A run stopped while it prepared ends here: it never starts its pool.
    if (!current()) co_return;
    isPreparing = false;

    // Ranks of the run's applications that the load could not read are not held, so not checked:
    // each counts as a pair the run could not check. One that does not tell its application counts
    // in every run.
    int unreadable = 0;
    if (deps.data) {
        QSet<QString> ids;
        for (const Application &app : apps) ids.insert(app.id());
        for (const UnreadableRankRecord &record : deps.data->unreadableRanks()) {
            if (!record.applicationId.isEmpty() && !ids.contains(record.applicationId)) continue;
            ++unreadable;
            qInfo().noquote() << QStringLiteral("[AUTO_REFRESH] not checked: unreadable rank record %1 (%2)")
                                     .arg(outside_text::forLog(record.rankId()), outside_text::forLog(record.reason));
        }
    }

    const QDateTime midnight(localNow().date(), QTime(0, 0), Qt::LocalTime);
    const qint64 midnightMicros = midnight.toMSecsSinceEpoch() * 1000;
    QList<QString> order;
    QHash<QString, RefreshPair> groups;
    if (deps.data) {
        int index = 0;
        QElapsedTimer slice;
        slice.start();
        for (const Application &app : apps) {
            auto way = giveWay(++index, slice);
            co_await std::move(way);
            if (!current()) co_return;
            const QList<KeywordRank> ranks = deps.data->ranksForApplication(app.id());
            int stale = 0;
            for (const KeywordRank &rank : ranks) {
                if (!forceAll && rank.checkedAt().microsSinceEpoch() > midnightMicros) continue;
                ++stale;
                const QString key = app.platform().value() + QLatin1Char(':') + rank.keyword()
                                    + QLatin1Char(':') + rank.country();
                auto it = groups.find(key);
                if (it == groups.end()) {
                    order << key;
                    it = groups.insert(key, RefreshPair{rank.keyword(), rank.country(), {}, app.platform()});
                }
                it->apps << app;
            }
            if (stale > 0) {
                qInfo().noquote() << QStringLiteral("[AUTO_REFRESH] %1: %2 stale of %3")
                                         .arg(outside_text::forLog(app.appName())).arg(stale).arg(ranks.size());
            }
        }
    }

    total = failed = unreadable;
    if (order.isEmpty() || !deps.aso) {
        // Nothing to check. Ranks that could not be read are still told.
        if (unreadable > 0 && scheduled) _reportScheduledRun(deps);
        ended();
        isRunning = forceAll = onlyMyApps = false;
        _notify();
        if (unreadable > 0) emit runFinished(failed, total);
        scheduleNext();
        co_return;
    }

    QList<RefreshPair> pairs;
    pairs.reserve(order.size());
    for (const QString &key : order) pairs << groups.value(key);
    total += int(pairs.size());
    _notify();

    AsoService::PoolOptions options;
    options.keywordPause = std::chrono::seconds(prefs.getKeywordPause());
    options.maxRetries = prefs.getMaxRetries();
    options.workerCount = workerCount;
    options.workerStagger = std::chrono::seconds(prefs.getWorkerStagger());
    auto gate = std::make_shared<RunEndGate>();
    m_gate = gate;
    auto stream = deps.aso->refreshPairs(pairs, options);
    m_subscription = stream;
    stream->listen(
        [self, generation, gate, deps, owner](const PairRefreshEvent &event) {
            if (!self || self->m_runGeneration != generation) return;
            if (deps.data && deps.data->owner() != owner) {
                // Not from inside the stream's own call: the stop cancels the stream.
                QMetaObject::invokeMethod(
                    self.data(),
                    [self, generation] {
                        if (self && self->m_runGeneration == generation) self->stopAutoRefresh();
                    },
                    Qt::QueuedConnection);
                return;
            }
            gate->spawn(self->_handlePairEvent(event, deps));
        },
        [self, generation, gate] {
            if (self && self->m_runGeneration == generation) self->m_subscription.reset();
            gate->streamEnded();
        });
    // Until the stream has ended and the last results are saved.
    auto wait = gate->wait();
    co_await std::move(wait);
    // A stopped run has already been closed by the stop.
    if (!current()) co_return;
    m_gate.reset();

    clearSlots();
    _notify();
    QStringList reloaded;
    for (const RefreshPair &pair : pairs) {
        for (const Application &app : pair.apps) {
            if (reloaded.contains(app.id())) continue;
            reloaded << app.id();
            try {
                auto load = deps.data->loadRanksForApplication(app.id());
                co_await std::move(load);
            } catch (...) {
                deps.data->onSyncError(RefreshDataPort::Endpoint::Ranks, userErrorText(std::current_exception()));
            }
            if (!current()) co_return;
        }
    }
    if (scheduled && isRunning) _reportScheduledRun(deps);
    if (deps.alerts) deps.alerts->flush();
    ended();
    isRunning = forceAll = onlyMyApps = false;
    _notify();
    emit runFinished(failed, total);
    scheduleNext();
}

void AutoRefreshService::stopAutoRefresh()
{
    ++m_runGeneration;
    m_runData.reset();
    if (m_subscription) {
        m_subscription->cancel();
        m_subscription.reset();
    }
    isRunning = isPreparing = forceAll = onlyMyApps = false;
    clearSlots();
    // Release the stopped run's wait so that it ends, and keep the daily timer armed.
    if (m_gate) {
        m_gate->open();
        m_gate.reset();
    }
    _notify();
    scheduleNext();
}

void AutoRefreshService::stopIfOwnerChanged()
{
    if (isRunning && m_runData && m_runData->owner() != m_runOwner) stopAutoRefresh();
}

QCoro::Task<void> AutoRefreshService::_handlePairEvent(PairRefreshEvent event, Dependencies deps)
{
    QPointer<AutoRefreshService> self(this);
    const quint64 generation = m_runGeneration;
    const int index = event.workerIndex;
    emit pairEvent(event);
    if (!self || self->m_runGeneration != generation) co_return;
    if (event.isWorkerDone) {
        if (index >= 0 && index < workers.size()) workers[index].reset();
    } else if (event.isStatus) {
        if (index >= 0 && index < workers.size()) {
            WorkerState state;
            state.keyword = event.keyword;
            state.country = event.country;
            state.phase = event.isWaiting ? WorkerPhase::waiting : WorkerPhase::fetching;
            state.since = Timestamp::now();
            state.seconds = event.seconds;
            state.storeUnreachable = event.storeUnreachable;
            const auto &previous = workers[index];
            if (previous && previous->keyword == event.keyword && previous->country == event.country) {
                state.apps = previous->apps;
            } else {
                for (const Application &app : event.apps) {
                    std::optional<Timestamp> checked;
                    if (deps.data) {
                        if (auto held = deps.data->getLatestRank(app.id(), event.keyword, event.country)) {
                            checked = held->checkedAt();
                        }
                    }
                    state.apps << WorkerAppInfo{app.appName(), app.iconUrl(), checked};
                }
            }
            workers[index] = state;
        }
    } else if (event.result) {
        auto save = _savePairResult(event, deps);
        co_await std::move(save);
        if (!self || self->m_runGeneration != generation) co_return;
        ++completed;
    } else {
        ++failed;
        qInfo().noquote() << QStringLiteral("[AUTO_REFRESH] NULL result for %1:%2 error=%3")
                                 .arg(outside_text::forLog(event.keyword), outside_text::forLog(event.country),
                                      outside_text::forLog(event.error.value_or(QString())));
    }
    _notify();
}

QCoro::Task<void> AutoRefreshService::_savePairResult(PairRefreshEvent event, Dependencies deps)
{
    if (!deps.data || !event.result) co_return;
    const std::shared_ptr<RefreshDataPort> data = deps.data;
    refresh_saving::Counters counters;
    const QList<KeywordRank> saved = refresh_saving::saveLocally(data, deps.alerts.get(), event.apps, event.keyword,
                                                                 event.country, *event.result, std::nullopt, &counters);
    improved += counters.improved;
    declined += counters.declined;
    newTop10 += counters.newTop10;
    if (event.apps.isEmpty()) co_return;
    auto request = refresh_saving::requestBackendRefresh(data, event.keyword, event.country, *event.result,
                                                         event.apps.first(),
                                                         saved.isEmpty() ? std::nullopt : std::optional(saved.first()));
    co_await std::move(request);
}

void AutoRefreshService::_reportScheduledRun(const Dependencies &deps)
{
    if (!AutoRefreshPreferencesService::instance().getNotifyAfterUpdate()) return;
    QStringList lines;
    const auto add = [&lines](int count, const char *key, const QString &fallback) {
        if (count > 0) lines << currentTextOr(QLatin1String(key), fallback).replace(QStringLiteral("{n}"), QString::number(count));
    };
    add(newTop10, "notify_new_top10", QStringLiteral("{n} new in the top 10"));
    add(improved, "notify_improved", QStringLiteral("{n} improved"));
    add(declined, "notify_declined", QStringLiteral("{n} declined"));
    // A run that could not check everything never reads as a quiet day: how many of how many
    // were not checked comes last, and the title says the update is not whole.
    if (failed > 0) lines << notCheckedText(failed, total);
    const QString body = lines.isEmpty() ? currentTextOr(QStringLiteral("notify_no_changes"), QStringLiteral("No rank changes today."))
                                         : lines.join(QStringLiteral(", ")) + QLatin1Char('.');
    const QString title =
        failed <= 0       ? currentTextOr(QStringLiteral("notify_update_done_title"), QStringLiteral("Daily update finished"))
        : failed >= total ? currentTextOr(QStringLiteral("notify_update_failed_title"), QStringLiteral("Daily update failed"))
                          : currentTextOr(QStringLiteral("notify_update_incomplete_title"),
                                          QStringLiteral("Daily update incomplete"));
    if (!deps.platform) return;
    const auto ignore = [](std::exception_ptr) {};
    spawnDetached(deps.platform->showNotification(title, body), ignore);
    // The badge counts what asks for a look: the gains, and the checks that did not happen.
    const int badge = newTop10 + improved + std::max(failed, 0);
    spawnDetached(deps.platform->setDockBadge(badge >= 1 ? std::optional<QString>(QString::number(badge))
                                                           : std::nullopt),
                  ignore);
}

QString AutoRefreshService::notCheckedText(int failed, int total)
{
    return currentTextOr(QStringLiteral("notify_not_checked"), QStringLiteral("{failed} of {total} keywords not checked"))
        .replace(QStringLiteral("{failed}"), QString::number(failed))
        .replace(QStringLiteral("{total}"), QString::number(total));
}
