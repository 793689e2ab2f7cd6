#pragma once

#include "services/portfolio/sync_queue.h"
#include "services/server_communication/base_server_service.h"
#include "data/store_platform.h"

#include <QString>

#include <map>
#include <memory>
#include <optional>

class AppVersionServerService;
class CompetitorAppServerService;
class FolderServerService;
class KeywordRankServerService;
class KeywordRanksSnapshotServerService;
class TeamApplicationServerService;
class TeamTrackedKeywordServerService;

// The background writes of the data and refresh services: what each one records and how it is
// sent (always through the endpoint class that sent it before there was a queue).
namespace sync_writes {

// Kinds.
inline constexpr char kApplicationUpdate[] = "application.update";
inline constexpr char kApplicationRemove[] = "application.remove";
inline constexpr char kFolderSave[] = "folder.save";
inline constexpr char kFolderDelete[] = "folder.delete";
inline constexpr char kVersionSave[] = "version.save";
inline constexpr char kVersionDelete[] = "version.delete";
inline constexpr char kRankSave[] = "rank.save";
inline constexpr char kSnapshotSave[] = "snapshot.save";
inline constexpr char kRefreshFromResults[] = "rank.refreshFromResults";
inline constexpr char kTrackedAdd[] = "tracked.add";
inline constexpr char kTrackedAddBulk[] = "tracked.addBulk";
inline constexpr char kTrackedRemove[] = "tracked.remove";
inline constexpr char kCompetitorSave[] = "competitor.save";
inline constexpr char kCompetitorSaveBulk[] = "competitor.saveBulk";

SyncQueue::Write applicationUpdate(const QString &teamId, const QString &applicationId, Json map);
SyncQueue::Write applicationRemove(const QString &teamId, const QString &applicationId);
SyncQueue::Write folderSave(Json folderMap);
SyncQueue::Write folderDelete(const QString &folderId);
SyncQueue::Write versionSave(Json versionMap);
SyncQueue::Write versionDelete(const QString &versionId);
SyncQueue::Write rankSave(Json rankMap);
SyncQueue::Write snapshotSave(Json snapshotMap);
SyncQueue::Write refreshFromResults(const QString &country, int difficulty, const QString &keyword,
                                    StorePlatform platform, int popularity, JsonList rawResults,
                                    const QString &applicationId);
// The tracked-keyword writes of one team go out one after the other: a removal needs the record
// id that the backend gives when the pair is added.
SyncQueue::Write trackedAdd(const QString &teamId, const QString &applicationId, const QString &keyword,
                            const QString &country);
SyncQueue::Write trackedAddBulk(const QString &teamId, JsonList keywords);
// `recordId` none: the pair's record is looked up on the backend when the removal goes out.
SyncQueue::Write trackedRemove(const QString &teamId, const QString &applicationId, const QString &keyword,
                               const QString &country, std::optional<qint64> recordId);
SyncQueue::Write competitorSave(Json map);
SyncQueue::Write competitorSaveBulk(JsonList maps);

} // namespace sync_writes

// Sends the recorded writes through the endpoint classes, each with the team that was active
// when it was recorded (in the "X-Team-Id" header as in the path) and the session's token.
class BackendSyncSender : public SyncWriteSender {
public:
    // `prototype`: an endpoint object whose address and timing the sender's endpoints copy.
    // `session` null: the process-wide AuthTokenProvider at each request.
    explicit BackendSyncSender(const BaseServerService &prototype, AuthTokenProvider *session = nullptr);
    ~BackendSyncSender() override;

    QCoro::Task<Json> send(const StoredWrite &write) override;
    bool repeatable(const QString &kind) const override;
    QCoro::Task<std::optional<Json>> findApplied(const StoredWrite &write) override;

private:
    struct Team;
    std::shared_ptr<Team> team(const QString &teamId);

    std::optional<QString> m_baseUrl;
    std::chrono::milliseconds m_attemptTimeout;
    std::chrono::milliseconds m_retryWait;
    int m_maxAttempts;
    AuthTokenProvider *m_session;
    std::map<QString, std::shared_ptr<Team>> m_teams;
};
