/*
 * Turns an application's current ranks and its rank history into CSV text, and writes such a text
 * to a path the user picks. The build methods only produce text, or nothing when there are no
 * rows; saveCsvToFile takes a finished text, asks the dialog for a path under a proposed name,
 * then writes. Cell values are formatted here, while quoting and the formula guard are left to
 * CsvWriter.
 */
#include "services/export/export_service.h"

#include "services/export/csv_writer.h"
#include "services/export/file_save_dialog.h"
#include "services/portfolio/keyword_service.h"
#include "services/portfolio/live_service.h"
#include "utils/time_source.h"

#include <QDateTime>
#include <QSaveFile>

#include <algorithm>

namespace {

// White space as the name cleaning and trimming know it: ASCII blanks and controls plus the
// Unicode spaces (no-break space, the U+2000 range, ideographic space, the byte order mark...).
bool isWhiteSpace(char16_t u)
{
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0xA0 || u == 0x1680 || (u >= 0x2000 && u <= 0x200A)
        || u == 0x2028 || u == 0x2029 || u == 0x202F || u == 0x205F || u == 0x3000 || u == 0xFEFF;
}

// Letters and digits of ASCII, "_", "-" and the plain space: no control, line-breaking or
// invisible character reaches a proposed file name.
bool isKeptInFileName(char16_t u)
{
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'
        || u == u'-' || u == u' ';
}

// Pads with a zero: 7 gives "07", 12 stays "12".
QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// "yyyy-MM-dd HH:mm" (and ":ss" when asked) in the time's own zone, without conversion.
QString formatTime(const Timestamp &time, bool withSeconds)
{
    const Timestamp::Parts p = time.parts();
    QString text = QStringLiteral("%1").arg(p.year, 4, 10, QLatin1Char('0')) + QLatin1Char('-') + twoDigits(p.month)
        + QLatin1Char('-') + twoDigits(p.day) + QLatin1Char(' ') + twoDigits(p.hour) + QLatin1Char(':')
        + twoDigits(p.minute);
    if (withSeconds) text += QLatin1Char(':') + twoDigits(p.second);
    return text;
}

// A rank below 1 leaves the cell empty, so that 0 is not read as a position ahead of 1.
QString rankField(int rank)
{
    return rank >= 1 ? QString::number(rank) : QString();
}

} // namespace

// The pointers are kept but not owned. The build methods give nothing for a null service;
// saveCsvToFile needs a dialog.
ExportService::ExportService(LiveService *liveService, KeywordService *keywordService, FileSaveDialog *dialog)
    : m_liveService(liveService), m_keywordService(keywordService), m_dialog(dialog)
{
}

std::optional<QString> ExportService::buildKeywordsCsv(const QString &applicationId) const
{
    if (!m_liveService) return std::nullopt;
    const LiveService::RankList ranks = m_liveService->getRanksForApplication(applicationId);
    if (ranks->isEmpty()) return std::nullopt;
    // QString's "<" goes by character code, so upper case sorts first: "Zoo" comes before "apple".
    std::stable_sort(ranks->begin(), ranks->end(), [](const KeywordRank &a, const KeywordRank &b) {
        if (a.keyword() != b.keyword()) return a.keyword() < b.keyword();
        return a.country() < b.country();
    });

    CsvWriter writer;
    // An estimate of 64 characters a record plus the header, 6464 for 100 ranks; it limits
    // nothing.
    writer.reserve(ranks->size() * 64 + 64);
    writer.addRecord({QStringLiteral("Keyword"), QStringLiteral("Country"), QStringLiteral("Rank"),
                      QStringLiteral("Change"), QStringLiteral("Popularity"), QStringLiteral("Difficulty"),
                      QStringLiteral("Checked At")});
    for (const KeywordRank &rank : std::as_const(*ranks)) {
        // The cells must keep the order of the header record above.
        writer.addRecord({rank.keyword(), rank.country().toUpper(), rankField(rank.rank()), QString::number(rank.change()),
                          QString::number(rank.popularity()), QString::number(rank.difficulty()),
                          formatTime(rank.checkedAt(), false)});
    }
    return writer.text();
}

std::optional<QString> ExportService::buildHistoryCsv(const QString &applicationId) const
{
    if (!m_keywordService) return std::nullopt;
    // Rows are written in the order they come in; nothing is sorted here.
    const QList<DailyRankRow> rows = m_keywordService->buildDailyHistory(applicationId);
    if (rows.isEmpty()) return std::nullopt;

    CsvWriter writer;
    writer.reserve(rows.size() * 64 + 64);
    writer.addRecord({QStringLiteral("Keyword"), QStringLiteral("Country"), QStringLiteral("Date"),
                      QStringLiteral("Rank"), QStringLiteral("Popularity"), QStringLiteral("Difficulty"),
                      QStringLiteral("Relevance")});
    for (const DailyRankRow &row : rows) {
        writer.addRecord({row.keyword(), row.country().toUpper(), formatTime(row.date(), true), rankField(row.rank()),
                          QString::number(row.popularity()), QString::number(row.difficulty()),
                          QString::number(row.relevance())});
    }
    return writer.text();
}

// Filters first and trims second, because a dropped character can expose a blank: "é Notes!"
// becomes " Notes", then "Notes". A name without one kept character gives an empty string.
QString ExportService::cleanFileName(const QString &applicationName)
{
    QString kept;
    kept.reserve(applicationName.size());
    for (QChar c : applicationName) {
        if (isKeptInFileName(c.unicode())) kept += c;
    }
    qsizetype begin = 0;
    qsizetype end = kept.size();
    while (begin < end && isWhiteSpace(kept[begin].unicode())) ++begin;
    while (end > begin && isWhiteSpace(kept[end - 1].unicode())) --end;
    return kept.mid(begin, end - begin);
}

QString ExportService::boundedFileName(const QString &stem, const QString &rest)
{
    // What `rest` leaves for the stem: 21 bytes of `rest` leave 234. `rest` itself is not cut.
    qsizetype budget = kMaxFileNameBytes - rest.toUtf8().size();
    QString kept;
    for (qsizetype i = 0; i < stem.size() && budget > 0; ++i) {
        // A surrogate pair is one character of four UTF-8 bytes; split, its halves could not be
        // encoded.
        const bool pair = stem[i].isHighSurrogate() && i + 1 < stem.size() && stem[i + 1].isLowSurrogate();
        const QString unit = stem.mid(i, pair ? 2 : 1);
        const qsizetype bytes = unit.toUtf8().size();
        // Stops at the first character that does not fit, so a shorter one further on cannot slip
        // in after a gap.
        if (bytes > budget) break;
        budget -= bytes;
        kept += unit;
        if (pair) ++i;
    }
    return kept + rest;
}

QString ExportService::suggestedFileName(const QString &applicationName, const QString &kind)
{
    // Microseconds become milliseconds, which Qt turns into a local date.
    const QDate today = QDateTime::fromMSecsSinceEpoch(TimeSource::instance().wallMicros() / 1000).date();
    return boundedFileName(cleanFileName(applicationName), QLatin1Char('_') + kind + QLatin1Char('_')
                                                               + today.toString(QStringLiteral("yyyy-MM-dd"))
                                                               + QStringLiteral(".csv"));
}

// The parameters are taken by value because the coroutine still needs them after the wait, when a
// caller's own strings may be gone. After the wait no member is used.
QCoro::Task<std::optional<QString>> ExportService::saveCsvToFile(QString applicationName, QString csv,
                                                                 QString dialogTitle, QString kind)
{
    const QString suggested = suggestedFileName(applicationName, kind);
    auto choose = m_dialog->chooseSavePath(dialogTitle, suggested, QStringLiteral("csv"));
    const std::optional<QString> chosen = co_await std::move(choose);
    if (!chosen || chosen->isEmpty()) {
        co_return std::nullopt;
    }
    // The dialog gives the path with ".csv" in place and has asked before replacing a file.
    const QString path = *chosen;
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed save leaves
    // an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw ExportWriteException(file.errorString());
    }
    const QByteArray bytes = csv.toUtf8();
    // A short write counts as a failure and skips the commit.
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        // The error text is taken before cancelWriting touches the file.
        const QString error = file.errorString();
        file.cancelWriting();
        throw ExportWriteException(error);
    }
    co_return path;
}
