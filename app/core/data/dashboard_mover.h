#pragma once

#include "data/store_platform.h"
#include "utils/json.h"

#include <QString>

// One keyword that moved, as the dashboard lists it.
class DashboardMover {
public:
    struct Fields {
        QString keyword;
        QString country;
        QString appName;
        QString iconUrl;
        int rank = 0;
        int change = 0;
        StorePlatform platform = StorePlatform::ios;
    };

    DashboardMover() = default;
    explicit DashboardMover(Fields fields) : m(std::move(fields)) {}

    // Snake_case keys; texts default to "", numbers to 0; platform through StorePlatform::fromValue.
    // Throws RecordParseException for a value of the wrong kind.
    static DashboardMover fromMap(const Json &map);

    const QString &keyword() const { return m.keyword; }
    const QString &country() const { return m.country; }
    const QString &appName() const { return m.appName; }
    const QString &iconUrl() const { return m.iconUrl; }
    int rank() const { return m.rank; }
    int change() const { return m.change; }
    StorePlatform platform() const { return m.platform; }
    const Fields &fields() const { return m; }

private:
    Fields m;
};
