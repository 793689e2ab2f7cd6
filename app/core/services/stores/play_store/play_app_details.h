#pragma once

#include "utils/json.h"
#include "utils/timestamp.h"

#include <QString>
#include <optional>

// One app's Google Play detail page.
struct PlayAppDetails {
    QString appId;          // the package name that was asked for
    QString appName;        // never empty
    QString appDeveloper;
    QString appIconUrl;
    std::optional<double> appRating;
    std::optional<qint64> appRatingCount;
    QString appInstalls;
    QString appPrimaryGenre;
    QString appSummary;
    QString appDescription; // plain text
    QString appVersion;     // "" when the store shows "VARY"
    std::optional<Timestamp> updated; // local time of the last update
    QString released;       // release date text as the store shows it
    QString appContentRating;
    double price = 0.0;     // in the store's currency units

    // The region-metadata map of these details for a country.
    Json toRegionMetadata(const QString &countryCode) const;

    // "Mar 5, 2021" (any month name or abbreviation) as "05.03.2021"; other texts unchanged.
    static QString releaseDateText(const QString &storeText);
};
