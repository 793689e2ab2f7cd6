/*
 * Writes menu texts from translation keys kept as properties on each action, so a language change
 * needs no separate list of items. tag() stores the key and program name and shows the text at
 * once; apply() later walks the bar, refreshing texts and layout direction down through the
 * submenus. Actions without a key keep their text.
 */
#include "host/menu_texts.h"

#include "system/extensions/build_context_extension.h"
#include "system/language/app_localizations.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace MenuTexts {

namespace {

constexpr const char *kKeyProperty = "tallyfoxTextKey";
constexpr const char *kNameProperty = "tallyfoxTextName";

void show(QAction *action)
{
    const QString key = action->property(kKeyProperty).toString();
    if (key.isEmpty())
        return;
    QString name = action->property(kNameProperty).toString();
    if (name.isEmpty())
        name = QStringLiteral("Tallyfox");
    // translate() answering with the key itself is taken as no text found.
    QString text = translate(key);
    if (text == key) {
        // Nothing read the tables yet (the menus are built before the application starts).
        AppLocalizations(AppLocalizations::of().languageCode()).load();
        text = translate(key);
    }
    // "{name}" gives way to the name from tag(), or to Tallyfox when that was empty.
    action->setText(text.replace(QStringLiteral("{name}"), name));
}

void applyTo(QMenu *menu, Qt::LayoutDirection direction)
{
    menu->setLayoutDirection(direction);
    show(menu->menuAction());
    for (QAction *item : menu->actions()) {
        if (QMenu *sub = item->menu())
            applyTo(sub, direction);
        else
            show(item);
    }
}

} // namespace

QAction *tag(QAction *action, const QString &key, const QString &programName)
{
    action->setProperty(kKeyProperty, key);
    action->setProperty(kNameProperty, programName);
    show(action);
    return action;
}

void apply(QMenuBar *bar)
{
    const Qt::LayoutDirection direction = currentLayoutDirection();
    bar->setLayoutDirection(direction);
    for (QAction *top : bar->actions()) {
        if (QMenu *menu = top->menu())
            applyTo(menu, direction);
    }
}

} // namespace MenuTexts
