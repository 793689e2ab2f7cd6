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
    const QList<Application> published = m_applications;
    QMetaObject::invokeMethod(
        this, [this, published] { emit applicationsStream(published); }, Qt::QueuedConnection);
    co_return;
}

void LiveService::setRankList(const QString &applicationId, QList<KeywordRank> ranks)
{
    Held held;
    held.list = std::make_shared<QList<KeywordRank>>(std::move(ranks));
    for (qsizetype i = 0; i < held.list->size(); ++i) held.positions.emplace(held.list->at(i).id(), i);
    m_ranksByApplication[applicationId] = std::move(held);
    QMetaObject::invokeMethod(
        this, [this, applicationId] { emit rankChanges(applicationId); }, Qt::QueuedConnection);
}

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

LiveService::RankList LiveService::getRanksForApplication(const QString &applicationId) const
{
    auto it = m_ranksByApplication.find(applicationId);
    if (it == m_ranksByApplication.end()) return std::make_shared<QList<KeywordRank>>();
    return it->second.list;
}

void LiveService::updateRankInCache(const KeywordRank &rank)
{
    auto it = m_ranksByApplication.find(rank.applicationId());
    if (it == m_ranksByApplication.end()) return;
    Held &held = it->second;
    QList<KeywordRank> &list = *held.list;

    // The indexed position holds while no holder of the list moved it; otherwise, and for an id
    // without a position, the first element with the id is searched and the index rebuilt.
    auto position = held.positions.find(rank.id());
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

void LiveService::clearRanksCache()
{
    m_ranksByApplication.clear();
}

QCoro::Task<void> LiveService::loadCompetitorApps()
{
    QPointer<LiveService> self(this);
    auto endpoint = m_competitorEndpoint;
    auto request = endpoint->getAll();
    const auto maps = co_await std::move(request);
    if (!self) co_return;
    m_competitorApps.clear();
    for (const Json &map : maps) {
        QString key;
        if (map.is_object()) {
            for (const char *name : {"appId", "id"}) {
                auto value = map.find(name);
                if (value == map.end() || value->is_null()) continue;
                if (value->is_string()) {
                    key = QString::fromStdString(value->get<std::string>());
                } else if (value->is_number_integer() || value->is_number_unsigned()) {
                    key = QString::fromStdString(value->dump());
                }
                break;
            }
        }
        if (!key.isEmpty()) m_competitorApps[key] = map;
    }
}

std::optional<Json> LiveService::getCachedCompetitorApp(const QString &competitorAppId) const
{
    auto it = m_competitorApps.find(competitorAppId);
    if (it == m_competitorApps.end()) return std::nullopt;
    return it->second;
}

void LiveService::cacheCompetitorApp(const QString &competitorAppId, Json map)
{
    // The backend keeps a competitor under its app id and refuses a record without one: a
    // record given without it (the rank chart's record of the application itself) carries the
    // id it is cached under.
    if (map.is_object()) {
        const auto given = map.find("appId");
        if (given == map.end() || !given->is_string() || given->get_ref<const std::string &>().empty())
            map["appId"] = toJson(competitorAppId);
    }
    m_competitorApps[competitorAppId] = map;
    if (m_queue) {
        m_queue->enqueue(sync_writes::competitorSave(std::move(map)), reportingTo(m_competitorEndpoint));
        return;
    }
    syncInBackground(m_competitorEndpoint, m_competitorEndpoint->save(std::move(map)));
}

void LiveService::storeCachedCompetitorApp(const QString &competitorAppId, Json map)
{
    m_competitorApps[competitorAppId] = std::move(map);
}

QCoro::Task<std::optional<Json>> LiveService::fetchCompetitorApp(QString competitorAppId)
{
    if (auto cached = getCachedCompetitorApp(competitorAppId)) co_return cached;
    QPointer<LiveService> self(this);
    auto endpoint = m_competitorEndpoint;
    auto request = endpoint->getById(competitorAppId);
    std::optional<Json> answer = co_await std::move(request);
    if (answer && self) m_competitorApps[competitorAppId] = *answer;
    co_return answer;
}
