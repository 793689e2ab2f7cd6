#pragma once

#include "services/network/http_exchange.h"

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

// A request that got no answer: refused, host not found, connection lost, TLS failure,
// or an error of the HTTP client. Its text never contains a header (so never the token).
class NetworkException : public std::exception {
public:
    NetworkException(HttpExchange::NetworkError code, QString message);

    HttpExchange::NetworkError code() const { return m_code; }
    const QString &message() const { return m_message; }
    // True when the request surely never reached the server (no connection was made), so
    // sending it again cannot apply it twice.
    bool beforeConnection() const;
    const char *what() const noexcept override { return m_what.c_str(); }

private:
    HttpExchange::NetworkError m_code;
    QString m_message;
    std::string m_what;
};

// No complete answer in time: the one time-out of the backend client (one attempt), the store
// clients and sign-in. A request that got no answer, so a NetworkException (code TimeoutError).
class TimeoutException : public NetworkException {
public:
    explicit TimeoutException(QString message);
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
