#pragma once

#include "data/store_platform.h"
#include "utils/json.h"

#include <QString>

#include <optional>

// One hit of the app picker.
struct AppSearchResult {
    QString trackId;    // App Store track id as digits, or the Google Play package
    QString trackName;
    QString bundleId;
    QString iconUrl;
    QString artistName;
    StorePlatform platform = StorePlatform::ios;

    Json toMap() const;
};

enum class RegionAvailability { available, unavailable, unknown };

// "RegionAvailability.available", ...
QString regionAvailabilityText(RegionAvailability availability);

// The outcome of a per-country lookup; metadata only when available.
struct RegionLookup {
    RegionAvailability availability = RegionAvailability::unknown;
    std::optional<Json> metadata; // the region-metadata map

    static const RegionLookup &unavailable();
    static const RegionLookup &unknown();
};
