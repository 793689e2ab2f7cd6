#include "services/portfolio/team_tracked_keyword_service.h"

#include "data/keyword_rank.h"
#include "data/record_parse_exception.h"
#include "services/portfolio/active_team.h"
#include "services/portfolio/background_sync.h"
#include "services/portfolio/sync_writes.h"
#include "services/server_communication/auth_token_provider.h"
#include "services/server_communication/team_tracked_keyword_server_service.h"

#include <QPointer>

#include <exception>

TeamTrackedKeywordService::TeamTrackedKeywordService(std::shared_ptr<TeamTrackedKeywordServerService> endpoint,
                                                     AuthTokenProvider *session, QObject *parent)
    : QObject(parent), m_endpoint(std::move(endpoint)), m_session(session)
{
}

TeamTrackedKeywordService::~TeamTrackedKeywordService() = default;

std::optional<QString> TeamTrackedKeywordService::activeTeamId() const { return activeTeamOf(m_session); }

void TeamTrackedKeywordService::store(const TeamTrackedKeyword &record) { m_trackedKeywords.put(record); }

void TeamTrackedKeywordService::store(TeamTrackedKeyword &&record) { m_trackedKeywords.put(std::move(record)); }

void TeamTrackedKeywordService::remove(const QString &rankId) { m_trackedKeywords.erase(rankId); }

QCoro::Task<void> TeamTrackedKeywordService::loadAll()
{
    m_trackedKeywords.clear();
    const auto teamId = activeTeamId();
    if (!teamId) co_return;

    // Writes the backend takes while the load is out may be missing from its answer.
    const SyncQueue::LoadMark mark = m_queue ? m_queue->markLoad() : SyncQueue::LoadMark();
    QPointer<TeamTrackedKeywordService> self(this);
    auto endpoint = m_endpoint;
    // The records are made and stored apart while the answer is read (no list of maps is held);
    // they become the held ones once it has been read whole. A record that cannot be read fails
    // the load after the ones before it were stored.
    TrackedKeywordStore loaded;
    QString lastApplicationId;
    QString lastCountry;
    auto request = endpoint->getAllEach(*teamId, [&loaded, &lastApplicationId, &lastCountry](TeamTrackedKeyword &&record) {
        TeamTrackedKeyword::Fields fields = record.fields();
        // The records of one application come together: equal texts are kept once.
        if (fields.applicationId == lastApplicationId) fields.applicationId = lastApplicationId;
        else lastApplicationId = fields.applicationId;
        if (fields.country == lastCountry) fields.country = lastCountry;
        else lastCountry = fields.country;
        loaded.put(TeamTrackedKeyword(std::move(fields)));
    });
    std::exception_ptr failure;
    bool recordFailed = false;
    try {
        co_await std::move(request);
    } catch (const RecordParseException &) {
        failure = std::current_exception();
        recordFailed = true;
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && (!self || !recordFailed)) std::rethrow_exception(failure);
    if (!self) co_return;
    if (m_trackedKeywords.empty()) {
        m_trackedKeywords = std::move(loaded);
    } else {
        // Records an answer stored while the load was out keep their places.
        loaded.forEach([this](const TeamTrackedKeyword &record) { store(record); });
    }
    applyWaitingWrites(*teamId, mark);
    if (failure) std::rethrow_exception(failure);
}

// Changes of the team still waiting to go out are not in what the backend gave: a removal takes
// the pair out of the list, an add counts as pending (its record comes with the backend's
// answer), as while the change was first made.
void TeamTrackedKeywordService::applyWaitingWrites(const QString &teamId, const SyncQueue::LoadMark &mark)
{
    if (!m_queue) return;
    const QPointer<TeamTrackedKeywordService> self(this);
    for (const StoredWrite &write : m_queue->waiting({sync_writes::kTrackedAdd, sync_writes::kTrackedAddBulk,
                                                      sync_writes::kTrackedRemove},
                                                     mark)) {
        if (write.teamId != teamId) continue;
        auto rankIdOf = [](const Json &pair) {
            auto field = [&pair](const char *key) {
                auto it = pair.is_object() ? pair.find(key) : pair.end();
                return it != pair.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
            };
            return KeywordRank::makeId(field("applicationId"), field("keyword"), field("country"));
        };
        if (write.kind == QLatin1String(sync_writes::kTrackedRemove)) {
            const QString rankId = rankIdOf(write.payload);
            m_pendingAdds.remove(rankId);
            remove(rankId);
            continue;
        }
        // An add the backend took during the load was stored by its own answer.
        if (!m_queue->holds(write.seq)) continue;
        QStringList rankIds;
        if (write.kind == QLatin1String(sync_writes::kTrackedAdd)) {
            rankIds << rankIdOf(write.payload);
        } else if (auto list = write.payload.find("keywords"); list != write.payload.end() && list->is_array()) {
            for (const Json &pair : *list) rankIds << rankIdOf(pair);
        }
        for (const QString &rankId : rankIds) {
            if (!m_trackedKeywords.contains(rankId)) m_pendingAdds.insert(rankId);
        }
        // A write from an earlier run has no hooks: its answer's records are taken in as a
        // fresh add's are.
        SyncQueue::Hooks hooks = reportingTo(m_endpoint);
        forgetWhenDropped(hooks, rankIds);
        hooks.sent = [self, rankIds](const Json &answer) {
            if (!self) return;
            auto take = [&](const Json &map) {
                try {
                    const TeamTrackedKeyword record = TeamTrackedKeyword::fromMap(map);
                    if (self->m_pendingAdds.remove(record.rankId())) self->store(record);
                } catch (const std::exception &) {
                }
            };
            if (!answer.is_object()) return;
            if (answer.contains("created") || answer.contains("existing")) {
                for (const char *key : {"created", "existing"}) {
                    auto it = answer.find(key);
                    if (it != answer.end() && it->is_array()) {
                        for (const Json &map : *it) take(map);
                    }
                }
            } else {
                take(answer);
            }
            for (const QString &rankId : rankIds) self->m_pendingAdds.remove(rankId);
        };
        m_queue->adoptHooks(write.seq, std::move(hooks));
    }
}

// An add the queue gives up on leaves its pairs untracked (and the failure reported as before).
void TeamTrackedKeywordService::forgetWhenDropped(SyncQueue::Hooks &hooks, const QStringList &rankIds)
{
    const QPointer<TeamTrackedKeywordService> self(this);
    hooks.dropped = [self, rankIds, report = std::move(hooks.dropped)](const QString &text) {
        if (self) {
            for (const QString &rankId : rankIds) self->m_pendingAdds.remove(rankId);
        }
        if (report) report(text);
    };
}

OrderedSet TeamTrackedKeywordService::trackedRankIds() const
{
    OrderedSet ids;
    m_trackedKeywords.forEach([&ids](const TeamTrackedKeyword &record) { ids.insert(record.rankId()); });
    for (const QString &rankId : pendingAddsInOrder(QString())) ids.insert(rankId);
    return ids;
}

// The rank ids whose add waits for the backend's answer, those beginning with `prefix`, sorted
// so that every call lists them alike.
QStringList TeamTrackedKeywordService::pendingAddsInOrder(const QString &prefix) const
{
    QStringList ids;
    for (const QString &rankId : m_pendingAdds) {
        if (rankId.startsWith(prefix) && !m_trackedKeywords.contains(rankId)) ids << rankId;
    }
    ids.sort();
    return ids;
}

OrderedSet TeamTrackedKeywordService::trackedRankIdsForApplication(const QString &applicationId) const
{
    // The ids are found through the application index; an id whose application id merely
    // begins with "<applicationId>:" also begins with the prefix and is included.
    const QString prefix = applicationId + QLatin1Char(':');
    OrderedSet ids;
    const auto take = [&ids](const TeamTrackedKeyword &record) { ids.insert(record.rankId()); };
    m_trackedKeywords.forEachOfApplication(applicationId, take);
    m_trackedKeywords.forEachApplicationId([&](const QString &otherApplication) {
        if (otherApplication != applicationId && otherApplication.startsWith(prefix)) {
            m_trackedKeywords.forEachOfApplication(otherApplication, take);
        }
    });
    // A keyword just added is tracked from that moment on, while its add waits in the queue
    // (the table shows it at once, not only once the backend has answered).
    for (const QString &rankId : pendingAddsInOrder(prefix)) ids.insert(rankId);
    return ids;
}

QList<TeamTrackedKeyword> TeamTrackedKeywordService::trackedForApplication(const QString &applicationId) const
{
    QList<TeamTrackedKeyword> records;
    m_trackedKeywords.forEachOfApplication(applicationId, [&records](const TeamTrackedKeyword &record) { records << record; });
    return records;
}

bool TeamTrackedKeywordService::isTracked(const QString &applicationId, const QString &keyword,
                                          const QString &country) const
{
    return isTrackedRankId(KeywordRank::makeId(applicationId, keyword, country));
}

bool TeamTrackedKeywordService::isTrackedRankId(const QString &rankId) const
{
    return m_trackedKeywords.contains(rankId) || m_pendingAdds.contains(rankId);
}

QCoro::Task<void> TeamTrackedKeywordService::trackKeyword(QString applicationId, QString keyword, QString country)
{
    const auto teamId = activeTeamId();
    if (!teamId) co_return;
    const QString lowerKeyword = keyword.toLower();
    const QString lowerCountry = country.toLower();
    if (m_trackedKeywords.contains(KeywordRank::makeId(applicationId, lowerKeyword, lowerCountry))) co_return;

    QPointer<TeamTrackedKeywordService> self(this);
    auto endpoint = m_endpoint;
    if (m_queue) {
        const QString rankId = KeywordRank::makeId(applicationId, lowerKeyword, lowerCountry);
        m_pendingAdds.insert(rankId);
        SyncQueue::Hooks hooks = reportingTo(endpoint);
        forgetWhenDropped(hooks, {rankId});
        hooks.sent = [self, rankId](const Json &answer) {
            if (!self || !self->m_pendingAdds.remove(rankId)) return;
            self->store(TeamTrackedKeyword::fromMap(answer));
        };
        auto sent = m_queue->send(sync_writes::trackedAdd(*teamId, applicationId, lowerKeyword, lowerCountry),
                                 std::move(hooks));
        co_await std::move(sent);
        co_return;
    }
    try {
        auto request = endpoint->add(*teamId, applicationId, lowerCountry, lowerKeyword);
        const TeamTrackedKeyword added = co_await std::move(request);
        if (!self) co_return;
        store(added);
    } catch (...) {
        reportSyncError(endpoint, std::current_exception());
    }
}

QCoro::Task<int> TeamTrackedKeywordService::trackKeywordsBulk(QList<KeywordPair> pairs)
{
    const auto teamId = activeTeamId();
    if (!teamId) co_return 0;
    JsonList keywords;
    for (const KeywordPair &pair : pairs) {
        Json map = Json::object();
        map["applicationId"] = pair.applicationId.toStdString();
        map["keyword"] = pair.keyword.toLower().toStdString();
        map["country"] = pair.country.toLower().toStdString();
        keywords.push_back(std::move(map));
    }
    if (keywords.empty()) co_return 0;

    QPointer<TeamTrackedKeywordService> self(this);
    auto endpoint = m_endpoint;
    if (m_queue) {
        QStringList rankIds;
        for (const KeywordPair &pair : pairs) rankIds << KeywordRank::makeId(pair.applicationId, pair.keyword, pair.country);
        for (const QString &rankId : rankIds) m_pendingAdds.insert(rankId);
        SyncQueue::Hooks hooks = reportingTo(endpoint);
        forgetWhenDropped(hooks, rankIds);
        hooks.sent = [self, rankIds](const Json &answer) {
            if (!self) return;
            for (const char *key : {"created", "existing"}) {
                if (!answer.is_object()) break;
                auto it = answer.find(key);
                if (it == answer.end() || !it->is_array()) continue;
                for (const Json &map : *it) {
                    const TeamTrackedKeyword record = TeamTrackedKeyword::fromMap(map);
                    // A pair untracked while the answer was out stays untracked.
                    if (self->m_pendingAdds.contains(record.rankId()) || !rankIds.contains(record.rankId())) self->store(record);
                }
            }
            for (const QString &rankId : rankIds) self->m_pendingAdds.remove(rankId);
        };
        auto sent = m_queue->send(sync_writes::trackedAddBulk(*teamId, keywords), std::move(hooks));
        const std::optional<Json> answer = co_await std::move(sent);
        if (!answer || !answer->is_object()) co_return 0;
        auto created = answer->find("created");
        co_return created != answer->end() && created->is_array() ? int(created->size()) : 0;
    }
    try {
        auto request = endpoint->addBulk(*teamId, keywords);
        const TrackedKeywordsAdded answer = co_await std::move(request);
        if (!self) co_return 0;
        for (const TeamTrackedKeyword &record : answer.created()) store(record);
        for (const TeamTrackedKeyword &record : answer.existing()) store(record);
        co_return int(answer.created().size());
    } catch (...) {
        reportSyncError(endpoint, std::current_exception());
    }
    co_return 0;
}

QCoro::Task<void> TeamTrackedKeywordService::untrackKeyword(QString applicationId, QString keyword, QString country)
{
    const auto teamId = activeTeamId();
    if (!teamId) co_return;
    const QString rankId = KeywordRank::makeId(applicationId, keyword, country);
    const TeamTrackedKeyword *held = m_trackedKeywords.find(rankId);
    if (!held) {
        // Added while offline and not yet answered: the removal follows the add in the queue.
        if (m_queue && m_pendingAdds.remove(rankId)) {
            m_queue->enqueue(sync_writes::trackedRemove(*teamId, applicationId, keyword.toLower(), country.toLower(),
                                                       std::nullopt),
                            reportingTo(m_endpoint));
        }
        co_return;
    }
    const auto recordId = held->id();
    remove(rankId);

    auto endpoint = m_endpoint;
    if (m_queue) {
        m_queue->enqueue(sync_writes::trackedRemove(*teamId, applicationId, keyword.toLower(), country.toLower(), recordId),
                        reportingTo(endpoint));
        co_return;
    }
    try {
        auto request = endpoint->remove(*teamId, recordId);
        co_await std::move(request);
    } catch (...) {
        reportSyncError(endpoint, std::current_exception());
    }
}
