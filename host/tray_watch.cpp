/*
 * Combines what the tray watcher on the bus reports with m_canShow's answer into one yes or no.
 * Bus signals and the replies to readWatcher() end in setWatcherReady(), the X11 timer goes
 * straight to recheck(), and recheck() emits changed when the answer differs from m_last. Watcher
 * queries are asynchronous, so the object needs a running event loop to follow the tray.
 */
#include "host/tray_watch.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSystemTrayIcon>

const QString TrayWatch::kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");

namespace {
const QString kWatcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString kWatcherInterface = QStringLiteral("org.kde.StatusNotifierWatcher");
} // namespace

TrayWatch::TrayWatch(QDBusConnection sessionBus, std::function<bool()> canShow, QObject *parent)
    : QObject(parent), m_bus(std::move(sessionBus)), m_canShow(std::move(canShow))
{
    if (!m_canShow)
        m_canShow = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    // Without a bus no watcher could be reported, so the gate stays open and m_canShow decides
    // alone.
    m_gated = m_bus.isConnected() && !x11;
    if (m_bus.isConnected()) {
        auto *names = new QDBusServiceWatcher(kWatcherService, m_bus,
                                              QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(names, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString &, const QString &, const QString &newOwner) {
                    // An empty new owner means the service has left the bus. A new owner may not
                    // have a host yet, so it is asked.
                    if (newOwner.isEmpty())
                        setWatcherReady(false);
                    else
                        readWatcher();
                });
        // Naming the service makes the bus deliver only what the watcher's current owner sends.
        m_bus.connect(kWatcherService, kWatcherPath, kWatcherInterface, QStringLiteral("StatusNotifierHostRegistered"),
                      this, SLOT(onHostRegistered()));
        m_bus.connect(kWatcherService, kWatcherPath, kWatcherInterface,
                      QStringLiteral("StatusNotifierHostUnregistered"), this, SLOT(onHostUnregistered()));
        // Asked after subscribing, so a host that registers meanwhile is not missed. The reply
        // arrives after the constructor, so a gated watch starts as unavailable and may emit
        // changed(true) soon after.
        readWatcher();
    }
    if (x11) {
        m_poll.setInterval(5000);
        connect(&m_poll, &QTimer::timeout, this, &TrayWatch::recheck);
        m_poll.start();
    }
    // The starting point for recheck(); it is set without a signal, so callers read available()
    // for the first state.
    m_last = available();
}

bool TrayWatch::available() const
{
    if (m_gated && !m_watcherReady)
        return false;
    return m_canShow();
}

void TrayWatch::onHostRegistered()
{
    // The signal itself says that a host is there, so no query is needed.
    setWatcherReady(true);
}

void TrayWatch::onHostUnregistered()
{
    // Another panel may still be registered: ask the watcher.
    readWatcher();
}

// Asks the watcher whether a host is registered; no watcher, or an error, means no tray.
void TrayWatch::readWatcher()
{
    QDBusMessage get = QDBusMessage::createMethodCall(kWatcherService, kWatcherPath,
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kWatcherInterface << QStringLiteral("IsStatusNotifierHostRegistered");
    auto *pending = new QDBusPendingCallWatcher(m_bus.asyncCall(get, 5000), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<QDBusVariant> reply = *call;
        setWatcherReady(reply.isValid() && reply.value().variant().toBool());
    });
}

void TrayWatch::setWatcherReady(bool ready)
{
    m_watcherReady = ready;
    recheck();
}

void TrayWatch::recheck()
{
    const bool now = available();
    if (now == m_last)
        return;
    m_last = now;
    emit changed(now);
}
