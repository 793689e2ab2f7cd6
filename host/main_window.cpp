#include "host/main_window.h"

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
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(500);
    connect(&m_saveTimer, &QTimer::timeout, this, &MainWindow::saveGeometryNow);
    buildMenus();
}

MainWindow::~MainWindow() = default;

void MainWindow::buildMenus()
{
    QMenuBar *bar = menuBar();
    // The menus' titles are English in every interface language: they read left to right even
    // when the application runs right to left, or a title's closing "…" would stand before it.
    // Menus are windows of their own and take the application's direction, so each one is set
    // as it joins the bar, including those the bridges add later.
    bar->setLayoutDirection(Qt::LeftToRight);
    bar->installEventFilter(this);

    m_appMenu = bar->addMenu(QStringLiteral("Tallyfox"));
    QAction *about = m_appMenu->addAction(QStringLiteral("About Tallyfox"));
    about->setObjectName(QStringLiteral("about"));
    about->setMenuRole(QAction::AboutRole);
    m_appMenu->addSeparator();
    QAction *settingsItem = m_appMenu->addAction(QStringLiteral("Settings…"));
    settingsItem->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settingsItem->setMenuRole(QAction::PreferencesRole);
    m_appMenu->addSeparator();
    QAction *quit = m_appMenu->addAction(QStringLiteral("Quit Tallyfox"));
    quit->setObjectName(QStringLiteral("quit"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, &MainWindow::quitRequested);

    QMenu *edit = bar->addMenu(QStringLiteral("Edit"));
    const struct {
        const char *title;
        QKeySequence key;
        const char *slot;
    } editItems[] = {
        {"Undo", QKeySequence(Qt::CTRL | Qt::Key_Z), "undo"},
        {"Redo", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), "redo"},
        {nullptr, {}, nullptr},
        {"Cut", QKeySequence(Qt::CTRL | Qt::Key_X), "cut"},
        {"Copy", QKeySequence(Qt::CTRL | Qt::Key_C), "copy"},
        {"Paste", QKeySequence(Qt::CTRL | Qt::Key_V), "paste"},
        {"Select All", QKeySequence(Qt::CTRL | Qt::Key_A), "selectAll"},
    };
    for (const auto &item : editItems) {
        if (!item.title) {
            edit->addSeparator();
            continue;
        }
        QAction *action = edit->addAction(QString::fromLatin1(item.title));
        action->setShortcut(item.key);
        const char *slot = item.slot;
        connect(action, &QAction::triggered, this, [slot, action] { editFocused(slot, action); });
    }

    QMenu *view = bar->addMenu(QStringLiteral("View"));
    QAction *fullScreen = view->addAction(QStringLiteral("Full Screen"));
    fullScreen->setShortcut(QKeySequence(Qt::Key_F11));
    connect(fullScreen, &QAction::triggered, this, [this] {
        if (isFullScreen())
            showNormal();
        else
            showFullScreen();
    });

    QMenu *window = bar->addMenu(QStringLiteral("Window"));
    QAction *minimize = window->addAction(QStringLiteral("Minimize"));
    minimize->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    connect(minimize, &QAction::triggered, this, &QWidget::showMinimized);
    QAction *zoom = window->addAction(QStringLiteral("Zoom"));
    connect(zoom, &QAction::triggered, this, [this] {
        if (isMaximized())
            showNormal();
        else
            showMaximized();
    });

    bar->addMenu(QStringLiteral("Help"));
}

bool MainWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == menuBar() && event->type() == QEvent::ActionAdded) {
        if (QMenu *menu = static_cast<QActionEvent *>(event)->action()->menu<QMenu *>()) {
            menu->setLayoutDirection(Qt::LeftToRight);
            for (QMenu *submenu : menu->findChildren<QMenu *>())
                submenu->setLayoutDirection(Qt::LeftToRight);
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::placeInitially()
{
    const QByteArray saved =
        m_preferences ? m_preferences->getBytes(prefkeys::mainWindowGeometry).value_or(QByteArray()) : QByteArray();
    if (saved.isEmpty() || !restoreGeometry(saved)) {
        QScreen *where = screen() ? screen() : QGuiApplication::primaryScreen();
        if (where) {
            const QRect area = where->availableGeometry();
            resize(kFirstLaunchSize);
            move(area.x() + (area.width() - kFirstLaunchSize.width()) / 2,
                 area.y() + (area.height() - kFirstLaunchSize.height()) / 2);
        }
    }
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
    if (!m_quitting && m_closeHides && m_closeHides()) {
        event->ignore();
        hide();
        return;
    }
    event->accept();
    if (!m_quitting)
        emit closedToQuit();
}
