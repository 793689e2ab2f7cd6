/*
 * Adds the help item once: its object name marks it, so a second install() on the same menu
 * changes nothing. The menu owns the item.
 */
#include "host/help_menu.h"
#include "host/host_texts.h"
#include "host/open_in_browser.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

namespace HelpMenu {

void install(QMenu *helpMenu, const QString &programName, const QUrl &helpUrl)
{
    if (!helpMenu)
        return;
    for (QAction *item : helpMenu->actions()) {
        if (item->objectName() == QLatin1String("help"))
            return;
    }
    auto *item = MenuTexts::tag(new QAction(helpMenu), QStringLiteral("menu_app_help"), programName);
    item->setObjectName(QStringLiteral("help"));
    item->setShortcut(QKeySequence(Qt::Key_F1));
    item->setData(helpUrl);
    QObject::connect(item, &QAction::triggered, item, [helpUrl] { openInBrowser(helpUrl, QApplication::activeWindow()); });
    const QList<QAction *> items = helpMenu->actions();
    // Inserting before the first item puts it on top; in an empty menu the null position appends
    // it.
    helpMenu->insertAction(items.isEmpty() ? nullptr : items.first(), item);
}

} // namespace HelpMenu
