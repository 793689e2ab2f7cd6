#pragma once

#include <QString>
#include <QUrl>

// What the build says about this program: its name, versions, application id, the product
// site and the update feed. Tests build their own to vary it.
struct BundleInfo {
    QString name;       // "Tallyfox"
    QString version;    // "1.0.1"
    QString build;      // "3"
    QString bundleId;   // the application id, also the desktop entry's name
    QString feedUrl;    // the update feed; empty in builds without updates
    QUrl siteUrl;       // the product site's root address

    // The values this binary was built with.
    static BundleInfo fromBuild();

    // An address below the product site ("/help", "/privacy"...).
    QUrl sitePage(const QString &path) const;
};
