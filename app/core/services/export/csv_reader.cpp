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
    char buffer[64];
    const double magnitude = std::fabs(value);
    const bool exponential = magnitude != 0 && (magnitude >= 1e21 || magnitude < 1e-6);
    const auto result = exponential ? std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific)
                                    : std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    std::string text(buffer, result.ptr);
    if (exponential) {
        // "1e+21" stays; "1e-07" becomes "1e-7".
        const auto e = text.find('e');
        if (e != std::string::npos && e + 2 < text.size()) {
            std::size_t digits = e + 2;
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

QString CsvReader::numberForm(const QString &field)
{
    // Already in its own form: a plain decimal integer without a leading zero.
    if (!field.isEmpty() && field.size() <= 18 && (field.size() == 1 || field.at(0) != u'0')) {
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
            return field;
        }
    }
    // Decimal integer: [sign] digits.
    {
        const char *p = begin;
        if (p < stop && (*p == '-' || *p == '+')) {
            ++p;
        }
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
            if (exponentDigits == 0) {
                return field;
            }
        }
        if (p != stop) {
            return field;
        }
        bool ok = false;
        const double value = text.toDouble(&ok);
        if (!ok || !std::isfinite(value)) {
            return field;
        }
        return doubleText(value);
    }
}

QList<QStringList> CsvReader::read(QStringView text, const Options &options)
{
    QList<QStringList> records;
    QStringList record;
    const qsizetype n = text.size();
    const QChar *data = text.data();
    qsizetype i = 0;
    if (n == 0) {
        return records;
    }
    while (true) {
        // One field, starting at i.
        QString field;
        bool quoted = false;
        if (i < n && data[i] == u'"') {
            quoted = true;
            ++i;
            qsizetype from = i;
            while (true) {
                qsizetype close = i;
                while (close < n && data[close] != u'"') {
                    ++close;
                }
                field.append(QStringView(data + from, close - from));
                if (close >= n) {
                    i = n; // unterminated: the field runs to the end of the text
                    break;
                }
                if (close + 1 < n && data[close + 1] == u'"') {
                    field.append(u'"');
                    i = close + 2;
                    from = i;
                    continue;
                }
                i = close + 1;
                break;
            }
            // Anything after the closing quote up to the separator belongs to the field.
            qsizetype end = i;
            while (end < n && data[end] != u',' && data[end] != u'\n' && data[end] != u'\r') {
                ++end;
            }
            if (end > i) {
                field.append(QStringView(data + i, end - i));
            }
            i = end;
        } else {
            qsizetype end = i;
            while (end < n && data[end] != u',' && data[end] != u'\n' && data[end] != u'\r') {
                ++end;
            }
            field = QStringView(data + i, end - i).toString();
            i = end;
        }
        if (options.numbersAsValues && !quoted) {
            field = numberForm(field);
        }
        record.append(std::move(field));
        if (i >= n) {
            records.append(std::move(record));
            break;
        }
        const QChar separator = data[i];
        ++i;
        if (separator == u',') {
            continue;
        }
        if (separator == u'\r' && i < n && data[i] == u'\n') {
            ++i;
        }
        records.append(std::move(record));
        record = QStringList();
        if (i >= n) {
            break; // a line end after the last record adds no record
        }
    }
    return records;
}
