#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Writes CSV text: fields separated by ",", a field holding a comma, a double quote, CR or LF is
// enclosed in double quotes with inner quotes doubled, records separated by CR LF and no line
// end after the last record. A field that a spreadsheet would run as a formula is written with
// a leading apostrophe (see formulaGuarded).
class CsvWriter {
public:
    // Reserves room for about this many characters.
    void reserve(qsizetype characters) { m_text.reserve(characters); }
    void addRecord(const QStringList &fields);
    const QString &text() const { return m_text; }

    static QString encodeField(const QString &field);

    // The field with an apostrophe in front when it begins with "=", "+", "-", "@", a tab or a
    // CR and is not a plain decimal number ("-3" stays as it is): spreadsheets then show it as
    // text instead of running it. A field that already begins with apostrophes in front of such
    // a text gets one more, so that reading it back gives it unchanged.
    static QString formulaGuarded(const QString &field);
    // A cell read back: the apostrophe that formulaGuarded put in front removed (a cell whose
    // apostrophe formulaGuarded would not have added stays as it is).
    static QString withoutFormulaGuard(const QString &cell);

private:
    static bool needsFormulaGuard(QStringView field);

    QString m_text;
    bool m_empty = true;
};
