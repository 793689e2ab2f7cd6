#pragma once

#include "data/store_platform.h"
#include "utils/json.h"
#include "utils/timestamp.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

// One tracked app of the active team as the backend keeps it. Immutable: a changed record is a
// new copy (copyWith), and copyWith never clears a field.
class Application {
public:
    struct Fields {
        QString id;
        QString appId;  // App Store numeric id as text, or the Google Play package; empty for research apps
        QString appName;
        QString bundleId;
        QString iconUrl;
        Timestamp createdAt;
        std::optional<Timestamp> lastRefreshedAt;
        QStringList countries;  // lower-case two-letter codes
        QString category = QStringLiteral("myApps"); // "myApps", "clients", "competitors", "research"
        int sortOrder = 0;
        std::optional<std::int64_t> gradientStart; // 32-bit ARGB colour
        std::optional<std::int64_t> gradientEnd;
        std::optional<QString> folderId;
        StorePlatform platform = StorePlatform::ios;
    };

    // The fields copyWith may replace; a field left empty keeps its value.
    struct Changes {
        std::optional<QString> appName;
        std::optional<QString> category;
        std::optional<QStringList> countries;
        std::optional<QString> folderId;
        std::optional<QString> iconUrl;
        std::optional<Timestamp> lastRefreshedAt;
        std::optional<int> sortOrder;
    };

    Application() = default;
    explicit Application(Fields fields) : m(std::move(fields)) {}

    // Throws RecordParseException on a missing required key, a wrong kind or a bad time text.
    // The longest application name read from a record.
    static constexpr qsizetype kMaxAppNameChars = 300;
    static Application fromMap(const Json &map);
    // One team-application map of the backend: the application under "application" with the
    // team's settings ("countries", "category", "sortOrder", "folderId"), which win.
    static Application fromTeamApplicationMap(const Json &map);
    Json toMap() const;
    Application copyWith(const Changes &changes) const;

    const QString &id() const { return m.id; }
    const QString &appId() const { return m.appId; }
    const QString &appName() const { return m.appName; }
    const QString &bundleId() const { return m.bundleId; }
    const QString &iconUrl() const { return m.iconUrl; }
    const Timestamp &createdAt() const { return m.createdAt; }
    const std::optional<Timestamp> &lastRefreshedAt() const { return m.lastRefreshedAt; }
    const QStringList &countries() const { return m.countries; }
    const QString &category() const { return m.category; }
    int sortOrder() const { return m.sortOrder; }
    const std::optional<std::int64_t> &gradientStart() const { return m.gradientStart; }
    const std::optional<std::int64_t> &gradientEnd() const { return m.gradientEnd; }
    const std::optional<QString> &folderId() const { return m.folderId; }
    StorePlatform platform() const { return m.platform; }
    const Fields &fields() const { return m; }

private:
    Fields m;
};
