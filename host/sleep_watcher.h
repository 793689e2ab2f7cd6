#pragma once

#include <QDBusConnection>
#include <QObject>

// Tells when the machine has woken from sleep, from logind's PrepareForSleep(false) on the
// system bus. Without a system bus there are no wake notices.
class SleepWatcher : public QObject {
    Q_OBJECT
public:
    explicit SleepWatcher(QDBusConnection systemBus, QObject *parent = nullptr);

signals:
    void didWake();

private slots:
    void onPrepareForSleep(bool sleeping);
};
