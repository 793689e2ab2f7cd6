#pragma once

#include "data/store_platform.h"
#include "utils/json.h"

#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// What the add-application dialog closes with: a store application, or a research entry (no
// store id, a name and two gradient colours). The main window's add event carries this value
// as it is, so a field added here reaches the state machine without a copy to keep up.
struct AddApplicationResult {
    std::optional<QString> appId; // the store id; none for a research project
    QString name;
    QString bundleId;
    QString iconUrl;
    QString developer;
    QStringList countries;
    QString category;
    bool isResearch = false;
    std::optional<std::int64_t> gradientStart; // ARGB, research only
    std::optional<std::int64_t> gradientEnd;
    Json regionMetadata = Json::object();  // country -> store metadata
    Json regionAsoFields = Json::object(); // country -> field key -> text
    std::optional<QString> appVersion;
    StorePlatform platform = StorePlatform::ios;
};
Q_DECLARE_METATYPE(AddApplicationResult)
