// The host's own windows: the main window's menu bar with a menu open, the About window and a
// message (an update check's result).
// Both are embedded in the picture's window as child widgets, so the grab shows them.

#include "screen_registry.h"

#include "host/about_dialog.h"
#include "host/app_updater.h"
#include "host/help_menu.h"
#include "host/host_message.h"
#include "host/host_texts.h"
#include "host/mac_platform.h"
#include "host/main_window.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Builds pictures of the host's own windows by turning each one into a child of ctx.window. The
// three menu screens share buildWindowWithMenu, which creates a MainWindow, lets a MacPlatform
// complete its menus and lays a copy of the requested menu below its title; quietEnvironment keeps
// that platform away from the session bus, the browser and the user's autostart folder. The About
// and message screens place their dialog in the middle of a layout. Everything happens in the
// build step, so the settle step of each entry stays empty.
MacPlatform::Environment quietEnvironment()
{
    // Being static, the directory is shared by all menu screens and lasts until the program ends,
    // when QTemporaryDir removes it.
    static QTemporaryDir dir;
    MacPlatform::Environment env;
    // Constructing a QDBusConnection from a name opens nothing. No connection is registered here
    // under this name, so both buses count as disconnected.
    env.sessionBus = QDBusConnection(QStringLiteral("screenshot-no-bus"));
    env.systemBus = QDBusConnection(QStringLiteral("screenshot-no-bus"));
    env.autostart = AutostartEntry(dir.path(), env.bundle.bundleId, QStringLiteral("/usr/bin/Tallyfox"));
    env.trayAvailable = [] { return false; };
    env.openUrl = [](const QUrl &) { return true; };
    return env;
}

// The main window with its finished menus, an ordinary set of enabled commands, and one menu
// shown open below its title.
void buildWindowWithMenu(ScreenContext &ctx, const QString &openMenu)
{
    auto *window = new MainWindow(nullptr, ctx.window);
    window->setWindowFlags(Qt::Widget);
    // setGeometry does not go below a widget's minimum size, so that minimum is cleared first to
    // let the window fit a picture only 420 high.
    window->setMinimumSize(0, 0);
    window->setGeometry(ctx.window->rect());
    auto *content = new QLabel(QStringLiteral("Tallyfox"), window);
    content->setAlignment(Qt::AlignCenter);
    window->setCentralWidget(content);

    auto *platform = new MacPlatform(window, quietEnvironment(), window);
    HelpMenu::install(window->menuNamed(QStringLiteral("helpMenu")), QStringLiteral("Tallyfox"),
                      QUrl(QStringLiteral("https://tallyfox.app/help")));
    platform->didFinishLaunching();
    // Export is left out of this list on purpose of the View menu screen, whose description
    // promises refresh enabled and export not.
    channel::Value enabled = channel::Value::array();
    for (const char *id : {"openSettings", "openAccount", "addApplication", "newFolder", "dashboard", "search", "refresh",
                           "toggleSidebar", "connectAI", "feedback"})
        enabled.push_back(id);
    platform->handle(channel::MethodCall{QStringLiteral("setEnabledCommands"), enabled});
    window->show();

    for (QAction *top : window->menuBar()->actions()) {
        // The menu is found by its object name rather than its title, so the search works in any
        // language.
        if (!top->menu() || top->menu()->objectName() != openMenu)
            continue;
        QMenu *menu = top->menu();
        const QRect title = window->menuBar()->actionGeometry(top);
        auto *shown = new QMenu(ctx.window);
        shown->setWindowFlags(Qt::Widget);
        shown->setLayoutDirection(menu->layoutDirection()); // a stand-in for the real popup
        shown->addActions(menu->actions());
        // This highlights the second entry. value(1) gives null for a shorter menu, and then
        // nothing is highlighted.
        shown->setActiveAction(menu->actions().value(1));
        const QSize size = shown->sizeHint();
        // From right to left the menu hangs from the title's right end: with the title ending at
        // 940 and a menu 240 wide, it starts at 700.
        const QPoint at = window->menuBar()->mapTo(ctx.window, window->menuBar()->isRightToLeft() ? title.bottomRight() - QPoint(size.width(), 0)
                                                                                             : title.bottomLeft());
        // Kept inside the picture, as the window system keeps a popup on the screen.
        const int x = std::clamp(at.x(), 0, ctx.window->width() - size.width());
        // QRect::bottom() is the last row inside the title, so adding 1 puts the menu on the first
        // row below it.
        shown->setGeometry(QRect(QPoint(x, at.y() + 1), size));
        shown->show();
        shown->raise();
    }
}

static ScreenRegistrar windowFileMenu({
    QStringLiteral("host-window-file-menu"),
    QStringLiteral("The main window's menu bar with the File menu open"),
    QSize(1000, 420),
    [](ScreenContext &ctx) { buildWindowWithMenu(ctx, QStringLiteral("fileMenu")); },
    {},
});

static ScreenRegistrar windowViewMenu({
    QStringLiteral("host-window-view-menu"),
    QStringLiteral("The main window's menu bar with the View menu open (refresh enabled, export not)"),
    QSize(1000, 420),
    [](ScreenContext &ctx) { buildWindowWithMenu(ctx, QStringLiteral("viewMenu")); },
    {},
});

static ScreenRegistrar windowHelpMenu({
    QStringLiteral("host-window-help-menu"),
    QStringLiteral("The main window's menu bar with the Help menu open"),
    QSize(1000, 420),
    [](ScreenContext &ctx) { buildWindowWithMenu(ctx, QStringLiteral("helpMenu")); },
    {},
});

static ScreenRegistrar about({
    QStringLiteral("host-about"),
    QStringLiteral("The About window"),
    QSize(480, 420),
    [](ScreenContext &ctx) {
        auto *layout = new QVBoxLayout(ctx.window);
        auto *dialog = new AboutDialog(BundleInfo::fromBuild(), ctx.window);
        dialog->setWindowFlags(Qt::Widget);
        layout->addWidget(dialog, 0, Qt::AlignCenter);
        dialog->show();
    },
    {},
});

static ScreenRegistrar message({
    QStringLiteral("host-message"),
    QStringLiteral("A message of the host: an update check found a newer version"),
    QSize(520, 220),
    [](ScreenContext &ctx) {
        auto *layout = new QVBoxLayout(ctx.window);
        const HostTexts &texts = HostTexts::instance();
        QMessageBox *box = HostMessage::show(ctx.window, QStringLiteral("updateResult"),
                                             texts.text(QStringLiteral("update_title")),
                                             texts.text(QStringLiteral("update_available"))
                                                 .replace(QStringLiteral("{version}"), QStringLiteral("1.2.0"))
                                                 .replace(QStringLiteral("{current}"), QStringLiteral(TALLYFOX_VERSION)),
                                             HostMessage::Action{texts.text(QStringLiteral("update_open_page")), {}});
        // setWindowFlags hides a widget that is already visible, so show() has to come after it.
        box->setWindowFlags(Qt::Widget);
        layout->addWidget(box, 0, Qt::AlignCenter);
        box->show();
    },
    {},
});

} // namespace
