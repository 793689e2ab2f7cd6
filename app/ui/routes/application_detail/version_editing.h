#pragma once

#include "data/app_version.h"
#include "data/application.h"
#include "utils/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

class AppVersionService;

// The store-listing versions of the detail screen's application: reading them, adding one typed
// by hand or taken from the store, editing and deleting one, and asking the store for a newer
// one. It changes the version cache (which saves to the backend); the screen repaints.
class VersionEditing {
public:
    // A version as the version dialog gives it.
    struct Input {
        QString versionString;
        std::optional<QString> appDeveloper;
        std::optional<QString> appPrimaryGenre;
        Json regionMetadata = Json::object();
        Json regionAsoFields = Json::object();
    };

    explicit VersionEditing(std::shared_ptr<AppVersionService> versions) : m_versions(std::move(versions)) {}

    // Newest release first (empty without a version store).
    QList<AppVersion> versionsOf(const QString &applicationId) const;
    std::optional<AppVersion> latestOf(const QString &applicationId) const;

    // The day a version was released by its metadata: the first country's listing release date,
    // as ISO 8601 or day.month.year.
    static std::optional<Timestamp> releaseDateOf(const Json &regionMetadata);
    // A version's release: releasedAt when set, else the release date of its metadata.
    static std::optional<Timestamp> releaseOf(const AppVersion &version);

    // Adds a version typed by hand ("manual") or taken from the store ("automatic"); failures
    // reach the caller.
    QCoro::Task<void> add(QString applicationId, Input input, QString source) const;
    // Replaces the version's texts; a release date in the new metadata replaces the old one, an
    // unreadable one keeps it. False when the application has no such version.
    bool edit(const QString &applicationId, const QString &versionId, const Input &input) const;
    void remove(const QString &applicationId, const QString &versionId) const;
    // Stores the store's current version when it is newer than the stored ones; nothing when there
    // is none or the store cannot be reached.
    QCoro::Task<std::optional<AppVersion>> checkForUpdate(Application application) const;
    // The store's version text when it is not stored yet; nothing otherwise.
    QCoro::Task<std::optional<QString>> newerStoreVersion(Application application) const;

private:
    std::shared_ptr<AppVersionService> m_versions;
};
