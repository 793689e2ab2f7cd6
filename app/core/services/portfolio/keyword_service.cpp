#include "services/portfolio/keyword_service.h"

#include "services/portfolio/application_service.h"
#include "services/portfolio/background_sync.h"
#include "services/portfolio/sync_writes.h"
#include "services/server_communication/keyword_rank_server_service.h"
#include "services/server_communication/keyword_ranks_snapshot_server_service.h"
#include "services/portfolio/team_tracked_keyword_service.h"
#include "utils/app_run.h"

#include <QElapsedTimer>
#include <QSet>
#include <QThreadPool>

#include <algorithm>
#include <utility>

KeywordService::KeywordService(Endpoints endpoints, TeamTrackedKeywordService *trackedKeywords,
                               ApplicationService *applications, QObject *parent)
    : QObject(parent), m_endpoints(std::move(endpoints)), m_trackedKeywords(trackedKeywords),
      m_applications(applications)
{
}

KeywordService::~KeywordService() = default;

// Records, from its creation until `close`, the ids of the ranks saved or removed in the store.
// A load holds one across its page requests.
class KeywordService::ChangeJournal {
public:
    explicit ChangeJournal(KeywordService *service) : m_service(service)
    {
        service->m_openJournals.push_back(&m_ids);
    }
    ~ChangeJournal() { close(); }
    ChangeJournal(const ChangeJournal &) = delete;
    ChangeJournal &operator=(const ChangeJournal &) = delete;

    // Stops recording and gives the ids recorded.
    QSet<QString> close()
    {
        if (m_service) {
            auto &open = m_service->m_openJournals;
            open.erase(std::remove(open.begin(), open.end(), &m_ids), open.end());
            m_service = nullptr;
        }
        return std::exchange(m_ids, {});
    }

private:
    QPointer<KeywordService> m_service;
    QSet<QString> m_ids;
};

// --- Storage with its indexes ----------------------------------------------------------------

QString KeywordService::pairKey(const QString &applicationId, const QString &keyword, const QString &country)
{
    // An internal key only: the unit separator keeps "a:b" + "c" apart from "a" + "b:c".
    return applicationId + QChar(0x1F) + keyword + QChar(0x1F) + country;
}

QString KeywordService::snapshotKey(const KeywordRanksSnapshot &snapshot)
{
    return snapshot.applicationId() + QLatin1Char(':') + snapshot.keyword() + QLatin1Char(':') + snapshot.country()
        + QLatin1Char(':') + QString::number(snapshot.checkedAt().millisSinceEpoch());
}

void KeywordService::putRank(const KeywordRank &rank)
{
    for (QSet<QString> *journal : m_openJournals) journal->insert(rank.id());
    putByApplication(m_ranks, m_rankIdsByApplication, rank.id(), rank);
}

void KeywordService::putRank(KeywordRank &&rank)
{
    const QString id = rank.id();
    for (QSet<QString> *journal : m_openJournals) journal->insert(id);
    putByApplication(m_ranks, m_rankIdsByApplication, id, std::move(rank));
}

void KeywordService::eraseRank(const QString &rankId)
{
    for (QSet<QString> *journal : m_openJournals) journal->insert(rankId);
    eraseByApplication(m_ranks, m_rankIdsByApplication, rankId);
}

void KeywordService::putSnapshot(const QString &key, const KeywordRanksSnapshot &snapshot)
{
    if (const KeywordRanksSnapshot *old = m_snapshots.find(key)) {
        const QString oldPair = pairKey(old->applicationId(), old->keyword(), old->country());
        const QString newPair = pairKey(snapshot.applicationId(), snapshot.keyword(), snapshot.country());
        if (oldPair != newPair) {
            if (auto it = m_snapshotKeysByPair.find(oldPair); it != m_snapshotKeysByPair.end()) it->second.erase(key);
            m_snapshotKeysByPair[newPair].insert(key);
        }
        if (old->applicationId() != snapshot.applicationId()) {
            if (auto it = m_snapshotKeysByApplication.find(old->applicationId());
                it != m_snapshotKeysByApplication.end()) {
                it->second.erase(key);
            }
            m_snapshotKeysByApplication[snapshot.applicationId()].insert(key);
        }
    } else {
        m_snapshotKeysByPair[pairKey(snapshot.applicationId(), snapshot.keyword(), snapshot.country())].insert(key);
        m_snapshotKeysByApplication[snapshot.applicationId()].insert(key);
    }
    m_snapshots.put(key, snapshot);
}

void KeywordService::eraseSnapshot(const QString &key)
{
    const KeywordRanksSnapshot *old = m_snapshots.find(key);
    if (!old) return;
    const QString pair = pairKey(old->applicationId(), old->keyword(), old->country());
    if (auto it = m_snapshotKeysByPair.find(pair); it != m_snapshotKeysByPair.end()) {
        it->second.erase(key);
        if (it->second.empty()) m_snapshotKeysByPair.erase(it);
    }
    if (auto it = m_snapshotKeysByApplication.find(old->applicationId()); it != m_snapshotKeysByApplication.end()) {
        it->second.erase(key);
        if (it->second.empty()) m_snapshotKeysByApplication.erase(it);
    }
    m_snapshots.erase(key);
}

void KeywordService::eraseSnapshotsOfApplication(const QString &applicationId)
{
    auto it = m_snapshotKeysByApplication.find(applicationId);
    if (it == m_snapshotKeysByApplication.end()) return;
    QStringList keys;
    for (const QString &key : it->second) keys << key;
    for (const QString &key : keys) eraseSnapshot(key);
}

QList<const KeywordRanksSnapshot *> KeywordService::snapshotsOfPair(const QString &applicationId,
                                                                    const QString &keyword,
                                                                    const QString &country) const
{
    QList<const KeywordRanksSnapshot *> result;
    auto it = m_snapshotKeysByPair.find(pairKey(applicationId, keyword, country));
    if (it == m_snapshotKeysByPair.end()) return result;
    result.reserve(qsizetype(it->second.size()));
    for (const QString &key : it->second) {
        if (const KeywordRanksSnapshot *snapshot = m_snapshots.find(key)) result << snapshot;
    }
    return result;
}

// --- Queries ---------------------------------------------------------------------------------

QList<KeywordRank> KeywordService::getAllForApplication(const QString &applicationId) const
{
    QList<KeywordRank> result;
    auto it = m_rankIdsByApplication.find(applicationId);
    if (it == m_rankIdsByApplication.end()) return result;
    result.reserve(qsizetype(it->second.size()));
    for (const QString &id : it->second) {
        if (const KeywordRank *rank = m_ranks.find(id)) result << *rank;
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const KeywordRank &a, const KeywordRank &b) { return a.keyword() < b.keyword(); });
    return result;
}

QStringList KeywordService::getKeywordsForApplication(const QString &applicationId, const QString &country) const
{
    QStringList keywords;
    auto it = m_rankIdsByApplication.find(applicationId);
    if (it == m_rankIdsByApplication.end()) return keywords;
    const QString lowerCountry = country.toLower();
    QSet<QString> seen;
    for (const QString &id : it->second) {
        const KeywordRank *rank = m_ranks.find(id);
        if (!rank || rank->country() != lowerCountry) continue;
        if (!seen.contains(rank->keyword())) {
            seen.insert(rank->keyword());
            keywords << rank->keyword();
        }
    }
    return keywords;
}

QStringList KeywordService::getAllKeywordsForApplication(const QString &applicationId) const
{
    QStringList keywords;
    auto it = m_rankIdsByApplication.find(applicationId);
    if (it == m_rankIdsByApplication.end()) return keywords;
    QSet<QString> seen;
    for (const QString &id : it->second) {
        const KeywordRank *rank = m_ranks.find(id);
        if (!rank || seen.contains(rank->keyword())) continue;
        seen.insert(rank->keyword());
        keywords << rank->keyword();
    }
    return keywords;
}

std::optional<KeywordRank> KeywordService::getLatestRank(const QString &applicationId, const QString &keyword,
                                                         const QString &country) const
{
    if (const KeywordRank *rank = m_ranks.find(KeywordRank::makeId(applicationId, keyword, country))) return *rank;
    return std::nullopt;
}

std::optional<KeywordRank> KeywordService::getRankById(const QString &rankId) const
{
    if (const KeywordRank *rank = m_ranks.find(rankId)) return *rank;
    return std::nullopt;
}

bool KeywordService::isApplicationLoaded(const QString &applicationId) const
{
    return m_loadedApplicationIds.contains(applicationId);
}

QList<KeywordRanksSnapshot> KeywordService::getHistory(const QString &applicationId, const QString &keyword,
                                                       const QString &country) const
{
    QList<KeywordRanksSnapshot> history;
    for (const KeywordRanksSnapshot *snapshot : snapshotsOfPair(applicationId, keyword, country)) {
        history << *snapshot;
    }
    std::stable_sort(history.begin(), history.end(), [](const KeywordRanksSnapshot &a, const KeywordRanksSnapshot &b) {
        return a.checkedAt() < b.checkedAt();
    });
    return history;
}

QList<CompetitorKeyword> KeywordService::getKeywordsForCompetitor(const QString &applicationId,
                                                                  const QString &competitorAppId) const
{
    QList<CompetitorKeyword> result;
    for (const KeywordRank &rank : getAllForApplication(applicationId)) {
        const qsizetype index = rank.competitorAppIds().indexOf(competitorAppId);
        if (index >= 0) result << CompetitorKeyword(rank.keyword(), rank.country(), rank.rank(), int(index + 1));
    }
    std::stable_sort(result.begin(), result.end(), [](const CompetitorKeyword &a, const CompetitorKeyword &b) {
        return a.competitorPosition() < b.competitorPosition();
    });
    return result;
}

// --- Loads -----------------------------------------------------------------------------------

QCoro::Task<void> KeywordService::loadRanksForApplication(QString applicationId)
{
    const OrderedSet tracked =
        m_trackedKeywords ? m_trackedKeywords->trackedRankIdsForApplication(applicationId) : OrderedSet();

    // Every page is read before the held ranks of the application are replaced: a failed load
    // leaves them as they were. Ranks saved or removed here while the load runs stay as they
    // were left: what the pages bring for them is older.
    QPointer<KeywordService> self(this);
    ChangeJournal journal(this);
    auto endpoint = m_endpoints.ranks;
    const int pageSize = rankPageSize;
    std::vector<KeywordRank> loaded;
    for (int offset = 0;; offset += pageSize) {
        KeywordRankServerService::GetAllOptions options;
        options.applicationId = applicationId;
        options.includeTopCompetitors = true;
        options.limit = pageSize;
        options.offset = offset;
        auto request = endpoint->getAllRanks(options);
        auto page = co_await std::move(request);
        if (!self) co_return;
        const bool full = qsizetype(page.size()) >= pageSize;
        for (KeywordRank &rank : page) {
            if (tracked.contains(rank.id())) loaded.push_back(std::move(rank));
        }
        if (!full) break;
    }
    const QSet<QString> changed = journal.close();
    if (auto it = m_rankIdsByApplication.find(applicationId); it != m_rankIdsByApplication.end()) {
        QStringList ids;
        for (const QString &id : it->second) {
            if (!changed.contains(id)) ids << id;
        }
        for (const QString &id : ids) eraseRank(id);
    }
    for (KeywordRank &rank : loaded) {
        if (!changed.contains(rank.id())) putRank(std::move(rank));
    }
    m_loadedApplicationIds.insert(applicationId);
}

QCoro::Task<void> KeywordService::loadAllRanksPaginated(std::function<void(int, int)> progress)
{
    // The ranks are gathered apart and take the place of the held ones only once every page has
    // come: a load that fails leaves the held ranks as they were. Ranks saved or removed here
    // while the load runs are carried over into the new set.
    struct Loaded {
        OrderedMap<KeywordRank> ranks;
        std::unordered_map<QString, OrderedSet> idsByApplication;
        QSet<QString> loaded;
    };
    auto fresh = std::make_shared<Loaded>();
    auto unreadable = std::make_shared<QList<UnreadableRankRecord>>();
    QPointer<KeywordService> self(this);
    ChangeJournal journal(this);

    auto endpoint = m_endpoints.ranks;
    const int pageSize = rankPageSize;
    auto countRequest = endpoint->getCount();
    const qint64 count = co_await std::move(countRequest);
    if (!self) co_return;
    const int pages = count > 0 ? int((count + pageSize - 1) / pageSize) : 1;
    // Room for every rank at once: grown as they come, the index would be rebuilt (every id
    // hashed again) in the middle of a slice, tens of thousands of ids at a time.
    if (count > 0) fresh->ranks.reserve(std::size_t(std::min<qint64>(count, kMaxReservedRanks)));
    if (progress) progress(0, pages);
    for (int page = 1; page <= pages; ++page) {
        KeywordRankServerService::GetAllOptions options;
        options.limit = pageSize;
        options.offset = (page - 1) * pageSize;
        auto request = endpoint->getAllRanks(options, unreadable);
        std::vector<KeywordRank> items = co_await std::move(request);
        if (!self) co_return;
        const bool full = qsizetype(items.size()) >= pageSize;
        // A page holds thousands of ranks: they are indexed a slice at a time, the window's thread
        // drawing between slices. A slice ends after a few milliseconds, however many ranks that
        // was on this machine. Whether a rank is tracked is asked of the tracked keywords as they
        // stand when it is indexed.
        QElapsedTimer slice;
        slice.start();
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i > 0 && i % kRanksPerClockCheck == 0 && slice.nsecsElapsed() >= app_run::kSliceNanos) {
                auto turn = app_run::nextTurn();
                co_await std::move(turn);
                if (!self) co_return;
                slice.restart();
            }
            if (m_trackedKeywords && m_trackedKeywords->isTrackedRankId(items[i].id())) {
                const QString id = items[i].id();
                putByApplication(fresh->ranks, fresh->idsByApplication, id, std::move(items[i]));
            }
        }
        if (progress) progress(page, pages);
        if (!full) break;
    }

    const QSet<QString> changed = journal.close();
    for (const QString &id : changed) {
        if (const KeywordRank *rank = m_ranks.find(id)) {
            putByApplication(fresh->ranks, fresh->idsByApplication, id, *rank);
        } else {
            eraseByApplication(fresh->ranks, fresh->idsByApplication, id);
        }
    }
    // Every application with a held rank has its place in the index by application.
    for (const auto &entry : fresh->idsByApplication) fresh->loaded.insert(entry.first);
    std::swap(m_ranks, fresh->ranks);
    std::swap(m_rankIdsByApplication, fresh->idsByApplication);
    std::swap(m_loadedApplicationIds, fresh->loaded);
    // A record that could not be read counts when it is of a tracked keyword, or when it does not
    // even tell which keyword it is of.
    m_unreadableRanks.clear();
    for (UnreadableRankRecord &record : *unreadable) {
        const QString id = record.rankId();
        if (m_trackedKeywords && (id.isEmpty() || m_trackedKeywords->isTrackedRankId(id))) {
            m_unreadableRanks << std::move(record);
        }
    }
    // Freeing the ranks held before (tens of thousands of records) would hold up the window's
    // thread for many milliseconds: they are handed to a worker thread to free.
    if (!fresh->ranks.empty()) {
        QThreadPool::globalInstance()->start([old = std::move(fresh)]() mutable { old.reset(); });
    }
}

// --- Changes ---------------------------------------------------------------------------------

void KeywordService::saveRankLocal(const KeywordRank &rank)
{
    putRank(rank);
}

void KeywordService::saveRank(const KeywordRank &rank)
{
    putRank(rank);
    if (m_queue) {
        m_queue->enqueue(sync_writes::rankSave(rank.toMap()), reportingTo(m_endpoints.ranks));
        return;
    }
    syncInBackground(m_endpoints.ranks, m_endpoints.ranks->save(rank.toMap()));
}

void KeywordService::addKeyword(const QString &applicationId, const QString &keyword, const QString &country)
{
    const QString lowerKeyword = keyword.trimmed().toLower();
    const QString lowerCountry = country.toLower();
    const QString rankId = KeywordRank::makeId(applicationId, lowerKeyword, lowerCountry);
    if (m_trackedKeywords) {
        spawnDetached(m_trackedKeywords->trackKeyword(applicationId, lowerKeyword, lowerCountry));
    }
    if (m_ranks.contains(rankId)) return;

    KeywordRank::Fields placeholder;
    placeholder.id = rankId;
    placeholder.applicationId = applicationId;
    placeholder.keyword = lowerKeyword;
    placeholder.country = lowerCountry;
    placeholder.checkedAt = Timestamp::now();
    saveRank(KeywordRank(placeholder));
}

void KeywordService::removeKeyword(const QString &applicationId, const QString &keyword, const QString &country)
{
    eraseRank(KeywordRank::makeId(applicationId, keyword, country));
    const QString lowerKeyword = keyword.toLower();
    const QString lowerCountry = country.toLower();
    if (auto it = m_snapshotKeysByApplication.find(applicationId); it != m_snapshotKeysByApplication.end()) {
        QStringList doomed;
        for (const QString &key : it->second) {
            const KeywordRanksSnapshot *snapshot = m_snapshots.find(key);
            if (snapshot && snapshot->keyword().toLower() == lowerKeyword
                && snapshot->country().toLower() == lowerCountry) {
                doomed << key;
            }
        }
        for (const QString &key : doomed) eraseSnapshot(key);
    }
    if (m_trackedKeywords) {
        spawnDetached(m_trackedKeywords->untrackKeyword(applicationId, lowerKeyword, lowerCountry));
    }
}

void KeywordService::deleteAllForApplication(const QString &applicationId)
{
    QList<KeywordRank> collected;
    if (auto it = m_rankIdsByApplication.find(applicationId); it != m_rankIdsByApplication.end()) {
        for (const QString &id : it->second) {
            if (const KeywordRank *rank = m_ranks.find(id)) collected << *rank;
        }
    }
    for (const KeywordRank &rank : collected) eraseRank(rank.id());
    eraseSnapshotsOfApplication(applicationId);
    if (m_trackedKeywords) {
        // Every pair the team tracks for the application goes, also those whose ranks were never
        // loaded here (an application not opened since the start), and those with a cached rank
        // whose tracking is still on its way.
        QSet<QString> untracked;
        const auto untrack = [&](const QString &keyword, const QString &country) {
            const QString id = KeywordRank::makeId(applicationId, keyword, country);
            if (!untracked.contains(id)) {
                untracked.insert(id);
                spawnDetached(m_trackedKeywords->untrackKeyword(applicationId, keyword, country));
            }
        };
        for (const TeamTrackedKeyword &tracked : m_trackedKeywords->trackedForApplication(applicationId)) {
            untrack(tracked.keyword(), tracked.country());
        }
        for (const KeywordRank &rank : collected) untrack(rank.keyword(), rank.country());
    }
}

void KeywordService::clearLoadedApplicationIds()
{
    m_loadedApplicationIds.clear();
    m_ranks.clear();
    m_rankIdsByApplication.clear();
}

StorePlatform KeywordService::_platformOf(const QString &applicationId) const
{
    if (!m_applications) return StorePlatform::ios;
    try {
        if (const auto application = m_applications->getById(applicationId)) return application->platform();
    } catch (...) {
        // An application that cannot be read counts as unknown: App Store, as for a missing one.
    }
    return StorePlatform::ios;
}

int KeywordService::computeChangeAndAppendSnapshot(const QString &applicationId, const QString &keyword,
                                                   const QString &country, int newRank,
                                                   const QMap<QString, int> &competitorPositions, int difficulty,
                                                   int popularity)
{
    // The previous check of the pair: the newest held snapshot (the latest check time, and among
    // equal times the one stored last), or the held rank when it comes from a later check. Right
    // after a start no snapshot is held, and the held rank (as the backend keeps it) is the
    // previous check: without it every first check of a run would count as no change. A held
    // rank that was never checked (a keyword just added: no position, no results) is none.
    const KeywordRanksSnapshot *newest = nullptr;
    for (const KeywordRanksSnapshot *snapshot : snapshotsOfPair(applicationId, keyword, country)) {
        if (!newest || !(snapshot->checkedAt() < newest->checkedAt())) newest = snapshot;
    }
    std::optional<int> previousRank;
    if (newest) previousRank = newest->rank();
    if (const KeywordRank *held = m_ranks.find(KeywordRank::makeId(applicationId, keyword, country))) {
        const bool checked = held->rank() >= 1 || !held->competitorAppIds().isEmpty();
        if (checked && (!newest || newest->checkedAt() < held->checkedAt())) previousRank = held->rank();
    }
    int change = 0;
    if (previousRank) {
        const int unranked = _platformOf(applicationId).unrankedRank();
        const int previous = *previousRank >= 1 ? *previousRank : unranked;
        const int current = newRank >= 1 ? newRank : unranked;
        change = previous - current;
    }

    KeywordRanksSnapshot::Fields fields;
    fields.applicationId = applicationId;
    fields.keyword = keyword;
    fields.country = country;
    fields.rank = newRank;
    fields.popularity = popularity;
    fields.difficulty = difficulty;
    fields.checkedAt = Timestamp::now();
    fields.competitorPositions = competitorPositions;
    _appendSnapshot(KeywordRanksSnapshot(fields));
    return change;
}

void KeywordService::_appendSnapshot(const KeywordRanksSnapshot &snapshot)
{
    putSnapshot(snapshotKey(snapshot), snapshot);
    if (m_queue) {
        m_queue->enqueue(sync_writes::snapshotSave(snapshot.toMap()), reportingTo(m_endpoints.snapshots));
        return;
    }
    syncInBackground(m_endpoints.snapshots, m_endpoints.snapshots->save(snapshot.toMap()));
}
