#pragma once

#include <QString>

class QAction;
class QMenuBar;

// The menu bar's texts come from the application's translation tables and follow its language
// and direction. An item keeps its key; "{name}" in a text stands for the program's name.
namespace MenuTexts {

// The key's text in the current language, "{name}" replaced by the program's name (Tallyfox
// when none is given).
QString text(const QString &key, const QString &programName = QString());
// Gives the action (or, through its menuAction(), a menu) the text of the key now, and again
// whenever apply() runs over the bar that holds it. Returns the action.
QAction *tag(QAction *action, const QString &key, const QString &programName = QString());
// Re-reads every tagged text of the bar's menus in the current language and lays the bar and
// its menus out in the language's direction.
void apply(QMenuBar *bar);

} // namespace MenuTexts
