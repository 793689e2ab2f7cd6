/*
 * Checks that Qt's own texts follow the chosen language, by installing a catalogue and reading the
 * first entry of a line edit's context menu. The installed translation is shared by the whole
 * application, so it is set back to English after each test.
 */
#include "toolkit_translations.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <memory>

namespace {

// The first entry of a text field's own context menu, without the mnemonic marker and the shortcut.
QString firstContextEntry()
{
    // The menu is built anew on each call, so its texts come from the catalogue installed at that
    // moment. The caller owns the menu, hence the unique_ptr.
    QLineEdit field;
    field.setText(QStringLiteral("text"));
    std::unique_ptr<QMenu> menu(field.createStandardContextMenu());
    // An entry such as "&Undo", a tab and "Ctrl+Z" is cut at the tab and loses its "&", leaving
    // "Undo". value(0) gives null for an empty menu.
    return menu->actions().value(0) ? menu->actions().value(0)->text().section(QLatin1Char('\t'), 0, 0).remove(QLatin1Char('&')) : QString();
}

} // namespace

class TestToolkitTranslations : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { installToolkitTranslations(QStringLiteral("en")); }

    void contextMenuFollowsTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("undo");
        // The expected return value: false for English as well as for a language without a
        // catalogue, both of which show "Undo".
        QTest::addColumn<bool>("installed");
        QTest::newRow("en") << "en" << "Undo" << false;
        QTest::newRow("de") << "de" << QStringLiteral("Rückgängig") << true;
        QTest::newRow("ar") << "ar" << QStringLiteral("تراجع") << true;
        QTest::newRow("pt finds pt_BR") << "pt" << QStringLiteral("Desfazer") << true;
        QTest::newRow("no catalogue keeps English") << "sv" << "Undo" << false;
    }
    void contextMenuFollowsTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, undo);
        QFETCH(bool, installed);
        QCOMPARE(installToolkitTranslations(language), installed);
        QCOMPARE(firstContextEntry(), undo);
    }

    // Switching replaces the catalogue: nothing of the language before stays.
    void switchingReplacesTheCatalogue()
    {
        QVERIFY(installToolkitTranslations(QStringLiteral("de")));
        QVERIFY(installToolkitTranslations(QStringLiteral("fr")));
        QCOMPARE(firstContextEntry(), QStringLiteral("Annuler"));
        // Failing to find a catalogue must still remove the French one, or "Annuler" would remain.
        QVERIFY(!installToolkitTranslations(QStringLiteral("sv")));
        QCOMPARE(firstContextEntry(), QStringLiteral("Undo"));
    }
};

QTEST_MAIN(TestToolkitTranslations)
#include "tst_toolkit_translations.moc"
