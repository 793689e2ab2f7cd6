#pragma once

#include "channel/method_channel.h"
#include "host/autostart_entry.h"
#include "host/bundle_info.h"

#include <QDBusConnection>
#include <QHash>
#include <QMultiHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QUrl>

#include <functional>
#include <memory>

class AboutDialog;
class DesktopNotifications;
class PreferenceStore;
class LauncherBadge;
class MainWindow;
class QAction;
class QMenu;
class QSystemTrayIcon;
class SleepWatcher;
class TrayWatch;

// The host's platform bridge: the host end of the platform channel, the menu commands and
// their enabled state, the tray item with its menu, notifications, the launcher badge, the
// login item, wake notices and the About window.
class MacPlatform : public QObject {
    Q_OBJECT
public:
    static const QString kChannelName;  // "com.morvale.tallyfox/platform"

    // What the bridge reaches outside itself; tests replace any of it.
    struct Environment {
        BundleInfo bundle = BundleInfo::fromBuild();
        PreferenceStore *preferences = nullptr;   // none: the tray item's preference counts as on
        QDBusConnection sessionBus = QDBusConnection::sessionBus();
        QDBusConnection systemBus = QDBusConnection::systemBus();
        AutostartEntry autostart = AutostartEntry::forThisProgram(BundleInfo::fromBuild().bundleId);
        std::function<bool()> trayAvailable;      // default: Qt can show a tray item (asked while a tray is there)
        std::function<bool()> applicationActive;  // default: one of our windows is active
        std::function<bool(const QUrl &)> openUrl; // default: the user's browser; false: it could not
    };

    // The commands that bring the main window to the front before they are sent.
    static const QSet<QString> &windowCommands();

    MacPlatform(MainWindow *window, Environment environment, QObject *parent = nullptr);
    ~MacPlatform() override;

    // Answers the library's calls on the platform channel and starts the wake notices.
    void attach(channel::Messenger *messenger);
    // The end of launch: menus, then the tray item.
    void didFinishLaunching();

    // One reply per call, never an error.
    channel::Reply handle(const channel::MethodCall &call);

    // The stored preference, and whether the tray item is really there (preference on and a tray
    // on the desktop now); closing the window hides it only in the second case.
    bool isStatusItemVisible() const;
    bool isStatusItemShown() const { return m_statusItem != nullptr; }

    // Brings the main window to the front as the user left it (maximised and full screen kept).
    void showMainWindow();
    // "Close Window": the window's close, except that it minimises the window where closing would
    // end a program the user keeps running in the background for lack of a tray to come back by.
    void closeMainWindow();
    void performCommand(const QString &commandId);
    void openLink(const QUrl &url);
    void showAboutPanel();

    QSet<QString> enabledCommands() const { return m_enabledCommands; }
    QMenu *statusMenu() const { return m_statusMenu.get(); }
    QSystemTrayIcon *statusItem() const { return m_statusItem; }
    AboutDialog *aboutPanel() const;

signals:
    // The tray menu's "Quit Tallyfox".
    void quitRequested();

private:
    void installMenus();
    QAction *commandAction(const QString &title, const QString &commandId, const QKeySequence &key, QObject *parent);
    QAction *linkAction(const QString &title, const QUrl &url, QObject *parent);
    void makeCommandAction(QAction *action, const QString &commandId);
    void refreshCommandStates();
    void updateStatusItem();
    void rebuildStatusMenu();
    void showNotification(const QString &title, const QString &body);
    void setDockBadge(const std::optional<QString> &text);
    channel::Value loginItemInfo() const;
    void setLoginItem(bool enabled);
    void sendToLibrary(const QString &method, channel::Value argument);

    QPointer<MainWindow> m_window;
    Environment m_env;
    QPointer<channel::Messenger> m_messenger;
    QSet<QString> m_enabledCommands;
    channel::Value m_statusSummary = channel::Value::object();
    QMultiHash<QString, QAction *> m_commandActions;
    std::unique_ptr<QMenu> m_statusMenu;
    QSystemTrayIcon *m_statusItem = nullptr;
    DesktopNotifications *m_notifications = nullptr;
    std::unique_ptr<LauncherBadge> m_badge;
    SleepWatcher *m_sleepWatcher = nullptr;
    TrayWatch *m_trayWatch = nullptr;
    QPointer<AboutDialog> m_about;
    bool m_menusInstalled = false;
    bool m_launched = false;
};
