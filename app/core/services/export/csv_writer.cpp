#include "services/export/csv_writer.h"

namespace {
bool needsQuotes(const QString &field)
{
    for (QChar c : field) {
        const char16_t u = c.unicode();
        if (u == u',' || u == u'"' || u == u'\r' || u == u'\n') return true;
    }
    return false;
}

// A plain decimal number ("-3", "+1.5") that a spreadsheet reads as a number and never as a formula.
bool isPlainNumber(QStringView field)
{
    qsizetype i = (field.startsWith(QLatin1Char('-')) || field.startsWith(QLatin1Char('+'))) ? 1 : 0;
    bool digits = false;
    bool point = false;
    for (; i < field.size(); ++i) {
        const char16_t u = field[i].unicode();
        if (u >= u'0' && u <= u'9') {
            digits = true;
        } else if (u == u'.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    return digits;
}

void appendField(QString &out, const QString &text)
{
    const QString field = CsvWriter::formulaGuarded(text);
    if (!needsQuotes(field)) {
        out += field;
        return;
    }
    out += QLatin1Char('"');
    for (QChar c : field) {
        if (c == QLatin1Char('"')) out += QLatin1Char('"');
        out += c;
    }
    out += QLatin1Char('"');
}
} // namespace

// Whether a spreadsheet would run the field as a formula, or the field begins with apostrophes in
// front of such a text (so that reading it back removes exactly the one added).
bool CsvWriter::needsFormulaGuard(QStringView field)
{
    qsizetype start = 0;
    while (start < field.size() && field[start] == QLatin1Char('\'')) ++start;
    const QStringView rest = field.sliced(start);
    if (rest.isEmpty()) return false;
    const char16_t first = rest.front().unicode();
    const bool formulaLike = first == u'=' || first == u'+' || first == u'-' || first == u'@' || first == u'\t'
                             || first == u'\r';
    return formulaLike && !isPlainNumber(rest);
}

QString CsvWriter::formulaGuarded(const QString &field)
{
    return needsFormulaGuard(field) ? QLatin1Char('\'') + field : field;
}

QString CsvWriter::withoutFormulaGuard(const QString &cell)
{
    if (cell.startsWith(QLatin1Char('\'')) && needsFormulaGuard(QStringView(cell).sliced(1))) return cell.mid(1);
    return cell;
}

QString CsvWriter::encodeField(const QString &field)
{
    QString out;
    appendField(out, field);
    return out;
}

void CsvWriter::addRecord(const QStringList &fields)
{
    if (!m_empty) m_text += QLatin1String("\r\n");
    m_empty = false;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0) m_text += QLatin1Char(',');
        appendField(m_text, fields[i]);
    }
}
