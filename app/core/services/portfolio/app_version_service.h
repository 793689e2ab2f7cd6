#pragma once

#include "services/portfolio/sync_queue.h"
#include "data/app_version.h"
#include "data/application.h"
#include "data/store_platform.h"
#include "utils/ordered_map.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class AppVersionServerService;
class ApplicationService;

// Every version of the team's applications in memory, written through to the backend in the
// background; creates automatic versions from the stores' current metadata, tells whether the
// store shows a version text not stored yet, and merges the texts of all versions.
class AppVersionService : public QObject {
    Q_OBJECT
public:
    // The region-metadata map of an app in a country, or nothing when the store does not offer
    // it there or could not be asked (AsoService::fetchFullMetadata).
    using MetadataLookup =
        std::function<QCoro::Task<std::optional<Json>>(QString appId, StorePlatform platform, QString country)>;

    struct ManualVersion {
        QString applicationId;
        QString versionString;
        Json regionMetadata;  // country -> metadata map
        Json regionAsoFields; // country -> field key -> text
        std::optional<QString> appDeveloper;   // none: the version names no developer
        std::optional<QString> appPrimaryGenre; // none: no genre
        QString source = QStringLiteral("manual");
    };

    struct AggregatedAsoFields {
        QString keywords;
        QString descriptions;
        QString subtitles;
        QString titles;
    };

    AppVersionService(std::shared_ptr<AppVersionServerService> endpoint, ApplicationService *applications,
                      MetadataLookup fetchFullMetadata, QObject *parent = nullptr);
    ~AppVersionService() override;

    QCoro::Task<void> loadAll();
    QCoro::Task<void> loadForApplication(QString applicationId);
    void clearCacheForApplication(const QString &applicationId);
    // One version per version text (a manual one wins), released newest first, then undated
    // ones by creation, newest first.
    QList<AppVersion> getForApplication(const QString &applicationId) const;
    std::optional<AppVersion> getLatest(const QString &applicationId) const;
    bool versionExists(const QString &applicationId, const QString &versionString) const;
    void save(const AppVersion &version);
    void deleteVersion(const QString &applicationId, const QString &versionId);
    QCoro::Task<AppVersion> createManualVersion(ManualVersion version);
    // Throws std::runtime_error("No appId") for an application without store id.
    QCoro::Task<AppVersion> createVersionFromItunes(Application application,
                                                    std::optional<QString> notes = std::nullopt);
    QCoro::Task<std::optional<AppVersion>> checkForUpdate(Application application);
    QCoro::Task<std::optional<QString>> hasNewerVersion(Application application);
    Json getAggregatedRegionMetadata(const QString &applicationId, const QString &country) const;
    AggregatedAsoFields getAggregatedAsoFields(const QString &applicationId, const QString &country) const;

    // Background writes go through the queue when one is set (kept on disk, in order, retried),
    // else straight to the backend.
    void setSyncQueue(SyncQueue *queue) { m_queue = queue; }

    // The release date of a version from its first country's "appCurrentVersionReleaseDate":
    // an ISO 8601 time, or a DD.MM.YYYY local date.
    static std::optional<Timestamp> extractReleasedAt(const Json &regionMetadata);

private:
    void applyWaitingWrites(const SyncQueue::LoadMark &mark);
    static QString keyOf(const QString &applicationId, const QString &versionId);
    QCoro::Task<void> _maybeCreateAutomaticFromItunes(QString applicationId, QString versionString);
    QCoro::Task<std::optional<QString>> storeVersionIfNewer(Application application);

    std::shared_ptr<AppVersionServerService> m_endpoint;
    QPointer<ApplicationService> m_applications;
    QPointer<SyncQueue> m_queue;
    MetadataLookup m_fetchFullMetadata;
    OrderedMap<AppVersion> m_versions;
};
