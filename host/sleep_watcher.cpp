/*
 * Turns logind's PrepareForSleep bus signal into didWake, dropping the notice sent before sleep;
 * without a bus connection the constructor subscribes to nothing.
 */
#include "host/sleep_watcher.h"

SleepWatcher::SleepWatcher(QDBusConnection systemBus, QObject *parent) : QObject(parent)
{
    if (!systemBus.isConnected())
        return;
    systemBus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                      QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"), this,
                      SLOT(onPrepareForSleep(bool)));
}

void SleepWatcher::onPrepareForSleep(bool sleeping)
{
    if (!sleeping)
        emit didWake();
}
