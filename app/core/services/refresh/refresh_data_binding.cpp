/*
 * Forwards the calls of a refresh to the data services and endpoints it was bound with. Loads and
 * writes first check that the user signed in at binding is still the one signed in, and do nothing
 * otherwise; reads of held data skip that check. Backend writes ask writeRoute() whether to use
 * the queue, the endpoint or neither. The services can disappear while a refresh runs, so each is
 * tested before use, and the coroutines keep their own copy of the pointer they work with.
 */
#include "services/refresh/refresh_data_binding.h"

#include "services/portfolio/application_service.h"
#include "services/portfolio/background_sync.h"
#include "services/portfolio/display_row_service.h"
#include "services/portfolio/keyword_service.h"
#include "services/portfolio/live_service.h"
#include "services/portfolio/sync_writes.h"
#include "services/server_communication/competitor_app_server_service.h"
#include "services/server_communication/keyword_rank_server_service.h"

#include <stdexcept>

namespace {
// Used where an empty result would pass for a successful load.
[[noreturn]] void missing()
{
    throw std::runtime_error("the data services are not available");
}
} // namespace

// Both values are fixed here for the life of the port. m_queued is needed because a QPointer turns
// null when its object is destroyed: later on, a null queue alone could not tell "closed" from
// "never bound".
DataServicesRefreshPort::DataServicesRefreshPort(Services services) : m(std::move(services))
{
    m_user = m.signedInUser ? m.signedInUser() : std::nullopt;
    m_queued = !m.queue.isNull();
}

// Asks for user and team afresh on each call, unlike m_user, so that a caller comparing two
// results notices a change. User "u1" in team "t1" gives "u1", a line break and "t1"; with
// neither, the text is the line break alone, not an empty string.
QString DataServicesRefreshPort::owner() const
{
    const std::optional<QString> user = m.signedInUser ? m.signedInUser() : std::nullopt;
    const std::optional<QString> team = m.activeTeam ? m.activeTeam() : std::nullopt;
    return user.value_or(QString()) + QLatin1Char('\n') + team.value_or(QString());
}

// Without a lookup the user counts as unchanged. Two empty optionals compare equal, so a port
// bound while signed out keeps working until somebody signs in.
bool DataServicesRefreshPort::forTheSignedInUser() const
{
    return !m.signedInUser || m.signedInUser() == m_user;
}

// The order of the tests matters: a changed user blocks the write even if the queue is still
// there, and a port that had a queue never falls back to the endpoint once that queue is gone.
DataServicesRefreshPort::WriteRoute DataServicesRefreshPort::writeRoute() const
{
    if (!forTheSignedInUser()) return WriteRoute::none;
    if (m.queue) return WriteRoute::queue;
    return m_queued ? WriteRoute::none : WriteRoute::endpoint;
}

QList<Application> DataServicesRefreshPort::applications() const
{
    // An empty list can mean that the live cache is gone as well as that there are no
    // applications.
    return m.live ? m.live->applications() : QList<Application>{};
}

QCoro::Task<void> DataServicesRefreshPort::loadAllRanksPaginated(std::function<void(int, int)> progress)
{
    QPointer<KeywordService> keywords = m.keywords;
    // The missing store is tested before the user, so it throws even after a change of user; the
    // exception reaches whoever awaits the task. A changed user alone ends the load quietly,
    // without a call to progress from here.
    if (!keywords) missing();
    if (!forTheSignedInUser()) co_return;
    auto load = keywords->loadAllRanksPaginated(std::move(progress));
    co_await std::move(load);
}

QList<UnreadableRankRecord> DataServicesRefreshPort::unreadableRanks() const
{
    return m.keywords ? m.keywords->unreadableRanks() : QList<UnreadableRankRecord>{};
}

QCoro::Task<void> DataServicesRefreshPort::loadRanksForApplication(QString applicationId)
{
    QPointer<LiveService> live = m.live;
    // Unlike the whole load, a missing service is no error here: the task simply ends and the held
    // ranks stay as they were.
    if (!live || !forTheSignedInUser()) co_return;
    auto load = live->loadRanksForApplication(applicationId);
    co_await std::move(load);
}

QList<KeywordRank> DataServicesRefreshPort::ranksForApplication(const QString &applicationId) const
{
    return m.keywords ? m.keywords->getAllForApplication(applicationId) : QList<KeywordRank>{};
}

std::optional<KeywordRank> DataServicesRefreshPort::getLatestRank(const QString &applicationId,
                                                                  const QString &keyword,
                                                                  const QString &country) const
{
    // An empty result stands both for a rank that is not held and for a missing store;
    // saveLocally() takes either as an old rank of 0.
    return m.keywords ? m.keywords->getLatestRank(applicationId, keyword, country) : std::nullopt;
}

int DataServicesRefreshPort::computeChangeAndAppendSnapshot(const QString &applicationId, const QString &keyword,
                                                            const QString &country, int newRank,
                                                            const QMap<QString, int> &competitorPositions,
                                                            int difficulty, int popularity)
{
    // 0 reads as "no change", so saveLocally() raises neither the improved nor the declined
    // counter for it.
    if (!forTheSignedInUser()) return 0;
    return m.keywords ? m.keywords->computeChangeAndAppendSnapshot(applicationId, keyword, country, newRank,
                                                                   competitorPositions, difficulty, popularity)
                      : 0;
}

void DataServicesRefreshPort::saveRankLocal(const KeywordRank &rank)
{
    if (m.keywords && forTheSignedInUser()) m.keywords->saveRankLocal(rank);
}

void DataServicesRefreshPort::updateRankInCache(const KeywordRank &rank)
{
    if (m.live && forTheSignedInUser()) m.live->updateRankInCache(rank);
}

void DataServicesRefreshPort::cacheCompetitorApp(const CompetitorApp &competitor)
{
    // Only the local entry: the saving sends the competitors to the backend in one bulk save.
    if (m.live && forTheSignedInUser()) m.live->storeCachedCompetitorApp(competitor);
}

QCoro::Task<void> DataServicesRefreshPort::saveCompetitorsBulk(std::vector<Json> competitors)
{
    // The local copy shares ownership, which keeps the endpoint alive while the save is suspended,
    // whatever happens to the port's own pointer.
    std::shared_ptr<CompetitorAppServerService> endpoint = m.competitorEndpoint;
    const WriteRoute route = writeRoute();
    if (!endpoint || route == WriteRoute::none) co_return;
    if (route == WriteRoute::queue) {
        // Only hands the write over and returns, without waiting for it to be sent. m.queue cannot
        // be null here, because writeRoute() has just tested it and nothing suspends in between.
        m.queue->enqueue(sync_writes::competitorSaveBulk(std::move(competitors)), reportingTo(endpoint));
        co_return;
    }
    auto save = endpoint->saveBulk(std::move(competitors));
    co_await std::move(save);
}

QCoro::Task<std::optional<Json>> DataServicesRefreshPort::refreshFromResults(QString country, int difficulty,
                                                                             QString keyword, StorePlatform platform,
                                                                             int popularity,
                                                                             std::vector<Json> rawResults,
                                                                             QString applicationId)
{
    std::shared_ptr<KeywordRankServerService> endpoint = m.rankEndpoint;
    const WriteRoute route = writeRoute();
    // The caller sees the same empty answer as for a write still waiting in the queue, and in both
    // cases keeps the locally saved rank as it is.
    if (!endpoint || route == WriteRoute::none) co_return std::nullopt;
    if (route == WriteRoute::queue) {
        QPointer<SyncQueue> queue = m.queue;
        // Waits for the first attempt, as for the request itself; a write that has to wait
        // stays queued and the refresh goes on.
        auto sent = queue->send(sync_writes::refreshFromResults(country, difficulty, keyword, platform, popularity,
                                                                std::move(rawResults), applicationId),
                                reportingTo(endpoint));
        co_return co_await std::move(sent);
    }
    // The direct route is for a port bound without a queue. A failure of the request leaves
    // through the co_await and is caught in requestBackendRefresh().
    KeywordRankRefreshOptions options;
    options.applicationId = applicationId;
    auto request = endpoint->refreshFromResults(country, difficulty, keyword, platform, popularity,
                                                std::move(rawResults), options);
    co_return co_await std::move(request);
}

QStringList DataServicesRefreshPort::getKeywordsForApplication(const QString &applicationId,
                                                               const QString &country) const
{
    return m.keywords ? m.keywords->getKeywordsForApplication(applicationId, country) : QStringList{};
}

QStringList DataServicesRefreshPort::getAllKeywordsForApplication(const QString &applicationId) const
{
    return m.keywords ? m.keywords->getAllKeywordsForApplication(applicationId) : QStringList{};
}

QStringList DataServicesRefreshPort::prioritizeKeywords(const QString &applicationId, const QStringList &countries,
                                                        const QStringList &keywords) const
{
    // Without the row service the keywords come back in the order given, so none is lost; only the
    // priority is.
    return m.displayRows ? m.displayRows->prioritizeKeywords(applicationId, countries, keywords) : keywords;
}

void DataServicesRefreshPort::updateLastRefreshed(const Application &application)
{
    if (m.applications && forTheSignedInUser()) m.applications->updateLastRefreshed(application);
}

void DataServicesRefreshPort::onSyncError(Endpoint endpoint, const QString &message)
{
    // The casts give both branches the common base type that the conditional operator needs. A
    // null endpoint stays null through the cast, and the callback is tested as well because it may
    // be unset.
    BaseServerService *service = endpoint == Endpoint::Competitors
                                     ? static_cast<BaseServerService *>(m.competitorEndpoint.get())
                                     : static_cast<BaseServerService *>(m.rankEndpoint.get());
    if (service && service->onSyncError) service->onSyncError(message);
}
