#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Posts notifications to the desktop's notification daemon (org.freedesktop.Notifications on
// the session bus). Every call is asynchronous, so a slow or hung daemon never holds up the
// caller. A click on one of ours ("default" action) is reported; signals from anyone but the
// daemon, or about notifications we did not post, are ignored.
class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    static const QString kService;    // "org.freedesktop.Notifications"
    static const QString kSoundName;  // the desktop's sound for a new message

    // `desktopEntry` names our desktop entry (the application id).
    DesktopNotifications(QDBusConnection bus, QString desktopEntry, QObject *parent = nullptr);

    // Title and body are plain text. The daemon's capabilities are asked once (again when another
    // daemon takes over): the body goes out with markup characters escaped only to a daemon that
    // reads body markup, and the message sound is named to one that plays sounds.
    void show(const QString &title, const QString &body);

signals:
    void clicked();

private slots:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Pending {
        QString title;
        QString body;
    };
    void askCapabilities();
    void post(const Pending &notification);

    QDBusConnection m_bus;
    QString m_desktopEntry;
    QSet<uint> m_posted;
    std::optional<QStringList> m_capabilities;
    bool m_asking = false;
    QList<Pending> m_waiting;  // posted in order once the capabilities are known
};
