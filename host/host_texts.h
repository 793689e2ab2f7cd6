#pragma once

#include <QHash>
#include <QObject>
#include <QString>

class QAction;
class QMenuBar;

// The host's own texts (menus, tray items, its windows) in the interface language. The
// application library names its language on the platform channel; the texts are read as data
// from the translation tables compiled into the program (":/lang/<code>.json"), with English
// where a table has no text and the key itself where English has none either. "{name}" in a text
// stands for the program's name.
class HostTexts : public QObject {
    Q_OBJECT
public:
    static HostTexts &instance();

    QString languageCode() const { return m_code; }
    // Right to left for the languages written that way (Arabic, Hebrew).
    Qt::LayoutDirection direction() const { return m_direction; }
    // Makes the language current; a code other than two lower-case letters counts as English.
    // `changed` follows when the language differs from the current one.
    void setLanguage(const QString &code);

    // The key's text in the current language, "{name}" replaced by the program's name (Tallyfox
    // when none is given).
    QString text(const QString &key, const QString &programName = QString()) const;

signals:
    void changed();

private:
    HostTexts() = default;
    const QHash<QString, QString> &table(const QString &code) const;

    QString m_code = QStringLiteral("en");
    Qt::LayoutDirection m_direction = Qt::LeftToRight;
    mutable QHash<QString, QHash<QString, QString>> m_tables;
};

// Menu items that keep their key and show its text in the current language.
namespace MenuTexts {

// Gives the action (or, through its menuAction(), a menu) the text of the key now, and again
// whenever apply() runs over the bar that holds it. Returns the action.
QAction *tag(QAction *action, const QString &key, const QString &programName = QString());
// Re-reads every tagged text of the bar's menus in the current language and lays the bar and
// its menus out in the language's direction.
void apply(QMenuBar *bar);

} // namespace MenuTexts
