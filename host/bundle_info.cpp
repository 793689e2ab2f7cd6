/*
 * Fills the program's description from build-time macros and derives site addresses from it. Only
 * the site and the feed have fallbacks here.
 */
#include "host/bundle_info.h"

#ifndef TALLYFOX_SITE_URL
#define TALLYFOX_SITE_URL "https://tallyfox.app"
#endif
#ifndef TALLYFOX_UPDATE_FEED
#define TALLYFOX_UPDATE_FEED ""
#endif

BundleInfo BundleInfo::fromBuild()
{
    BundleInfo info;
    info.name = QStringLiteral("Tallyfox");
    info.version = QStringLiteral(TALLYFOX_VERSION);
    info.build = QStringLiteral(TALLYFOX_BUILD_NUMBER);
    info.bundleId = QStringLiteral(TALLYFOX_APP_ID);
    info.feedUrl = QStringLiteral(TALLYFOX_UPDATE_FEED);
    info.siteUrl = QUrl(QStringLiteral(TALLYFOX_SITE_URL));
    return info;
}

QUrl BundleInfo::sitePage(const QString &path) const
{
    QUrl url = siteUrl;
    QString base = url.path();
    // Trailing slashes go because `path` brings its own leading one: "/app/" and "/help" give
    // "/app/help".
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    url.setPath(base + path);
    return url;
}
