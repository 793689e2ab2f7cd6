// The keyword discovery scan: a pool of paced workers that ranks candidate keywords.
#include "services/aso_service.h"

#include "services/play_metrics.h"
#include "utils/detached.h"
#include "utils/time_source.h"

using std::chrono::milliseconds;

namespace {

// The division drops the remainder: 3500 ms is shown as 3 seconds, and less than 1000 ms as 0.
int wholeSeconds(milliseconds duration) { return int(duration.count() / 1000); }

QCoro::Task<int> noPopularity() { co_return 0; }

// The state of one scan, shared by its workers.
struct DiscoveryRun {
    QStringList candidates;
    // Index of the next candidate to hand out, shared by the workers. Checking and advancing it
    // happen with no co_await in between, so workers resumed on one thread cannot take the same
    // keyword twice.
    qsizetype next = 0;
    // Set to the full worker count before the first worker starts; the worker that brings it to
    // zero closes the stream.
    int liveWorkers = 0;
    QString appId;
    QString country;
    StorePlatform platform;
    AsoService::PoolOptions options;
    // Becomes null when the controller is destroyed; passGate then lets the workers through.
    QPointer<PauseController> gate;
    AsoService::RankCheck playCheck;
    AsoService::GiveUpTest giveUp;
    AsoService::CachedPopularity playCachedPopularity;
    AsoService::ItunesSearch itunesSearch;
    std::function<QCoro::Task<int>(QString keyword, QString country)> appStorePopularity;
    // Weak, so the run does not keep the stream alive: once its last owner lets go, stopped()
    // turns true and the workers end.
    std::weak_ptr<EventStream<DiscoverEvent>> stream;

    bool stopped() const
    {
        auto s = stream.lock();
        return !s || s->isStopped();
    }
    void send(DiscoverEvent event)
    {
        if (auto s = stream.lock()) {
            s->add(std::move(event));
        }
    }
    void sendWaiting(const QString &keyword, int worker, int seconds)
    {
        DiscoverEvent event;
        event.keyword = keyword;
        event.isStatus = true;
        event.isWaiting = true;
        event.workerIndex = worker;
        event.seconds = seconds;
        send(std::move(event));
    }
    void sendFetching(const QString &keyword, int worker)
    {
        DiscoverEvent event;
        event.keyword = keyword;
        event.isStatus = true;
        event.workerIndex = worker;
        send(std::move(event));
    }
};

// True sends the callers into an extra staggered wait; without a controller the answer is false.
// The run is taken by value so that it outlives the suspension.
QCoro::Task<bool> passGate(std::shared_ptr<DiscoveryRun> run)
{
    if (!run->gate) {
        co_return false;
    }
    auto wait = run->gate->waitIfPaused();
    co_return co_await std::move(wait);
}

QCoro::Task<void> sleepFor(milliseconds duration)
{
    auto wait = TimeSource::instance().sleep(duration);
    co_await std::move(wait);
}

// Takes candidates until none are left, sending one result event for each unless the scan stops or
// an exception escapes. A stop does not interrupt a running wait or request; it is noticed at the
// next check after it.
QCoro::Task<void> discoveryWorker(std::shared_ptr<DiscoveryRun> run, int i)
{
    const milliseconds pause = run->options.keywordPause;
    const milliseconds stagger = run->options.workerStagger;
    const int maxRetries = run->options.maxRetries;

    // The first wait grows with the worker index, so the workers do not all start together. With a
    // pause of 2000 ms and a stagger of 500 ms, worker 0 waits 2000 ms and worker 3 waits 3500 ms.
    run->sendWaiting(QString(), i, wholeSeconds(pause + i * stagger));
    {
        auto wait = sleepFor(pause + i * stagger);
        co_await std::move(wait);
    }
    auto gate1 = passGate(run);
    // Workers held at the gate are released together, so each waits its own share of the stagger
    // again; worker 0 goes on at once.
    if (co_await std::move(gate1)) {
        auto wait = sleepFor(i * stagger);
        co_await std::move(wait);
    }

    while (true) {
        if (run->next >= run->candidates.size() || run->stopped()) {
            co_return;
        }
        const QString candidate = run->candidates.at(run->next);
        ++run->next;

        run->sendWaiting(candidate, i, wholeSeconds(pause));
        {
            auto wait = sleepFor(pause);
            co_await std::move(wait);
        }
        auto gate2 = passGate(run);
        if (co_await std::move(gate2)) {
            auto wait = sleepFor(i * stagger);
            co_await std::move(wait);
        }
        // A stop during the pause or at the gate ends the worker before any request; the candidate
        // it took gets no result event.
        if (run->stopped()) {
            co_return;
        }
        run->sendFetching(candidate, i);

        // Stays empty when no attempt succeeds, which is what marks the event as failed below.
        std::optional<DiscoveredKeyword> found;
        // Starts anew for each candidate and doubles before each retry: a pause of 2000 ms gives
        // retry waits of 4000 ms, then 8000 ms.
        milliseconds backoff = pause;
        // Retries come on top of the first attempt, so a maxRetries of 2 allows three attempts.
        for (int attempt = 0; attempt <= maxRetries; ++attempt) {
            // C++ does not allow co_await inside a catch handler, so the exception is kept here
            // and the retry wait runs after the handler has ended.
            std::exception_ptr failure;
            try {
                if (run->platform == StorePlatform::android) {
                    const std::optional<int> known =
                        run->playCachedPopularity ? run->playCachedPopularity(candidate, run->country) : std::nullopt;
                    auto check = run->playCheck(run->appId, candidate, run->country, known);
                    const RankResult result = co_await std::move(check);
                    {
                        // A pause that began during the request holds the answer back until the
                        // gate opens.
                        auto gate = passGate(run);
                        co_await std::move(gate);
                    }
                    if (run->stopped()) {
                        co_return;
                    }
                    found = DiscoveredKeyword{candidate,         result.rank,        run->country, result.popularity,
                                              result.difficulty, result.competitors, result.ids};
                } else {
                    auto search = run->itunesSearch(candidate, run->country);
                    const store_http::Answer answer = co_await std::move(search);
                    {
                        auto gate = passGate(run);
                        co_await std::move(gate);
                    }
                    if (run->stopped()) {
                        co_return;
                    }
                    // Throwing puts a bad status on the same path as a network failure, so the
                    // give-up test and the retries below apply to it too.
                    if (answer.status != 200) {
                        AsoService::_reportItunesStatus(answer);
                        throw ItunesHttpError(QStringLiteral("HTTP ") + QString::number(answer.status), answer.status);
                    }
                    const AsoService::SearchReading reading =
                        AsoService::readSearchResults(AsoService::_decodeItunes(answer), run->appId);
                    // Asked only after the search has succeeded. If this throws, a retry repeats
                    // the search as well.
                    auto popularityTask = run->appStorePopularity(candidate, run->country);
                    const int popularity = co_await std::move(popularityTask);
                    found = DiscoveredKeyword{candidate,
                                              reading.rank,
                                              run->country,
                                              popularity,
                                              PlayMetrics::difficulty(popularity),
                                              reading.competitors,
                                              reading.ids};
                }
            } catch (...) {
                failure = std::current_exception();
            }
            if (!failure) {
                break;
            }
            // A failure that the test picks out ends the attempts without a further wait, and the
            // keyword is reported as failed.
            if (run->giveUp && run->giveUp(failure)) {
                break;
            }
            // Only reached with a failure. After the last attempt there is no backoff; the loop
            // simply runs out.
            if (attempt < maxRetries && !run->stopped()) {
                backoff *= 2;
                run->sendWaiting(candidate, i, wholeSeconds(backoff));
                {
                    auto wait = sleepFor(backoff);
                    co_await std::move(wait);
                }
                {
                    auto gate = passGate(run);
                    co_await std::move(gate);
                }
                if (run->stopped()) {
                    co_return;
                }
                run->sendFetching(candidate, i);
                continue;
            }
            if (run->stopped()) {
                co_return;
            }
        }

        // A stop also discards a result that has just been found.
        if (run->stopped()) {
            co_return;
        }
        DiscoverEvent event;
        event.keyword = candidate;
        event.result = found;
        event.workerIndex = i;
        event.failed = !found.has_value();
        run->send(std::move(event));
    }
}

// Catches whatever escapes the worker, so that the count below drops however it ended. Without
// this, one exception would leave the count above zero and the stream would never close.
QCoro::Task<void> runDiscoveryWorker(std::shared_ptr<DiscoveryRun> run, int i)
{
    try {
        auto body = discoveryWorker(run, i);
        co_await std::move(body);
    } catch (...) {
        reportDetachedError(std::current_exception());
    }
    if (--run->liveWorkers == 0) {
        if (auto s = run->stream.lock()) {
            s->close();
        }
    }
}

} // namespace

// Copies what the scan needs into a run that the workers share, starts them detached and returns
// the stream without waiting for results. The workers hold the run, not the service, so the run
// can outlast this call.
std::shared_ptr<EventStream<DiscoverEvent>> AsoService::discoverKeywordsForApp(QString appId, QStringList candidates,
                                                                              QString country, StorePlatform platform,
                                                                              PoolOptions options,
                                                                              PauseController *pauseController)
{
    auto stream = EventStream<DiscoverEvent>::create();
    auto run = std::make_shared<DiscoveryRun>();
    run->candidates = candidates;
    run->appId = appId;
    run->country = country;
    run->platform = platform;
    run->options = clampedOptions(options);
    run->gate = pauseController;
    run->playCheck = m_playCheck;
    run->giveUp = giveUpTest();
    run->playCachedPopularity = m_playCachedPopularity;
    run->itunesSearch = m_itunesSearch;
    // The workers may still ask for popularity after the service is destroyed; the guarded pointer
    // turns that into a popularity of 0.
    QPointer<AsoService> self(this);
    // The scan's App Store popularity ignores any stored popularity.
    run->appStorePopularity = [self](QString keyword, QString cc) -> QCoro::Task<int> {
        if (!self) {
            return noPopularity();
        }
        return self->_appStorePopularity(keyword, cc, std::nullopt);
    };
    run->stream = stream;
    const int workers = run->options.workerCount;
    // Set in full before the loop: counting up while starting would let a worker that ends early
    // reach zero and close the stream before the others have begun.
    run->liveWorkers = workers;
    for (int i = 0; i < workers; ++i) {
        spawnDetached(runDiscoveryWorker(run, i));
    }
    return stream;
}
