#pragma once

#include <QUrl>

class QMenu;

// Puts "<name> Help" (F1) at the top of the Help menu; it opens the product site's help page.
namespace HelpMenu {
void install(QMenu *helpMenu, const QString &programName, const QUrl &helpUrl);
}
