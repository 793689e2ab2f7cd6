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
        // A field longer than this many UTF-16 units is built only up to there and handed over
        // marked as cut (0: no limit), so one endless cell cannot take all the memory.
        qsizetype maxFieldChars = 0;
    };

    // Where a streamed reading hands its fields. Records and the fields in them are counted
    // from 0.
    class Sink {
    public:
        virtual ~Sink() = default;
        // Whether the field at this place is wanted; a field that is not is read past without
        // being built.
        virtual bool wants(qsizetype record, qsizetype column)
        {
            Q_UNUSED(record);
            Q_UNUSED(column);
            return true;
        }
        // A wanted field, whole, or (`cut`) its first Options::maxFieldChars units as soon as
        // they are read. Returning false ends the reading.
        virtual bool field(qsizetype record, qsizetype column, QString text, bool cut) = 0;
        // The end of a record of `fields` fields. Returning false ends the reading.
        virtual bool recordEnd(qsizetype record, qsizetype fields)
        {
            Q_UNUSED(record);
            Q_UNUSED(fields);
            return true;
        }
    };

    // Reads text handed over in consecutive pieces of any size (a piece may end anywhere, also
    // inside a quoted field or between CR and LF), so a large file is read without ever being
    // held whole: only the field being read is kept.
    class Stream {
    public:
        explicit Stream(Sink &sink);
        Stream(Sink &sink, const Options &options);
        // Reads the next piece. False once the sink has ended the reading.
        bool feed(QStringView piece);
        // The end of the text: hands over its last field and record. False when the sink ended
        // the reading.
        bool finish();
        bool stopped() const { return m_stopped; }

    private:
        enum class State { fieldStart, plain, quoted, quoteSeen, afterCr };
        void append(QStringView part);
        void endField();
        void endRecord();

        Sink &m_sink;
        Options m_options;
        State m_state = State::fieldStart;
        qsizetype m_record = 0;
        qsizetype m_column = 0;
        QString m_field;
        bool m_keep = false;
        bool m_cut = false;
        bool m_quoted = false;
        bool m_inRecord = false;
        bool m_stopped = false;
    };

    static QList<QStringList> read(QStringView text, const Options &options);
    static QList<QStringList> read(QStringView text) { return read(text, Options()); }

    // The text form a number-like unquoted field takes with numbersAsValues; the field itself
    // when it is not a number.
    static QString numberForm(const QString &field);
};
