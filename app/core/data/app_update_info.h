#pragma once

#include "utils/json.h"

#include <QString>

// What the host reports about the running build and its software updater.
class AppUpdateInfo {
public:
    struct Fields {
        QString version;
        QString build;
        QString bundleId;
        bool supported = false; // the host has a software updater
        bool canCheck = false;  // an update check may be started now
    };

    AppUpdateInfo() = default;
    explicit AppUpdateInfo(Fields fields) : m(std::move(fields)) {}

    // Reads the updater channel's info answer ("supported", "version", "build", "bundleId",
    // "canCheck"); canCheck counts only when supported (default true then). Throws
    // RecordParseException for a value of the wrong kind.
    static AppUpdateInfo fromMap(const Json &map);
    // A host without an updater: empty texts, both flags false.
    static AppUpdateInfo unsupported() { return AppUpdateInfo(); }

    // "" without a version; "1.0.1 (3)" with a build; else the version alone.
    QString displayVersion() const;

    const QString &version() const { return m.version; }
    const QString &build() const { return m.build; }
    const QString &bundleId() const { return m.bundleId; }
    bool supported() const { return m.supported; }
    bool canCheck() const { return m.canCheck; }
    const Fields &fields() const { return m; }

private:
    Fields m;
};
