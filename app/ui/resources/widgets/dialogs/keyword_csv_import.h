#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reads the keyword column of a CSV file: the header cell "keyword" (trimmed, any case, a
// leading byte-order mark ignored) names the column; its cells are trimmed and lower-cased, and
// empty ones and repeats are dropped. The keywords come back sorted by character code.
class KeywordCsvImport {
public:
    // Files larger than this are refused as unreadable, before anything is read into memory.
    static constexpr qint64 kMaxFileBytes = 20 * 1024 * 1024;

    struct Outcome {
        QStringList keywords;  // sorted, distinct; empty on failure
        QString errorKey;      // the translation key of the failure; empty on success
    };

    // The keywords of a file's bytes (which must be UTF-8).
    static Outcome fromBytes(const QByteArray &bytes);
    // Reads the file at the path (refusing files over the cap) and gives its keywords.
    static Outcome fromFile(const QString &path);
};
