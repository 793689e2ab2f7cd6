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
    action->setText(text(key, action->property(kNameProperty).toString()));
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

QString text(const QString &key, const QString &programName)
{
    QString shown = translate(key);
    if (shown == key) {
        // Nothing read the tables yet (the menus are built before the application starts).
        AppLocalizations(AppLocalizations::of().languageCode()).load();
        shown = translate(key);
    }
    return shown.replace(QStringLiteral("{name}"), programName.isEmpty() ? QStringLiteral("Tallyfox") : programName);
}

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
