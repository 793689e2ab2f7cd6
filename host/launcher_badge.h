#pragma once

#include <QDBusConnection>
#include <QString>

#include <optional>

// The count shown on the program's launcher icon, sent as com.canonical.Unity.LauncherEntry's
// Update signal (docks that support it show the count; others ignore it).
class LauncherBadge {
public:
    LauncherBadge(QDBusConnection bus, QString desktopEntry);

    // A text holding a whole number shows that number; anything else clears the badge.
    void set(const std::optional<QString> &text);
    void clear() { set(std::nullopt); }

private:
    QDBusConnection m_bus;
    QString m_appUri;
};
