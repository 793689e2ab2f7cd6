#include "resources/widgets/dialogs/keyword_csv_import.h"

#include "services/export/csv_reader.h"
#include "services/export/csv_writer.h"
#include "system/language/app_localizations.h"
#include "utils/outside_text.h"

#include <QBuffer>
#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <vector>

namespace {

using Rule = KeywordCsvImport::Rule;

KeywordCsvImport::Outcome failure(const char *key) { return {QStringList(), QString::fromLatin1(key)}; }

// Takes the keywords out of the fields a CSV stream hands over, and ends the reading as soon as
// the outcome is known.
class KeywordSink : public CsvReader::Sink {
public:
    explicit KeywordSink(Rule rule) : m_rule(rule), m_column(rule == Rule::firstColumn ? 0 : -1) {}

    bool wants(qsizetype record, qsizetype column) override
    {
        if (record == 0) {
            // The header: read for the keyword column's place until it is found.
            return m_rule == Rule::keywordColumn && m_column < 0;
        }
        return column == m_column;
    }

    bool field(qsizetype record, qsizetype column, QString text, bool cut) override
    {
        if (record == 0) {
            if (text.startsWith(QChar(0xFEFF))) {
                text.remove(0, 1);
            }
            if (!cut && text.trimmed().toLower() == QLatin1String("keyword")) {
                m_column = column;
            }
            return true;
        }
        if (cut) {
            return fail("import_error_keyword_too_long");
        }
        const QString keyword = cleaned(text);
        if (keyword.isEmpty()) {
            return true;
        }
        if (keyword.size() > KeywordCsvImport::kMaxKeywordChars) {
            return fail("import_error_keyword_too_long");
        }
        if (!m_seen.contains(keyword)) {
            if (m_keywords.size() >= KeywordCsvImport::kMaxKeywords) {
                return fail("import_error_too_many_keywords");
            }
            m_seen.insert(keyword);
            m_keywords.append(keyword);
        }
        return true;
    }

    bool recordEnd(qsizetype record, qsizetype) override
    {
        m_anyRecord = true;
        if (record == 0 && m_column < 0) {
            return fail("import_error_no_keyword_column");
        }
        return true;
    }

    // The cell as a keyword: the formula guard taken off, line breaks and tabs inside a quoted
    // cell made spaces (they part words), other invisible characters removed, trimmed, lower-cased.
    static QString cleaned(const QString &cell)
    {
        // Most cells are printable ASCII without a guard: only trimmed and lower-cased.
        const bool plain = !cell.startsWith(QLatin1Char('\'')) && std::all_of(cell.cbegin(), cell.cend(), [](QChar c) {
            return c.unicode() >= 0x20 && c.unicode() < 0x7F;
        });
        if (plain) {
            return cell.trimmed().toLower();
        }
        static const QRegularExpression breaks(QStringLiteral("[\\t\\n\\v\\f\\r\\x{85}\\x{2028}\\x{2029}]+"));
        QString text = CsvWriter::withoutFormulaGuard(cell);
        text.replace(breaks, QStringLiteral(" "));
        return outside_text::withoutInvisibles(text).trimmed().toLower();
    }

    bool fail(const char *key)
    {
        m_error = QString::fromLatin1(key);
        return false;
    }

    KeywordCsvImport::Outcome outcome()
    {
        if (!m_error.isEmpty()) {
            return {QStringList(), m_error};
        }
        if (m_rule == Rule::firstColumn) {
            return {m_keywords, QString()};
        }
        if (!m_anyRecord) {
            return failure("import_error_empty");
        }
        if (m_keywords.isEmpty()) {
            return failure("import_error_no_keywords");
        }
        std::sort(m_keywords.begin(), m_keywords.end());
        return {m_keywords, QString()};
    }

private:
    Rule m_rule;
    qsizetype m_column;
    bool m_anyRecord = false;
    QSet<QString> m_seen;
    QStringList m_keywords;
    QString m_error;
};

// The length of the bytes that end in a whole UTF-8 sequence: a sequence cut by the end of a
// piece waits for the next one.
qsizetype wholeSequences(const char *bytes, qsizetype size)
{
    qsizetype lead = size - 1;
    int continuation = 0;
    while (lead >= 0 && continuation < 3 && (uchar(bytes[lead]) & 0xC0) == 0x80) {
        --lead;
        ++continuation;
    }
    if (lead < 0) {
        return size;
    }
    const uchar c = uchar(bytes[lead]);
    const int length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return lead + length > size ? lead : size;
}

// UTF-8 bytes to text; false on bytes that are not UTF-8. A byte-order mark is kept as a
// character: only the header takes it off its first cell.
bool decode(const char *bytes, qsizetype size, QString &text)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    text = decoder.decode(QByteArrayView(bytes, size));
    return !decoder.hasError();
}

} // namespace

KeywordCsvImport::Outcome KeywordCsvImport::fromBytes(const QByteArray &bytes, Rule rule)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return fromDevice(buffer, rule);
}

KeywordCsvImport::Outcome KeywordCsvImport::fromDevice(QIODevice &device, Rule rule)
{
    try {
        KeywordSink sink(rule);
        CsvReader::Options options;
        options.maxFieldChars = kMaxCellChars;
        CsvReader::Stream stream(sink, options);
        // The piece read, after the bytes of a sequence the last piece cut (at most 3).
        std::vector<char> buffer(std::size_t(kReadChunkBytes) + 3);
        qsizetype carried = 0;
        qint64 total = 0;
        QString text;
        while (true) {
            const qint64 got = device.read(buffer.data() + carried, kReadChunkBytes);
            if (got < 0) {
                return failure("import_error_invalid_format");
            }
            if (got == 0) {
                break;
            }
            total += got;
            if (total > kMaxFileBytes) {
                return failure("import_error_file_too_large");
            }
            const qsizetype size = carried + qsizetype(got);
            const qsizetype whole = wholeSequences(buffer.data(), size);
            if (!decode(buffer.data(), whole, text)) {
                return failure("import_error_invalid_format");
            }
            carried = size - whole;
            std::copy(buffer.data() + whole, buffer.data() + size, buffer.data());
            if (!stream.feed(text)) {
                return sink.outcome();
            }
        }
        if (carried > 0) {
            // The file ends inside a sequence.
            return failure("import_error_invalid_format");
        }
        stream.finish();
        return sink.outcome();
    } catch (...) {
        return failure("import_error_invalid_format");
    }
}

KeywordCsvImport::Outcome KeywordCsvImport::fromFile(const QString &path, Rule rule)
{
    const QFileInfo info(path);
    if (!info.isFile()) {
        return failure("import_error_invalid_format");
    }
    if (info.size() > kMaxFileBytes) {
        return failure("import_error_file_too_large");
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return failure("import_error_invalid_format");
    }
    return fromDevice(file, rule);
}

QCoro::Task<KeywordCsvImport::Outcome> KeywordCsvImport::fromFileInBackground(QString path, Rule rule)
{
    auto reading = QtConcurrent::run([path, rule] { return fromFile(path, rule); });
    co_return co_await std::move(reading);
}

QString KeywordCsvImport::errorText(const QString &errorKey)
{
    const AppLocalizations &l10n = AppLocalizations::of();
    qint64 limit = kMaxKeywords;
    if (errorKey == QLatin1String("import_error_keyword_too_long")) {
        limit = kMaxKeywordChars;
    } else if (errorKey == QLatin1String("import_error_file_too_large")) {
        limit = kMaxFileBytes / (1024 * 1024);
    }
    return l10n.translate(errorKey).replace(QStringLiteral("{max}"), l10n.formatCount(limit));
}
