#pragma once

#include <QString>

#include <stdexcept>

// Thrown by the records' fromMap (and the readers they use) when a map can't be read: a required
// key missing or null, a value of the wrong kind, a malformed required time text.
class RecordParseException : public std::runtime_error {
public:
    explicit RecordParseException(const QString &text)
        : std::runtime_error(text.toStdString()), message(text)
    {
    }

    QString message;
};
