#pragma once

#include "services/network/network_exceptions.h"

#include <QString>

#include <exception>
#include <string>

// Failures of the backend client. Error statuses of the backend become one of the
// BackendException classes; transport failures (no answer at all) are NetworkException.

// Base of the error-status family: carries the backend's message.
class BackendException : public std::exception {
public:
    explicit BackendException(QString message);

    const QString &message() const { return m_message; }
    // "<ClassName>: <message>" (HttpException adds the status).
    virtual QString toString() const = 0;
    const char *what() const noexcept override;

protected:
    void cacheText() const;

private:
    QString m_message;
    mutable std::string m_what;
};

class UnauthorizedException : public BackendException {
public:
    using BackendException::BackendException;
    QString toString() const override;
};

class ForbiddenException : public BackendException {
public:
    using BackendException::BackendException;
    QString toString() const override;
};

class NotFoundException : public BackendException {
public:
    using BackendException::BackendException;
    QString toString() const override;
};

// Status 500 exactly.
class ServerException : public BackendException {
public:
    using BackendException::BackendException;
    QString toString() const override;
};

// Any other status outside 200 to 299.
class HttpException : public BackendException {
public:
    HttpException(QString message, int statusCode);
    int statusCode() const { return m_statusCode; }
    QString toString() const override;

private:
    int m_statusCode;
};

// The configured backend address is not allowed (plain http to a host that is not loopback,
// or not an address at all).
class BackendAddressException : public std::exception {
public:
    explicit BackendAddressException(QString message);
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};

// An identifier that cannot stand as one path segment (empty, "." or "..").
class InvalidPathSegmentException : public std::exception {
public:
    explicit InvalidPathSegmentException(QString message);
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    std::string m_what;
};
