/*
 * Turns a badge text into a launcher count and broadcasts it as a D-Bus signal, which expects no
 * answer; without a bus connection nothing is sent.
 */
#include "host/launcher_badge.h"

#include <QDBusMessage>

LauncherBadge::LauncherBadge(QDBusConnection bus, QString desktopEntry)
    : m_bus(std::move(bus)), m_appUri(QStringLiteral("application://%1.desktop").arg(desktopEntry))
{
}

void LauncherBadge::set(const std::optional<QString> &text)
{
    if (!m_bus.isConnected())
        return;
    bool isNumber = false;
    // " 12 " gives 12 and a visible count; "3+" fails to parse, so 0 is sent with the count
    // hidden.
    const qint64 count = text ? text->trimmed().toLongLong(&isNumber) : 0;
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), isNumber ? count : qint64(0));
    properties.insert(QStringLiteral("count-visible"), isNumber);
    QDBusMessage update = QDBusMessage::createSignal(QStringLiteral("/com/morvale/tallyfox/launcher"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    update << m_appUri << properties;
    m_bus.send(update);
}
