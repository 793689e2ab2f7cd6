/*
 * Reads and changes the stored versions of an application by handing each request to the version
 * service held as a shared pointer. The synchronous reads and the removal do nothing, or give an
 * empty result, without that service. The coroutines copy the pointer into their own frame before
 * they suspend, so the service outlives the wait even when this object does not. An edit looks the
 * version up in the list first and saves a changed copy of it.
 */
#include "routes/application_detail/version_editing.h"

#include "services/portfolio/app_version_service.h"

QList<AppVersion> VersionEditing::versionsOf(const QString &applicationId) const
{
    return m_versions ? m_versions->getForApplication(applicationId) : QList<AppVersion>();
}

std::optional<AppVersion> VersionEditing::latestOf(const QString &applicationId) const
{
    return m_versions ? m_versions->getLatest(applicationId) : std::nullopt;
}

std::optional<Timestamp> VersionEditing::releaseDateOf(const Json &regionMetadata)
{
    return AppVersionService::extractReleasedAt(regionMetadata);
}

std::optional<Timestamp> VersionEditing::releaseOf(const AppVersion &version)
{
    if (version.releasedAt()) return version.releasedAt();
    return releaseDateOf(version.regionMetadata());
}

QCoro::Task<void> VersionEditing::add(QString applicationId, Input input, QString source) const
{
    // The arguments are taken by value for the same reason as this copy: the frame owns all it
    // needs after the first suspension.
    const std::shared_ptr<AppVersionService> versions = m_versions;
    AppVersionService::ManualVersion v;
    v.applicationId = applicationId;
    v.versionString = input.versionString;
    v.regionMetadata = input.regionMetadata;
    v.regionAsoFields = input.regionAsoFields;
    v.appDeveloper = input.appDeveloper;
    v.appPrimaryGenre = input.appPrimaryGenre;
    v.source = source;
    auto creating = versions->createManualVersion(v);
    co_await std::move(creating);
}

bool VersionEditing::edit(const QString &applicationId, const QString &versionId, const Input &input) const
{
    std::optional<AppVersion> version;
    for (const AppVersion &v : versionsOf(applicationId))
        if (v.id() == versionId) version = v;
    // A missing service ends here too, since versionsOf then gives an empty list; the unchecked
    // use of m_versions below relies on this.
    if (!version) return false;
    std::optional<Timestamp> released = version->releasedAt();
    if (const std::optional<Timestamp> parsed = releaseDateOf(input.regionMetadata)) released = parsed;
    AppVersion::Changes changes;
    changes.versionString = input.versionString;
    changes.appDeveloper = input.appDeveloper;
    changes.appPrimaryGenre = input.appPrimaryGenre;
    // Metadata that is not an object leaves this change unset, while the empty object an Input
    // starts with is passed on.
    if (input.regionMetadata.is_object()) changes.regionMetadata = input.regionMetadata;
    changes.releasedAt = released;
    m_versions->save(version->copyWith(input.regionAsoFields, changes));
    return true;
}

void VersionEditing::remove(const QString &applicationId, const QString &versionId) const
{
    if (m_versions) m_versions->deleteVersion(applicationId, versionId);
}

QCoro::Task<std::optional<AppVersion>> VersionEditing::checkForUpdate(Application application) const
{
    const std::shared_ptr<AppVersionService> versions = m_versions;
    if (!versions) co_return std::nullopt;
    try {
        auto checking = versions->checkForUpdate(application);
        // Awaited inside the try block, because a failure surfaces at the co_await; handing the
        // task on unawaited would bypass the handler.
        co_return co_await std::move(checking);
    } catch (const std::exception &) {
        // The store could not be reached: no new version, as the check itself reports it.
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> VersionEditing::newerStoreVersion(Application application) const
{
    const std::shared_ptr<AppVersionService> versions = m_versions;
    if (!versions) co_return std::nullopt;
    // No handler here, unlike checkForUpdate: a failed request reaches the caller as an exception.
    auto asking = versions->hasNewerVersion(application);
    co_return co_await std::move(asking);
}
