/*
 * Checks the lookups that turn a country code into a name, a short name or a flag, each against a
 * table of codes and expected texts, and checks that the list of codes is complete. The rows cover
 * the rules at the edges: letter case does not matter, and a code without an entry of its own
 * comes back in upper case.
 */
#include "system/extensions/itunes_countries.h"

#include <QTest>

class TestCountries : public QObject {
    Q_OBJECT
private slots:
    void displayName_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("upper") << "US" << "United States";
        QTest::newRow("lower") << "us" << "United States";
        QTest::newRow("mixed") << "gB" << "United Kingdom";
        QTest::newRow("non-ascii name") << "st" << QString::fromUtf8("São Tomé and Príncipe");
        QTest::newRow("last") << "ms" << "Montserrat";
        QTest::newRow("unknown") << "xx" << "XX";
        QTest::newRow("empty") << "" << "";
    }
    void displayName()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(countryDisplayName(code), expected);
    }

    void nameTableIsComplete()
    {
        const QStringList codes = countryCodes();
        QCOMPARE(codes.size(), 180);
        // A set drops repeats, so an equal size proves that no code is listed twice.
        QCOMPARE(QSet<QString>(codes.begin(), codes.end()).size(), 180);
        QCOMPARE(codes.first(), QStringLiteral("us"));
    }

    void shortName_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        QTest::newRow("GB") << "GB" << "UK";
        QTest::newRow("tt") << "tt" << "T&T";
        QTest::newRow("vg") << "vg" << "BVI";
        // No special short form here, so the result is the code in upper case.
        QTest::newRow("de") << "de" << "DE";
    }
    void shortName()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(countryShortName(code), expected);
    }

    void flag_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("expected");
        // A flag is two regional indicator symbols, one for each letter, counted from U+1F1E6 for
        // A: U is 20 further on (1F1FA) and S is 18 (1F1F8).
        const QString us = QString::fromUcs4(U"\U0001F1FA\U0001F1F8");
        QTest::newRow("us") << "us" << us;
        QTest::newRow("US") << "US" << us;
        // Only the first two letters count; with fewer than two there is no flag.
        QTest::newRow("three letters") << "usa" << us;
        QTest::newRow("one letter") << "u" << "";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("gb") << "gb" << QString::fromUcs4(U"\U0001F1EC\U0001F1E7");
    }
    void flag()
    {
        QFETCH(QString, code);
        QFETCH(QString, expected);
        QCOMPARE(countryFlag(code), expected);
    }
};

// The functions under test only handle strings, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestCountries)
#include "tst_countries.moc"
