#pragma once

#include "data/store_platform.h"
#include "utils/json.h"
#include "utils/timestamp.h"

#include <QString>

// An app met in a store search (a competitor). A keyword row shows its competitors with the id
// and icon alone; the name and the rest are empty there.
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
    // A competitor as a keyword row shows it: its id and icon address ("" when none); no name,
    // no time, the platform from the shape of the id.
    CompetitorApp(QString appId, QString iconUrl);

    // Exactly "appId", "appName", "iconUrl", "cachedAt" (time text), "platform" (wire value).
    Json toMap() const;

    // Reads a competitor map (toMap's form, or the backend's answer in camelCase). The id is
    // "appId", else "id", a text or an integer; without one the map is refused with
    // RecordParseException. The other fields are read leniently: a name or icon that is not
    // text reads as empty, an unreadable time as none (the epoch), and the platform falls back
    // to the shape of the id.
    static CompetitorApp fromMap(const Json &map);

    const QString &appId() const { return m.appId; }
    const QString &appName() const { return m.appName; }
    const QString &iconUrl() const { return m.iconUrl; }
    const Timestamp &cachedAt() const { return m.cachedAt; }
    StorePlatform platform() const { return m.platform; }
    const Fields &fields() const { return m; }

private:
    Fields m;
};
