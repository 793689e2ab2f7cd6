/*
 * Turns portfolio changes into queue entries and later replays those entries against the backend.
 * The builder functions pack their arguments into a JSON payload, with a kind and a record key
 * that sets which writes wait for each other. send() picks a branch by that kind and reads the
 * payload back by the same field names, so a builder and its branch must change together, and
 * entries already on disk still carry the names they were stored with. Endpoint objects are built
 * once per recorded team and share one session object that reports that team. For kinds that
 * repeatable() refuses, findApplied() looks on the backend for the result of an earlier attempt,
 * where the kind leaves something to look for.
 */
#include "services/portfolio/sync_writes.h"

#include "data/keyword_rank.h"
#include "services/server_communication/app_version_server_service.h"
#include "services/server_communication/auth_token_provider.h"
#include "services/server_communication/competitor_app_server_service.h"
#include "services/server_communication/folder_server_service.h"
#include "services/server_communication/keyword_rank_server_service.h"
#include "services/server_communication/keyword_ranks_snapshot_server_service.h"
#include "services/server_communication/team_application_server_service.h"
#include "services/server_communication/team_tracked_keyword_server_service.h"
#include "utils/timestamp.h"
#include "data/json_map_reader.h"

namespace sync_writes {
namespace {

std::string str(const QString &value) { return value.toStdString(); }

// The team stays unset for the kinds whose builder takes none: folders, versions, ranks,
// snapshots, refreshes and competitors. The kind must be plain ASCII, since it is converted as
// Latin-1 here and compared as Latin-1 in send().
SyncQueue::Write make(const char *kind, QString key, Json payload, std::optional<QString> teamId = std::nullopt)
{
    SyncQueue::Write write;
    write.kind = QString::fromLatin1(kind);
    write.recordKey = std::move(key);
    write.payload = std::move(payload);
    write.teamId = std::move(teamId);
    return write;
}

// Rank saves, snapshot saves and refreshes of the same application, keyword and country share this
// key, so they go out in the order they were recorded.
QString rankKey(const QString &applicationId, const QString &keyword, const QString &country)
{
    return QStringLiteral("rank:") + KeywordRank::makeId(applicationId, keyword, country);
}

// The key covers the whole team, not one keyword, because a bulk add holds many pairs and a later
// removal may concern any of them. Team "42" gives "tracked:42" for adds, bulk adds and removals
// alike.
QString trackedKey(const QString &teamId) { return QStringLiteral("tracked:") + teamId; }

} // namespace

// Uses the same key as applicationRemove(), so an update recorded before a removal of that
// application cannot overtake it.
SyncQueue::Write applicationUpdate(const QString &teamId, const QString &applicationId, Json map)
{
    return make(kApplicationUpdate, QStringLiteral("application:") + applicationId,
                Json{{"applicationId", str(applicationId)}, {"map", std::move(map)}}, teamId);
}

SyncQueue::Write applicationRemove(const QString &teamId, const QString &applicationId)
{
    return make(kApplicationRemove, QStringLiteral("application:") + applicationId,
                Json{{"applicationId", str(applicationId)}}, teamId);
}

SyncQueue::Write folderSave(Json folderMap)
{
    // The id is read before the map is moved into the payload; afterwards the map no longer holds
    // it. With an empty id the key is the bare "folder:", which all such saves then share.
    const QString id = JsonMapReader::textInOrEmpty(folderMap, "id");
    return make(kFolderSave, QStringLiteral("folder:") + id, Json{{"map", std::move(folderMap)}});
}

SyncQueue::Write folderDelete(const QString &folderId)
{
    return make(kFolderDelete, QStringLiteral("folder:") + folderId, Json{{"folderId", str(folderId)}});
}

SyncQueue::Write versionSave(Json versionMap)
{
    const QString id = JsonMapReader::textInOrEmpty(versionMap, "id");
    return make(kVersionSave, QStringLiteral("version:") + id, Json{{"map", std::move(versionMap)}});
}

SyncQueue::Write versionDelete(const QString &versionId)
{
    return make(kVersionDelete, QStringLiteral("version:") + versionId, Json{{"versionId", str(versionId)}});
}

SyncQueue::Write rankSave(Json rankMap)
{
    // Built in its own statement because the order in which call arguments are evaluated is
    // unspecified: inside the make() call, the fields could be read after rankMap was moved from.
    const QString key = rankKey(JsonMapReader::textInOrEmpty(rankMap, "applicationId"), JsonMapReader::textInOrEmpty(rankMap, "keyword"),
                                JsonMapReader::textInOrEmpty(rankMap, "country"));
    return make(kRankSave, key, Json{{"map", std::move(rankMap)}});
}

SyncQueue::Write snapshotSave(Json snapshotMap)
{
    const QString key = rankKey(JsonMapReader::textInOrEmpty(snapshotMap, "applicationId"), JsonMapReader::textInOrEmpty(snapshotMap, "keyword"),
                                JsonMapReader::textInOrEmpty(snapshotMap, "country"));
    return make(kSnapshotSave, key, Json{{"map", std::move(snapshotMap)}});
}

SyncQueue::Write refreshFromResults(const QString &country, int difficulty, const QString &keyword,
                                    StorePlatform platform, int popularity, JsonList rawResults,
                                    const QString &applicationId)
{
    // Starting from an explicit array stores an empty result list as [] and not as null. The
    // entries can be moved out because the list was passed by value.
    Json raw = Json::array();
    for (Json &entry : rawResults) raw.push_back(std::move(entry));
    // The platform is stored as its text value, which send() turns back with
    // StorePlatform::fromValue().
    return make(kRefreshFromResults, rankKey(applicationId, keyword, country),
                Json{{"country", str(country)},
                     {"difficulty", difficulty},
                     {"keyword", str(keyword)},
                     {"platform", str(platform.value())},
                     {"popularity", popularity},
                     {"rawResults", std::move(raw)},
                     {"applicationId", str(applicationId)}});
}

SyncQueue::Write trackedAdd(const QString &teamId, const QString &applicationId, const QString &keyword,
                            const QString &country)
{
    return make(kTrackedAdd, trackedKey(teamId),
                Json{{"applicationId", str(applicationId)}, {"keyword", str(keyword)}, {"country", str(country)}},
                teamId);
}

SyncQueue::Write trackedAddBulk(const QString &teamId, JsonList keywords)
{
    Json list = Json::array();
    for (Json &entry : keywords) list.push_back(std::move(entry));
    return make(kTrackedAddBulk, trackedKey(teamId), Json{{"keywords", std::move(list)}}, teamId);
}

SyncQueue::Write trackedRemove(const QString &teamId, const QString &applicationId, const QString &keyword,
                               const QString &country, std::optional<qint64> recordId)
{
    Json payload{{"applicationId", str(applicationId)}, {"keyword", str(keyword)}, {"country", str(country)}};
    // An unknown id is stored as an explicit null. An id of 17 is stored as 17 and used directly
    // by send(), while null fails its integer check and leads to the lookup of the pair.
    payload["recordId"] = recordId ? Json(*recordId) : Json(nullptr);
    return make(kTrackedRemove, trackedKey(teamId), std::move(payload), teamId);
}

SyncQueue::Write competitorSave(Json map)
{
    // "appId" wins over "id" for the key, so {"id": "7"} alone gives "competitor:7". The map
    // itself goes into the payload unchanged.
    QString id = JsonMapReader::textInOrEmpty(map, "appId");
    if (id.isEmpty()) id = JsonMapReader::textInOrEmpty(map, "id");
    return make(kCompetitorSave, QStringLiteral("competitor:") + id, Json{{"map", std::move(map)}});
}

SyncQueue::Write competitorSaveBulk(JsonList maps)
{
    Json list = Json::array();
    for (Json &entry : maps) list.push_back(std::move(entry));
    // One key for every bulk save: they go out one after the other, as their chunks do.
    return make(kCompetitorSaveBulk, QStringLiteral("competitor-apps"), Json{{"maps", std::move(list)}});
}

} // namespace sync_writes

namespace {

// The signed-in session's token with the team that was active when a write was recorded.
class RecordedTeamSession final : public AuthTokenProvider {
public:
    // Keeps the session pointer without owning it, so a session given here must outlive this
    // object. Null is allowed.
    RecordedTeamSession(AuthTokenProvider *session, QString teamId) : m_session(session), m_teamId(std::move(teamId)) {}

    QCoro::Task<std::optional<QString>> getIdToken() override
    {
        // With no session of its own, the process-wide provider is looked up at each call, so one
        // that is installed or replaced after construction is still picked up.
        AuthTokenProvider *session = m_session ? m_session : AuthTokenProvider::instance();
        // This function is not a coroutine and has to return a task, so the missing token comes
        // from a small coroutine that yields nullopt.
        if (!session) return none();
        return session->getIdToken();
    }
    // Reports the recorded team, not the one active now: a write made in team A still goes out as
    // A after the user has switched to B. The empty text that stands for no team in a stored write
    // becomes nullopt.
    std::optional<QString> activeTeamId() const override
    {
        return m_teamId.isEmpty() ? std::nullopt : std::optional<QString>(m_teamId);
    }

private:
    static QCoro::Task<std::optional<QString>> none() { co_return std::nullopt; }
    AuthTokenProvider *m_session;
    QString m_teamId;
};

// A missing field, or one that is not an array, gives an empty list. The entries are copied, so
// the stored payload stays intact for another attempt.
JsonList listAt(const Json &payload, const char *key)
{
    JsonList list;
    auto it = payload.find(key);
    if (it != payload.end() && it->is_array()) {
        for (const Json &entry : *it) list.push_back(entry);
    }
    return list;
}

// Returns a reference into the payload, valid only as long as the payload lives. The fallback
// object is static so that the reference does not dangle when there is no "map".
const Json &mapAt(const Json &payload)
{
    static const Json empty = Json::object();
    auto it = payload.find("map");
    return it == payload.end() ? empty : *it;
}

// The application id must match exactly, while keyword and country ignore case: "Photo Editor" in
// "US" matches "photo editor" in "us". A field that is missing or not text compares as empty.
bool samePair(const Json &record, const Json &payload)
{
    auto field = [](const Json &map, const char *key) {
        auto it = map.find(key);
        return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
    };
    return field(record, "applicationId") == field(payload, "applicationId") &&
           field(record, "keyword").toLower() == field(payload, "keyword").toLower() &&
           field(record, "country").toLower() == field(payload, "country").toLower();
}

} // namespace

struct BackendSyncSender::Team {
    // Declared before the endpoints, which hold its raw pointer: members are destroyed in reverse
    // order, so the session goes last.
    std::unique_ptr<RecordedTeamSession> session;
    std::shared_ptr<TeamApplicationServerService> applications;
    std::shared_ptr<FolderServerService> folders;
    std::shared_ptr<AppVersionServerService> versions;
    std::shared_ptr<KeywordRankServerService> ranks;
    std::shared_ptr<KeywordRanksSnapshotServerService> snapshots;
    std::shared_ptr<TeamTrackedKeywordServerService> tracked;
    std::shared_ptr<CompetitorAppServerService> competitors;
};

// The prototype is only read during construction and may go away afterwards. The session pointer
// is kept and handed to every team's session, so it must outlive the sender unless it is null.
BackendSyncSender::BackendSyncSender(const BaseServerService &prototype, AuthTokenProvider *session)
    : m_attemptTimeout(prototype.attemptTimeout), m_retryWait(prototype.retryWait),
      m_maxAttempts(prototype.maxAttempts), m_session(session)
{
    try {
        m_baseUrl = prototype.baseUrl().toString();
    } catch (const std::exception &) {
        // Not a usable address now: every request resolves it again (and fails as before).
    }
}

BackendSyncSender::~BackendSyncSender() = default;

std::shared_ptr<BackendSyncSender::Team> BackendSyncSender::team(const QString &teamId)
{
    // The lookup inserts an empty entry for a new team, and filling this reference fills the map.
    // References into a std::map stay valid when other teams are added. The map has no lock, so
    // calls must not overlap on different threads.
    std::shared_ptr<Team> &held = m_teams[teamId];
    if (held) return held;
    held = std::make_shared<Team>();
    held->session = std::make_unique<RecordedTeamSession>(m_session, teamId);
    auto configure = [this](BaseServerService &endpoint) {
        if (m_baseUrl) endpoint.setBaseUrl(*m_baseUrl);
        endpoint.attemptTimeout = m_attemptTimeout;
        endpoint.retryWait = m_retryWait;
        endpoint.maxAttempts = m_maxAttempts;
    };
    AuthTokenProvider *session = held->session.get();
    held->applications = std::make_shared<TeamApplicationServerService>(session);
    held->folders = std::make_shared<FolderServerService>(session);
    held->versions = std::make_shared<AppVersionServerService>(session);
    held->ranks = std::make_shared<KeywordRankServerService>(session);
    held->snapshots = std::make_shared<KeywordRanksSnapshotServerService>(session);
    held->tracked = std::make_shared<TeamTrackedKeywordServerService>(session);
    held->competitors = std::make_shared<CompetitorAppServerService>(session);
    // An endpoint added to Team must be listed here too, or it keeps its own default address,
    // timeout, retry wait and attempt limit.
    for (BaseServerService *endpoint : std::initializer_list<BaseServerService *>{
             held->applications.get(), held->folders.get(), held->versions.get(), held->ranks.get(),
             held->snapshots.get(), held->tracked.get(), held->competitors.get()}) {
        configure(*endpoint);
    }
    return held;
}

// Works by exclusion: a new kind counts as repeatable until it is named here, so one whose repeat
// would create a second record has to be added.
bool BackendSyncSender::repeatable(const QString &kind) const
{
    using namespace sync_writes;
    // A snapshot and a refresh from results carry no identity of their own, and a single add of
    // a tracked keyword creates a record with the backend's id: a repeat could store them twice.
    return kind != QLatin1String(kSnapshotSave) && kind != QLatin1String(kRefreshFromResults) &&
           kind != QLatin1String(kTrackedAdd);
}

// Gives the backend's answer for the kinds whose branch returns one, and an empty object for the
// others; failures leave as exceptions. The write is taken by reference and used across suspension
// points, so the caller must keep it alive until the task has finished.
QCoro::Task<Json> BackendSyncSender::send(const StoredWrite &write)
{
    using namespace sync_writes;
    // The team's endpoints stay alive for the request (the map never drops them).
    const std::shared_ptr<Team> t = team(write.teamId);
    const QString &kind = write.kind;
    const Json &p = write.payload;
    const QString teamId = write.teamId;
    if (kind == QLatin1String(kApplicationUpdate)) {
        auto call = t->applications->update(teamId, JsonMapReader::textInOrEmpty(p, "applicationId"), mapAt(p));
        co_await std::move(call);
    } else if (kind == QLatin1String(kApplicationRemove)) {
        auto call = t->applications->remove(teamId, JsonMapReader::textInOrEmpty(p, "applicationId"));
        co_await std::move(call);
    } else if (kind == QLatin1String(kFolderSave)) {
        auto call = t->folders->save(mapAt(p));
        co_return co_await std::move(call);
    } else if (kind == QLatin1String(kFolderDelete)) {
        auto call = t->folders->deleteFolder(JsonMapReader::textInOrEmpty(p, "folderId"));
        co_await std::move(call);
    } else if (kind == QLatin1String(kVersionSave)) {
        auto call = t->versions->save(mapAt(p));
        co_return co_await std::move(call);
    } else if (kind == QLatin1String(kVersionDelete)) {
        auto call = t->versions->deleteVersion(JsonMapReader::textInOrEmpty(p, "versionId"));
        co_await std::move(call);
    } else if (kind == QLatin1String(kRankSave)) {
        auto call = t->ranks->save(mapAt(p));
        co_return co_await std::move(call);
    } else if (kind == QLatin1String(kSnapshotSave)) {
        auto call = t->snapshots->save(mapAt(p));
        co_await std::move(call);
    } else if (kind == QLatin1String(kRefreshFromResults)) {
        KeywordRankRefreshOptions options;
        options.applicationId = JsonMapReader::textInOrEmpty(p, "applicationId");
        // A missing difficulty or popularity is read as 0, but a stored value that is not a number
        // makes value() throw.
        auto call = t->ranks->refreshFromResults(JsonMapReader::textInOrEmpty(p, "country"), p.value("difficulty", 0),
                                                 JsonMapReader::textInOrEmpty(p, "keyword"),
                                                 StorePlatform::fromValue(JsonMapReader::textInOrEmpty(p, "platform")),
                                                 p.value("popularity", 0), listAt(p, "rawResults"), options);
        co_return co_await std::move(call);
    } else if (kind == QLatin1String(kTrackedAdd)) {
        // The country goes before the keyword here, the reverse of the trackedAdd() builder. Both
        // are text, so the compiler would not notice a swap.
        auto call = t->tracked->addAnswer(teamId, JsonMapReader::textInOrEmpty(p, "applicationId"), JsonMapReader::textInOrEmpty(p, "country"),
                                    JsonMapReader::textInOrEmpty(p, "keyword"));
        co_return co_await std::move(call);
    } else if (kind == QLatin1String(kTrackedAddBulk)) {
        auto call = t->tracked->addBulkAnswer(teamId, listAt(p, "keywords"));
        co_return co_await std::move(call);
    } else if (kind == QLatin1String(kTrackedRemove)) {
        std::optional<qint64> recordId;
        // Null, a missing field and a non-integer value all leave the id empty, which leads to the
        // lookup below.
        if (auto it = p.find("recordId"); it != p.end() && it->is_number_integer()) recordId = it->get<qint64>();
        if (!recordId) {
            // Added while its answer was still out: the backend's record of the pair, if any.
            auto list = t->tracked->getAllMaps(teamId);
            const JsonList records = co_await std::move(list);
            // The first record of the pair decides, and the search stops there. For a removal of
            // "Notes" in "US", a backend record with id 17, keyword "notes" and country "us" makes
            // the call below remove 17.
            for (const Json &record : records) {
                if (samePair(record, p)) {
                    if (auto id = record.find("id"); id != record.end() && id->is_number_integer()) {
                        recordId = id->get<qint64>();
                    }
                    break;
                }
            }
            if (!recordId) co_return Json::object(); // not on the backend: nothing to remove
        }
        auto call = t->tracked->remove(teamId, *recordId);
        co_await std::move(call);
    } else if (kind == QLatin1String(kCompetitorSave)) {
        auto call = t->competitors->save(mapAt(p));
        co_await std::move(call);
    } else if (kind == QLatin1String(kCompetitorSaveBulk)) {
        auto call = t->competitors->saveBulk(listAt(p, "maps"));
        co_await std::move(call);
    } else {
        // A stored kind that matches no branch ends in an error, because falling through would
        // return the empty object that means success.
        throw std::runtime_error("unknown kind of background write: " + kind.toStdString());
    }
    // Reached by the branches that wait for their call but pass no answer on, such as updates,
    // removals and snapshot saves.
    co_return Json::object();
}

// Has three outcomes: the backend's record when the write is found there, nullopt when it is not,
// and an exception when the kind cannot be checked. Nothing is changed on the backend. The write
// must stay alive until the task has finished.
QCoro::Task<std::optional<Json>> BackendSyncSender::findApplied(const StoredWrite &write)
{
    using namespace sync_writes;
    const std::shared_ptr<Team> t = team(write.teamId);
    const Json &p = write.payload;
    if (write.kind == QLatin1String(kTrackedAdd)) {
        auto list = t->tracked->getAllMaps(write.teamId);
        const JsonList records = co_await std::move(list);
        for (const Json &record : records) {
            // The full backend record is returned, so the caller also gets the id that the backend
            // gave the pair. A record that existed before this write matches just as well.
            if (samePair(record, p)) co_return record;
        }
        co_return std::nullopt;
    }
    if (write.kind == QLatin1String(kSnapshotSave)) {
        const Json &map = mapAt(p);
        // When the stored time cannot be parsed, no snapshot can match and the result is nullopt.
        const std::optional<Timestamp> at = Timestamp::parse(JsonMapReader::textInOrEmpty(map, "checkedAt"));
        KeywordRanksSnapshotGetAllOptions options;
        options.country = JsonMapReader::textInOrEmpty(map, "country");
        options.keyword = JsonMapReader::textInOrEmpty(map, "keyword");
        // The loop below compares only the time, so it relies on this request to limit the list to
        // the right application, keyword and country.
        auto list = t->snapshots->getAllMaps(JsonMapReader::textInOrEmpty(map, "applicationId"), options);
        const JsonList snapshots = co_await std::move(list);
        for (const Json &snapshot : snapshots) {
            const std::optional<Timestamp> held = Timestamp::parse(JsonMapReader::textInOrEmpty(snapshot, "checkedAt"));
            // Times are compared as instants in microseconds, not as text, so two spellings of the
            // same moment match, while a difference of one microsecond does not.
            if (at && held && held->microsSinceEpoch() == at->microsSinceEpoch()) co_return snapshot;
        }
        co_return std::nullopt;
    }
    // Also reached by a refresh from results, which repeatable() refuses as well: such a write can
    // be neither repeated freely nor looked up, and the caller has to handle this exception for
    // it.
    throw SyncWriteUncheckable();
}
