#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>
#include <stdexcept>

class FileSaveDialog;
class KeywordService;
class LiveService;

// The file could not be written.
class ExportWriteException : public std::runtime_error {
public:
    explicit ExportWriteException(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// Writes an application's keyword data as CSV: the current ranks of its keywords, and every rank
// snapshot held for it (the daily history).
class ExportService {
public:
    ExportService(LiveService *liveService, KeywordService *keywordService, FileSaveDialog *dialog);

    // The CSV text of the application's current ranks, or nothing when the live cache holds none.
    // Sorts the live rank list by keyword, then country.
    std::optional<QString> buildKeywordsCsv(const QString &applicationId) const;
    // The CSV text of every held snapshot of the application, or nothing when none is held.
    std::optional<QString> buildHistoryCsv(const QString &applicationId) const;

    // Lets the user choose where to save the text (".csv" appended unless the chosen name ends in
    // it, replacing a file only once the user agreed) and writes it there as UTF-8. Gives the
    // path written, or nothing when the user cancelled. A failure to write throws
    // ExportWriteException.
    QCoro::Task<std::optional<QString>> saveCsvToFile(QString applicationName, QString csv, QString dialogTitle,
                                                      QString kind);

    // The application name without the characters a file name should not carry: only ASCII
    // letters and digits, "_", "-" and the plain space stay; then trimmed.
    static QString cleanFileName(const QString &applicationName);
    // "<clean name>_<kind>_<yyyy-MM-dd>.csv" with today's local date, within kMaxFileNameBytes.
    static QString suggestedFileName(const QString &applicationName, const QString &kind);

    // The most bytes a file name may take on the usual file systems.
    static constexpr qsizetype kMaxFileNameBytes = 255;
    // `stem` cut (never inside a character) so that it and `rest` together take at most
    // kMaxFileNameBytes bytes of UTF-8, followed by `rest`.
    static QString boundedFileName(const QString &stem, const QString &rest);

private:
    LiveService *m_liveService;
    KeywordService *m_keywordService;
    FileSaveDialog *m_dialog;
};
