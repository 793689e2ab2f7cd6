/*
 * Builds the menu bar, carries edit commands to the focused widget and ties the window's geometry
 * and closing to the preferences and the quit state. The constructor makes the menus, whose texts
 * come from keys so that a language change can rewrite them in place. Geometry saving waits for
 * placeInitially(): until it sets m_placed, neither the timer nor a close writes anything. After
 * that, moves and resizes restart a short timer, while closeEvent() saves at once and then hides
 * the window or lets it close.
 */
#include "host/main_window.h"

#include "host/host_texts.h"
#include "utils/preference_keys.h"
#include "utils/preference_store.h"

#include <QAction>
#include <QApplication>
#include <QActionEvent>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>

namespace {

// Runs a standard editing slot ("copy", "paste"...) on the focused widget when it has one;
// otherwise hands the widget the shortcut's key, so widgets that read the key themselves keep
// working although the menu's shortcut took it first.
void editFocused(const char *slot, QAction *action)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return;
    // indexOfMethod() wants the full signature, so "copy" is looked up as "copy()". Inherited
    // slots are found too; a method of that name that needs arguments does not match, and the key
    // is sent instead.
    const QByteArray signature = QByteArray(slot) + "()";
    if (focus->metaObject()->indexOfMethod(signature.constData()) >= 0) {
        QMetaObject::invokeMethod(focus, slot);
        return;
    }
    const QKeySequence key = action->shortcut();
    if (key.isEmpty())
        return;
    const QKeyCombination combination = key[0];
    QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
    // Off while the key travels, or the shortcut would take it again.
    action->setEnabled(false);
    // sendEvent() returns after the widget has handled the event, so the events can live on the
    // stack and the action is off just for these two calls.
    QCoreApplication::sendEvent(focus, &press);
    QCoreApplication::sendEvent(focus, &release);
    action->setEnabled(true);
}

} // namespace

MainWindow::MainWindow(PreferenceStore *preferences, QWidget *parent) : QMainWindow(parent), m_preferences(preferences)
{
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(QStringLiteral("Tallyfox"));
    setMinimumSize(kMinimumSize);
    resize(kFirstLaunchSize);
    // Each start() begins the wait anew, so a drag with many move events ends in one write, 500 ms
    // after the last of them.
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(500);
    connect(&m_saveTimer, &QTimer::timeout, this, &MainWindow::saveGeometryNow);
    buildMenus();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();
    // The texts follow the interface language, and the bar and its menus take the language's
    // direction. Menus are windows of their own, so each one is set as it joins the bar,
    // including those the bridges add later.
    bar->installEventFilter(this);
    connect(&HostTexts::instance(), &HostTexts::changed, this, [this] { MenuTexts::apply(menuBar()); });
    // Menus and items are created with an empty text, which tag() fills from the key. The object
    // name is what menuNamed() compares, so a renamed menu is no longer found under its old name.
    const auto menu = [bar](const char *name, const QString &key) {
        QMenu *m = bar->addMenu(QString());
        m->setObjectName(QString::fromLatin1(name));
        MenuTexts::tag(m->menuAction(), key);
        return m;
    };
    const auto item = [](QMenu *m, const QString &key) {
        QAction *action = m->addAction(QString());
        MenuTexts::tag(action, key);
        return action;
    };

    // Added directly because its title is the program's name: without a text key, MenuTexts leaves
    // it as it is in every language.
    m_appMenu = bar->addMenu(QStringLiteral("Tallyfox"));
    m_appMenu->setObjectName(QStringLiteral("appMenu"));
    QAction *about = item(m_appMenu, QStringLiteral("menu_about"));
    about->setObjectName(QStringLiteral("about"));
    about->setMenuRole(QAction::AboutRole);
    m_appMenu->addSeparator();
    QAction *settingsItem = item(m_appMenu, QStringLiteral("menu_settings"));
    settingsItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settingsItem->setMenuRole(QAction::PreferencesRole);
    m_appMenu->addSeparator();
    QAction *quit = item(m_appMenu, QStringLiteral("menu_quit"));
    quit->setObjectName(QStringLiteral("quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, &MainWindow::quitRequested);

    QMenu *edit = menu("editMenu", QStringLiteral("menu_edit"));
    const struct {
        const char *textKey;
        QKeySequence shortcut;
        const char *slot;
    } editItems[] = {
        {"menu_undo", QKeySequence(Qt::CTRL | Qt::Key_Z), "undo"},
        {"menu_redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "redo"},
        {nullptr, {}, nullptr},
        {"menu_cut", QKeySequence(Qt::CTRL | Qt::Key_X), "cut"},
        {"menu_copy", QKeySequence(Qt::CTRL | Qt::Key_C), "copy"},
        {"menu_paste", QKeySequence(Qt::CTRL | Qt::Key_V), "paste"},
        {"menu_select_all", QKeySequence(Qt::CTRL | Qt::Key_A), "selectAll"},
    };
    for (const auto &entry : editItems) {
        if (!entry.textKey) {
            edit->addSeparator();
            continue;
        }
        QAction *action = item(edit, QString::fromLatin1(entry.textKey));
        action->setShortcut(entry.shortcut);
        // The lambda keeps this pointer after the table is gone; it points to a string literal,
        // which lasts as long as the program.
        const char *slot = entry.slot;
        connect(action, &QAction::triggered, this, [slot, action] { editFocused(slot, action); });
    }

    QMenu *view = menu("viewMenu", QStringLiteral("menu_view"));
    QAction *fullScreen = item(view, QStringLiteral("menu_full_screen"));
    fullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    connect(fullScreen, &QAction::triggered, this, [this] {
        if (isFullScreen())
            showNormal();
        else
            showFullScreen();
    });

    QMenu *window = menu("windowMenu", QStringLiteral("menu_window"));
    QAction *minimize = item(window, QStringLiteral("menu_minimize"));
    minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(minimize, &QAction::triggered, this, &QWidget::showMinimized);
    QAction *zoom = item(window, QStringLiteral("menu_zoom"));
    connect(zoom, &QAction::triggered, this, [this] {
        if (isMaximized())
            showNormal();
        else
            showMaximized();
    });

    menu("helpMenu", QStringLiteral("menu_help"));
    MenuTexts::apply(bar);
}

// Looks at the bar's own menus, not at submenus, and passes over entries without a menu; the first
// match wins.
QMenu *MainWindow::menuNamed(const QString &objectName) const
{
    for (QAction *item : menuBar()->actions()) {
        if (item->menu() && item->menu()->objectName() == objectName)
            return item->menu();
    }
    return nullptr;
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == menuBar() && event->type() == QEvent::ActionAdded) {
        if (QMenu *menu = static_cast<QActionEvent *>(event)->action()->menu<QMenu *>()) {
            const Qt::LayoutDirection direction = menuBar()->layoutDirection();
            menu->setLayoutDirection(direction);
            // Reaches submenus at any depth, as long as they are already children of the menu when
            // it joins the bar.
            for (QMenu *submenu : menu->findChildren<QMenu *>())
                submenu->setLayoutDirection(direction);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::placeInitially()
{
    // No preferences, no saved value and data that restoreGeometry() rejects all end in the same
    // centred first-launch window.
    const QByteArray saved =
        m_preferences ? m_preferences->getBytes(prefkeys::mainWindowGeometry).value_or(QByteArray()) : QByteArray();
    if (saved.isEmpty() || !restoreGeometry(saved)) {
        QScreen *where = screen() ? screen() : QGuiApplication::primaryScreen();
        if (where) {
            const QRect area = where->availableGeometry();
            // On a 1920 by 1040 area at 0,0 the window lands at x = (1920 - 1280) / 2 = 320 and y
            // = (1040 - 700) / 2 = 170; the area's own x and y carry it to the right screen.
            resize(kFirstLaunchSize);
            move(area.x() + (area.width() - kFirstLaunchSize.width()) / 2,
                 area.y() + (area.height() - kFirstLaunchSize.height()) / 2);
        }
    }
    // From here on geometry may be saved; earlier, the constructor's default size could have
    // replaced the stored one.
    m_placed = true;
}

void MainWindow::saveGeometryNow()
{
    m_saveTimer.stop();
    if (m_preferences && m_placed)
        m_preferences->setBytes(prefkeys::mainWindowGeometry, saveGeometry());
}

void MainWindow::scheduleSave()
{
    if (m_placed)
        m_saveTimer.start();
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    scheduleSave();
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    scheduleSave();
}

void MainWindow::closeEvent(QCloseEvent *event)
{
    saveGeometryNow();
    // Quitting overrides the rule, and an unset rule means a plain close; calling an empty
    // std::function would throw.
    if (!m_quitting && m_closeHides && m_closeHides()) {
        event->ignore();
        hide();
        return;
    }
    event->accept();
    // While quitting, the end of the program is already under way, so no second request goes out.
    if (!m_quitting)
        emit closedToQuit();
}
