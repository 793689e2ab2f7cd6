/*
 * Links the application library with the desktop in both directions. Calls on the platform channel
 * reach handle(), which changes menu states, the tray menu, preferences, autostart, notifications,
 * the badge or the language; menu clicks, notification clicks and wake notices go back through
 * sendToLibrary(). The constructor prepares the tray menu and helpers, attach() connects the
 * channel, and didFinishLaunching() installs the menus and the tray item. The set of enabled
 * commands and the table of live command actions keep the menu bar and the tray menu in step.
 */
#include "host/mac_platform.h"

#include "host/about_dialog.h"
#include "host/desktop_notifications.h"
#include "host/host_look.h"
#include "host/host_texts.h"
#include "host/launcher_badge.h"
#include "host/main_window.h"
#include "host/open_in_browser.h"
#include "host/sleep_watcher.h"
#include "host/tray_watch.h"
#include "utils/preference_keys.h"
#include "utils/preference_store.h"

#include <QDebug>
#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QMenu>
#include <QMenuBar>
#include <QSystemTrayIcon>

// The host's icons are compiled into this static library; register them before first use.
static void initHostResources()
{
    // The macro declares an external function and cannot expand inside a namespace, so this
    // function has to stay at global scope.
    Q_INIT_RESOURCE(host);
}

const QString MacPlatform::kChannelName = QStringLiteral("com.morvale.tallyfox/platform");

namespace {

const QString kCommandProperty = QStringLiteral("commandId");

// Sends a call to the library without waiting for its answer; whatever it answers, or a
// missing handler, stays here.
QCoro::Task<void> sendDetached(QPointer<channel::Messenger> messenger, QString method, channel::Value argument)
{
    // The parameters are taken by value because the coroutine may still be suspended after the
    // caller has returned; references would dangle then.
    if (!messenger)
        co_return;
    // Copied because the method name is moved into the call below, and the log line in the handler
    // still needs it.
    const QString name = method;
    try {
        channel::MethodChannel platform(messenger, MacPlatform::kChannelName, channel::Side::Host);
        co_await platform.invokeMethod(std::move(method), std::move(argument));
    } catch (...) {
        // Nothing waits for the answer: a failed notice only goes to the log.
        qWarning().noquote() << "[PLATFORM] notice" << name << "not delivered";
    }
}

// A menu item's title from data: a "&" stays a character, not a mnemonic mark.
QString plainTitle(QString text)
{
    // "R&D" becomes "R&&D", which the menu shows as "R&D" again.
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

const QSet<QString> &MacPlatform::windowCommands()
{
    // Commands left out of this set, such as "refresh" and "refreshOutdated", are sent without
    // touching the window.
    static const QSet<QString> commands{
        QStringLiteral("openSettings"), QStringLiteral("openAccount"),    QStringLiteral("addApplication"),
        QStringLiteral("newFolder"),    QStringLiteral("exportKeywords"), QStringLiteral("dashboard"),
        QStringLiteral("search"),       QStringLiteral("toggleSidebar"),  QStringLiteral("connectAI"),
        QStringLiteral("feedback"),
    };
    return commands;
}

MacPlatform::MacPlatform(MainWindow *window, Environment environment, QObject *parent)
    : QObject(parent), m_window(window), m_env(std::move(environment)), m_statusMenu(std::make_unique<QMenu>())
{
    initHostResources();
    // Defaults fill the functions the caller left empty, so the code below can call them without
    // checking; an empty std::function would throw when called.
    if (!m_env.applicationActive)
        m_env.applicationActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    if (!m_env.openUrl)
        m_env.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

    m_statusMenu->setObjectName(QStringLiteral("statusMenu"));
    // Each opening rebuilds the menu from the last summary, so the entries are current when it
    // shows.
    connect(m_statusMenu.get(), &QMenu::aboutToShow, this, &MacPlatform::rebuildStatusMenu);
    // The tray menu speaks the interface language at once, whether or not it is open.
    connect(&HostTexts::instance(), &HostTexts::changed, this, &MacPlatform::rebuildStatusMenu);
    rebuildStatusMenu();

    m_notifications = new DesktopNotifications(m_env.sessionBus, m_env.bundle.bundleId, this);
    // Has the same effect as the "dashboard" command from a menu: first the window comes to the
    // front, then the library is told.
    connect(m_notifications, &DesktopNotifications::clicked, this, [this] {
        showMainWindow();
        sendToLibrary(QStringLiteral("command"), "dashboard");
    });
    m_badge = std::make_unique<LauncherBadge>(m_env.sessionBus, m_env.bundle.bundleId);
    // The tray item follows the desktop's tray as it comes and goes (a panel that starts after
    // the program, or restarts).
    m_trayWatch = new TrayWatch(m_env.sessionBus, m_env.trayAvailable, this);
    // Tray changes before the end of launch are passed over here, because didFinishLaunching()
    // checks the tray itself.
    connect(m_trayWatch, &TrayWatch::changed, this, [this] {
        if (m_launched)
            updateStatusItem();
    });
    // Coming back to the program clears the badge, whatever set it.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            m_badge->clear();
    });
}

MacPlatform::~MacPlatform()
{
    // The messenger is not owned here and may live on, so the handler is taken off it before this
    // object goes.
    if (m_messenger)
        channel::MethodChannel(m_messenger, kChannelName, channel::Side::Host).setMethodCallHandler({});
    // The tray item must go before the menu it shows: setContextMenu() takes no ownership, and
    // m_statusMenu is destroyed after this body as a member.
    delete m_statusItem;
    // The window is the dialog's parent and may have deleted it already; the QPointer is null
    // then, and the delete does nothing.
    delete m_about;
}

void MacPlatform::attach(channel::Messenger *messenger)
{
    m_messenger = messenger;
    // The handler holds a guarded pointer rather than a bare this, so a call that arrives after
    // destruction is answered with notImplemented.
    QPointer<MacPlatform> self(this);
    channel::MethodChannel(messenger, kChannelName, channel::Side::Host)
        .setMethodCallHandler([self](channel::MethodCall call) -> QCoro::Task<channel::Reply> {
            return channel::readyReply(self ? self->handle(call) : channel::Reply::notImplemented());
        });
    // A second attach() keeps the first watcher. Its slot goes through sendToLibrary(), which
    // reads m_messenger at that moment, so wake notices follow the newest messenger.
    if (!m_sleepWatcher) {
        m_sleepWatcher = new SleepWatcher(m_env.systemBus, this);
        connect(m_sleepWatcher, &SleepWatcher::didWake, this, [this] { sendToLibrary(QStringLiteral("didWake"), nullptr); });
    }
}

void MacPlatform::didFinishLaunching()
{
    m_launched = true;
    installMenus();
    updateStatusItem();
}

// Runs a chain of name comparisons and answers synchronously; attach() wraps the result as a ready
// reply. A name that matches no branch falls through to notImplemented.
channel::Reply MacPlatform::handle(const channel::MethodCall &call)
{
    const QString &method = call.method;
    const channel::Value &argument = call.arguments;
    if (method == QLatin1String("setEnabledCommands")) {
        const QStringList ids = channel::args::stringList(argument);
        // The list replaces the whole set: after ["search"], a previously enabled "refresh" is
        // disabled. Repeated ids collapse into one.
        m_enabledCommands = QSet<QString>(ids.begin(), ids.end());
        refreshCommandStates();
        return channel::Reply::success();
    }
    if (method == QLatin1String("setStatusSummary")) {
        m_statusSummary = channel::args::map(argument);
        // Rebuilt at once as well as on opening, so a menu that is already open shows the new
        // summary.
        rebuildStatusMenu();
        return channel::Reply::success();
    }
    if (method == QLatin1String("setStatusItemVisible")) {
        // Without a preference store nothing is saved, and isStatusItemVisible() goes on answering
        // true.
        if (m_env.preferences)
            m_env.preferences->setBool(prefkeys::statusItemVisible, channel::args::boolOr(argument, true));
        updateStatusItem();
        return channel::Reply::success();
    }
    if (method == QLatin1String("getLoginItem"))
        return channel::Reply::success(loginItemInfo());
    if (method == QLatin1String("setLoginItemEnabled")) {
        setLoginItem(channel::args::boolOr(argument, false));
        // The state is read again after the change, so a failed change reaches the library as the
        // state that really holds.
        return channel::Reply::success(loginItemInfo());
    }
    if (method == QLatin1String("showNotification")) {
        const channel::Value map = channel::args::map(argument);
        // A key the library left out gives an empty text, so a notification may carry a title
        // without a body.
        const auto text = [&map](const char *key) {
            const auto it = map.find(key);
            return it == map.end() ? QString() : channel::args::stringOr(*it, QString());
        };
        showNotification(text("title"), text("body"));
        return channel::Reply::success();
    }
    if (method == QLatin1String("setDockBadge")) {
        setDockBadge(channel::args::string(argument));
        return channel::Reply::success();
    }
    if (method == QLatin1String("setLanguage")) {
        HostTexts::instance().setLanguage(channel::args::stringOr(argument, QStringLiteral("en")));
        return channel::Reply::success();
    }
    return channel::Reply::notImplemented();
}

bool MacPlatform::isStatusItemVisible() const
{
    // Shown unless a boolean false is stored: a missing or foreign value counts as shown.
    return m_env.preferences ? m_env.preferences->getBool(prefkeys::statusItemVisible).value_or(true) : true;
}

void MacPlatform::showMainWindow()
{
    if (!m_window)
        return;
    // Only the minimised flag goes: a maximised or full-screen window comes back as it was.
    m_window->setWindowState(m_window->windowState() & ~Qt::WindowMinimized);
    // The window has to be visible before it can be raised and activated, so show() comes first.
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void MacPlatform::closeMainWindow()
{
    if (!m_window)
        return;
    // With the preference on but no tray item there, the window is minimised. With the item there,
    // or the preference off, it gets an ordinary close().
    if (!isStatusItemShown() && isStatusItemVisible())
        m_window->showMinimized();
    else
        m_window->close();
}

void MacPlatform::performCommand(const QString &commandId)
{
    // The window comes up before the command is sent, so whatever the library opens in response
    // appears in a visible window.
    if (windowCommands().contains(commandId))
        showMainWindow();
    sendToLibrary(QStringLiteral("command"), commandId.toStdString());
}

void MacPlatform::openLink(const QUrl &url)
{
    openInBrowser(url, m_window, m_env.openUrl);
}

void MacPlatform::sendToLibrary(const QString &method, channel::Value argument)
{
    if (m_messenger)
        sendDetached(m_messenger, method, std::move(argument));
}

// ---- menus ----

void MacPlatform::makeCommandAction(QAction *action, const QString &commandId)
{
    action->setData(commandId);
    action->setProperty(kCommandProperty.toLatin1().constData(), commandId);
    // The current set decides the starting state, so items created after the last
    // setEnabledCommands call, as in each tray menu rebuild, agree with the older ones.
    action->setEnabled(m_enabledCommands.contains(commandId));
    // One id can belong to several live actions: "openSettings" sits in both the app menu and the
    // tray menu, hence the multi-hash.
    m_commandActions.insert(commandId, action);
    connect(action, &QAction::triggered, this, [this, commandId] { performCommand(commandId); });
    // Rebuilding the tray menu deletes its actions; without this removal refreshCommandStates()
    // would follow dangling pointers. At teardown it still works because m_commandActions is
    // declared ahead of m_statusMenu and so outlives it.
    connect(action, &QObject::destroyed, this, [this, commandId, action] { m_commandActions.remove(commandId, action); });
}

QAction *MacPlatform::commandAction(const QString &title, const QString &commandId, const QKeySequence &key,
                                    QObject *parent)
{
    auto *action = new QAction(title, parent);
    action->setShortcut(key);
    makeCommandAction(action, commandId);
    return action;
}

QAction *MacPlatform::linkAction(const QString &title, const QUrl &url, QObject *parent)
{
    auto *action = new QAction(title, parent);
    action->setData(url);
    connect(action, &QAction::triggered, this, [this, url] { openLink(url); });
    return action;
}

void MacPlatform::refreshCommandStates()
{
    for (auto it = m_commandActions.cbegin(); it != m_commandActions.cend(); ++it)
        it.value()->setEnabled(m_enabledCommands.contains(it.key()));
}

void MacPlatform::installMenus()
{
    // Without a window the flag stays unset, so a later call can still install the menus. Once
    // set, it prevents doubled items and connections.
    if (m_menusInstalled || !m_window)
        return;
    m_menusInstalled = true;
    QMenuBar *bar = m_window->menuBar();
    // A copy taken before File is added, so top.at(1) below still means the menu that came second
    // at the start.
    const QList<QAction *> top = bar->actions();

    // App menu: About opens our About window; the "," item opens the settings; Account follows it.
    if (!top.isEmpty() && top.first()->menu()) {
        QMenu *appMenu = top.first()->menu();
        const QKeySequence settingsKey(Qt::CTRL | Qt::Key_Comma);
        QAction *firstSettings = nullptr;
        for (QAction *item : appMenu->actions()) {
            if (item->menuRole() == QAction::AboutRole)
                connect(item, &QAction::triggered, this, &MacPlatform::showAboutPanel);
            if (item->shortcut() == settingsKey) {
                // An existing item is turned into a command here; its title and shortcut stay as
                // they are.
                makeCommandAction(item, QStringLiteral("openSettings"));
                if (!firstSettings)
                    firstSettings = item;
            }
        }
        if (firstSettings) {
            const QList<QAction *> items = appMenu->actions();
            // With the settings item at index 2 of 5, the account item goes in before index 3. If
            // settings comes last, the null pointer makes insertAction() append.
            const int at = items.indexOf(firstSettings) + 1;
            // The title is empty at first because tag() fills it in straight away; the other
            // tagged items are built the same way.
            QAction *account = MenuTexts::tag(commandAction(QString(), QStringLiteral("openAccount"), {}, appMenu), QStringLiteral("menu_account"));
            appMenu->insertAction(at < items.size() ? items.at(at) : nullptr, account);
        }
    }

    // File, right after the app menu.
    auto *file = new QMenu(bar);
    file->setObjectName(QStringLiteral("fileMenu"));
    MenuTexts::tag(file->menuAction(), QStringLiteral("menu_file"));
    file->addAction(MenuTexts::tag(commandAction(QString(), QStringLiteral("addApplication"),
                                  QKeySequence(Qt::CTRL | Qt::Key_N), file), QStringLiteral("menu_add_application")));
    file->addAction(MenuTexts::tag(commandAction(QString(), QStringLiteral("newFolder"),
                                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), file), QStringLiteral("menu_new_folder")));
    file->addSeparator();
    file->addAction(MenuTexts::tag(commandAction(QString(), QStringLiteral("exportKeywords"),
                                  QKeySequence(Qt::CTRL | Qt::Key_E), file), QStringLiteral("menu_export_keywords")));
    file->addSeparator();
    QAction *closeWindow = file->addAction(QString());
    MenuTexts::tag(closeWindow, QStringLiteral("menu_close_window"));
    closeWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_W));
    // Closing is handled here and is not a library command, so the item does not depend on the
    // enabled set.
    connect(closeWindow, &QAction::triggered, this, &MacPlatform::closeMainWindow);
    // If the bar held fewer than two menus, the null position puts File at the end.
    bar->insertMenu(top.size() > 1 ? top.at(1) : nullptr, file);

    // Edit: no Find submenu.
    if (QMenu *edit = m_window->menuNamed(QStringLiteral("editMenu"))) {
        for (QAction *item : edit->actions()) {
            if (item->menu() && item->menu()->title() == QLatin1String("Find")) {
                // removeAction() takes the entry out of the menu without deleting it. The loop
                // runs over a copied list and stops at the first match.
                edit->removeAction(item);
                break;
            }
        }
    }

    // View: six items ahead of the menu's own.
    if (QMenu *view = m_window->menuNamed(QStringLiteral("viewMenu"))) {
        // Fixed before the first insertion: everything goes in ahead of this same item, so the new
        // entries keep the order written here. In an empty menu null makes each insertion append.
        QAction *before = view->actions().isEmpty() ? nullptr : view->actions().first();
        view->insertAction(before, MenuTexts::tag(commandAction(QString(), QStringLiteral("dashboard"),
                                                 QKeySequence(Qt::CTRL | Qt::Key_1), view), QStringLiteral("menu_dashboard")));
        view->insertAction(before, MenuTexts::tag(commandAction(QString(), QStringLiteral("search"),
                                                 QKeySequence(Qt::CTRL | Qt::Key_F), view), QStringLiteral("menu_search")));
        view->insertAction(before, MenuTexts::tag(commandAction(QString(), QStringLiteral("refresh"),
                                                 QKeySequence(Qt::CTRL | Qt::Key_R), view), QStringLiteral("menu_refresh")));
        view->insertSeparator(before);
        view->insertAction(before, MenuTexts::tag(commandAction(QString(), QStringLiteral("toggleSidebar"),
                                                 QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S), view), QStringLiteral("menu_toggle_sidebar")));
        view->insertSeparator(before);
    }

    // Help: the two commands and the site's pages at the end.
    if (QMenu *help = m_window->menuNamed(QStringLiteral("helpMenu"))) {
        help->addSeparator();
        help->addAction(MenuTexts::tag(commandAction(QString(), QStringLiteral("connectAI"), {}, help), QStringLiteral("menu_connect_ai")));
        help->addAction(MenuTexts::tag(commandAction(QString(), QStringLiteral("feedback"), {}, help), QStringLiteral("menu_send_feedback")));
        help->addSeparator();
        // The addresses are read from the bundle now and captured by the actions, which open them
        // through openLink() without involving the library.
        help->addAction(MenuTexts::tag(linkAction(QString(), m_env.bundle.siteUrl, help), QStringLiteral("menu_website")));
        help->addAction(MenuTexts::tag(linkAction(QString(), m_env.bundle.sitePage(QStringLiteral("/privacy")), help), QStringLiteral("menu_privacy")));
        help->addAction(MenuTexts::tag(linkAction(QString(), m_env.bundle.sitePage(QStringLiteral("/terms")), help), QStringLiteral("menu_terms")));
    }
}

// ---- tray item ----

void MacPlatform::updateStatusItem()
{
    // Both conditions must hold: preference on with no tray gives no item, and so does a tray with
    // the preference off. If the item already matches the result, neither branch runs.
    const bool shown = isStatusItemVisible() && m_trayWatch->available();
    if (shown && !m_statusItem) {
        m_statusItem = new QSystemTrayIcon(QIcon(QStringLiteral(":/host/tallyfox.svg")), this);
        m_statusItem->setToolTip(QStringLiteral("Tallyfox"));
        m_statusItem->setContextMenu(m_statusMenu.get());
        connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            // Trigger is the plain click; a request for the context menu arrives with another
            // reason and is left to the menu set above.
            if (reason == QSystemTrayIcon::Trigger)
                showMainWindow();
        });
        m_statusItem->show();
    } else if (!shown && m_statusItem) {
        m_statusItem->hide();
        delete m_statusItem;
        // Cleared before the window is handled, so isStatusItemShown() already answers false while
        // it is brought back.
        m_statusItem = nullptr;
        // A window hidden to the tray has no other way back when the tray leaves.
        if (m_window && m_window->isHidden() && isStatusItemVisible())
            showMainWindow();
    }
}

void MacPlatform::rebuildStatusMenu()
{
    QMenu *menu = m_statusMenu.get();
    // The old command actions leave m_commandActions through their destroyed signal, so rebuilding
    // does not pile up entries.
    menu->clear();  // also deletes the items the menu owns
    menu->setLayoutDirection(HostTexts::instance().direction());

    // A key missing from the summary gives nullopt, which lets each caller below choose its own
    // fallback.
    const auto summaryText = [this](const char *key) -> std::optional<QString> {
        const auto it = m_statusSummary.find(key);
        return it == m_statusSummary.end() ? std::nullopt : channel::args::string(*it);
    };

    QAction *header = menu->addAction(plainTitle(summaryText("title").value_or(QStringLiteral("Tallyfox"))));
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    // Disabled items serve as plain text lines here: they show but cannot be chosen.
    header->setEnabled(false);

    if (const auto lines = m_statusSummary.find("lines"); lines != m_statusSummary.end()) {
        for (const QString &line : channel::args::stringList(*lines))
            menu->addAction(plainTitle(line))->setEnabled(false);
    }
    if (const auto footer = summaryText("footer"); footer && !footer->isEmpty()) {
        QAction *item = menu->addAction(plainTitle(*footer));
        item->setFont(HostLook::small(item->font()));
        item->setEnabled(false);
    }
    menu->addSeparator();
    QAction *open = MenuTexts::tag(menu->addAction(QString()), QStringLiteral("menu_open_app"));
    connect(open, &QAction::triggered, this, &MacPlatform::showMainWindow);
    const std::optional<QString> updateTitle = summaryText("updateTitle");
    // A title from the library is shown as it came; otherwise the host's own translated text is
    // used. MenuTexts::apply() does not reach this menu, so a change of language is shown by
    // rebuilding it.
    QAction *update = commandAction(updateTitle ? plainTitle(*updateTitle) : QString(), QStringLiteral("refreshOutdated"), {}, menu);
    menu->addAction(updateTitle ? update : MenuTexts::tag(update, QStringLiteral("menu_update_now")));
    menu->addSeparator();
    menu->addAction(MenuTexts::tag(commandAction(QString(), QStringLiteral("openSettings"), {}, menu), QStringLiteral("menu_settings")));
    QAction *quit = MenuTexts::tag(menu->addAction(QString()), QStringLiteral("menu_quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    // Passed on as a signal: this class does not end the program itself.
    connect(quit, &QAction::triggered, this, &MacPlatform::quitRequested);
}

// ---- notifications, badge, login item, About ----

void MacPlatform::showNotification(const QString &title, const QString &body)
{
    m_notifications->show(title, body);
}

void MacPlatform::setDockBadge(const std::optional<QString> &text)
{
    // While the program is active the request is dropped, a clearing one included; the badge was
    // already cleared when the program became active.
    if (!m_env.applicationActive())
        m_badge->set(text);
}

channel::Value MacPlatform::loginItemInfo() const
{
    const AutostartEntry::Status status = m_env.autostart.status();
    channel::Value info = channel::Value::object();
    info["supported"] = status.supported;
    info["enabled"] = status.enabled;
    info["requiresApproval"] = status.requiresApproval;
    return info;
}

void MacPlatform::setLoginItem(bool enabled)
{
    // A failure ends in the log and is not returned; callers learn the outcome from
    // loginItemInfo().
    QString error;
    if (!m_env.autostart.setEnabled(enabled, &error))
        qWarning("Tallyfox: login item change failed: %s", qPrintable(error));
}

void MacPlatform::showAboutPanel()
{
    // Created on first use and kept for later calls. If the parent window has deleted it, the
    // QPointer is null and a new one is made.
    if (!m_about) {
        m_about = new AboutDialog(m_env.bundle, m_window);
        // With the attribute off, closing hides the dialog instead of deleting it, so the next
        // call shows the same one again.
        m_about->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    m_about->show();
    m_about->raise();
    m_about->activateWindow();
}

AboutDialog *MacPlatform::aboutPanel() const
{
    // Null until showAboutPanel() has run for the first time.
    return m_about;
}
