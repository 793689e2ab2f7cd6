#include "resources/widgets/dialogs/keyword_csv_import.h"

#include "services/export/csv_reader.h"
#include "services/export/csv_writer.h"
#include "system/language/app_localizations.h"
#include "utils/outside_text.h"

#include <QCoroFuture>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

KeywordCsvImport::Outcome failure(const char *key) { return {QStringList(), QString::fromLatin1(key)}; }

} // namespace

KeywordCsvImport::Outcome KeywordCsvImport::fromBytes(const QByteArray &bytes)
{
    try {
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = decoder.decode(bytes);
        if (decoder.hasError()) {
            return failure("import_error_invalid_format");
        }
        const QList<QStringList> records = CsvReader::read(text);
        if (records.isEmpty()) {
            return failure("import_error_empty");
        }
        qsizetype column = -1;
        const QStringList &header = records.first();
        for (qsizetype i = 0; i < header.size(); ++i) {
            QString cell = header.at(i);
            if (cell.startsWith(QChar(0xFEFF))) {
                cell.remove(0, 1);
            }
            if (cell.trimmed().toLower() == QLatin1String("keyword")) {
                column = i;
                break;
            }
        }
        if (column < 0) {
            return failure("import_error_no_keyword_column");
        }
        QSet<QString> seen;
        seen.reserve(records.size());
        QStringList keywords;
        for (qsizetype r = 1; r < records.size(); ++r) {
            const QStringList &record = records.at(r);
            if (record.isEmpty() || column >= record.size()) {
                continue;
            }
            // Line breaks and tabs inside a quoted cell part words like a space; other invisible
            // characters go.
            static const QRegularExpression breaks(QStringLiteral("[\\t\\n\\v\\f\\r\\x{85}\\x{2028}\\x{2029}]+"));
            QString cell = CsvWriter::withoutFormulaGuard(record.at(column));
            cell.replace(breaks, QStringLiteral(" "));
            const QString keyword = outside_text::withoutInvisibles(cell).trimmed().toLower();
            if (keyword.isEmpty()) {
                continue;
            }
            if (keyword.size() > kMaxKeywordChars) {
                return failure("import_error_keyword_too_long");
            }
            if (!seen.contains(keyword)) {
                if (keywords.size() >= kMaxKeywords) {
                    return failure("import_error_too_many_keywords");
                }
                seen.insert(keyword);
                keywords.append(keyword);
            }
        }
        if (keywords.isEmpty()) {
            return failure("import_error_no_keywords");
        }
        std::sort(keywords.begin(), keywords.end());
        return {keywords, QString()};
    } catch (...) {
        return failure("import_error_invalid_format");
    }
}

KeywordCsvImport::Outcome KeywordCsvImport::fromFile(const QString &path)
{
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || info.size() > kMaxFileBytes || !file.open(QIODevice::ReadOnly)) {
        return failure("import_error_invalid_format");
    }
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes) {
        return failure("import_error_invalid_format");
    }
    return fromBytes(bytes);
}

QCoro::Task<KeywordCsvImport::Outcome> KeywordCsvImport::fromFileInBackground(QString path)
{
    auto reading = QtConcurrent::run([path] { return fromFile(path); });
    co_return co_await std::move(reading);
}

QString KeywordCsvImport::errorText(const QString &errorKey)
{
    const AppLocalizations &l10n = AppLocalizations::of();
    const qint64 limit = errorKey == QLatin1String("import_error_keyword_too_long") ? kMaxKeywordChars : kMaxKeywords;
    return l10n.translate(errorKey).replace(QStringLiteral("{max}"), l10n.formatCount(limit));
}
