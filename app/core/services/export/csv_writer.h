#pragma once

#include <QString>
#include <QStringList>

// Writes CSV text: fields separated by ",", a field holding a comma, a double quote, CR or LF is
// enclosed in double quotes with inner quotes doubled, records separated by CR LF and no line
// end after the last record.
class CsvWriter {
public:
    // Reserves room for about this many characters.
    void reserve(qsizetype characters) { m_text.reserve(characters); }
    void addRecord(const QStringList &fields);
    const QString &text() const { return m_text; }

    static QString encodeField(const QString &field);

private:
    QString m_text;
    bool m_empty = true;
};
