/*
 * Builds the updater's state from the host's JSON answer and formats its version for display; a
 * missing "supported" reads as false, which forces canCheck to false too.
 */
#include "data/app_update_info.h"

#include "data/json_map_reader.h"

AppUpdateInfo AppUpdateInfo::fromMap(const Json &map)
{
    const JsonMapReader r(map, "AppUpdateInfo");
    Fields f;
    f.supported = r.flagOr("supported", false);
    f.version = r.textOr("version");
    f.build = r.textOr("build");
    f.bundleId = r.textOr("bundleId");
    f.canCheck = f.supported ? r.flagOr("canCheck", true) : false;
    return AppUpdateInfo(std::move(f));
}

QString AppUpdateInfo::displayVersion() const
{
    // A build without a version is not shown.
    if (m.version.isEmpty()) {
        return QString();
    }
    if (!m.build.isEmpty()) {
        return m.version + QStringLiteral(" (") + m.build + QLatin1Char(')');
    }
    return m.version;
}
