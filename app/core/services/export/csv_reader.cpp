/*
 * Splits CSV text into fields with a state machine that takes the text piece by piece and hands
 * the wanted fields to a sink. feed moves the state on, append gathers text, and endField and
 * endRecord hand it over; finish must follow the last piece, or a last record without a line end
 * is never completed. The state, the counters and the half-read field live in the Stream, which is
 * why a piece may end anywhere. read runs the same path over a whole text, and numberForm rewrites
 * unquoted numbers when the options ask for it.
 */
#include "services/export/csv_reader.h"

#include <charconv>
#include <cmath>
#include <string>

namespace {

bool isSpace(QChar c) { return c == u' ' || c == u'\t' || c.isSpace(); }

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The shortest text that reads back as the same double, with ".0" on integral values and
// exponents written without padding ("1e+21", "1e-7").
QString doubleText(double value)
{
    // The value must be finite, which numberForm checks first: infinity would come out as "inf.0".
    // The fixed form is used only from 1e-6 to below 1e21, so its text stays far shorter than the
    // buffer.
    char buffer[64];
    const double magnitude = std::fabs(value);
    // Zero is excluded because it is below 1e-6 and would otherwise be written as "0e+00" instead
    // of "0.0".
    const bool exponential = magnitude != 0 && (magnitude >= 1e21 || magnitude < 1e-6);
    const auto result = exponential ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific)
                                    : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (exponential) {
        // "1e+21" stays; "1e-07" becomes "1e-7".
        const auto e = text.find('e');
        if (e != std::string::npos && e + 2 < text.size()) {
            std::size_t digits = e + 2;
            // The index starts after the "e" and its sign. The loop stops before the last
            // character, so at least one exponent digit remains.
            while (digits + 1 < text.size() && text[digits] == '0') {
                text.erase(digits, 1);
            }
        }
        return QString::fromStdString(text);
    }
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return QString::fromStdString(text);
}

} // namespace

// Tries plain digits, hexadecimal, decimal and floating point in that order. A refused field comes
// back untouched, blanks included: " 42 " gives "42", but " abc " stays as it is.
QString CsvReader::numberForm(const QString &field)
{
    // Already in its own form: a plain decimal integer without a leading zero.
    if (!field.isEmpty() && field.size() <= 18 && (field.size() == 1 || field.at(0) != u'0')) {
        // Eighteen digits always fit a long long, so such a text can be returned without parsing;
        // longer ones need the range check further down.
        bool plain = true;
        for (QChar c : field) {
            if (!isDigit(c)) {
                plain = false;
                break;
            }
        }
        if (plain) {
            return field;
        }
    }
    // Cheap refusal of the common case: a field that cannot start a number.
    qsizetype start = 0;
    qsizetype end = field.size();
    while (start < end && isSpace(field.at(start))) {
        ++start;
    }
    while (end > start && isSpace(field.at(end - 1))) {
        --end;
    }
    if (start == end) {
        return field;
    }
    const QChar first = field.at(start);
    if (!isDigit(first) && first != u'-' && first != u'+' && first != u'.') {
        return field;
    }
    const QString text = field.mid(start, end - start);
    const QByteArray ascii = text.toLatin1();
    const char *begin = ascii.constData();
    const char *stop = begin + ascii.size();

    // Hexadecimal integer: [sign] 0x digits.
    {
        const char *p = begin;
        bool negative = false;
        // from_chars accepts no "+" and no "0x", so both are skipped by hand and the sign is
        // applied afterwards: "-0x10" gives "-16".
        if (p < stop && (*p == '-' || *p == '+')) {
            negative = *p == '-';
            ++p;
        }
        if (stop - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
            long long value = 0;
            const auto parsed = std::from_chars(p + 2, stop, value, 16);
            if (parsed.ec == std::errc() && parsed.ptr == stop) {
                return QString::number(negative ? -value : value);
            }
            // A bad digit or a value too large for long long leaves the field as written; "0x1G"
            // fits none of the later forms either.
            return field;
        }
    }
    // Decimal integer: [sign] digits.
    {
        const char *p = begin;
        if (p < stop && (*p == '-' || *p == '+')) {
            ++p;
        }
        // A sign with nothing after it is not a number, so "-" starts as false here and is refused
        // below for lack of mantissa digits.
        bool digits = p < stop;
        for (const char *q = p; q < stop; ++q) {
            if (*q < '0' || *q > '9') {
                digits = false;
                break;
            }
        }
        if (digits) {
            long long value = 0;
            const auto parsed = std::from_chars(p, stop, value, 10);
            if (parsed.ec == std::errc() && parsed.ptr == stop) {
                return QString::number(begin[0] == '-' ? -value : value);
            }
            // Too large for an integer: read as a double below.
        }
    }
    // Floating point: [sign] digits [. digits] [e [sign] digits], at least one digit.
    {
        const char *p = begin;
        if (p < stop && (*p == '-' || *p == '+')) {
            ++p;
        }
        int mantissaDigits = 0;
        while (p < stop && *p >= '0' && *p <= '9') {
            ++p;
            ++mantissaDigits;
        }
        if (p < stop && *p == '.') {
            ++p;
            while (p < stop && *p >= '0' && *p <= '9') {
                ++p;
                ++mantissaDigits;
            }
        }
        if (mantissaDigits == 0) {
            return field;
        }
        if (p < stop && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p < stop && (*p == '-' || *p == '+')) {
                ++p;
            }
            int exponentDigits = 0;
            while (p < stop && *p >= '0' && *p <= '9') {
                ++p;
                ++exponentDigits;
            }
            // An "e" needs digits after it, so "2e" and "2e+" stay text.
            if (exponentDigits == 0) {
                return field;
            }
        }
        if (p != stop) {
            return field;
        }
        bool ok = false;
        const double value = text.toDouble(&ok);
        // A well-formed number can still be out of range: "1e999" stays as written.
        if (!ok || !std::isfinite(value)) {
            return field;
        }
        return doubleText(value);
    }
}

// The sink is held by reference and must outlive the stream. Default options mean no length limit
// and no rewriting of numbers.
CsvReader::Stream::Stream(Sink &sink) : m_sink(sink) {}

CsvReader::Stream::Stream(Sink &sink, const Options &options) : m_sink(sink), m_options(options) {}

void CsvReader::Stream::append(QStringView part)
{
    if (!m_keep || m_cut || part.isEmpty()) {
        return;
    }
    const qsizetype limit = m_options.maxFieldChars;
    // With a limit of 4, "abcd" is whole, while "abcdef" is handed over as "abcd" and marked as
    // cut. The sum counts text from earlier pieces too.
    if (limit > 0 && m_field.size() + part.size() > limit) {
        // Handed over at once: the field may run on to the end of the text.
        m_field.append(part.first(limit - m_field.size()));
        m_cut = true;
        endField();
        return;
    }
    m_field.append(part);
}

void CsvReader::Stream::endField()
{
    // m_keep means wanted and not yet handed over. A cut field has already been through here from
    // append, so its separator finds m_keep false and the sink does not get it twice.
    if (m_keep) {
        QString text = std::move(m_field);
        m_field = QString();
        // A cut field is left alone, since its first digits are not the number that was written.
        if (m_options.numbersAsValues && !m_quoted && !m_cut) {
            text = numberForm(text);
        }
        if (!m_sink.field(m_record, m_column, std::move(text), m_cut)) {
            m_stopped = true;
        }
    }
    m_keep = false;
}

void CsvReader::Stream::endRecord()
{
    // After the sink has refused a field it is not called again for the record's end. m_column is
    // the index of the last field, so the count is one more.
    if (!m_stopped && !m_sink.recordEnd(m_record, m_column + 1)) {
        m_stopped = true;
    }
    ++m_record;
    m_column = 0;
    // Clearing this keeps a line end at the end of the text from adding an empty record in finish.
    m_inRecord = false;
}

bool CsvReader::Stream::feed(QStringView piece)
{
    const QChar *data = piece.data();
    const qsizetype n = piece.size();
    qsizetype i = 0;
    while (i < n && !m_stopped) {
        switch (m_state) {
        case State::afterCr:
            // A record ended at CR: an LF right after it belongs to that line end.
            if (data[i] == u'\n') {
                ++i;
            }
            // A character other than LF is not consumed; it is read again as the start of the next
            // record.
            m_state = State::fieldStart;
            break;
        case State::fieldStart:
            m_inRecord = true;
            // The sink is asked once per field, before any of its text is read.
            m_keep = m_sink.wants(m_record, m_column);
            m_cut = false;
            m_quoted = data[i] == u'"';
            if (m_quoted) {
                ++i;
                m_state = State::quoted;
            } else {
                // The character is left for the plain state. If it is a separator, that state ends
                // an empty field at once, so an empty line gives one empty field.
                m_state = State::plain;
            }
            break;
        case State::plain: {
            // Unquoted text, or what follows a closing quote: up to the separator.
            qsizetype end = i;
            while (end < n && data[end] != u',' && data[end] != u'\n' && data[end] != u'\r') {
                ++end;
            }
            append(QStringView(data + i, end - i));
            i = end;
            // If the piece ran out, the field stays open and the next piece continues it. The sink
            // may also have stopped the reading inside append, when the field was cut.
            if (i < n && !m_stopped) {
                const QChar separator = data[i++];
                endField();
                if (separator == u',') {
                    ++m_column;
                } else {
                    endRecord();
                }
                m_state = separator == u'\r' ? State::afterCr : State::fieldStart;
            }
            break;
        }
        case State::quoted: {
            qsizetype close = i;
            while (close < n && data[close] != u'"') {
                ++close;
            }
            append(QStringView(data + i, close - i));
            i = close;
            // Whether this quote closes the field depends on the next character, which may be in
            // the next piece, so the question is kept as a state.
            if (i < n) {
                ++i;
                m_state = State::quoteSeen;
            }
            break;
        }
        case State::quoteSeen:
            // A doubled quote stands for one; anything else closed the quoted part.
            if (data[i] == u'"') {
                append(u"\"");
                ++i;
                m_state = State::quoted;
            } else {
                // The character is not consumed. Text after a closing quote joins the field, so
                // "a"b gives ab, and m_quoted stays set.
                m_state = State::plain;
            }
            break;
        }
    }
    return !m_stopped;
}

bool CsvReader::Stream::finish()
{
    if (m_stopped) {
        return false;
    }
    // No record is open after a line end or for an empty text, and then nothing is handed over. A
    // quoted field still open is ended here like a plain one.
    if (m_inRecord) {
        if (m_state == State::fieldStart) {
            // The text ended right after a comma: the record's last field is empty.
            m_keep = m_sink.wants(m_record, m_column);
            m_cut = false;
            m_quoted = false;
        }
        endField();
        endRecord();
    }
    m_state = State::fieldStart;
    return !m_stopped;
}

QList<QStringList> CsvReader::read(QStringView text, const Options &options)
{
    // Takes every field and never stops the reading, so the results of feed and finish need no
    // check below.
    struct Collect : Sink {
        QList<QStringList> records;
        QStringList record;
        bool field(qsizetype, qsizetype, QString text, bool) override
        {
            record.append(std::move(text));
            return true;
        }
        bool recordEnd(qsizetype, qsizetype) override
        {
            records.append(std::move(record));
            record = QStringList();
            return true;
        }
    } collect;
    Stream stream(collect, options);
    stream.feed(text);
    stream.finish();
    // A member of a local object is not moved on return by itself, hence the explicit move.
    return std::move(collect.records);
}
