/*
 * Sends each notification in up to two steps: the daemon's capabilities are fetched first if they
 * are not known, and the notification waits in a queue until the answer arrives. The id in the
 * daemon's reply to Notify is then remembered, and that set of ids decides which incoming clicks
 * are passed on. A closed notification leaves the set. Without a bus connection nothing is set up
 * and show() does nothing.
 */
#include "host/desktop_notifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>

#include <utility>

const QString DesktopNotifications::kService = QStringLiteral("org.freedesktop.Notifications");
const QString DesktopNotifications::kSoundName = QStringLiteral("message-new-instant");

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
    // Slots named by string are looked up at run time, so the types here must match the slot's
    // declaration.
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(onNotificationClosed(uint, uint)));
    // Another daemon may read other things: ask again at the next notification.
    auto *owner = new QDBusServiceWatcher(kService, m_bus, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(owner, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] {
        if (!m_asking)
            m_capabilities.reset();
    });
}

void DesktopNotifications::show(const QString &title, const QString &body)
{
    if (!m_bus.isConnected())
        return;
    if (m_capabilities) {
        post({title, body});
        return;
    }
    m_waiting.append({title, body});
    askCapabilities();
}

// One question is in flight at a time; notifications shown meanwhile only join the queue and go
// out with the same answer.
void DesktopNotifications::askCapabilities()
{
    if (m_asking)
        return;
    m_asking = true;
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        const QDBusPendingReply<QStringList> reply = *w;
        // No daemon, or no answer: plain text and no sound; the Notify that follows fails the
        // same way and shows nothing.
        m_capabilities = reply.isValid() ? reply.value() : QStringList();
        m_asking = false;
        // The capabilities must be set by now, since post() reads them. The queue is emptied
        // before anything is posted, so no entry goes out twice.
        const QList<Pending> waiting = std::exchange(m_waiting, {});
        for (const Pending &notification : waiting)
            post(notification);
    });
}

void DesktopNotifications::post(const Pending &notification)
{
    // Callers must have made sure that the capabilities are known: reading an empty optional is
    // undefined.
    const QStringList &capabilities = *m_capabilities;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), m_desktopEntry);
    hints.insert(QStringLiteral("suppress-sound"), false);
    if (capabilities.contains(QStringLiteral("sound")))
        hints.insert(QStringLiteral("sound-name"), kSoundName);
    // For a daemon that reads markup, "a < b" is sent as "a &lt; b"; one that does not would show
    // the entity itself, so it gets the text unchanged.
    const bool markup = capabilities.contains(QStringLiteral("body-markup"));
    // The order and the C++ types make up the D-Bus signature, hence the explicit uint and int.
    // Actions are a flat list of key and label pairs; "default" is the key onActionInvoked() looks
    // for.
    call << QStringLiteral("Tallyfox")                                       // app_name
         << uint(0)                                                          // replaces_id: never replace
         << m_desktopEntry                                                   // app_icon
         << notification.title                                               // summary (always plain text)
         << (markup ? notification.body.toHtmlEscaped() : notification.body) // body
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

// The daemon's signals also cover other programs' notifications, so the id has to be one that
// post() recorded.
void DesktopNotifications::onActionInvoked(uint id, const QString &actionKey)
{
    if (actionKey != QLatin1String("default") || !m_posted.contains(id))
        return;
    emit clicked();
}

void DesktopNotifications::onNotificationClosed(uint id, uint)
{
    // Removing an id that is not in the set does nothing, so other programs' notifications need no
    // check here.
    m_posted.remove(id);
}
