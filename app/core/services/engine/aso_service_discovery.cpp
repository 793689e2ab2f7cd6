// The keyword discovery scan: a pool of paced workers that ranks candidate keywords.
#include "services/engine/aso_service.h"

#include "services/engine/paced_workers.h"
#include "services/engine/play_metrics.h"

using std::chrono::milliseconds;

namespace {

using paced_workers::AfterFailure;
using paced_workers::passGate;
using paced_workers::wholeSeconds;

// A task that yields 0, for a plain function that must return a task but has nothing to await.
QCoro::Task<int> noPopularity() { co_return 0; }

// The state of one scan, shared by its workers.
struct DiscoveryRun {
    QStringList candidates;
    // Index of the next unclaimed candidate. The workers take candidates from this one counter, so
    // a slow keyword holds up only the worker that has it.
    qsizetype next = 0;
    QString appId;
    QString country;
    StorePlatform platform;
    AsoService::PoolOptions options;
    QPointer<PauseController> gate;
    AsoService::RankCheck playCheck;
    AsoService::GiveUpTest giveUp;
    AsoService::CachedPopularity playCachedPopularity;
    AsoService::ItunesSearch itunesSearch;
    std::function<QCoro::Task<int>(QString keyword, QString country, std::shared_ptr<store_http::Cancel> cancel)>
        appStorePopularity;
    // Held weakly, so the run does not keep the stream alive. Once the stream has been released,
    // stopped() turns true and the workers end by themselves.
    std::weak_ptr<EventStream<DiscoverEvent>> stream;
    // Aborts the store requests in flight (searches, checks, popularity) when the consumer stops
    // the scan.
    std::shared_ptr<store_http::Cancel> cancel = std::make_shared<store_http::Cancel>();

    bool stopped() const
    {
        auto s = stream.lock();
        return !s || s->isStopped();
    }
    // Events for a stream that no longer exists are dropped, so callers need not test for it
    // first.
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

// The run is passed by value: the copy in the coroutine's frame keeps the shared state alive
// across every suspension, even after discoverKeywordsForApp has returned.
QCoro::Task<void> discoveryWorker(std::shared_ptr<DiscoveryRun> run, int i)
{
    const milliseconds pause = run->options.keywordPause;
    const milliseconds stagger = run->options.workerStagger;

    // Start times are spread by worker index. With a pause of 3000 ms and a stagger of 500 ms,
    // worker 0 announces 3000 ms and worker 2 announces 3000 + 2 * 500 = 4000 ms. The keyword is
    // empty because no candidate has been claimed yet.
    run->sendWaiting(QString(), i, wholeSeconds(pause + i * stagger));
    {
        auto turn = paced_workers::waitTurn(run->gate, pause + i * stagger, i * stagger);
        co_await std::move(turn);
    }

    while (true) {
        // No await lies between this bounds test and the increment below, so workers that share a
        // thread cannot claim the same candidate or run past the end.
        if (run->next >= run->candidates.size() || run->stopped()) {
            co_return;
        }
        const QString candidate = run->candidates.at(run->next);
        ++run->next;

        run->sendWaiting(candidate, i, wholeSeconds(pause));
        {
            auto turn = paced_workers::waitTurn(run->gate, pause, i * stagger);
            co_await std::move(turn);
        }
        // The scan may have been stopped during the wait. Testing here keeps a stopped scan from
        // announcing and sending another request.
        if (run->stopped()) {
            co_return;
        }
        run->sendFetching(candidate, i);

        paced_workers::Retries retries;
        retries.maxRetries = run->options.maxRetries;
        retries.pause = pause;
        retries.gate = run->gate;
        retries.giveUp = run->giveUp;
        // These callbacks refer to locals of this loop pass. That holds because afterFailure is
        // awaited within the same pass, while run, candidate and i still exist in the frame.
        retries.stopped = [&run] { return run->stopped(); };
        retries.announceWait = [&run, &candidate, i](int seconds, bool) { run->sendWaiting(candidate, i, seconds); };
        retries.announceAttempt = [&run, &candidate, i] { run->sendFetching(candidate, i); };

        // Filled only as the last step of a successful attempt. If it is still empty after the
        // retry loop, the item is reported as failed.
        std::optional<DiscoveredKeyword> found;
        for (int attempt = 0;; ++attempt) {
            std::exception_ptr failure;
            try {
                if (run->platform == StorePlatform::android) {
                    const std::optional<int> known =
                        run->playCachedPopularity ? run->playCachedPopularity(candidate, run->country) : std::nullopt;
                    auto check = run->playCheck(run->appId, candidate, run->country, known, run->cancel);
                    const RankResult result = co_await std::move(check);
                    {
                        // The gate is passed after the answer has arrived, and the stop test
                        // follows it. A stop that came during either await thus drops the answer.
                        auto gate = passGate(run->gate);
                        co_await std::move(gate);
                    }
                    if (run->stopped()) {
                        co_return;
                    }
                    found = DiscoveredKeyword{candidate,         result.rank,        run->country, result.popularity,
                                              result.difficulty, result.competitors, result.ids};
                } else {
                    auto search = run->itunesSearch(candidate, run->country, run->cancel);
                    const store_http::Answer answer = co_await std::move(search);
                    {
                        auto gate = passGate(run->gate);
                        co_await std::move(gate);
                    }
                    if (run->stopped()) {
                        co_return;
                    }
                    // The search hands back the raw answer, so a bad status is turned into an
                    // exception here. It then takes the same path through afterFailure as a
                    // request that threw.
                    if (answer.status != 200) {
                        ItunesClient::reportStatus(answer);
                        throw ItunesHttpError(QStringLiteral("HTTP ") + QString::number(answer.status), answer.status);
                    }
                    const ItunesClient::SearchReading reading =
                        ItunesClient::readSearchResults(ItunesClient::decodeAnswer(answer), run->appId);
                    // A failed popularity probe comes back as 0 instead of an exception, so it
                    // does not cause the search to be repeated.
                    auto popularityTask = run->appStorePopularity(candidate, run->country, run->cancel);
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
                // C++ does not allow co_await inside a catch handler. The exception is stored, and
                // the retry wait happens after the handler has ended.
                failure = std::current_exception();
            }
            if (!failure) {
                break;
            }
            // Decides what follows the failure: stop ends the worker without an event, endItem
            // leaves the loop with found empty, and any other value starts the next attempt. The
            // first attempt has number 0.
            auto next = paced_workers::afterFailure(retries, failure, attempt);
            const AfterFailure after = co_await std::move(next);
            if (after == AfterFailure::stop) {
                co_return;
            }
            if (after == AfterFailure::endItem) {
                break;
            }
        }

        // The App Store branch awaits the popularity after its last stop test, so the scan is
        // tested once more before a result is sent.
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

} // namespace

// Copies everything the workers need into a shared run, starts them and returns the stream on
// which they report.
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
    // The options are clamped before anything reads them; the worker count, pauses and retries
    // below all come from the clamped copy.
    run->options = clampedOptions(options);
    run->gate = pauseController;
    run->playCheck = m_playCheck;
    run->giveUp = giveUpTest();
    run->playCachedPopularity = m_playCachedPopularity;
    run->itunesSearch = m_itunesSearch;
    QPointer<AsoService> self(this);
    // The scan's App Store popularity ignores any stored popularity.
    run->appStorePopularity = [self](QString keyword, QString cc,
                                     std::shared_ptr<store_http::Cancel> cancel) -> QCoro::Task<int> {
        // The service may be gone while workers are still running. The popularity is then 0 and
        // the scan goes on.
        if (!self) {
            return noPopularity();
        }
        return self->appStorePopularity(keyword, cc, std::nullopt, std::move(cancel));
    };
    run->stream = stream;
    // Captures only the cancel token. Capturing the run would let the stream keep the whole scan
    // state alive.
    stream->onCancel([cancel = run->cancel] { cancel->cancel(); });
    // Both callbacks share ownership of the run. The second closes the stream, if it still exists,
    // so that the consumer sees the end of the scan.
    paced_workers::startWorkers(
        run->options.workerCount, [run](int i) { return discoveryWorker(run, i); },
        [run] {
            if (auto s = run->stream.lock()) {
                s->close();
            }
        });
    return stream;
}
