#pragma once

#include "data/store_platform.h"
#include "utils/json.h"
#include "utils/timestamp.h"

#include <QString>

// An app met in a store search (a competitor).
class CompetitorApp {
public:
    struct Fields {
        QString appId;   // App Store numeric id as text, or package name
        QString appName; // empty when the store gave none
        QString iconUrl; // empty when none
        Timestamp cachedAt;
        StorePlatform platform = StorePlatform::ios;
    };

    CompetitorApp() = default;
    explicit CompetitorApp(Fields fields) : m(std::move(fields)) {}

    // Exactly "appId", "appName", "iconUrl", "cachedAt" (time text), "platform" (wire value).
    Json toMap() const;

    const QString &appId() const { return m.appId; }
    const QString &appName() const { return m.appName; }
    const QString &iconUrl() const { return m.iconUrl; }
    const Timestamp &cachedAt() const { return m.cachedAt; }
    StorePlatform platform() const { return m.platform; }
    const Fields &fields() const { return m; }

private:
    Fields m;
};
