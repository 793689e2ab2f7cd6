#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QTimer>

#include <functional>

// Follows whether the desktop has a tray that can hold the program's item, and says when that
// changes. A tray of the current kind is a StatusNotifierWatcher on the session bus with a host
// (the panel) registered; both come and go with the panel, and the bus announces it. Qt decides
// only once per process whether its tray items use that watcher, so it is asked only while one
// is there (on X11 it can fall back to the older tray kind, a window of the panel, which gives no
// notice when it comes or goes: there the answer is asked again every few seconds).
class TrayWatch : public QObject {
    Q_OBJECT
public:
    static const QString kWatcherService;  // "org.kde.StatusNotifierWatcher"

    // `canShow` answers whether a tray item can be shown now; by default Qt's own answer.
    explicit TrayWatch(QDBusConnection sessionBus, std::function<bool()> canShow = {}, QObject *parent = nullptr);

    bool available() const;
    // How often the answer is asked again where no notice comes (X11 without a bus watcher).
    void setPollInterval(int ms) { m_poll.setInterval(ms); }

signals:
    void changed(bool available);

private slots:
    void onHostRegistered();
    void onHostUnregistered();

private:
    void readWatcher();
    void setWatcherReady(bool ready);
    void recheck();

    QDBusConnection m_bus;
    std::function<bool()> m_canShow;
    // Whether Qt is asked only while a watcher is there: with a bus, and where Qt has no other kind
    // of tray to fall back to.
    bool m_gated = false;
    bool m_watcherReady = false;
    bool m_last = false;
    QTimer m_poll;
};
