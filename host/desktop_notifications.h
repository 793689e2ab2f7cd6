#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QSet>
#include <QString>

// Posts notifications to the desktop's notification daemon (org.freedesktop.Notifications on
// the session bus). Every call is asynchronous, so a slow or hung daemon never holds up the
// caller. A click on one of ours ("default" action) is reported; signals from anyone but the
// daemon, or about notifications we did not post, are ignored.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    static const QString kService;  // "org.freedesktop.Notifications"

    // `desktopEntry` names our desktop entry (the application id).
    DesktopNotifications(QDBusConnection bus, QString desktopEntry, QObject *parent = nullptr);

    // The body goes out with markup characters escaped, for daemons that read body markup.
    void show(const QString &title, const QString &body);

signals:
    void clicked();

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    QDBusConnection m_bus;
    QString m_desktopEntry;
    QSet<uint> m_posted;
};
