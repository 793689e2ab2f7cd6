/*
 * Checks keyword ranks with a pool of coroutine workers and reports progress on an event stream.
 * refreshApplication and refreshPairs each fill a RefreshRun with items and callbacks, start the
 * workers and return the stream. The workers share the run: each takes the next item, picks the
 * check by platform, retries failures with growing waits and sends an event for each step. The
 * last worker to end closes the stream. The service also sets up the default checks and the iTunes
 * search, and passes candidate keyword options on to KeywordCandidates.
 */
#include "services/aso_service.h"

#include "data/keyword_rank.h"
#include "services/app_store_suggest_service.h"
#include "services/play_metrics.h"
#include "services/rate_limiter.h"
#include "utils/detached.h"
#include "utils/time_source.h"

#include <QNetworkAccessManager>

#include <algorithm>

using std::chrono::milliseconds;

namespace {

// Cuts off the fraction: 2500 ms is reported as 2 seconds.
int wholeSeconds(milliseconds duration) { return int(duration.count() / 1000); }

QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// The co_return is never reached but makes this a coroutine, so the error comes out when the task
// is awaited and not at the call.
QCoro::Task<RankResult> failedCheck(QString message)
{
    throw std::runtime_error(message.toStdString());
    co_return RankResult{};
}

// One item of a rank-check run.
struct PoolItem {
    QString keyword;
    QString country;
    // Searched for a stored popularity of the pair; the check itself uses only appId.
    QList<Application> apps;
    QString appId;
    StorePlatform platform;
};

enum class EventKind { waiting, fetching, result, workerDone };

// The state of one rank-check run, shared by its workers.
struct RefreshRun {
    QList<PoolItem> items;
    qsizetype next = 0;
    // Items finished, failed ones included; retries do not count.
    int completed = 0;
    // Workers that have not ended yet; the one that brings this to zero closes the stream.
    int liveWorkers = 0;
    bool pairs = false;
    AsoService::PoolOptions options;
    // Becomes null when the controller is destroyed; from then on passGate lets the workers
    // through.
    QPointer<PauseController> gate;
    AsoService::RankCheck appStoreCheck;
    AsoService::RankCheck playCheck;
    AsoService::GiveUpTest giveUp;
    std::function<std::optional<int>(const PoolItem &)> knownPopularity;
    // True once the stream is stopped or nobody holds it any more.
    std::function<bool()> stopped;
    std::function<void(EventKind, const PoolItem *, std::optional<RankResult>, std::optional<QString>, int worker,
                       int seconds)>
        send;
    std::function<void()> close;
};

// Passes the pause gate: true when the worker was held. The pair pool has no gate.
QCoro::Task<bool> passGate(std::shared_ptr<RefreshRun> run)
{
    if (run->pairs || !run->gate) {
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

// One worker's life: a staggered start, then items until none are left. The shared pointer in each
// worker's frame keeps the run alive while the worker is suspended. A stop noticed inside the loop
// ends the worker without a workerDone event.
QCoro::Task<void> refreshWorker(std::shared_ptr<RefreshRun> run, int i)
{
    const milliseconds pause = run->options.keywordPause;
    const milliseconds stagger = run->options.workerStagger;
    const int maxRetries = run->options.maxRetries;

    // Spreads the first checks: with a pause of 2000 ms and a stagger of 500 ms, worker 0 starts
    // after 2 s and worker 2 after 3 s.
    run->send(EventKind::waiting, nullptr, std::nullopt, std::nullopt, i, wholeSeconds(pause + i * stagger));
    {
        auto wait = sleepFor(pause + i * stagger);
        co_await std::move(wait);
    }
    auto gate1 = passGate(run);
    // True means the worker was held. Workers released together would all check at once, so the
    // stagger is applied again.
    if (co_await std::move(gate1)) {
        auto wait = sleepFor(i * stagger);
        co_await std::move(wait);
    }

    while (run->next < run->items.size()) {
        if (run->stopped()) {
            co_return;
        }
        // Nothing suspends between reading next and advancing it, so workers on one thread never
        // take the same item.
        const PoolItem item = run->items.at(run->next);
        ++run->next;
        run->send(EventKind::fetching, &item, std::nullopt, std::nullopt, i, 2);

        std::optional<RankResult> result;
        std::optional<QString> error;
        // Doubled before each retry wait: a pause of 2 s gives waits of 4 s, 8 s and 16 s.
        milliseconds backoff = pause;
        // Attempt 0 is the first try, so maxRetries 3 allows up to four checks.
        for (int attempt = 0; attempt <= maxRetries; ++attempt) {
            std::exception_ptr failure;
            try {
                const std::optional<int> known = run->knownPopularity(item);
                const auto &check = item.platform == StorePlatform::android ? run->playCheck : run->appStoreCheck;
                auto task = check(item.appId, item.keyword, item.country, known);
                RankResult checked = co_await std::move(task);
                result = std::move(checked);
            } catch (...) {
                // co_await is not allowed inside a catch handler, so the failure is kept and dealt
                // with after the block.
                failure = std::current_exception();
            }
            if (!failure) {
                {
                    // A check that ends during a pause is held here, so its result is reported
                    // only after the pause. If the run was stopped by then, the result is dropped.
                    auto gate = passGate(run);
                    co_await std::move(gate);
                }
                if (run->stopped()) {
                    co_return;
                }
                // Clears the text left by an earlier failed attempt.
                error.reset();
                break;
            }
            error = failureText(failure);
            // Giving up skips only the retries: the item is still reported with its error, and the
            // worker goes on to the next one.
            if (run->giveUp && run->giveUp(failure)) {
                break;
            }
            if (attempt < maxRetries && !run->stopped()) {
                backoff *= 2;
                run->send(EventKind::waiting, &item, std::nullopt, std::nullopt, i, wholeSeconds(backoff));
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
                run->send(EventKind::fetching, &item, std::nullopt, std::nullopt, i, 2);
                continue;
            }
            // Reached after the last attempt or when the run was stopped before a retry.
            if (run->stopped()) {
                co_return;
            }
        }

        // Raised before the event is sent, because send reads the count: the first result event
        // reports 1.
        ++run->completed;
        run->send(EventKind::result, &item, result, result ? std::nullopt : error, i, 2);

        // The pause lies between items only, so no worker waits after the last item has been
        // taken.
        if (run->next < run->items.size() && !run->stopped()) {
            run->send(EventKind::waiting, &item, std::nullopt, std::nullopt, i, wholeSeconds(pause));
            {
                auto wait = sleepFor(pause);
                co_await std::move(wait);
            }
            auto gate2 = passGate(run);
            if (co_await std::move(gate2)) {
                auto wait = sleepFor(i * stagger);
                co_await std::move(wait);
            }
        }
    }
    run->send(EventKind::workerDone, nullptr, std::nullopt, std::nullopt, i, 2);
}

// Catches whatever the worker throws so that the count below goes down on every path; otherwise
// one failed worker would keep the stream open for good.
QCoro::Task<void> runRefreshWorker(std::shared_ptr<RefreshRun> run, int i)
{
    try {
        auto body = refreshWorker(run, i);
        co_await std::move(body);
    } catch (...) {
        reportDetachedError(std::current_exception());
    }
    if (--run->liveWorkers == 0) {
        run->close();
    }
}

void startRefreshRun(const std::shared_ptr<RefreshRun> &run)
{
    const int workers = run->options.workerCount;
    // The full count is set before the first worker starts. Counting up in the loop would let a
    // worker that ends at once close the stream before the others begin.
    run->liveWorkers = workers;
    // Without workers nobody would ever close the stream, so it is closed here.
    if (workers == 0) {
        run->close();
        return;
    }
    for (int i = 0; i < workers; ++i) {
        spawnDetached(runRefreshWorker(run, i));
    }
}

} // namespace

// Both pools send their options through here, and the worker relies on the ranges. With a negative
// maxRetries no attempt would run, and the item would be reported with neither result nor error.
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
    , itunesBaseUrl(store_http::baseFromEnvironment("TALLYFOX_ITUNES_BASE", defaultItunesBaseUrl()))
    , m_client(new QNetworkAccessManager(this))
    , m_suggest(new AppStoreSuggestService(this))
    , m_rateLimiter(new RateLimiter(this))
{
    // A run copies these checks and can outlive the service, so they hold a guarded pointer and
    // test it before use.
    QPointer<AsoService> self(this);
    m_appStoreCheck = [self](QString appId, QString keyword, QString country, std::optional<int> known) {
        if (!self) {
            return failedCheck(QStringLiteral("The rank-check service has gone away"));
        }
        return self->_fetchRankData(appId, keyword, country, known);
    };
    // The inner coroutine makes the error surface when the task is awaited. giveUpTest recognises
    // its type, so these checks are not retried.
    m_playCheck = [](QString, QString, QString, std::optional<int>) -> QCoro::Task<RankResult> {
        return []() -> QCoro::Task<RankResult> {
            throw CheckUnavailableError(QStringLiteral("Google Play rank checks are not available"));
            co_return RankResult{};
        }();
    };
    // This lambda is not a coroutine itself: when the service is gone, the error is thrown at the
    // call.
    m_itunesSearch = [self](QString term, QString country) -> QCoro::Task<store_http::Answer> {
        if (!self) {
            throw store_http::RequestError(QStringLiteral("The rank-check service has gone away"));
        }
        const QUrl url = store_http::buildUrl(self->itunesBaseUrl, QStringLiteral("/search"),
                                              {{QStringLiteral("term"), term},
                                               {QStringLiteral("entity"), QStringLiteral("software")},
                                               {QStringLiteral("limit"), QStringLiteral("200")},
                                               {QStringLiteral("country"), country}});
        return self->_itunesGet(url);
    };
}

AsoService::~AsoService() = default;

const QUrl &AsoService::defaultItunesBaseUrl()
{
    static const QUrl url(QStringLiteral("https://itunes.apple.com"));
    return url;
}

AsoService::GiveUpTest AsoService::giveUpTest() const
{
    // Works on a copy of m_giveUp, so a later change does not affect a run already started. An
    // unavailable check always ends the retries; other failures do so only when a test is set and
    // agrees.
    return [test = m_giveUp](std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const CheckUnavailableError &) {
            return true;
        } catch (...) {
        }
        return test && test(failure);
    };
}

AsoService::RankCheck AsoService::checkFor(StorePlatform platform) const
{
    return platform == StorePlatform::android ? m_playCheck : m_appStoreCheck;
}

QCoro::Task<RankResult> AsoService::_fetchPlayRankData(QString appId, QString keyword, QString country,
                                                       std::optional<int> knownPopularity)
{
    auto task = m_playCheck(appId, keyword, country, knownPopularity);
    co_return co_await std::move(task);
}

// The first stored value above zero wins, in the order of the applications: none, 0 and 37 give
// 37. Zero counts as unknown.
std::optional<int> AsoService::_knownPopularity(const QList<Application> &applications, const QString &keyword,
                                                const QString &country) const
{
    if (!m_storedPopularity) {
        return std::nullopt;
    }
    for (const Application &application : applications) {
        try {
            const auto popularity = m_storedPopularity(KeywordRank::makeId(application.id(), keyword, country));
            if (popularity && *popularity > 0) {
                return popularity;
            }
        } catch (...) {
            // a failed look-up of one application is ignored; the next one is tried
        }
    }
    return std::nullopt;
}

std::shared_ptr<EventStream<RefreshEvent>> AsoService::refreshApplication(Application application,
                                                                         QStringList keywords, PoolOptions options,
                                                                         PauseController *pauseController)
{
    auto stream = EventStream<RefreshEvent>::create();
    auto run = std::make_shared<RefreshRun>();
    // Items go country by country: two countries and three keywords give six items, the first
    // country's three in front.
    for (const QString &country : application.countries()) {
        for (const QString &keyword : keywords) {
            run->items.append(PoolItem{keyword, country, {application}, application.appId(), application.platform()});
        }
    }
    run->options = clampedOptions(options);
    run->gate = pauseController;
    run->appStoreCheck = m_appStoreCheck;
    run->playCheck = m_playCheck;
    run->giveUp = giveUpTest();
    QPointer<AsoService> self(this);
    run->knownPopularity = [self](const PoolItem &item) -> std::optional<int> {
        return self ? self->_knownPopularity(item.apps, item.keyword, item.country) : std::nullopt;
    };
    // The run holds the stream only weakly, so a caller that drops it ends the run through
    // stopped.
    std::weak_ptr<EventStream<RefreshEvent>> weak = stream;
    run->stopped = [weak] {
        auto s = weak.lock();
        return !s || s->isStopped();
    };
    // A shared pointer stored in the run's own callback would keep the run alive forever. The raw
    // one stays valid because only workers call send, and they hold the run.
    RefreshRun *raw = run.get();
    run->send = [weak, raw](EventKind kind, const PoolItem *item, std::optional<RankResult> result,
                            std::optional<QString>, int worker, int seconds) {
        auto s = weak.lock();
        if (!s) {
            return;
        }
        RefreshEvent event;
        if (item) {
            event.keyword = item->keyword;
            event.country = item->country;
        }
        event.completed = raw->completed;
        // This event carries no error text; a failed item is a result event with an empty result.
        event.result = std::move(result);
        event.isStatus = kind == EventKind::waiting || kind == EventKind::fetching;
        event.isWaiting = kind == EventKind::waiting;
        event.isWorkerDone = kind == EventKind::workerDone;
        event.workerIndex = worker;
        event.seconds = seconds;
        s->add(std::move(event));
    };
    run->close = [weak] {
        if (auto s = weak.lock()) {
            s->close();
        }
    };
    // Must come last: a worker runs up to its first wait as soon as it is created and already
    // calls send, so the items and callbacks have to be in place.
    startRefreshRun(run);
    return stream;
}

std::shared_ptr<EventStream<PairRefreshEvent>> AsoService::refreshPairs(QList<RefreshPair> pairs, PoolOptions options)
{
    auto stream = EventStream<PairRefreshEvent>::create();
    auto run = std::make_shared<RefreshRun>();
    run->pairs = true;
    for (const RefreshPair &pair : pairs) {
        // Only the first application's id is checked; the result event carries the whole list, so
        // the one rank answer reaches all of them.
        const QString appId = pair.apps.isEmpty() ? QString() : pair.apps.first().appId();
        run->items.append(PoolItem{pair.keyword, pair.country, pair.apps, appId, pair.platform});
    }
    run->options = clampedOptions(options);
    run->appStoreCheck = m_appStoreCheck;
    run->playCheck = m_playCheck;
    run->giveUp = giveUpTest();
    QPointer<AsoService> self(this);
    run->knownPopularity = [self](const PoolItem &item) -> std::optional<int> {
        return self ? self->_knownPopularity(item.apps, item.keyword, item.country) : std::nullopt;
    };
    std::weak_ptr<EventStream<PairRefreshEvent>> weak = stream;
    run->stopped = [weak] {
        auto s = weak.lock();
        return !s || s->isStopped();
    };
    RefreshRun *raw = run.get();
    run->send = [weak, raw](EventKind kind, const PoolItem *item, std::optional<RankResult> result,
                            std::optional<QString> error, int worker, int seconds) {
        auto s = weak.lock();
        if (!s) {
            return;
        }
        PairRefreshEvent event;
        if (item) {
            event.keyword = item->keyword;
            event.country = item->country;
            event.apps = item->apps;
        }
        event.completed = raw->completed;
        event.result = std::move(result);
        event.error = kind == EventKind::result ? std::move(error) : std::nullopt;
        event.isStatus = kind == EventKind::waiting || kind == EventKind::fetching;
        event.isWaiting = kind == EventKind::waiting;
        event.isWorkerDone = kind == EventKind::workerDone;
        event.workerIndex = worker;
        event.seconds = seconds;
        s->add(std::move(event));
    };
    run->close = [weak] {
        if (auto s = weak.lock()) {
            s->close();
        }
    };
    startRefreshRun(run);
    return stream;
}

// Nothing is awaited here, so the extraction runs to its end within the call and blocks the
// calling thread meanwhile.
QCoro::Task<QStringList> AsoService::extractCandidateKeywords(CandidateOptions options)
{
    KeywordCandidates::Input input;
    input.trackedKeywords = options.trackedKeywords;
    input.appName = options.appName;
    input.keywordField = options.keywordField;
    input.country = options.country;
    input.extraAsoFields = options.extraAsoFields;
    input.regionMetadata = options.regionMetadata;
    input.googlePlay = options.platform == StorePlatform::android;
    input.promotionalText = options.promotionalText;
    input.subtitle = options.subtitle;
    co_return KeywordCandidates::extract(input);
}
