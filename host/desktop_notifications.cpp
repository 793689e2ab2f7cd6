#include "host/desktop_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

const QString DesktopNotifications::kService = QStringLiteral("org.freedesktop.Notifications");

namespace {
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
} // namespace

DesktopNotifications::DesktopNotifications(QDBusConnection bus, QString desktopEntry, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)), m_desktopEntry(std::move(desktopEntry))
{
    if (!m_bus.isConnected())
        return;
    // Naming the service makes the bus deliver only signals sent by the name's current owner.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(onActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
}

void DesktopNotifications::show(const QString &title, const QString &body)
{
    if (!m_bus.isConnected())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), m_desktopEntry);
    call << QStringLiteral("Tallyfox")                                       // app_name
         << uint(0)                                                          // replaces_id: never replace
         << m_desktopEntry                                                   // app_icon
         << title                                                            // summary (plain text)
         << body.toHtmlEscaped()                                             // body
         << QStringList{QStringLiteral("default"), QStringLiteral("Open")}   // actions
         << hints << int(-1);                                                // expire_timeout: the daemon's
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        // Without a daemon (or with an error) nothing is shown, and nothing is reported.
        if (reply.isValid())
            m_posted.insert(reply.value());
    });
}

void DesktopNotifications::onActionInvoked(uint id, const QString &actionKey)
{
    if (actionKey != QLatin1String("default") || !m_posted.contains(id))
        return;
    emit clicked();
}

void DesktopNotifications::onNotificationClosed(uint id, uint)
{
    m_posted.remove(id);
}
