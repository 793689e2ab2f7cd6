/*
 * Rank checks run in a pool of coroutine workers that share one RefreshRun: each takes the next
 * item, calls the check of the item's store, retries through paced_workers and reports every step
 * as an event. The two refresh methods fill in the items, the optional pause gate and the send
 * callback, then call startRun, which adds clamped options and copies of the service's checks and
 * starts the workers. The run refers to its event stream weakly, so dropping or stopping the
 * stream ends the work. The remaining methods classify failures, look up stored popularity and
 * gather input for keyword extraction.
 */
#include "services/engine/aso_service.h"

#include "data/keyword_rank.h"
#include "services/crash/error_description.h"
#include "services/stores/app_store/app_store_suggest_service.h"
#include "services/engine/paced_workers.h"
#include "services/engine/play_metrics.h"
#include "services/network/network_exceptions.h"
#include "services/stores/play_store/play_store_exceptions.h"
#include "services/stores/rate_limiter.h"


#include <algorithm>

using std::chrono::milliseconds;

namespace {

using paced_workers::AfterFailure;
using paced_workers::wholeSeconds;

// Wraps a failure in a task, so that a plain function returning a task can report it when awaited.
// The unreachable co_return is what makes this a coroutine.
QCoro::Task<RankResult> failedCheck(QString message)
{
    throw std::runtime_error(message.toStdString());
    co_return RankResult{};
}

// One item of a rank-check run.
struct PoolItem {
    QString keyword;
    QString country;
    // The applications whose stored popularity may serve this item; the check itself is made for
    // appId.
    QList<Application> apps;
    QString appId;
    StorePlatform platform;
};

enum class EventKind { waiting, fetching, result, workerDone };

// What an event tells besides its kind and item.
struct EventDetail {
    std::optional<RankResult> result;
    // The text of the last failure. The pair pool passes it on; the application pool's events
    // leave it out, so a failed item shows there as a result event without a result.
    std::optional<QString> error;
    int worker = 0;
    int seconds = 2;
    bool storeUnreachable = false;
};

// The state of one rank-check run, shared by its workers.
struct RefreshRun {
    QList<PoolItem> items;
    // Index of the next item no worker has taken; it is shared, so a fast worker simply takes more
    // items.
    qsizetype next = 0;
    // Counts finished items whether they succeeded, failed or were skipped. It is raised before
    // the result event is sent, so that event includes its own item.
    int completed = 0;
    AsoService::PoolOptions options;
    QPointer<PauseController> gate; // none for the pair pool
    AsoService::RankCheck appStoreCheck;
    AsoService::RankCheck playCheck;
    AsoService::GiveUpTest giveUp;
    // One per store, for this run only.
    paced_workers::StoreBreaker appStoreBreaker;
    paced_workers::StoreBreaker playBreaker;
    std::function<std::optional<int>(const PoolItem &)> knownPopularity;
    std::function<bool()> stopped;
    // The item is null for events about the worker itself, and the pointer is valid just for the
    // duration of the call.
    std::function<void(EventKind, const PoolItem *, EventDetail)> send;
    std::function<void()> close;

    paced_workers::StoreBreaker &breakerOf(const PoolItem &item)
    {
        return item.platform == StorePlatform::android ? playBreaker : appStoreBreaker;
    }
};

// The failure of an item whose store the run has given up on.
QString storeDownText(StorePlatform platform)
{
    return QStringLiteral("Not checked: %1 did not answer %2 times in a row in this run")
        .arg(platform == StorePlatform::android ? QStringLiteral("Google Play") : QStringLiteral("the App Store"))
        .arg(paced_workers::StoreBreaker::kTripAfter);
}

// The run is taken by value, so the coroutine keeps it alive across its waits. A worker that
// notices a stop returns without a workerDone event; that one is sent when the items run out.
QCoro::Task<void> refreshWorker(std::shared_ptr<RefreshRun> run, int i)
{
    const milliseconds pause = run->options.keywordPause;
    const milliseconds stagger = run->options.workerStagger;
    const auto status = [i](int seconds, bool unreachable = false) {
        return EventDetail{std::nullopt, std::nullopt, i, seconds, unreachable};
    };

    // Start times are spread out: with the default 8000 ms pause and 3000 ms stagger, worker 0
    // waits 8 seconds and worker 2 waits 14.
    run->send(EventKind::waiting, nullptr, status(wholeSeconds(pause + i * stagger)));
    {
        auto turn = paced_workers::waitTurn(run->gate, pause + i * stagger, i * stagger);
        co_await std::move(turn);
    }

    while (run->next < run->items.size()) {
        if (run->stopped()) {
            co_return;
        }
        // There is no suspension between the size test and the increment, so workers on one thread
        // cannot take the same item. The item is copied because it is used across later waits.
        const PoolItem item = run->items.at(run->next);
        ++run->next;
        paced_workers::StoreBreaker &breaker = run->breakerOf(item);
        if (breaker.isOpen()) {
            // The store has stopped answering in this run: the item ends without a request, and
            // without the pause that spaces requests.
            ++run->completed;
            run->send(EventKind::result, &item, EventDetail{std::nullopt, storeDownText(item.platform), i, 2, false});
            continue;
        }
        run->send(EventKind::fetching, &item, status(2));

        paced_workers::Retries retries;
        retries.maxRetries = run->options.maxRetries;
        retries.pause = pause;
        retries.gate = run->gate;
        retries.giveUp = run->giveUp;
        retries.stopped = run->stopped;
        // Both workers' and retries' view of the store meet here: the breaker belongs to the run,
        // so what one worker learns about a store counts for the others.
        retries.breaker = &breaker;
        retries.unreachable = &AsoService::isStoreUnreachable;
        // The callbacks refer to locals of this loop pass, which outlive them because retries is
        // used and destroyed within the same pass.
        retries.announceWait = [&run, &item, &status](int seconds, bool unreachable) {
            run->send(EventKind::waiting, &item, status(seconds, unreachable));
        };
        retries.announceAttempt = [&run, &item, &status] { run->send(EventKind::fetching, &item, status(2)); };

        std::optional<RankResult> result;
        std::optional<QString> error;
        // Ends by success, by endItem or by stop; any other answer of afterFailure means another
        // attempt.
        for (int attempt = 0;; ++attempt) {
            // Carries the exception out of the handler, because co_await is not allowed inside a
            // catch block and the retry wait needs it.
            std::exception_ptr failure;
            try {
                // Looked up anew for each attempt, so a popularity stored in the meantime is used.
                const std::optional<int> known = run->knownPopularity(item);
                const auto &check = item.platform == StorePlatform::android ? run->playCheck : run->appStoreCheck;
                // No cancel handle is passed, so a stop does not abort a running check; it takes
                // effect at the next test of stopped().
                auto task = check(item.appId, item.keyword, item.country, known, nullptr);
                RankResult checked = co_await std::move(task);
                result = std::move(checked);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!failure) {
                // Noted before the gate, so other workers learn that the store answers even while
                // this one is held by a pause.
                breaker.noteAnswered();
                {
                    auto gate = paced_workers::passGate(run->gate);
                    co_await std::move(gate);
                }
                // The run may have been stopped during the check or the pause; the finished result
                // is then dropped and not counted.
                if (run->stopped()) {
                    co_return;
                }
                error.reset();
                break;
            }
            error = describeError(failure).text;
            auto next = paced_workers::afterFailure(retries, failure, attempt);
            const AfterFailure after = co_await std::move(next);
            if (after == AfterFailure::stop) {
                co_return;
            }
            if (after == AfterFailure::endItem) {
                break;
            }
        }

        ++run->completed;
        run->send(EventKind::result, &item, EventDetail{result, result ? std::nullopt : error, i, 2, false});

        // No pause after the last item has been taken. Another worker may take the last one during
        // this wait, which is why the loop tests next again.
        if (run->next < run->items.size() && !run->stopped()) {
            run->send(EventKind::waiting, &item, status(wholeSeconds(pause)));
            auto turn = paced_workers::waitTurn(run->gate, pause, i * stagger);
            co_await std::move(turn);
        }
    }
    run->send(EventKind::workerDone, nullptr, status(2));
}

// A run that reports to `stream`: it stops when the stream is stopped or gone, and closes the
// stream when its last worker is done.
template <typename Event>
std::shared_ptr<RefreshRun> newRefreshRun(const std::shared_ptr<EventStream<Event>> &stream)
{
    auto run = std::make_shared<RefreshRun>();
    // A strong pointer would keep an abandoned stream alive, and stopped() could not notice that
    // its reader is gone.
    std::weak_ptr<EventStream<Event>> weak = stream;
    run->stopped = [weak] {
        auto s = weak.lock();
        return !s || s->isStopped();
    };
    run->close = [weak] {
        if (auto s = weak.lock()) {
            s->close();
        }
    };
    return run;
}

// The fields a rank-check event of either pool carries.
template <typename Event>
Event refreshEvent(const RefreshRun &run, EventKind kind, const PoolItem *item, EventDetail &detail)
{
    Event event;
    if (item) {
        event.keyword = item->keyword;
        event.country = item->country;
    }
    event.completed = run.completed;
    // Moves out the result alone; detail.error stays in place for the pair pool to pick up
    // afterwards.
    event.result = std::move(detail.result);
    event.isStatus = kind == EventKind::waiting || kind == EventKind::fetching;
    event.isWaiting = kind == EventKind::waiting;
    event.isWorkerDone = kind == EventKind::workerDone;
    event.workerIndex = detail.worker;
    event.seconds = detail.seconds;
    event.storeUnreachable = kind == EventKind::waiting && detail.storeUnreachable;
    return event;
}

} // namespace

// Rethrows to sort the failure by type, so the pointer must not be null. A status of 503 counts as
// unreachable while 404 does not, since the store did answer; a cancelled request says nothing
// about the store.
bool AsoService::isStoreUnreachable(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const ItunesHttpError &e) {
        return e.status >= 500;
    } catch (const PlayHttpException &e) {
        return e.statusCode() >= 500;
    } catch (const PlayUnreachableException &) {
        return true;
    } catch (const store_http::CancelledError &) {
        return false;
    } catch (const store_http::UnreachableError &) {
        return true;
    } catch (const NetworkException &) {
        // no connection, or no answer in time
        return true;
    } catch (...) {
        return false;
    }
}

// Brings each value into its range: 0 workers become 1 and 20 become 8, a 200 ms pause becomes
// 1000 ms, and -1 retries become 0. Pause and stagger have no upper limit.
AsoService::PoolOptions AsoService::clampedOptions(PoolOptions options)
{
    options.workerCount = std::clamp(options.workerCount, 1, kMaxWorkers);
    options.keywordPause = std::max(options.keywordPause, kMinPause);
    options.maxRetries = std::clamp(options.maxRetries, 0, kMaxRetries);
    options.workerStagger = std::max(options.workerStagger, milliseconds(0));
    return options;
}

AsoService::AsoService(QObject *parent)
    : QObject(parent)
    , m_suggest(new AppStoreSuggestService(this))
    , m_rateLimiter(new RateLimiter(this))
{
    // Runs hold copies of these callbacks and can outlive the service, so they watch it through a
    // QPointer and fail with a message once it is gone.
    QPointer<AsoService> self(this);
    m_appStoreCheck = [self](QString appId, QString keyword, QString country, std::optional<int> known,
                             std::shared_ptr<store_http::Cancel> cancel) {
        if (!self) {
            return failedCheck(QStringLiteral("The rank-check service has gone away"));
        }
        return self->fetchAppStoreRank(appId, keyword, country, known, std::move(cancel));
    };
    // Until another check is set, Google Play items end at once: giveUpTest treats
    // CheckUnavailableError as final, so no retries are spent on them.
    m_playCheck = [](QString, QString, QString, std::optional<int>,
                     std::shared_ptr<store_http::Cancel>) -> QCoro::Task<RankResult> {
        return []() -> QCoro::Task<RankResult> {
            throw CheckUnavailableError(QStringLiteral("Google Play rank checks are not available"));
            co_return RankResult{};
        }();
    };
    // This is a plain function, not a coroutine, so the missing-service error is thrown by the
    // call itself and not when the task is awaited.
    m_itunesSearch = [self](QString term, QString country,
                            std::shared_ptr<store_http::Cancel> cancel) -> QCoro::Task<store_http::Answer> {
        if (!self) {
            throw store_http::RequestError(QStringLiteral("The rank-check service has gone away"));
        }
        return self->m_itunes.search(term, country, 200, std::move(cancel));
    };
}

AsoService::~AsoService() = default;

AsoService::GiveUpTest AsoService::giveUpTest() const
{
    // Captures a copy of the configured test, so the result works without the service and a later
    // setGiveUpTest leaves running pools unchanged.
    return [test = m_giveUp](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const CheckUnavailableError &) {
            return true;
        } catch (...) {
            // Any other failure: the configured test decides.
        }
        // With no test configured, the failure is not final and may be retried.
        return test && test(failure);
    };
}

AsoService::RankCheck AsoService::checkFor(StorePlatform platform) const
{
    return platform == StorePlatform::android ? m_playCheck : m_appStoreCheck;
}

// Uses the same check as the pools, so it fails with CheckUnavailableError while the default is in
// place.
QCoro::Task<RankResult> AsoService::fetchPlayRank(QString appId, QString keyword, QString country,
                                                       std::optional<int> knownPopularity)
{
    auto task = m_playCheck(appId, keyword, country, knownPopularity, nullptr);
    co_return co_await std::move(task);
}

std::optional<int> AsoService::heldPopularity(const QList<Application> &applications, const QString &keyword,
                                                const QString &country) const
{
    if (!m_storedPopularity) {
        return std::nullopt;
    }
    for (const Application &application : applications) {
        try {
            const auto popularity = m_storedPopularity(KeywordRank::makeId(application.id(), keyword, country));
            // Zero and negative values count as not held: if the applications yield nothing, 0, 37
            // and 50 in that order, the answer is 37.
            if (popularity && *popularity > 0) {
                return popularity;
            }
        } catch (...) {
            // a failed look-up of one application is ignored; the next one is tried
        }
    }
    return std::nullopt;
}

// Items, gate and send must be set before this call, because the workers read them. The checks are
// copied, so replacing one on the service affects later runs and not this one.
template <typename Run>
void AsoService::startRun(const std::shared_ptr<Run> &run, PoolOptions options)
{
    run->options = clampedOptions(options);
    run->appStoreCheck = m_appStoreCheck;
    run->playCheck = m_playCheck;
    run->giveUp = giveUpTest();
    QPointer<AsoService> self(this);
    // Once the service is gone the popularity is simply unknown, and the item is still tried.
    run->knownPopularity = [self](const PoolItem &item) -> std::optional<int> {
        return self ? self->heldPopularity(item.apps, item.keyword, item.country) : std::nullopt;
    };
    paced_workers::startWorkers(
        run->options.workerCount, [run](int i) { return refreshWorker(run, i); }, run->close);
}

std::shared_ptr<EventStream<RefreshEvent>> AsoService::refreshApplication(Application application,
                                                                         QStringList keywords, PoolOptions options,
                                                                         PauseController *pauseController)
{
    auto stream = EventStream<RefreshEvent>::create();
    auto run = newRefreshRun(stream);
    // One item per country and keyword, country by country: 2 countries and 3 keywords give 6
    // items. With none, a worker still makes its starting wait and then reports that it is done.
    for (const QString &country : application.countries()) {
        for (const QString &keyword : keywords) {
            run->items.append(PoolItem{keyword, country, {application}, application.appId(), application.platform()});
        }
    }
    run->gate = pauseController;
    std::weak_ptr<EventStream<RefreshEvent>> weak = stream;
    // A raw pointer, because send is stored in the run itself; a shared one would make the run own
    // itself and never be freed. The workers keep the run alive while they send.
    RefreshRun *raw = run.get();
    run->send = [weak, raw](EventKind kind, const PoolItem *item, EventDetail detail) {
        if (auto s = weak.lock()) {
            s->add(refreshEvent<RefreshEvent>(*raw, kind, item, detail));
        }
    };
    startRun(run, options);
    return stream;
}

std::shared_ptr<EventStream<PairRefreshEvent>> AsoService::refreshPairs(QList<RefreshPair> pairs, PoolOptions options)
{
    auto stream = EventStream<PairRefreshEvent>::create();
    auto run = newRefreshRun(stream);
    for (const RefreshPair &pair : pairs) {
        // The rank is checked for the first application of the pair; a pair without applications
        // is still queued, with an empty id.
        const QString appId = pair.apps.isEmpty() ? QString() : pair.apps.first().appId();
        run->items.append(PoolItem{pair.keyword, pair.country, pair.apps, appId, pair.platform});
    }
    std::weak_ptr<EventStream<PairRefreshEvent>> weak = stream;
    RefreshRun *raw = run.get();
    run->send = [weak, raw](EventKind kind, const PoolItem *item, EventDetail detail) {
        auto s = weak.lock();
        if (!s) {
            return;
        }
        PairRefreshEvent event = refreshEvent<PairRefreshEvent>(*raw, kind, item, detail);
        if (item) {
            event.apps = item->apps;
        }
        // Errors of attempts that will be retried are not shown; the text goes out with the item's
        // final result.
        event.error = kind == EventKind::result ? std::move(detail.error) : std::nullopt;
        s->add(std::move(event));
    };
    startRun(run, options);
    return stream;
}

QCoro::Task<QStringList> AsoService::extractCandidateKeywords(CandidateOptions options)
{
    KeywordCandidates::Input input;
    input.trackedKeywords = options.trackedKeywords;
    input.appName = options.appName;
    input.keywordField = options.keywordField;
    input.country = options.country;
    input.extraAsoFields = options.extraAsoFields;
    input.regionMetadata = options.regionMetadata;
    // The extractor knows the store as a flag: android sets it, and any other platform leaves it
    // false.
    input.googlePlay = options.platform == StorePlatform::android;
    input.promotionalText = options.promotionalText;
    input.subtitle = options.subtitle;
    co_return KeywordCandidates::extract(input);
}
