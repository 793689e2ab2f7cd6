/*
 * Keeps what views read at once: the applications, one shared rank list per application and the
 * known competitor apps. Ranks are copied from KeywordService, and rank saves go there first and
 * then into the cached list. Replacing a whole list or loading the applications emits a signal
 * through the event loop, while changing a single rank emits none. Competitors are loaded in the
 * background after the applications and are then looked up, fetched or saved one by one or in
 * bulk.
 */
#include "services/portfolio/live_service.h"

#include "services/portfolio/application_service.h"
#include "services/portfolio/background_sync.h"
#include "services/portfolio/sync_writes.h"
#include "services/portfolio/keyword_service.h"
#include "services/server_communication/competitor_app_server_service.h"

LiveService::LiveService(ApplicationService *applications, KeywordService *keywords,
                         std::shared_ptr<CompetitorAppServerService> competitors, QObject *parent)
    : QObject(parent), m_applicationService(applications), m_keywordService(keywords),
      m_competitorEndpoint(std::move(competitors))
{
}

LiveService::~LiveService() = default;

// Finishes once the applications are loaded. The competitor load runs on detached, so a caller
// can't count on cached competitors when this returns.
QCoro::Task<void> LiveService::initiate()
{
    QPointer<LiveService> self(this);
    auto load = loadApplications();
    co_await std::move(load);
    if (!self) co_return;
    spawnDetached(loadCompetitorApps());
}

QCoro::Task<void> LiveService::loadApplications()
{
    m_applications = m_applicationService ? m_applicationService->getAll() : QList<Application>();
    // A copy of the list, so the queued signal delivers this load's result even if m_applications
    // is replaced before it runs.
    const QList<Application> published = m_applications;
    // Queued, so receivers run after the current call has unwound. With this object as context,
    // the call is dropped if the service is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, published] { emit applicationsStream(published); }, Qt::QueuedConnection);
    co_return;
}

// Puts a new list in place instead of changing the old one, so whoever holds the earlier list
// keeps it unchanged and must ask again after rankChanges.
void LiveService::setRankList(const QString &applicationId, QList<KeywordRank> ranks)
{
    Held held;
    held.list = std::make_shared<QList<KeywordRank>>(std::move(ranks));
    for (qsizetype i = 0; i < held.list->size(); ++i) held.positions.emplace(held.list->at(i).id(), i);
    m_ranksByApplication[applicationId] = std::move(held);
    QMetaObject::invokeMethod(
        this, [this, applicationId] { emit rankChanges(applicationId); }, Qt::QueuedConnection);
}

// Asks no backend: it copies again what KeywordService already holds.
QCoro::Task<void> LiveService::loadRanksForApplication(QString applicationId)
{
    notifyRanksChanged(applicationId);
    co_return;
}

void LiveService::notifyRanksChanged(const QString &applicationId)
{
    setRankList(applicationId,
                m_keywordService ? m_keywordService->getAllForApplication(applicationId) : QList<KeywordRank>());
}

// Hands out the cached list itself, so holders see later updateRankInCache changes and can reorder
// it. An unknown application gets a new empty list that is not put in the cache.
LiveService::RankList LiveService::getRanksForApplication(const QString &applicationId) const
{
    auto it = m_ranksByApplication.find(applicationId);
    if (it == m_ranksByApplication.end()) return std::make_shared<QList<KeywordRank>>();
    return it->second.list;
}

// Changes the shared list in place and does nothing for an application without a list, which picks
// the rank up when its list is first set.
void LiveService::updateRankInCache(const KeywordRank &rank)
{
    auto it = m_ranksByApplication.find(rank.applicationId());
    if (it == m_ranksByApplication.end()) return;
    Held &held = it->second;
    QList<KeywordRank> &list = *held.list;

    // The indexed position holds while no holder of the list moved it; otherwise, and for an id
    // without a position, the first element with the id is searched and the index rebuilt.
    auto position = held.positions.find(rank.id());
    // The position may be stale after a holder sorted or shortened the list, so both its bounds
    // and the id found there are checked before writing.
    if (position != held.positions.end() && position->second < list.size()
        && list.at(position->second).id() == rank.id()) {
        list[position->second] = rank;
        return;
    }
    held.positions.clear();
    qsizetype found = -1;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString &id = list.at(i).id();
        held.positions.emplace(id, i); // keeps the first position of an id
        if (found < 0 && id == rank.id()) found = i;
    }
    if (found >= 0) {
        list[found] = rank;
    } else {
        // A new rank goes to the end, and its position is indexed so the next update finds it
        // directly.
        list.append(rank);
        held.positions.emplace(rank.id(), list.size() - 1);
    }
}

void LiveService::saveRank(const KeywordRank &rank)
{
    if (m_keywordService) m_keywordService->saveRank(rank);
    updateRankInCache(rank);
}

void LiveService::saveRankLocal(const KeywordRank &rank)
{
    if (m_keywordService) m_keywordService->saveRankLocal(rank);
    updateRankInCache(rank);
}

// Lists already handed out stay alive with their holders but get no more updates.
void LiveService::clearRanksCache()
{
    m_ranksByApplication.clear();
}

QCoro::Task<void> LiveService::loadCompetitorApps()
{
    QPointer<LiveService> self(this);
    auto endpoint = m_competitorEndpoint;
    auto request = endpoint->getAll();
    const QList<CompetitorApp> competitors = co_await std::move(request);
    if (!self) co_return;
    // Cleared only once the answer is in, so a failed request leaves the earlier competitors
    // cached. Of two entries with one app id, the later wins.
    m_competitorApps.clear();
    for (const CompetitorApp &competitor : competitors) m_competitorApps.insert_or_assign(competitor.appId(), competitor);
}

std::optional<CompetitorApp> LiveService::getCachedCompetitorApp(const QString &competitorAppId) const
{
    auto it = m_competitorApps.find(competitorAppId);
    if (it == m_competitorApps.end()) return std::nullopt;
    return it->second;
}

// Cached first, so lookups see the change before the backend does. The write then takes the queue
// if one is set, else a direct background call.
void LiveService::cacheCompetitorApp(const CompetitorApp &competitor)
{
    m_competitorApps.insert_or_assign(competitor.appId(), competitor);
    if (m_queue) {
        m_queue->enqueue(sync_writes::competitorSave(competitor.toMap()), reportingTo(m_competitorEndpoint));
        return;
    }
    syncInBackground(m_competitorEndpoint, m_competitorEndpoint->save(competitor.toMap()));
}

// Updates the cache alone and sends nothing to the backend.
void LiveService::storeCachedCompetitorApp(const CompetitorApp &competitor)
{
    m_competitorApps.insert_or_assign(competitor.appId(), competitor);
}

QCoro::Task<std::optional<CompetitorApp>> LiveService::fetchCompetitorApp(QString competitorAppId)
{
    if (auto cached = getCachedCompetitorApp(competitorAppId)) co_return cached;
    QPointer<LiveService> self(this);
    auto endpoint = m_competitorEndpoint;
    auto request = endpoint->getById(competitorAppId);
    std::optional<CompetitorApp> answer = co_await std::move(request);
    // Only a found app is cached, so an unknown id is requested again next time. The answer is
    // returned even if the service is gone by then.
    if (answer && self) m_competitorApps.insert_or_assign(competitorAppId, *answer);
    co_return answer;
}

// Requests the ids that are not cached or have an empty name, in one call. The result is the
// number of ids asked for, not of names found.
QCoro::Task<int> LiveService::fillCompetitorNames(QStringList ids)
{
    QStringList missing;
    for (const QString &id : ids) {
        // Skips empty ids and repeats, so each missing id is sent and counted once.
        if (id.isEmpty() || missing.contains(id)) continue;
        const auto cached = m_competitorApps.find(id);
        if (cached == m_competitorApps.end() || cached->second.appName().isEmpty()) missing.append(id);
    }
    if (missing.isEmpty() || !m_competitorEndpoint) co_return 0;
    QPointer<LiveService> self(this);
    auto endpoint = m_competitorEndpoint;
    auto request = endpoint->getBulk(missing);
    const QList<CompetitorApp> answered = co_await std::move(request);
    if (!self) co_return int(missing.size());
    for (const CompetitorApp &competitor : answered) m_competitorApps.insert_or_assign(competitor.appId(), competitor);
    co_return int(missing.size());
}
