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

void appendField(QString &out, const QString &field)
{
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
