#pragma once

#include <QString>
#include <exception>
#include <string>

// Failures of the Google Play client. Callers tell them apart by class: a missing app, an
// unreadable answer and a network that stays rate-limited are not worth retrying; a plain
// transport failure and an unexpected status are.
class PlayStoreException : public std::exception {
public:
    explicit PlayStoreException(QString message);

    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    QString m_message;
    std::string m_what;
};

// No answer came: refused, host not found, connection lost or cut short.
class PlayUnreachableException : public PlayStoreException {
public:
    explicit PlayUnreachableException(const QString &detail);
};

// The final answer's status was outside 200-299.
class PlayHttpException : public PlayStoreException {
public:
    explicit PlayHttpException(int statusCode);

    int statusCode() const { return m_statusCode; }

private:
    int m_statusCode;
};

// The detail page of a package answered 404.
class PlayNotFoundException : public PlayStoreException {
public:
    explicit PlayNotFoundException(const QString &packageName);
};

// An answer could not be read; `detail` names what was missing.
class PlayParseException : public PlayStoreException {
public:
    explicit PlayParseException(const QString &detail);

    const QString &detail() const { return m_detail; }

private:
    QString m_detail;
};

// Still rate-limited after the allowed waits.
class PlayRateLimitedException : public PlayStoreException {
public:
    PlayRateLimitedException();
};
