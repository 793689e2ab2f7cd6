/*
 * Looks up texts by key in per-language tables that are read from resources on first need and then
 * kept. setLanguage() switches the current code and direction and emits changed(). MenuTexts
 * stores a key on an action as dynamic properties, so that apply() can later walk a menu bar and
 * look the same keys up again.
 */
#include "host/host_texts.h"

#include <QAction>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>

namespace {

QHash<QString, QString> readTable(const QString &code)
{
    QHash<QString, QString> table;
    QFile file(QStringLiteral(":/lang/%1.json").arg(code));
    if (!file.open(QIODevice::ReadOnly))
        return table;
    const QJsonObject texts = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        // Entries that are not strings are skipped, so text() treats them as missing keys.
        if (it.value().isString())
            table.insert(it.key(), it.value().toString());
    }
    return table;
}

} // namespace

HostTexts &HostTexts::instance()
{
    static HostTexts *texts = new HostTexts;
    return *texts;
}

void HostTexts::setLanguage(const QString &code)
{
    static const QRegularExpression languageCode(QStringLiteral("^[a-z]{2}$"));
    const QString language = languageCode.match(code).hasMatch() ? code : QStringLiteral("en");
    if (language == m_code)
        return;
    m_code = language;
    // Norwegian is tabled as "no"; the locale database names the written standard "nb".
    m_direction = QLocale(language == QLatin1String("no") ? QStringLiteral("nb") : language).textDirection();
    // Code and direction are both set by now, so slots that read them get the new language.
    emit changed();
}

const QHash<QString, QString> &HostTexts::table(const QString &code) const
{
    auto it = m_tables.find(code);
    // A code without a readable file gets an empty table stored, so the file is not tried again.
    // The reference points into m_tables and may not survive a later insert; text() copies its
    // value out first.
    if (it == m_tables.end())
        it = m_tables.insert(code, readTable(code));
    return *it;
}

QString HostTexts::text(const QString &key, const QString &programName) const
{
    QString shown = table(m_code).value(key);
    // An empty text counts as missing too. With "de" current and no "menu_file" there, the English
    // text is used, and failing that the word "menu_file" itself.
    if (shown.isEmpty())
        shown = table(QStringLiteral("en")).value(key, key);
    return shown.replace(QStringLiteral("{name}"), programName.isEmpty() ? QStringLiteral("Tallyfox") : programName);
}

namespace MenuTexts {

namespace {

constexpr const char *kKeyProperty = "tallyfoxTextKey";
constexpr const char *kNameProperty = "tallyfoxTextName";

void show(QAction *action)
{
    // An action that was not tagged has no key and keeps its title.
    const QString key = action->property(kKeyProperty).toString();
    if (key.isEmpty())
        return;
    action->setText(HostTexts::instance().text(key, action->property(kNameProperty).toString()));
}

void applyTo(QMenu *menu, Qt::LayoutDirection direction)
{
    menu->setLayoutDirection(direction);
    // A submenu's title belongs to its menuAction(), so it is set here, before the items inside.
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
    const Qt::LayoutDirection direction = HostTexts::instance().direction();
    bar->setLayoutDirection(direction);
    for (QAction *top : bar->actions()) {
        if (QMenu *menu = top->menu())
            applyTo(menu, direction);
    }
}

} // namespace MenuTexts
