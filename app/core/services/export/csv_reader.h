#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

// Reads CSV text: fields separated by ",", a field may be enclosed in double quotes (a doubled
// quote inside stands for one quote, and commas and line ends inside are kept), and a record
// ends at CR LF, at a lone LF or at a lone CR, so files written on any system read alike. A line
// end after the last record adds no record; an empty line is a record with one empty field. An
// unterminated quoted field runs to the end of the text; a quote inside an unquoted field is an
// ordinary character.
class CsvReader {
public:
    struct Options {
        // Unquoted fields that read as a number (an integer, a hexadecimal integer with "0x", or
        // a floating-point number; white space around it allowed) are given in the number's own
        // text form: "007" gives "7", "1.50" gives "1.5", "1e3" gives "1000.0", "0x10" gives "16".
        // Quoted fields always stay as written.
        bool numbersAsValues = false;
    };

    static QList<QStringList> read(QStringView text, const Options &options);
    static QList<QStringList> read(QStringView text) { return read(text, Options()); }

    // The text form a number-like unquoted field takes with numbersAsValues; the field itself
    // when it is not a number.
    static QString numberForm(const QString &field);
};
