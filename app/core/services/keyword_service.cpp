/*
 * Holds keyword ranks and rank snapshots in memory, fills the ranks page by page from the server
 * and sends local changes back in the background. Ranks are indexed by application, snapshots by
 * application and by application, keyword and country; the put and erase helpers keep stores and
 * indexes in step, so single changes must go through them. Loads keep only ranks whose id is
 * tracked, so tracking has to be known before a load starts. Queries read memory alone and do not
 * wait for the server.
 */
#include "services/keyword_service.h"

#include "services/application_service.h"
#include "services/background_sync.h"
#include "services/server_communication/keyword_rank_server_service.h"
#include "services/server_communication/keyword_ranks_snapshot_server_service.h"
#include "services/team_tracked_keyword_service.h"

#include <algorithm>

// `trackedKeywords` and `applications` may be null. Without the first, the loads work with an
// empty tracked set and so keep no rank; without the second, each application counts as iOS. The
// endpoints are used without a check.
KeywordService::KeywordService(Endpoints endpoints, TeamTrackedKeywordService *trackedKeywords,
                               ApplicationService *applications, QObject *parent)
    : QObject(parent), _endpoints(std::move(endpoints)), _trackedKeywords(trackedKeywords),
      _applications(applications)
{
}

KeywordService::~KeywordService() = default;

// --- Storage with its indexes ----------------------------------------------------------------

QString KeywordService::pairKey(const QString &applicationId, const QString &keyword, const QString &country)
{
    // An internal key only: the unit separator keeps "a:b" + "c" apart from "a" + "b:c".
    return applicationId + QChar(0x1F) + keyword + QChar(0x1F) + country;
}

// The check time in milliseconds is part of the key, so a second snapshot of the same pair within
// one millisecond replaces the first.
QString KeywordService::snapshotKey(const KeywordRanksSnapshot &snapshot)
{
    return snapshot.applicationId() + QLatin1Char(':') + snapshot.keyword() + QLatin1Char(':') + snapshot.country()
        + QLatin1Char(':') + QString::number(snapshot.checkedAt().millisSinceEpoch());
}

void KeywordService::putRank(const KeywordRank &rank)
{
    putByApplication(_ranks, _rankIdsByApplication, rank.id(), rank);
}

void KeywordService::eraseRank(const QString &rankId)
{
    eraseByApplication(_ranks, _rankIdsByApplication, rankId);
}

// Stores a snapshot and keeps both indexes in step. A known key may belong to another pair,
// because ":" can also occur inside a keyword: "a:b" with "c" and "a" with "b:c" give the same key
// at the same time. The key then moves from the old index entries to the new ones.
void KeywordService::putSnapshot(const QString &key, const KeywordRanksSnapshot &snapshot)
{
    if (const KeywordRanksSnapshot *old = _snapshots.find(key)) {
        const QString oldPair = pairKey(old->applicationId(), old->keyword(), old->country());
        const QString newPair = pairKey(snapshot.applicationId(), snapshot.keyword(), snapshot.country());
        if (oldPair != newPair) {
            if (auto it = _snapshotKeysByPair.find(oldPair); it != _snapshotKeysByPair.end()) it->second.erase(key);
            _snapshotKeysByPair[newPair].insert(key);
        }
        if (old->applicationId() != snapshot.applicationId()) {
            if (auto it = _snapshotKeysByApplication.find(old->applicationId());
                it != _snapshotKeysByApplication.end()) {
                it->second.erase(key);
            }
            _snapshotKeysByApplication[snapshot.applicationId()].insert(key);
        }
    } else {
        _snapshotKeysByPair[pairKey(snapshot.applicationId(), snapshot.keyword(), snapshot.country())].insert(key);
        _snapshotKeysByApplication[snapshot.applicationId()].insert(key);
    }
    // Comes last because `old` points into the store: the comparisons above need the previous
    // value intact.
    _snapshots.put(key, snapshot);
}

// Removes a snapshot from both indexes and then from the store; an unknown key changes nothing.
// `key` must not refer to an element of the index sets, since those elements are erased before its
// last use.
void KeywordService::eraseSnapshot(const QString &key)
{
    const KeywordRanksSnapshot *old = _snapshots.find(key);
    if (!old) return;
    const QString pair = pairKey(old->applicationId(), old->keyword(), old->country());
    if (auto it = _snapshotKeysByPair.find(pair); it != _snapshotKeysByPair.end()) {
        it->second.erase(key);
        // An emptied set is dropped, so the index keeps no entry for a pair without snapshots.
        if (it->second.empty()) _snapshotKeysByPair.erase(it);
    }
    if (auto it = _snapshotKeysByApplication.find(old->applicationId()); it != _snapshotKeysByApplication.end()) {
        it->second.erase(key);
        if (it->second.empty()) _snapshotKeysByApplication.erase(it);
    }
    // Only now may the snapshot go: `old` was read for both index lookups.
    _snapshots.erase(key);
}

void KeywordService::eraseSnapshotsOfApplication(const QString &applicationId)
{
    auto it = _snapshotKeysByApplication.find(applicationId);
    if (it == _snapshotKeysByApplication.end()) return;
    // The keys are copied first because eraseSnapshot removes them from this very set, and with
    // the last key removes the set itself, which would break a loop over it.
    QStringList keys;
    for (const QString &key : it->second) keys << key;
    for (const QString &key : keys) eraseSnapshot(key);
}

// Gives pointers into the store, to be used before the next put or erase. Keyword and country must
// match the stored spelling exactly, as no case is folded here.
QList<const KeywordRanksSnapshot *> KeywordService::snapshotsOfPair(const QString &applicationId,
                                                                    const QString &keyword,
                                                                    const QString &country) const
{
    QList<const KeywordRanksSnapshot *> result;
    auto it = _snapshotKeysByPair.find(pairKey(applicationId, keyword, country));
    if (it == _snapshotKeysByPair.end()) return result;
    result.reserve(qsizetype(it->second.size()));
    for (const QString &key : it->second) {
        if (const KeywordRanksSnapshot *snapshot = _snapshots.find(key)) result << snapshot;
    }
    return result;
}

// --- Queries ---------------------------------------------------------------------------------

QList<KeywordRank> KeywordService::getAllForApplication(const QString &applicationId) const
{
    QList<KeywordRank> result;
    auto it = _rankIdsByApplication.find(applicationId);
    if (it == _rankIdsByApplication.end()) return result;
    result.reserve(qsizetype(it->second.size()));
    for (const QString &id : it->second) {
        if (const KeywordRank *rank = _ranks.find(id)) result << *rank;
    }
    // Ranks of one keyword in several countries compare equal and keep the order of the index.
    std::stable_sort(result.begin(), result.end(),
                     [](const KeywordRank &a, const KeywordRank &b) { return a.keyword() < b.keyword(); });
    return result;
}

QStringList KeywordService::getKeywordsForApplication(const QString &applicationId, const QString &country) const
{
    QStringList keywords;
    auto it = _rankIdsByApplication.find(applicationId);
    if (it == _rankIdsByApplication.end()) return keywords;
    // Only the given country is lower-cased; the stored one is compared as it is. Ranks made by
    // addKeyword already hold it in lower case.
    const QString lowerCountry = country.toLower();
    // The set answers whether a keyword was met before, while the list keeps the order of the
    // index.
    QSet<QString> seen;
    for (const QString &id : it->second) {
        const KeywordRank *rank = _ranks.find(id);
        if (!rank || rank->country() != lowerCountry) continue;
        if (!seen.contains(rank->keyword())) {
            seen.insert(rank->keyword());
            keywords << rank->keyword();
        }
    }
    return keywords;
}

// Lists a keyword once even when it is held for several countries: "photo" in "us" and in "de"
// gives one entry.
QStringList KeywordService::getAllKeywordsForApplication(const QString &applicationId) const
{
    QStringList keywords;
    auto it = _rankIdsByApplication.find(applicationId);
    if (it == _rankIdsByApplication.end()) return keywords;
    QSet<QString> seen;
    for (const QString &id : it->second) {
        const KeywordRank *rank = _ranks.find(id);
        if (!rank || seen.contains(rank->keyword())) continue;
        seen.insert(rank->keyword());
        keywords << rank->keyword();
    }
    return keywords;
}

// Rebuilds the id from the three parts and looks it up directly, without a walk over the
// application's ranks. The result is a copy, so later changes to the store do not reach it.
std::optional<KeywordRank> KeywordService::getLatestRank(const QString &applicationId, const QString &keyword,
                                                         const QString &country) const
{
    if (const KeywordRank *rank = _ranks.find(KeywordRank::makeId(applicationId, keyword, country))) return *rank;
    return std::nullopt;
}

std::optional<KeywordRank> KeywordService::getRankById(const QString &rankId) const
{
    if (const KeywordRank *rank = _ranks.find(rankId)) return *rank;
    return std::nullopt;
}

// A load of one application marks it even when no rank was kept, while the full load marks only
// applications that hold at least one rank.
bool KeywordService::isApplicationLoaded(const QString &applicationId) const
{
    return _loadedApplicationIds.contains(applicationId);
}

// Gives copies, oldest first; snapshots with equal check times keep the order of the index.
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
        // The position counts from 1: a competitor at index 0 gets 1. An index of -1 means it is
        // not among the rank's competitors, and the rank is skipped.
        if (index >= 0) result << CompetitorKeyword(rank.keyword(), rank.country(), rank.rank(), int(index + 1));
    }
    // The input is sorted by keyword, and the stable sort keeps that order among equal positions.
    std::stable_sort(result.begin(), result.end(), [](const CompetitorKeyword &a, const CompetitorKeyword &b) {
        return a.competitorPosition() < b.competitorPosition();
    });
    return result;
}

// --- Loads -----------------------------------------------------------------------------------

bool KeywordService::storeTrackedPage(const std::vector<KeywordRank> &page, const OrderedSet &tracked)
{
    for (const KeywordRank &rank : page) {
        if (tracked.contains(rank.id())) putRank(rank);
    }
    // Tells whether another page may follow. It counts the page as received, not what was kept: a
    // full page without a single tracked rank must not end the load.
    return qsizetype(page.size()) >= rankPageSize;
}

// Replaces the held ranks of one application with the tracked ones from the server. The old ranks
// go before the first request, so queries made meanwhile see only the pages that have arrived.
QCoro::Task<void> KeywordService::loadRanksForApplication(QString applicationId)
{
    if (auto it = _rankIdsByApplication.find(applicationId); it != _rankIdsByApplication.end()) {
        // Copied first, since eraseRank changes the index that `it` points into.
        QStringList ids;
        for (const QString &id : it->second) ids << id;
        for (const QString &id : ids) eraseRank(id);
    }
    // Taken once, before the first wait: a keyword tracked during the load does not join this set.
    const OrderedSet tracked =
        _trackedKeywords ? _trackedKeywords->trackedRankIdsForApplication(applicationId) : OrderedSet();

    // Turns null when the service is destroyed during a wait. It is checked after each wait before
    // a member is touched, and the endpoint is a local copy.
    QPointer<KeywordService> self(this);
    auto endpoint = _endpoints.ranks;
    const int pageSize = rankPageSize;
    // The total is not known, so the loop runs until a page comes back short. When the ranks fill
    // exactly two pages, a third, empty one is requested to find the end.
    for (int offset = 0;; offset += pageSize) {
        KeywordRankServerService::GetAllOptions options;
        options.applicationId = applicationId;
        options.includeTopCompetitors = true;
        options.limit = pageSize;
        options.offset = offset;
        auto request = endpoint->getAllRanks(options);
        const auto page = co_await std::move(request);
        if (!self) co_return;
        if (!storeTrackedPage(page, tracked)) break;
    }
    // Reached only after the last page; a request that throws leaves the load before this line.
    _loadedApplicationIds.insert(applicationId);
}

// Replaces the ranks of all applications at once; snapshots stay. `progress` may be empty;
// otherwise it gets the pages done and the total, starting with 0 before the first page.
QCoro::Task<void> KeywordService::loadAllRanksPaginated(std::function<void(int, int)> progress)
{
    _ranks.clear();
    _rankIdsByApplication.clear();
    _loadedApplicationIds.clear();
    const OrderedSet tracked = _trackedKeywords ? _trackedKeywords->trackedRankIds() : OrderedSet();

    QPointer<KeywordService> self(this);
    auto endpoint = _endpoints.ranks;
    const int pageSize = rankPageSize;
    auto countRequest = endpoint->getCount();
    const qint64 count = co_await std::move(countRequest);
    if (!self) co_return;
    // Rounds up: 250 ranks at a page size of 100 make (250 + 99) / 100 = 3 pages. A count of 0 or
    // less still asks for one page.
    const int pages = count > 0 ? int((count + pageSize - 1) / pageSize) : 1;
    if (progress) progress(0, pages);
    for (int page = 1; page <= pages; ++page) {
        KeywordRankServerService::GetAllOptions options;
        options.limit = pageSize;
        options.offset = (page - 1) * pageSize;
        auto request = endpoint->getAllRanks(options);
        const auto items = co_await std::move(request);
        if (!self) co_return;
        const bool full = storeTrackedPage(items, tracked);
        if (progress) progress(page, pages);
        // A short page is the last one even if the count promised more, so progress may end below
        // the total.
        if (!full) break;
    }
    for (const auto &entry : _ranks) _loadedApplicationIds.insert(entry.second.applicationId());
}

// --- Changes ---------------------------------------------------------------------------------

void KeywordService::saveRankLocal(const KeywordRank &rank)
{
    // Changes memory only; saveRank also sends the rank to the server.
    putRank(rank);
}

void KeywordService::saveRank(const KeywordRank &rank)
{
    // Stored before it is sent, so queries see the rank at once.
    putRank(rank);
    syncInBackground(_endpoints.ranks, _endpoints.ranks->save(rank.toMap()));
}

void KeywordService::addKeyword(const QString &applicationId, const QString &keyword, const QString &country)
{
    // "  Photo Editor " and "US" become "photo editor" and "us", so different spellings lead to
    // the same rank id.
    const QString lowerKeyword = keyword.trimmed().toLower();
    const QString lowerCountry = country.toLower();
    const QString rankId = KeywordRank::makeId(applicationId, lowerKeyword, lowerCountry);
    if (_trackedKeywords) {
        spawnDetached(_trackedKeywords->trackKeyword(applicationId, lowerKeyword, lowerCountry));
    }
    // Tracking is requested even when the rank is already held, but its values must not be
    // overwritten by the empty placeholder below.
    if (_ranks.contains(rankId)) return;

    // Makes the new keyword appear in the queries before it has a checked rank. Fields not set
    // here keep their defaults.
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
    // Goes over the application's snapshots rather than the pair index, which finds only the exact
    // spelling: here both sides are lower-cased, so "Photo" and "photo" both go.
    if (auto it = _snapshotKeysByApplication.find(applicationId); it != _snapshotKeysByApplication.end()) {
        // Collected first because eraseSnapshot changes the set being walked.
        QStringList doomed;
        for (const QString &key : it->second) {
            const KeywordRanksSnapshot *snapshot = _snapshots.find(key);
            if (snapshot && snapshot->keyword().toLower() == lowerKeyword
                && snapshot->country().toLower() == lowerCountry) {
                doomed << key;
            }
        }
        for (const QString &key : doomed) eraseSnapshot(key);
    }
    if (_trackedKeywords) {
        spawnDetached(_trackedKeywords->untrackKeyword(applicationId, lowerKeyword, lowerCountry));
    }
}

void KeywordService::deleteAllForApplication(const QString &applicationId)
{
    // Full copies, not ids: the keyword and country are still needed for untracking once the ranks
    // are erased.
    QList<KeywordRank> collected;
    if (auto it = _rankIdsByApplication.find(applicationId); it != _rankIdsByApplication.end()) {
        for (const QString &id : it->second) {
            if (const KeywordRank *rank = _ranks.find(id)) collected << *rank;
        }
    }
    for (const KeywordRank &rank : collected) eraseRank(rank.id());
    eraseSnapshotsOfApplication(applicationId);
    if (_trackedKeywords) {
        for (const KeywordRank &rank : collected) {
            spawnDetached(_trackedKeywords->untrackKeyword(applicationId, rank.keyword(), rank.country()));
        }
    }
}

// Drops the held ranks together with the loaded marks; snapshots and tracking stay as they are,
// and nothing is sent to the server.
void KeywordService::clearLoadedApplicationIds()
{
    _loadedApplicationIds.clear();
    _ranks.clear();
    _rankIdsByApplication.clear();
}

StorePlatform KeywordService::_platformOf(const QString &applicationId) const
{
    if (!_applications) return StorePlatform::ios;
    // Any failure falls back to iOS. The platform only selects the value for "unranked" here, and
    // a failed lookup should not keep a snapshot from being recorded.
    try {
        if (const auto application = _applications->getById(applicationId)) return application->platform();
    } catch (...) {
    }
    return StorePlatform::ios;
}

// Records a new check and returns the change since the previous one, positive when the keyword
// moved up: from 12 to 5 gives 7. The first check of a pair gives 0.
int KeywordService::computeChangeAndAppendSnapshot(const QString &applicationId, const QString &keyword,
                                                   const QString &country, int newRank,
                                                   const QMap<QString, int> &competitorPositions, int difficulty,
                                                   int popularity)
{
    // The newest held snapshot of the pair: the latest check time, and among equal times the
    // one stored last (the last one after a stable sort by time).
    const KeywordRanksSnapshot *newest = nullptr;
    // Must run before the new snapshot is appended, or that one would be found as the newest and
    // compared with itself.
    for (const KeywordRanksSnapshot *snapshot : snapshotsOfPair(applicationId, keyword, country)) {
        if (!newest || !(snapshot->checkedAt() < newest->checkedAt())) newest = snapshot;
    }
    int change = 0;
    if (newest) {
        // A rank below 1 is replaced by the platform's unranked value on both sides, so entering
        // or leaving the ranking counts as a move. If that value were 201, falling from 50 to
        // unranked would give 50 - 201 = -151; staying unranked gives 0.
        const int unranked = _platformOf(applicationId).unrankedRank();
        const int previous = newest->rank() >= 1 ? newest->rank() : unranked;
        const int current = newRank >= 1 ? newRank : unranked;
        change = previous - current;
    }

    KeywordRanksSnapshot::Fields fields;
    fields.applicationId = applicationId;
    fields.keyword = keyword;
    fields.country = country;
    // Stores the rank as received, not the replacement used for the change; the next call does its
    // own replacing.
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
    // Held in memory first, so the next check already compares with it; the send goes on in the
    // background.
    putSnapshot(snapshotKey(snapshot), snapshot);
    syncInBackground(_endpoints.snapshots, _endpoints.snapshots->save(snapshot.toMap()));
}
