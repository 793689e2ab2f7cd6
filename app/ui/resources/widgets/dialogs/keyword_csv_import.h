#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

// Reads the keyword column of a CSV file, for the import dialog and for a file dropped on the
// keywords tab alike: the header cell "keyword" (trimmed, any case, a leading byte-order mark
// ignored) names the column; its cells are taken as text (never as numbers: "007" stays "007"),
// the export's formula guard removed (CsvWriter::withoutFormulaGuard), control, bidi and other invisible format characters removed, trimmed and lower-cased, and
// empty ones and repeats are dropped. The keywords come back sorted by character code.
class KeywordCsvImport {
public:
    // Files larger than this are refused as unreadable, before anything is read into memory.
    static constexpr qint64 kMaxFileBytes = 20 * 1024 * 1024;
    // The longest keyword taken: the stores' own keyword fields and search terms stay well below.
    static constexpr qsizetype kMaxKeywordChars = 100;
    // The most keywords one file may hold: each is tracked, saved and checked against a store.
    static constexpr qsizetype kMaxKeywords = 1000;

    struct Outcome {
        QStringList keywords;  // sorted, distinct; empty on failure
        QString errorKey;      // the translation key of the failure; empty on success
    };

    // The keywords of a file's bytes (which must be UTF-8).
    static Outcome fromBytes(const QByteArray &bytes);
    // Reads the file at the path and gives its keywords. Only a regular file is read (a pipe or
    // a device is refused without being opened), and never more than the cap.
    static Outcome fromFile(const QString &path);
    // fromFile on a worker thread: a large file does not hold up the window.
    static QCoro::Task<Outcome> fromFileInBackground(QString path);

    // The failure's text in the current language, its limits filled in.
    static QString errorText(const QString &errorKey);
};
