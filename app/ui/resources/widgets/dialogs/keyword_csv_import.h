#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

class QIODevice;

// Reads the keywords of a CSV file, for the import dialog and for a file dropped on the keywords
// tab, each by its own rule (Rule). Either way the cells are taken as text (never as numbers:
// "007" stays "007"), the export's formula guard removed (CsvWriter::withoutFormulaGuard), line
// breaks inside a cell made spaces, control, bidi and other invisible format characters removed,
// trimmed and lower-cased; empty ones and repeats are dropped.
//
// The file is read as a stream, a piece at a time, and the reading ends as soon as the outcome
// is known: at the first keyword over the length cap, at the keyword past the count cap, at a
// header without a keyword column, at bytes that are not UTF-8. Only the cell being read and the
// keywords taken are kept, so memory stays small whatever the file holds.
class KeywordCsvImport {
public:
    // Files larger than this are refused with the limit named, before anything is read.
    static constexpr qint64 kMaxFileBytes = 20 * 1024 * 1024;
    // The longest keyword taken: the stores' own keyword fields and search terms stay well below.
    static constexpr qsizetype kMaxKeywordChars = 100;
    // The most keywords one file may hold: each is tracked, saved and checked against a store.
    static constexpr qsizetype kMaxKeywords = 10000;
    // A keyword cell is built up to this many characters; a longer one is refused as too long
    // without being built whole. The spaces and invisible characters the cleaning takes off a
    // keyword never come near it.
    static constexpr qsizetype kMaxCellChars = 64 * 1024;
    // The size of the pieces the file is read in.
    static constexpr qint64 kReadChunkBytes = 64 * 1024;

    enum class Rule {
        // The import dialog's: the column whose header cell is "keyword" (trimmed, any case, a
        // leading byte-order mark ignored; the first such cell counts). The keywords come back
        // sorted by character code. A file without records, without that column or without a
        // keyword in it is refused with its reason.
        keywordColumn,
        // A dropped file's: the first cell of every record after the first (the header), in the
        // order of first appearance. A file without any gives no keywords and no error.
        firstColumn,
    };

    struct Outcome {
        QStringList keywords;  // distinct; empty on failure
        QString errorKey;      // the translation key of the failure; empty on success
    };

    // The keywords of a file's bytes (which must be UTF-8).
    static Outcome fromBytes(const QByteArray &bytes, Rule rule);
    // The keywords of what the open device gives, read in pieces up to the size cap.
    static Outcome fromDevice(QIODevice &device, Rule rule);
    // Reads the file at the path and gives its keywords. Only a regular file is read (a pipe or
    // a device is refused without being opened), and never more than the cap.
    static Outcome fromFile(const QString &path, Rule rule);
    // fromFile on a worker thread: a large file does not hold up the window.
    static QCoro::Task<Outcome> fromFileInBackground(QString path, Rule rule);

    // The failure's text in the current language, its limits filled in.
    static QString errorText(const QString &errorKey);
};
